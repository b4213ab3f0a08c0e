#include "screens/screenutil.h"

#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgmessage.h"

namespace screenutil {

void Notice(QWidget* parent, int textId) {
  CAfxMsgBox box(Text(textId), parent);
  box.DoModal();
}

bool Confirm(QWidget* parent, int number) {
  g_messageDlgNo = number;
  CDlgMessage dlg(parent);
  return dlg.DoModal() == IDOK;
}

}  // namespace screenutil
