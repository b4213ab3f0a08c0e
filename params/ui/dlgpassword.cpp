#include "params/ui/dlgpassword.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "driver/drv.h"
#include "params/passwords.h"
#include "params/ui/dlglogoload.h"
#include "params/ui/dlgparameter.h"
#include "params/ui/dlgutil.h"

using paramui::Ctrl;
using paramui::Text;

namespace {

constexpr int kMsgWrongPassword = 40213;

QLineEdit* MaskedEdit(QWidget* parent, int id) {
  auto* e = Ctrl(new QLineEdit(parent), id);
  e->setEchoMode(QLineEdit::Password);
  e->setMaxLength(kMaxPasswordLength);
  return e;
}

// One prompt over one masked edit, the buttons below: dialogs 201 and 150.
void LayOutPrompt(CDlgCom* dlg, QLabel* prompt, QLineEdit* edit, QPushButton* ok, QPushButton* cancel) {
  const int top = dlg->CaptionHeight();
  const int textWidth = QFontMetrics(prompt->font()).horizontalAdvance(prompt->text());
  const int width = std::max({320, textWidth + 30, dlg->TitleBarMinWidth()});
  prompt->setGeometry(15, top + 14, width - 30, 22);
  edit->setGeometry(15, top + 40, width - 30, 26);
  const int buttonWidth = 96;
  ok->setGeometry(width / 2 - buttonWidth - 8, top + 78, buttonWidth, 28);
  cancel->setGeometry(width / 2 + 8, top + 78, buttonWidth, 28);
  dlg->setFixedSize(width, top + 120);
  edit->setFocus();
}

// A wrong password: the notice, then the edit again for the next try.
void RefuseWrongPassword(QLineEdit* edit) {
  paramui::ShowNotice(kMsgWrongPassword);
  edit->setFocus();
  edit->selectAll();
}

}  // namespace

// ---- CDlgPassword ----

CDlgPassword::CDlgPassword(QWidget* parent) : CDlgCom(201, parent) {
  setWindowTitle(QStringLiteral("LOGO"));
  m_prompt = Ctrl(new QLabel(this), 1417);
  m_password = MaskedEdit(this, 1418);
  paramui::MakeOkCancel(this, &m_ok, &m_cancel);
}

bool CDlgPassword::OnInitDialog() {
  paramui::UseUiFontInVietnamese({m_ok, m_cancel, m_prompt});
  if (g_developerAccess) {
    m_prompt->setText(Text(40837));
    setWindowTitle(Text(40840));
  } else {
    m_prompt->setText(Text(40827));
  }
  LayOutPrompt(this, m_prompt, m_password, m_ok, m_cancel);
  return true;
}

void CDlgPassword::OnOK() {
  const std::string typed = m_password->text().toStdString();
  if (g_developerAccess) {
    if (!CheckDeveloperPassword(typed)) return RefuseWrongPassword(m_password);
    EndDialog(IDOK);
    return;
  }
  switch (CheckMakerPassword(typed)) {
    case PasswordCheck::Unavailable: return;  // the file can be neither read nor made
    case PasswordCheck::Mismatch: return RefuseWrongPassword(m_password);
    case PasswordCheck::Match: break;
  }
  // The logo dialog comes before this one closes; how it ends does not matter.
  {
    CDlgLogoLoad logo(nullptr);
    logo.DoModal();
  }
  EndDialog(IDOK);
}

// ---- CDlgPasswordPrompt ----

CDlgPasswordPrompt::CDlgPasswordPrompt(QWidget* parent) : CDlgCom(150, parent) {
  setWindowTitle(QStringLiteral("口令"));
  m_prompt = Ctrl(new QLabel(this), 1103);
  m_password = MaskedEdit(this, 1104);
  paramui::MakeOkCancel(this, &m_ok, &m_cancel);
}

bool CDlgPasswordPrompt::OnInitDialog() {
  paramui::UseUiFontInVietnamese({m_prompt, m_ok, m_cancel});
  m_prompt->setText(Text(g_filePasswordMode ? 40826 : 40827));
  setWindowTitle(Text(40504));
  LayOutPrompt(this, m_prompt, m_password, m_ok, m_cancel);
  return true;
}

