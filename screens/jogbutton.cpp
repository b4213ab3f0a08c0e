/*
 * Turns mouse presses, key events and lost presses on a jog button into axis motion through
 * CAxisMotion. The control id gives axis and direction, and the radio buttons of the parent page
 * give the mode at the moment of each event. A press sets m_held, and either the release or
 * LosePress clears it, so one press is ended once. The buttons share the last jog direction of
 * each axis and the state of the two Control keys.
 */
#include "screens/jogbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>

#include "common/langstr.h"
#include "control/axismotion.h"
#include "control/feedspeeds.h"
#include "platform/ui/controls.h"
#include "screens/dlgmanual.h"

// The two buttons of an axis share one value, and a release compares it with its own direction
// before it stops the axis. Stopping a jog here does not set it back to 0.
int g_jogDirX = 0, g_jogDirY = 0, g_jogDirZ = 0;

namespace {

// Which Control keys are held: both together keep the high speed when
// another key is released.
bool g_leftCtrlDown = false, g_rightCtrlDown = false;

// Qt reports both Control keys as Key_Control, so only the native codes tell them apart. The
// callers count a key that matches none of these as the left one.
bool IsRightControl(const QKeyEvent& e) {
  constexpr quint32 kX11ControlR = 0xFFE4, kVkRControl = 0xA3, kXcbControlR = 105;
  return e.nativeVirtualKey() == kX11ControlR || e.nativeVirtualKey() == kVkRControl ||
         e.nativeScanCode() == kXcbControlR;
}

}  // namespace

CJogButton::CJogButton(QWidget* parent) : CHoverButton(parent) { g_jogDirX = g_jogDirY = g_jogDirZ = 0; }

int CJogButton::Axis() const {
  switch (plat::GetDlgCtrlID(this)) {
    case 1063:
    case 1064: return 1;
    case 1065:
    case 1067: return 2;
    case 1069:
    case 1070: return 3;
    default: return 0;
  }
}

int CJogButton::Direction() const {
  switch (plat::GetDlgCtrlID(this)) {
    case 1064:
    case 1065:
    case 1070: return 1;
    case 1063:
    case 1067:
    case 1069: return -1;
    default: return 0;
  }
}

int& CJogButton::JogDir() const {
  // Gives an unknown id something to refer to; it is set to 0 on each call, so a value written
  // through it does not last.
  static int none = 0;
  switch (Axis()) {
    case 1: return g_jogDirX;
    case 2: return g_jogDirY;
    case 3: return g_jogDirZ;
    default: return none = 0;
  }
}

bool CJogButton::ModeChecked(int radioId) const {
  // A missing radio button counts as not checked.
  auto* r = plat::GetDlgItemAs<QRadioButton>(parentWidget(), radioId);
  return r && r->isChecked();
}

void CJogButton::SetJogging(bool on) {
  if (auto* page = dynamic_cast<CDlgManual*>(parentWidget())) page->m_bJogHeld = on;
}

// The axis's enabled drive-alarm inputs report an alarm.
bool CJogButton::AlarmInputBlock() const { return CAxisMotion().AlarmInputBlocks(Axis()); }

// A soft limit or a drive alarm of the axis in the button's direction.
bool CJogButton::LimitOrAlarmTowards() const { return CAxisMotion().LimitOrAlarmTowards(Axis(), Direction()); }

// Only continuous mode (1073) starts motion on the press; a step move waits for the release.
void CJogButton::OnLButtonDown() {
  IMotionFrame* f = MotionFrame();
  const int k = Axis(), d = Direction();
  if (!f || k == 0) return;
  CAxisMotion motion(*f);
  if (motion.NoAlarmToShow()) f->ShowStatus("", false);
  if (AlarmInputBlock() || !ModeChecked(1073) || LimitOrAlarmTowards()) return;
  // Gets the direction of the previous jog, so JogDir() may change only after this call. A refusal
  // leaves the old direction in place.
  if (!motion.ClearWayForJog(k, d, JogDir())) {
    f->ShowStatus(LangStr(40354), true);
    return;
  }
  JogDir() = d;
  SetJogging(true);
  motion.StartJog(k, d);
}

