/*
 * Asks for, checks and changes the developer, manufacturer and file-protection passwords. The two
 * entry dialogs share the prompt, the masked edit and the retry of CPasswordEntryDlg and add their
 * own texts and check. Which password is meant comes from global mode flags, read when the dialog
 * opens and again on OK, so they must not change in between. A check that reports Unavailable
 * returns without a notice and leaves the dialog open. Success runs its side effect first, then
 * ends the dialog with IDOK.
 */
#include "params/ui/dlgpassword.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "params/passwords.h"
#include "params/ui/dlglogoload.h"
#include "params/ui/dlgparameter.h"
#include "params/ui/paramwindowhost.h"
#include "params/ui/dlgutil.h"

using paramui::Ctrl;
using paramui::Text;

namespace {

constexpr int kMsgWrongPassword = 40213;

// The length limit sits in the edit itself, so the checks never get more than kMaxPasswordLength
// characters.
QLineEdit* MaskedEdit(QWidget* parent, int id) {
  auto* e = Ctrl(new QLineEdit(parent), id);
  e->setEchoMode(QLineEdit::Password);
  e->setMaxLength(kMaxPasswordLength);
  return e;
}

}  // namespace

// ---- the password entry ----

CPasswordEntryDlg::CPasswordEntryDlg(int templateId, int promptId, int editId, const QString& caption,
                                     QWidget* parent)
    : CDlgCom(templateId, parent) {
  setWindowTitle(caption);
  m_prompt = Ctrl(new QLabel(this), promptId);
  m_password = MaskedEdit(this, editId);
  paramui::MakeOkCancel(this, &m_ok, &m_cancel);
}

void CPasswordEntryDlg::ShowPrompt(const QString& text) {
  paramui::UseUiFontInVietnamese({m_prompt, m_ok, m_cancel});
  m_prompt->setText(text);
  const int top = CaptionHeight();
  // The 30 are the two side margins of 15: a prompt 400 pixels wide gives a dialog of 430, unless
  // the title bar needs more.
  const int width = std::max({320, QFontMetrics(m_prompt->font()).horizontalAdvance(text) + 30, TitleBarMinWidth()});
  m_prompt->setGeometry(15, top + 14, width - 30, 22);
  m_password->setGeometry(15, top + 40, width - 30, 26);
  const int bottom = paramui::PlaceOkCancel(m_ok, m_cancel, width, top + 78);
  setFixedSize(width, bottom);
  m_password->setFocus();
}

// Does not end the dialog, so an OnOK can return right through it. The selected text is replaced
// by whatever is typed next.
void CPasswordEntryDlg::RefuseWrongPassword() {
  paramui::ShowNotice(kMsgWrongPassword);
  m_password->setFocus();
  m_password->selectAll();
}

std::string CPasswordEntryDlg::Typed() const { return m_password->text().toStdString(); }

// ---- CDlgPassword ----

CDlgPassword::CDlgPassword(QWidget* parent) : CPasswordEntryDlg(201, 1417, 1418, QStringLiteral("LOGO"), parent) {}

bool CDlgPassword::OnInitDialog() {
  // In manufacturer mode the title from the constructor stays.
  if (g_developerAccess) setWindowTitle(Text(40840));
  ShowPrompt(Text(g_developerAccess ? 40837 : 40827));
  return true;
}

void CDlgPassword::OnOK() {
  const std::string typed = Typed();
  // The developer check knows only right or wrong and skips the logo dialog; the manufacturer
  // check below has a third result for its file.
  if (g_developerAccess) {
    if (!CheckDeveloperPassword(typed)) return RefuseWrongPassword();
    EndDialog(IDOK);
    return;
  }
  switch (CheckMakerPassword(typed)) {
    case PasswordCheck::Unavailable: return;  // the file can be neither read nor made
    case PasswordCheck::Mismatch: return RefuseWrongPassword();
    case PasswordCheck::Match: break;
  }
  // The logo dialog comes before this one closes; how it ends does not matter.
  {
    // The enclosing block destroys the logo dialog before EndDialog runs.
    CDlgLogoLoad logo(nullptr);
    logo.DoModal();
  }
  EndDialog(IDOK);
}

