#include "params/ui/dlgutil.h"

#include <QPushButton>

#include "common/ui/dlgmessage.h"
#include "common/uisink.h"

namespace paramui {

void ShowNotice(const std::string& text) { UiSink().MessageBox(text); }

bool AskMessage(int number, QWidget* parent) {
  g_messageDlgNo = number;
  CDlgMessage dlg(parent);
  return dlg.DoModal() == IDOK;
}

void MakeOkCancel(plat::CDialog* dlg, QPushButton** ok, QPushButton** cancel) {
  *ok = Ctrl(new QPushButton(Text(40674), dlg), IDOK);
  (*ok)->setDefault(true);
  *cancel = Ctrl(new QPushButton(Text(40675), dlg), IDCANCEL);
  QObject::connect(*ok, &QPushButton::clicked, dlg, [dlg] { dlg->OnOK(); });
  QObject::connect(*cancel, &QPushButton::clicked, dlg, [dlg] { dlg->OnCancel(); });
}

void UseUiFontInVietnamese(std::initializer_list<QWidget*> controls) {
  if (g_language != 2) return;
  for (QWidget* w : controls)
    if (w) w->setFont(g_uiFont);
}

}  // namespace paramui
