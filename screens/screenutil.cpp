/*
 * Gives the screens their shared dialog buttons, message boxes and checks on the machine's state.
 * A refusal goes to the frame's status line, not to a box. ChangeFrameIfIdle passes through
 * RefusedUnlessIdle and then the interlock, and the change runs only if both agree.
 */
#include "screens/screenutil.h"

#include "control/interlock.h"
#include "control/machinegate.h"

#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgmessage.h"
#include "common/langstr.h"
#include "control/motionframe.h"

#include <QPushButton>

namespace screenutil {

void OkCancelButtons(plat::CDialog* dlg, int width, int y, const QFont* font, int okText, int cancelText) {
  const std::pair<int, int> buttons[] = {{IDOK, okText}, {IDCANCEL, cancelText}};
  // Centres both 50-unit buttons and their 12-unit gap: width 200 gives x = 44, then 106.
  int x = (width - 2 * 50 - 12) / 2;
  for (auto [id, text] : buttons) {
    auto* b = Ctrl(new QPushButton(Text(text), dlg), id);
    b->setGeometry(dlg->DlgUnits(x, y, 50, 14));
    b->setAutoDefault(false);
    if (font) b->setFont(*font);
    QObject::connect(b, &QPushButton::clicked, dlg, [dlg, id = id] {
      if (id == IDOK)
        dlg->OnOK();
      else
        dlg->OnCancel();
    });
    x += 62;
  }
}

void Notice(QWidget* parent, int textId) {
  CAfxMsgBox box(Text(textId), parent);
  box.DoModal();
}

bool Confirm(QWidget* parent, int number) {
  // The number reaches the dialog through this global, so it is set before the dialog is built.
  g_messageDlgNo = number;
  CDlgMessage dlg(parent);
  return dlg.DoModal() == IDOK;
}

bool RefusedUnlessIdle(IMotionFrame& frame, MachineAction action) {
  const StartVerdict verdict = MayStartNow(frame, action);
  if (verdict == StartVerdict::Allowed) return false;
  // Text 0 means a refusal without a notice; the action is refused all the same.
  if (const int text = RefusalText(action, verdict)) frame.ShowStatus(LangStr(text), true);
  return true;
}

bool ChangeFrameIfIdle(IMotionFrame& frame, const std::function<void()>& change) {
  if (RefusedUnlessIdle(frame, MachineAction::FrameChange)) return false;
  // The take decides again: something may have taken the machine since.
  if (MachineInterlock().RunIfFree(MachineAction::FrameChange, change)) return true;
  frame.ShowStatus(LangStr(RefusalText(MachineAction::FrameChange, StartVerdict::Held)), true);
  return false;
}

}  // namespace screenutil
