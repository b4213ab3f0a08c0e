#pragma once
// The go-to bar (dialog 202): three fields X, Y and Z; Enter in one of them
// asks the control core to move the machine to the typed work coordinates
// (control/gotopos.h) and shows what it answers.

#include <QString>

#include "control/gotopos.h"
#include "platform/ui/dialog.h"

class QLineEdit;

inline constexpr UINT WM_GOTO_START = WM_USER + 161;

// What a go-to field holds: nothing (the axis stays), a number, or a text
// that is refused (no number, or longer than 11 characters).
enum class GotoEntry { Empty, Number, Refused };
GotoEntry ReadGotoEntry(const QString& text, float* value);

class CDlgGotoPos : public plat::CDialog {
 public:
  explicit CDlgGotoPos(QWidget* parent);
  bool OnInitDialog() override;
  // Reads the targets and starts the worker (the Enter of a field).
  void OnGotoStart();
  QLineEdit* Edit(int id) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;

 private:
  bool Refuse(int textId, const QString& prefix = QString());
};
