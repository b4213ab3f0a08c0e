/*
 * Gives the parameter dialogs their notices, confirmations, OK and Cancel buttons and row layout.
 * The layout measures texts in their current fonts, so fonts and texts must be set before
 * LayOutForm runs.
 */
#include "params/ui/dlgutil.h"

#include <QLabel>
#include <QPushButton>

#include "common/ui/dlgcom.h"
#include "common/ui/dlgmessage.h"
#include "common/uisink.h"

namespace paramui {

void ShowNotice(const std::string& text) { UiSink().MessageBox(text); }

bool AskMessage(int number, QWidget* parent) {
  // The message number travels in this global, as the constructor takes only the parent; set it
  // first.
  g_messageDlgNo = number;
  CDlgMessage dlg(parent);
  return dlg.DoModal() == IDOK;
}

void MakeOkCancel(plat::CDialog* dlg, QPushButton** ok, QPushButton** cancel) {
  *ok = Ctrl(new QPushButton(Text(40674), dlg), IDOK);
  (*ok)->setDefault(true);
  *cancel = Ctrl(new QPushButton(Text(40675), dlg), IDCANCEL);
  // The call through the base pointer reaches the derived dialog's own OnOK.
  QObject::connect(*ok, &QPushButton::clicked, dlg, [dlg] { dlg->OnOK(); });
  QObject::connect(*cancel, &QPushButton::clicked, dlg, [dlg] { dlg->OnCancel(); });
}

int PlaceOkCancel(QPushButton* ok, QPushButton* cancel, int width, int top) {
  // Two buttons of 96 with a gap of 16, centred: at width 320 they start at 56 and 168, leaving 56
  // on either side.
  ok->setGeometry(width / 2 - 104, top, 96, 28);
  cancel->setGeometry(width / 2 + 8, top, 96, 28);
  return top + 42;
}

void LayOutForm(CDlgCom* dlg, std::span<QLabel* const> labels, std::span<QWidget* const> fields, int minFieldWidth,
                QPushButton* ok, QPushButton* cancel) {
  const int top = dlg->CaptionHeight();
  int labelWidth = 80;
  for (QLabel* l : labels)
    labelWidth = std::max(labelWidth, QFontMetrics(l->font()).horizontalAdvance(l->text()) + 10);
  // The 35 are margins of 15 on both sides and a gap of 5. Labels of 80 and fields of 260 give
  // 375; a wider title bar widens the fields.
  const int width = std::max(labelWidth + minFieldWidth + 35, dlg->TitleBarMinWidth());
  const int rows = static_cast<int>(std::min(labels.size(), fields.size()));
  for (int i = 0; i < rows; ++i) {
    labels[i]->setGeometry(15, top + 14 + 32 * i, labelWidth, 26);
    fields[i]->setGeometry(20 + labelWidth, top + 14 + 32 * i, width - labelWidth - 35, 26);
  }
  dlg->setFixedSize(width, PlaceOkCancel(ok, cancel, width, top + 22 + 32 * rows));
}

void UseUiFontInVietnamese(std::initializer_list<QWidget*> controls) {
  if (g_language != 2) return;
  for (QWidget* w : controls)
    if (w) w->setFont(g_uiFont);
}

}  // namespace paramui
