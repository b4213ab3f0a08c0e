#include "screens/jogbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <initializer_list>

#include "control/axismotion.h"
#include "common/langstr.h"
#include "driver/drv.h"
#include "platform/ui/controls.h"
#include "screens/dlgmanual.h"

int g_jogDirX = 0, g_jogDirY = 0, g_jogDirZ = 0;

namespace {

// How long a press waits for the other axes to stop before it gives up: a
// driver stops an axis within its deceleration time.
constexpr uint32_t kStopWaitLimitMs = 3000;
constexpr uint32_t kStopPollMs = 2;

// Waits until none of the axes is busy; false when they did not stop in time.
bool WaitUntilIdle(std::initializer_list<int> axes) {
  for (uint32_t waited = 0;; waited += kStopPollMs) {
    bool busy = false;
    for (int a : axes) busy = busy || DrvIsAxisBusy(a) == 1;
    if (!busy) return true;
    if (waited >= kStopWaitLimitMs) return false;
    MotionSleep(kStopPollMs);
  }
}

// Which Control keys are held: both together keep the high speed when
// another key is released.
bool g_leftCtrlDown = false, g_rightCtrlDown = false;

bool IsRightControl(const QKeyEvent& e) {
  constexpr quint32 kX11ControlR = 0xFFE4, kVkRControl = 0xA3, kXcbControlR = 105;
  return e.nativeVirtualKey() == kX11ControlR || e.nativeVirtualKey() == kVkRControl ||
         e.nativeScanCode() == kXcbControlR;
}

int FeedOverride() {
  IMotionFrame* f = MotionFrame();
  return f ? f->FeedOverridePercent() : 100;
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
  static int none = 0;
  switch (Axis()) {
    case 1: return g_jogDirX;
    case 2: return g_jogDirY;
    case 3: return g_jogDirZ;
    default: return none = 0;
  }
}

bool CJogButton::ModeChecked(int radioId) const {
  auto* r = plat::GetDlgItemAs<QRadioButton>(parentWidget(), radioId);
  return r && r->isChecked();
}

void CJogButton::SetJogging(bool on) {
  if (auto* page = dynamic_cast<CDlgManual*>(parentWidget())) page->m_bJogHeld = on;
}

// The axis's enabled drive-alarm inputs report an alarm.
bool CJogButton::AlarmInputBlock() const {
  IMotionFrame* f = MotionFrame();
  const int k = Axis();
  if (!f || k == 0) return false;
  const CSysParam& p = f->Data().m_params;
  const int s = DrvGetDriveAlarmState(k);
  return (p.GetInt(81521, k - 1) == 1 && s == 1) || (p.GetInt(81524, k - 1) == 1 && s == -1);
}

// A soft limit or a drive alarm of the axis in the button's direction.
bool CJogButton::LimitOrAlarmTowards() const {
  const int k = Axis(), d = Direction();
  return DrvGetSoftLimitState(k) == d || DrvGetDriveAlarmState(k) == d;
}

void CJogButton::OnLButtonDown() {
  IMotionFrame* f = MotionFrame();
  const int k = Axis(), d = Direction();
  if (!f || k == 0) return;
  bool anyAlarm = false;
  for (int a = 1; a <= 3; ++a) anyAlarm = anyAlarm || DrvGetDriveAlarmState(a) != 0 || DrvGetSoftLimitState(a) != 0;
  if (DrvIsMotionStopped() == 0 && !anyAlarm) f->ShowStatus("", false);
  if (AlarmInputBlock() || !ModeChecked(1073) || LimitOrAlarmTowards()) return;

  // One axis jogs at a time, and an axis turns only after it has stopped.
  bool stopped = true;
  if (DrvIsAxisBusy(k) == 1 && JogDir() == -d) {
    DrvStopAxis(k);
    stopped = WaitUntilIdle({k});
  }
  int others[2], n = 0;
  for (int a = 1; a <= 3; ++a)
    if (a != k) others[n++] = a;
  for (int a : others)
    if (DrvIsAxisBusy(a) == 1) DrvStopAxis(a);
  if (!stopped || !WaitUntilIdle({others[0], others[1]})) {
    f->ShowStatus(LangStr(40354), true);
    return;
  }

  JogDir() = d;
  SetJogging(true);
  CAxisMotion(*f).StartJog(k, d);
}

void CJogButton::OnLButtonUp() {
  IMotionFrame* f = MotionFrame();
  const int k = Axis(), d = Direction();
  if (!f || k == 0) return;
  if (AlarmInputBlock()) {
    DrvStopAxis(k);
    return;
  }
  if (ModeChecked(1073)) {
    if (JogDir() == d) DrvStopAxis(k);
    SetJogging(false);
    return;
  }
  if (ModeChecked(1072) || LimitOrAlarmTowards()) return;
  CAxisMotion(*f).StepMove(k, d, m_fStepValue);
}

// The press ended without a release reaching the button: a continuous jog
// it started must not run on. Nothing starts here (no step move).
void CJogButton::LosePress() {
  if (!m_held) return;
  m_held = false;
  SetState(0);
  const int k = Axis();
  if (k == 0) return;
  if (AlarmInputBlock() || (ModeChecked(1073) && JogDir() == Direction())) DrvStopAxis(k);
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
  if (e->key() == Qt::Key_Control || (e->modifiers() & Qt::ControlModifier)) {
    if (IMotionFrame* f = MotionFrame()) {
      DrvSetFeedOverride(static_cast<uint16_t>(FeedOverride()));
      CAxisMotion(*f).SetJogSpeed(Axis(), true);
      m_bCtrlHighSpeed = 1;
    }
  }
  CHoverButton::keyPressEvent(e);
}

void CJogButton::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Control) (IsRightControl(*e) ? g_rightCtrlDown : g_leftCtrlDown) = false;
  if (!(g_leftCtrlDown && g_rightCtrlDown) && m_bCtrlHighSpeed == 1) {
    if (IMotionFrame* f = MotionFrame()) {
      DrvSetFeedOverride(static_cast<uint16_t>(FeedOverride()));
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
  if ((e->type() == QEvent::EnabledChange && !isEnabled()) ||
      (e->type() == QEvent::ActivationChange && !isActiveWindow()))
    LosePress();
  CHoverButton::changeEvent(e);
}
