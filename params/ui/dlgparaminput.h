#pragma once
// The value dialogs of the parameter window: CDlgParamInput (dialog 151)
// for a value typed as text and CDlgMYesNo (dialog 289) for a yes/no
// parameter. Each edits the row g_paramEditRow of its parent window at the
// level g_paramAccessLevel. An accepted entry is stored in the parameter
// store, sent to the driver and written into the row before the dialog
// closes; saving "SysPara.par" and asking for a restart are the window's.

#include "common/ui/dlgcom.h"

class CDlgParameter;
class IParamHost;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The row and level the window hands to the value dialogs.
extern int g_paramEditRow;
extern int g_paramAccessLevel;

class CDlgParamInput : public CDlgCom {
 public:
  CDlgParamInput(IParamHost& host, CDlgParameter* parent);
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  // Copies name, value, unit and effect of a row into the controls.
  void FillFromListRow(int row);

 private:
  IParamHost& m_host;
  CDlgParameter* m_window;
  int m_row = 0;
  int m_level = 0;
  QLabel* m_labels[4];  // 1105 name, 1106 unit, 1107 detail, 1112 value
  QLabel* m_name;       // 1108
  QLabel* m_unit;       // 1110
  QLabel* m_effect;     // 1111
  QLineEdit* m_value;   // 1109
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

class CDlgMYesNo : public CDlgCom {
 public:
  CDlgMYesNo(IParamHost& host, CDlgParameter* parent);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  IParamHost& m_host;
  CDlgParameter* m_window;
  QPlainTextEdit* m_text;  // 32938
  QRadioButton* m_yes;     // 32939
  QRadioButton* m_no;      // 32940
  QPushButton* m_ok;
  QPushButton* m_cancel;
};