// ---- CDlgPasswordPrompt ----

CDlgPasswordPrompt::CDlgPasswordPrompt(QWidget* parent)
    : CPasswordEntryDlg(150, 1103, 1104, QStringLiteral("口令"), parent) {}

bool CDlgPasswordPrompt::OnInitDialog() {
  setWindowTitle(Text(40504));
  ShowPrompt(Text(g_filePasswordMode ? 40826 : 40827));
  return true;
}

void CDlgPasswordPrompt::OnOK() {
  const std::string typed = Typed();
  // Both checks return the same type, so the handling below serves either mode.
  const PasswordCheck check = g_filePasswordMode ? CheckFilePassword(typed) : CheckMakerPassword(typed);
  if (check == PasswordCheck::Unavailable) return;
  if (check == PasswordCheck::Mismatch) return RefuseWrongPassword();
  // A right manufacturer password unlocks the window only while g_manufacturerAccess is set and
  // the parent is a parameter window. With another parent the cast gives null, and IDOK alone
  // reports the success.
  if (!g_filePasswordMode && g_manufacturerAccess)
    if (auto* window = dynamic_cast<CDlgParameter*>(parentWidget())) window->SetManufacturerUnlocked(true);
  EndDialog(IDOK);
}

// ---- CDlgChangePassword ----

CDlgChangePassword::CDlgChangePassword(IParamHost& host, QWidget* parent) : CDlgCom(154, parent), m_host(host) {
  setWindowTitle(QStringLiteral("修改密码"));
  for (int i = 0; i < 3; ++i) m_labels[i] = Ctrl(new QLabel(this), 1117 + i);
  m_old = MaskedEdit(this, 1120);
  m_new = MaskedEdit(this, 1121);
  m_confirm = MaskedEdit(this, 1122);
  // Without the filter on each edit, eventFilter would not see their key presses and the digits
  // rule would not hold.
  for (QLineEdit* e : {m_old, m_new, m_confirm}) e->installEventFilter(this);
  paramui::MakeOkCancel(this, &m_ok, &m_cancel);
}

bool CDlgChangePassword::OnInitDialog() {
  paramui::UseUiFontInVietnamese({m_labels[0], m_labels[1], m_labels[2], m_ok, m_cancel});
  m_labels[0]->setText(Text(40683));
  m_labels[1]->setText(Text(40684));
  m_labels[2]->setText(Text(40685));
  setWindowTitle(Text(g_filePasswordMode ? 40824 : 40825));

  QWidget* const edits[3] = {m_old, m_new, m_confirm};
  // Labels and edits are paired by index: old, new, confirmation.
  paramui::LayOutForm(this, m_labels, edits, 180, m_ok, m_cancel);
  m_old->setFocus();
  return true;
}

bool CDlgChangePassword::eventFilter(QObject* watched, QEvent* e) {
  // The file-protection password is digits only: other characters typed
  // into any of the edits are dropped.
  if (g_filePasswordMode && e->type() == QEvent::KeyPress) {
    // Only a single printable character that is no digit is swallowed: "a" is dropped, "7" passes,
    // and so do Backspace and keys without text, such as the arrows.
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
  // The three entries are not compared here; the Change functions judge them and name the outcome.
  const PasswordChange result = g_filePasswordMode ? ChangeFilePassword(oldText, newText, confirm)
                                                   : ChangeMakerPassword(oldText, newText, confirm);
  if (result == PasswordChange::Unavailable) return;
  // Every other refusal shows its own message and keeps the dialog open with the entries in place.
  if (result != PasswordChange::Changed) {
    paramui::ShowNotice(PasswordChangeMessage(result));
    return;
  }
  // The driver checks protected programs against the new digits at once.
  if (g_filePasswordMode) m_host.SendFilePassword();
  EndDialog(IDOK);
}
