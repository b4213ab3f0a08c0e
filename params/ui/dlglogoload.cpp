#include "params/ui/dlglogoload.h"

#include <QPushButton>

#include "params/ui/dlgutil.h"

using paramui::Ctrl;
using paramui::Text;

CDlgLogoLoad::CDlgLogoLoad(QWidget* parent) : CDlgCom(195, parent) {
  setWindowTitle(QStringLiteral("LOGO"));
  m_cancel = Ctrl(new QPushButton(this), IDCANCEL);
  connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CDlgLogoLoad::OnInitDialog() {
  paramui::UseUiFontInVietnamese({m_cancel});
  m_cancel->setText(Text(40675));
  setFixedSize(std::max(260, TitleBarMinWidth()), CaptionHeight() + 70);
  m_cancel->setGeometry(width() / 2 - 45, CaptionHeight() + 20, 90, 28);
  return true;
}
