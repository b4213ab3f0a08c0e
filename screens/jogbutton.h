#pragma once
// The jog buttons of the manual page: one axis and direction each, by the
// control id (1063 X-, 1064 X+, 1065 Y+, 1067 Y-, 1069 Z-, 1070 Z+). In
// continuous mode a press starts a continuous jog and the release stops it;
// in step mode the release moves the axis by the step value; in hand-wheel
// mode the button only shows its pressed look. Control held while the
// button has the focus switches its axis to the manual high speed. A jog is
// refused towards an active soft limit or drive alarm, and the enabled
// drive-alarm inputs of an axis block and stop it. UI thread only.
//
// A continuous jog also stops when the button loses its press without a
// release reaching it (focus taken, window hidden or deactivated, button
// disabled): an axis never runs on with no button held.

#include <QPushButton>

#include "common/ui/ownerdraw.h"

// Direction of the last continuous jog a jog button started on X, Y, Z: -1,
// 0 or +1. Constructing a jog button sets all three to 0.
extern int g_jogDirX, g_jogDirY, g_jogDirZ;

class CJogButton : public CHoverButton {
 public:
  explicit CJogButton(QWidget* parent = nullptr);

  void SetStepValue(float step) { m_fStepValue = step; }
  float StepValue() const { return m_fStepValue; }
  // Axis 1..3 and direction +-1 of the button's control id; 0 for an id
  // that is none of the six.
  int Axis() const;
  int Direction() const;

  float m_fStepValue = 0.0f;
  unsigned char m_bCtrlHighSpeed = 0;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void OnLButtonDown();
  void OnLButtonUp();
  void LosePress();
  bool AlarmInputBlock() const;
  bool LimitOrAlarmTowards() const;
  bool ModeChecked(int radioId) const;
  int& JogDir() const;
  void SetJogging(bool on);

  bool m_held = false;  // a press has come and its release not yet
};