void CJogButton::OnLButtonUp() {
  IMotionFrame* f = MotionFrame();
  const int k = Axis(), d = Direction();
  if (!f || k == 0) return;
  CAxisMotion motion(*f);
  // Comes before the mode checks, so an alarm input stops the axis in every mode.
  if (AlarmInputBlock()) {
    motion.StopAxis(k);
    return;
  }
  if (ModeChecked(1073)) {
    // Releasing X+ while g_jogDirX is -1 leaves the axis alone, because the X- button started the
    // later jog.
    if (JogDir() == d) motion.StopAxis(k);
    SetJogging(false);
    return;
  }
  if (ModeChecked(1072) || LimitOrAlarmTowards()) return;
  motion.StepMove(k, d, m_fStepValue);
}

// The press ended without a release reaching the button: a continuous jog
// it started must not run on. Nothing starts here (no step move).
void CJogButton::LosePress() {
  // Several events can report the same lost press, such as focus out and then hide; only the first
  // one acts.
  if (!m_held) return;
  m_held = false;
  SetState(0);
  const int k = Axis();
  if (k == 0) return;
  if (AlarmInputBlock() || (ModeChecked(1073) && JogDir() == Direction())) CAxisMotion().StopAxis(k);
  if (ModeChecked(1073)) SetJogging(false);
}

void CJogButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    SetState(1);
    m_held = true;
    OnLButtonDown();
  }
  CHoverButton::mousePressEvent(e);
}

void CJogButton::mouseReleaseEvent(QMouseEvent* e) {
  // A release that comes after LosePress finds m_held false and is ignored, so it cannot start a
  // step move.
  if (e->button() == Qt::LeftButton && m_held) {
    m_held = false;
    SetState(0);
    OnLButtonUp();
  }
  CHoverButton::mouseReleaseEvent(e);
}

// A double click acts as a second press.
void CJogButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CJogButton::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Control) (IsRightControl(*e) ? g_rightCtrlDown : g_leftCtrlDown) = true;
  // The modifier test catches a Control key that went down before this button had the focus, once
  // another key is pressed.
  if (e->key() == Qt::Key_Control || (e->modifiers() & Qt::ControlModifier)) {
    if (IMotionFrame* f = MotionFrame()) {
      SendFeedOverride();
      CAxisMotion(*f).SetJogSpeed(Axis(), true);
      m_bCtrlHighSpeed = 1;
    }
  }
  CHoverButton::keyPressEvent(e);
}

void CJogButton::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Control) (IsRightControl(*e) ? g_rightCtrlDown : g_leftCtrlDown) = false;
  // Any key release ends the high speed unless both Control keys are down: with only the left one
  // held, letting go of another key is enough.
  if (!(g_leftCtrlDown && g_rightCtrlDown) && m_bCtrlHighSpeed == 1) {
    if (IMotionFrame* f = MotionFrame()) {
      SendFeedOverride();
      CAxisMotion(*f).SetJogSpeed(Axis(), false);
      m_bCtrlHighSpeed = 0;
    }
  }
  CHoverButton::keyReleaseEvent(e);
  setFocus();
}

void CJogButton::focusOutEvent(QFocusEvent* e) {
  LosePress();
  // Key releases no longer reach this button.
  g_leftCtrlDown = g_rightCtrlDown = false;
  CHoverButton::focusOutEvent(e);
}

void CJogButton::hideEvent(QHideEvent* e) {
  LosePress();
  CHoverButton::hideEvent(e);
}

void CJogButton::changeEvent(QEvent* e) {
  // Qt sends both events for either direction of the change, so the current state decides whether
  // the press is lost.
  if ((e->type() == QEvent::EnabledChange && !isEnabled()) ||
      (e->type() == QEvent::ActivationChange && !isActiveWindow()))
    LosePress();
  CHoverButton::changeEvent(e);
}
