#pragma once
// Three small dialogs that move or free the axes by hand:
//  - CDlgFineTune (179, modal): nudges X, Y or Z by a step of 0.01 to 1 mm
//    (the slider), also during machining, and shows the nudges made since
//    it opened. The keys 6, 4, 8, 2, 9, 1 press X+, X-, Y+, Y-, Z+, Z-.
//  - CDlgLimitRelease (183, modeless): the hardware limit switches are off
//    while it exists, so that an axis standing on one can be jogged off it.
//    One at a time; the switches come back on whenever it goes, also when
//    the main window closes.
//  - CDlgCustomStep (175, modal): the custom jog step of the manual page,
//    0.005 to 9000 mm.

#include <QString>
#include <cstdint>

#include "common/ui/dlgcom.h"

class QLineEdit;
class QSlider;

class CDlgFineTune : public CDlgCom {
 public:
  explicit CDlgFineTune(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  // Button 1319..1324: the axis nudged by the step in the button's direction.
  void OnNudge(int buttonId);
  // The slider's position read into the step and its caption.
  void OnStepSlider();

  float m_fStep = 0.01f;
  float m_fSumX = 0.0f, m_fSumY = 0.0f, m_fSumZ = 0.0f;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QSlider* m_slider = nullptr;
  // The machine taken by a nudge at rest: the next nudges go on with it
  // until the monitor gives it back once the axes stand.
  uint64_t m_nudgeHold = 0;
};

class CDlgLimitRelease : public CDlgCom {
 public:
  // Opens the window, or brings the open one to the front.
  static CDlgLimitRelease* Open(QWidget* frame);
  // The open window, or null.
  static CDlgLimitRelease* Current();
  // Closes the open window (the switches back on); the main window calls it
  // before it closes the driver.
  static void CloseCurrent();

  ~CDlgLimitRelease() override;
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  explicit CDlgLimitRelease(QWidget* frame);
};

class CDlgCustomStep : public CDlgCom {
 public:
  explicit CDlgCustomStep(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  // In range: closes with OK; otherwise the message and closed as cancelled.
  void OnOK() override;

  float m_fStep = 15.0f;

 private:
  QLineEdit* m_edit = nullptr;
};

// The step lengths of the fine-tune slider's positions 1..5 (mm); 0 for any
// other position.
float FineTuneStep(int position);
