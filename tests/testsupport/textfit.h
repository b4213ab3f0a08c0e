#pragma once
// A check for the UI tests: every visible text of a window fits the room
// its control gives it (buttons, radio buttons and check boxes, labels
// with and without word wrap, group box titles, the dialog's title bar).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QWidget>

#include "common/ui/dlgcom.h"
#include "common/ui/ownerdraw.h"
#include "platform/ui/controls.h"

// Each line of each visible text fits the room its control gives it.
inline void ExpectTextsFit(QWidget* w, const QString& name) {
  const std::string where = name.toStdString();
  auto lines = [](QString text) { return text.remove('&').split('\n'); };
  for (auto* b : w->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(w) || b->text().isEmpty()) continue;
    auto* hover = dynamic_cast<CHoverButton*>(b);
    const bool indicator = qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b);
    const QFontMetrics fm = hover && hover->IsOwnerDraw() ? QFontMetrics(hover->CaptionFont()) : b->fontMetrics();
    const int room = b->width() - (indicator ? 24 : 6);
    for (const QString& line : lines(b->text()))
      EXPECT_LE(fm.horizontalAdvance(line), room) << where << ": " << plat::GetDlgCtrlID(b) << " " << line.toStdString();
  }
  for (auto* l : w->findChildren<QLabel*>()) {
    if (!l->isVisibleTo(w) || l->text().isEmpty()) continue;
    const int room = l->contentsRect().width() - 2 * l->margin();
    if (l->wordWrap()) {
      EXPECT_LE(l->heightForWidth(l->width()), l->height()) << where << ": " << plat::GetDlgCtrlID(l) << " "
                                                            << l->text().toStdString();
      // Chinese text breaks between any two characters; other words only at blanks.
      for (const QString& word : l->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
        if (word.contains(QRegularExpression("[\\x{2E80}-\\x{FFEF}]"))) continue;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(word), room) << where << ": " << plat::GetDlgCtrlID(l) << " "
                                                                  << word.toStdString();
      }
    } else {
      EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), room) << where << ": " << l->text().toStdString();
    }
  }
  for (auto* g : w->findChildren<QGroupBox*>())
    EXPECT_LE(g->fontMetrics().horizontalAdvance(g->title()), g->width() - 16) << where;
  if (auto* dlg = dynamic_cast<CDlgCom*>(w)) {
    EXPECT_LE(dlg->TitleBarMinWidth(), dlg->width()) << where;
  }
}
