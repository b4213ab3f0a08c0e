#pragma once
// The password dialogs: CDlgPassword (dialog 201) asks for the developer or
// the manufacturer password, CDlgPasswordPrompt (dialog 150) for the
// manufacturer or the file-protection password, CDlgChangePassword (dialog
// 154) changes the manufacturer or the file-protection password. Each runs
// modally; IDOK means the password was right (or has been changed), and a
// wrong entry never ends the dialog. The callers set the mode flags of
// params/passwords.h right before they construct one.

#include <string>

#include "common/ui/dlgcom.h"

class IParamHost;
class QLabel;
class QLineEdit;
class QPushButton;

// One prompt over one masked password edit, OK and Cancel: the base of
// dialogs 201 and 150.
class CPasswordEntryDlg : public CDlgCom {
 protected:
  CPasswordEntryDlg(int templateId, int promptId, int editId, const QString& caption, QWidget* parent);
  // Sets the prompt's text and places the controls.
  void ShowPrompt(const QString& text);
  // A wrong password: the notice, then the edit again for the next try.
  void RefuseWrongPassword();
  std::string Typed() const;

  QLabel* m_prompt;
  QLineEdit* m_password;
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

class CDlgPassword : public CPasswordEntryDlg {
 public:
  explicit CDlgPassword(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
};

class CDlgPasswordPrompt : public CPasswordEntryDlg {
 public:
  explicit CDlgPasswordPrompt(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
};

class CDlgChangePassword : public CDlgCom {
 public:
  // The host hands a changed file-protection password to the driver.
  explicit CDlgChangePassword(IParamHost& host, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QLabel* m_labels[3];
  QLineEdit* m_old;
  QLineEdit* m_new;
  QLineEdit* m_confirm;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  IParamHost& m_host;
};
