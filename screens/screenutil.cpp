#include "screens/screenutil.h"

#include "control/interlock.h"

#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgmessage.h"
#include "common/langstr.h"
#include "control/motionframe.h"

#include <QPushButton>

namespace screenutil {

void OkCancelButtons(plat::CDialog* dlg, int width, int y, const QFont* font, int okText, int cancelText) {
  const std::pair<int, int> buttons[] = {{IDOK, okText}, {IDCANCEL, cancelText}};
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
  g_messageDlgNo = number;
  CDlgMessage dlg(parent);
  return dlg.DoModal() == IDOK;
}

bool RefusedUnlessIdle(IMotionFrame& frame) {
  if (frame.GetRunState() == RunState::Idle && !frame.SimulationMode()) return false;
  frame.ShowStatus(LangStr(40356), true);
  return true;
}

bool ChangeFrameIfIdle(IMotionFrame& frame, const std::function<void()>& change) {
  if (frame.GetRunState() == RunState::Idle && !frame.SimulationMode() &&
      MachineInterlock().RunIfFree(MachineAction::FrameChange, change))
    return true;
  frame.ShowStatus(LangStr(40356), true);
  return false;
}

}  // namespace screenutil