void CDlgPasswordPrompt::OnOK() {
  const std::string typed = m_password->text().toStdString();
  const PasswordCheck check = g_filePasswordMode ? CheckFilePassword(typed) : CheckMakerPassword(typed);
  if (check == PasswordCheck::Unavailable) return;
  if (check == PasswordCheck::Mismatch) return RefuseWrongPassword(m_password);
  if (!g_filePasswordMode && g_manufacturerAccess)
    if (auto* window = dynamic_cast<CDlgParameter*>(parentWidget())) window->SetManufacturerUnlocked(true);
  EndDialog(IDOK);
}

// ---- CDlgChangePassword ----

CDlgChangePassword::CDlgChangePassword(QWidget* parent) : CDlgCom(154, parent) {
  setWindowTitle(QStringLiteral("修改密码"));
  for (int i = 0; i < 3; ++i) m_labels[i] = Ctrl(new QLabel(this), 1117 + i);
  m_old = MaskedEdit(this, 1120);
  m_new = MaskedEdit(this, 1121);
  m_confirm = MaskedEdit(this, 1122);
  for (QLineEdit* e : {m_old, m_new, m_confirm}) e->installEventFilter(this);
  paramui::MakeOkCancel(this, &m_ok, &m_cancel);
}

bool CDlgChangePassword::OnInitDialog() {
  paramui::UseUiFontInVietnamese({m_labels[0], m_labels[1], m_labels[2], m_ok, m_cancel});
  m_labels[0]->setText(Text(40683));
  m_labels[1]->setText(Text(40684));
  m_labels[2]->setText(Text(40685));
  setWindowTitle(Text(g_filePasswordMode ? 40824 : 40825));

  const int top = CaptionHeight();
  int labelWidth = 90;
  for (QLabel* l : m_labels)
    labelWidth = std::max(labelWidth, QFontMetrics(l->font()).horizontalAdvance(l->text()) + 8);
  const int width = std::max(labelWidth + 210, TitleBarMinWidth());
  QLineEdit* edits[] = {m_old, m_new, m_confirm};
  for (int i = 0; i < 3; ++i) {
    m_labels[i]->setGeometry(15, top + 14 + 34 * i, labelWidth, 26);
    edits[i]->setGeometry(20 + labelWidth, top + 14 + 34 * i, width - labelWidth - 35, 26);
  }
  m_ok->setGeometry(width / 2 - 104, top + 122, 96, 28);
  m_cancel->setGeometry(width / 2 + 8, top + 122, 96, 28);
  setFixedSize(width, top + 164);
  m_old->setFocus();
  return true;
}

bool CDlgChangePassword::eventFilter(QObject* watched, QEvent* e) {
  // The file-protection password is digits only: other characters typed
  // into any of the edits are dropped.
  if (g_filePasswordMode && e->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(e)->text();
    if (text.size() == 1 && text[0] != QLatin1Char('\b') && text[0].isPrint() &&
        !(text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')))
      return true;
  }
  return CDlgCom::eventFilter(watched, e);
}

void CDlgChangePassword::OnOK() {
  const std::string oldText = m_old->text().toStdString();
  const std::string newText = m_new->text().toStdString();
  const std::string confirm = m_confirm->text().toStdString();
  const PasswordChange result = g_filePasswordMode ? ChangeFilePassword(oldText, newText, confirm)
                                                   : ChangeMakerPassword(oldText, newText, confirm);
  if (result == PasswordChange::Unavailable) return;
  if (result != PasswordChange::Changed) {
    paramui::ShowNotice(PasswordChangeMessage(result));
    return;
  }
  // The driver checks protected programs against the new digits at once.
  if (g_filePasswordMode) {
    DrvUserPassword digits;
    std::copy(std::begin(g_filePassword), std::end(g_filePassword), std::begin(digits.digits));
    DrvSetUserPassword(digits);
  }
  EndDialog(IDOK);
}
