#pragma once
// Tool dialogs of the multi-tool machine and of .eng programs: the Z offset
// nudge of tools T1..T4 (dialog 260) and the choice of the tool whose path
// an .eng program machines (dialog 218).

#include <vector>

#include "common/ui/dlgcom.h"
#include "interp/progrecords.h"

class QLineEdit;
class QListWidget;

// Dialog 260: radio buttons 1535..1538 choose T1..T4, edit 1546 shows the
// negated Z offset of the tool, buttons 1539..1544 make it deeper or higher
// by 0.01, 0.1 or 1 mm; every step is saved at once.
class CDlgMulitToolZ : public CDlgCom {
 public:
  explicit CDlgMulitToolZ(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnSelectTool(int tool);
  void AdjustZ(float delta);
  float ShownZ() const { return m_fShownZ; }

 private:
  void ShowZ();
  float m_fShownZ = 0;
  int m_nTool = 0;
};

// Dialog 218: the tools of the loaded program in list 1365; OK records the
// chosen tool for the next run start and ends the run at its last line.
class CDlgEngToolSelect : public CDlgCom {
 public:
  CDlgEngToolSelect(std::vector<ToolIndexEntry> tools, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClickToolList();

 private:
  std::vector<ToolIndexEntry> m_tools;
  QListWidget* m_list = nullptr;
  QLineEdit* m_selected = nullptr;
};
