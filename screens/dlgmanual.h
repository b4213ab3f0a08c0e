#pragma once
// Dialog 144, the manual page: the operator moves the machine by hand while
// it is idle. Three jog modes (1072 hand wheel, 1073 continuous, 1074..1082
// steps of 0.01 to 15 mm and the custom step), six jog buttons (1063 X-,
// 1064 X+, 1065 Y+, 1067 Y-, 1069 Z-, 1070 Z+) that move the axes through
// the axis motion, the custom step 1083, and the keys: 4/6 X, 2/8 Y, 1/9 Z
// (main keyboard and keypad) act as the buttons, Up/Down and the keypad
// point change the mode, J continuous, H hand wheel, 5 the jog speed.
// Enter never closes the page.
//
// A jog key held down presses its button; the button stops the axis when
// the key's release is lost (focus taken, page hidden, window left).

#include <QFont>
#include <atomic>
#include <functional>

#include "platform/ui/dialog.h"
#include "screens/jogbutton.h"

class QKeyEvent;

class CDlgManual : public plat::CDialog {
 public:
  // What the page needs of the frame beside the machine core.
  struct Hooks {
    // The tool-setting page's measure (1313) and fixed tool-setting (1358)
    // buttons.
    std::function<void(bool measure, bool fixedToolSetting)> enableToolSetButtons;
    // The menu's mark of the selected tool.
    std::function<void()> refreshToolMark;
    // The manual page on the mode tab.
    std::function<void()> selectManualPage;
  };

  explicit CDlgManual(QWidget* parent);
  void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
  bool OnInitDialog() override;

  // The mode handlers (hand wheel, continuous, one of the step buttons).
  void OnHandWheel();
  void OnContinuous();
  void OnStepButton(int id);
  void OnCustomStep();
  // Unchecks every mode button, then for 1072..1082 runs that button's
  // handler, checks it and gives it the focus.
  void SelectModeButton(int id);
  void SelectHandWheelIfEnabled();
  void SelectContinuousIfEnabled();
  // The jog buttons and 1083: never while the hand wheel is chosen or the
  // machine is not idle.
  void EnableJogButtons(bool enable);
  // The mode buttons 1072..1082 (with the page, by the run state).
  void EnableModeButtons(bool enable);
  void SetJogStep(float mm);
  void RefreshToolMark();
  // The first checked mode button, 0 when none is.
  int CheckedModeButton() const;
  CJogButton* JogButton(int id) const;

  // Set while a continuous jog runs from a jog button; the mode keys wait.
  std::atomic<bool> m_bJogHeld{false};
  float m_fCustomStep = 20.0f;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ApplyMode(int id);
  bool PreTranslateKey(QKeyEvent* k);
  void PressJogButton(CJogButton* b, bool down);

  Hooks m_hooks;
  QFont m_font19, m_font17;
};

// The step of step button 1074..1081 in mm (0 for any other id).
float StepOfButton(int id);
