#pragma once
// Dialog 203: the loaded program's file name, type and motion range.

#include <string>

#include "common/ui/dlgcom.h"

class QLabel;
class QLineEdit;

class CDlgProgramStats : public CDlgCom {
 public:
  explicit CDlgProgramStats(QWidget* parent = nullptr);
  ~CDlgProgramStats() override;

  // The program the dialog describes: its type, full path and the name
  // shown (the frame's loaded program).
  void SetProgram(int programType, const std::string& cePath, const std::string& name);
  bool OnInitDialog() override;

  // Display values: X, Y, Z minimum, maximum and difference.
  float m_min[3] = {};
  float m_max[3] = {};
  float m_dif[3] = {};

 private:
  int m_nProgramType = -1;
  std::string m_strProgramPath;
  std::string m_strName;
  QLineEdit* m_name;
  QLabel* m_type;
  QLineEdit* m_values[9];  // minimum X, Y, Z, maximum X, Y, Z, difference X, Y, Z
};
