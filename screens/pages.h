#pragma once
// The machine pages of the main window: manual jog and the multi-Z panel.

#include <QWidget>
#include <atomic>

#include "platform/ui/dialog.h"
#include "screens/jogbutton.h"

class QAbstractButton;
class QCheckBox;
class QListWidget;
class QPushButton;
class QRadioButton;
struct FrameData;

// Dialog 144: manual jog. Radio buttons 1072 hand wheel, 1073 continuous,
// 1074..1082 steps, 1083 custom step; jog buttons 1063 X-, 1064 X+, 1065 Y+,
// 1067 Y-, 1069 Z-, 1070 Z+, which take the step of the step button chosen.
class CDlgManual : public plat::CDialog {
 public:
  explicit CDlgManual(QWidget* parent);
  void EnableJogButtons(bool enable);
  void EnableModeButtons(bool enable);
  void SelectModeButton(int id);
  void SelectHandWheelIfEnabled();
  void SelectContinuousIfEnabled();
  int SelectedMode() const { return m_selected; }
  int LastJogButton() const { return m_lastJog; }
  std::atomic<bool> m_bJogging{false};

 private:
  int m_selected = 1073;
  int m_lastJog = 1073;
  CJogButton* m_jog[6] = {};
};

// Dialog 239: the multi-Z panel; head boxes 1476..1483, 1475 all on, 1492
// all off, 1530 align.
class CMultipleZAxis : public plat::CDialog {
 public:
  CMultipleZAxis(FrameData& frame, QWidget* parent);
  void RefreshAxisButtons();
  void EnableAxisCount(int count);
  void EnableHeadBoxes(int count, bool enable);

 private:
  FrameData& m_frame;
  QCheckBox* m_heads[8];
};
