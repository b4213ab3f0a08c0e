#pragma once
// One Rename command of a file page played as a table: the rename dialogs
// and the message boxes between them answered in turn, recording which
// entry each dialog named in its title and what each box said.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "common/ui/afxmsgbox.h"
#include "common/texthelpers.h"
#include "files/dlgrename.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/uitest.h"

struct RenameStep {
  std::string row;    // the entry the dialog must be for
  const char* typed;  // the name typed; nullptr: Cancel
  bool refused;       // a box follows OK (and the same row is asked again)
};

struct RenamePlay {
  std::vector<std::string> named;      // the entry each dialog's title named, in order
  std::vector<QString> boxes;          // the texts of the boxes, in order
  std::function<void(size_t)> answer;  // answers step i and arms step i + 1
};

// Answers the modal windows `steps` describes, from the next one on; `edit`
// is the id of the dialog's name field. Returns at once: the command that
// opens the first dialog runs them, while `play` lives.
inline void AnswerRenameSteps(const std::vector<RenameStep>& steps, int edit, const QString& screen,
                              RenamePlay* play) {
  play->answer = [steps, edit, screen, play](size_t i) {
    if (i >= steps.size()) return;
    OnNextModal([steps, edit, screen, play, i](QWidget* w) {
      auto* dlg = dynamic_cast<CDlgRename*>(w);
      if (!dlg) {
        ADD_FAILURE() << "step " << i << ": no rename dialog";
        return;
      }
      // The title is the dialog's caption and the entry's name.
      const QString title = dlg->windowTitle();
      const int at = std::max(title.lastIndexOf(QStringLiteral(": ")) + 2, title.lastIndexOf(QChar(0xFF1A)) + 1);
      play->named.push_back(title.mid(at).toStdString());
      if (i == 0) SaveScreen(w, screen);
      const RenameStep& s = steps[i];
      auto* field = plat::GetDlgItemAs<QLineEdit>(w, edit);
      EXPECT_TRUE(field->text().isEmpty()) << "step " << i;
      if (!s.typed) {
        play->answer(i + 1);
        plat::GetDlgItemAs<QPushButton>(w, IDCANCEL)->click();
        return;
      }
      QTest::keyClicks(field, QString::fromUtf8(s.typed));
      if (s.refused) {
        OnNextModal([play, i](QWidget* box) {
          play->boxes.push_back(plat::GetDlgItemText(box, kMsgBoxTextId));
          play->answer(i + 1);
          QMetaObject::invokeMethod(box, "reject");
        });
      } else {
        play->answer(i + 1);
      }
      plat::GetDlgItemAs<QPushButton>(w, IDOK)->click();
    });
  };
  play->answer(0);
}

// The table every page plays with three selected rows (in list order):
// the first is renamed; the second is refused as existing, then by the name
// check, each time asked again, then cancelled; the third is refused as
// existing, asked again and renamed.
inline std::vector<RenameStep> RefusedCancelledAcceptedSteps(const std::vector<std::string>& rows) {
  return {
      {rows[0], "renamed", false}, {rows[1], "renamed", true}, {rows[1], "bad*name", true},
      {rows[1], nullptr, false},   {rows[2], "renamed", true}, {rows[2], "third", false},
  };
}
