#include "screens/dlgmanual.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include "control/axismotion.h"
#include "control/feedspeeds.h"
#include "control/globals.h"
#include "control/machinegate.h"
#include "control/motionframe.h"
#include "control/movewait.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/keyboard.h"
#include "screens/barlayout.h"
#include "screens/dlgfinetune.h"
#include "screens/screenutil.h"

using screenutil::Ctrl;
using screenutil::Text;

namespace {

constexpr int kJogIds[6] = {1063, 1064, 1065, 1067, 1069, 1070};
constexpr int kFirstMode = 1072, kLastMode = 1082;

// The jog buttons in the page's 333 x 492 area: X and Y as a cross, the Z
// pair in a column beside it. Bitmap strip, caption.
struct JogPlace {
  int id, bitmap;
  const char* caption;
  QRect place;
};
constexpr int kJogW = 80, kJogH = 70, kZW = 72, kZH = 104;
const JogPlace kJogPlaces[6] = {
    {1063, 269, "X-", QRect(6, 80, kJogW, kJogH)}, {1064, 266, "X+", QRect(170, 80, kJogW, kJogH)},
    {1065, 267, "Y+", QRect(88, 6, kJogW, kJogH)}, {1067, 270, "Y-", QRect(88, 154, kJogW, kJogH)},
    {1069, 271, "Z-", QRect(256, 120, kZW, kZH)},  {1070, 268, "Z+", QRect(256, 6, kZW, kZH)},
};

// The jog keys: main keyboard and keypad digits, and their button.
int JogButtonOfKey(UINT vk) {
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) vk = '0' + (vk - VK_NUMPAD0);
  switch (vk) {
    case '1': return 1069;
    case '2': return 1067;
    case '4': return 1063;
    case '6': return 1064;
    case '8': return 1065;
    case '9': return 1070;
    default: return 0;
  }
}

// Menu commands that need an idle machine in a jog mode: advanced start
// (32797), execute machining command (32798), return to the machine origin
// (32803); their bits in the frame's menu word.
constexpr uint32_t kJogModeMenuBits = (1u << 5) | (1u << 6) | (1u << 10);

bool Idle(IMotionFrame& f) { return MachineIdleNow(f, false); }

}  // namespace

float StepOfButton(int id) {
  static const float kSteps[] = {0.01f, 0.05f, 0.1f, 0.5f, 1.0f, 5.0f, 10.0f, 15.0f};
  return id >= 1074 && id <= 1081 ? kSteps[id - 1074] : 0.0f;
}

CDlgManual::CDlgManual(QWidget* parent) : CDialog(parent) {
  const int weight = g_language == 2 ? 700 : 400;
  m_font19 = plat::CreateFont(19, weight, QStringLiteral("宋体"));
  m_font17 = plat::CreateFont(17, weight, QStringLiteral("宋体"));
  for (const JogPlace& j : kJogPlaces) {
    auto* b = Ctrl(new CJogButton(this), j.id);
    b->setGeometry(j.place);
    b->setText(QString::fromLatin1(j.caption));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(false);
  }
  auto* group = Ctrl(new QGroupBox(this), 1071);
  group->setGeometry(6, 232, 321, 186);
  auto* wheel = Ctrl(new QRadioButton(this), 1072);
  wheel->setGeometry(16, 256, 150, 26);
  auto* continuous = Ctrl(new QRadioButton(this), 1073);
  continuous->setGeometry(170, 256, 150, 26);
  const char* const steps[] = {"0.01mm", "0.05mm", "0.1mm", "0.5mm", "1mm", "5mm", "10mm", "15mm", "20mm"};
  for (int i = 0; i < 9; ++i) {
    auto* r = Ctrl(new QRadioButton(QString::fromLatin1(steps[i]), this), 1074 + i);
    r->setGeometry(16 + (i % 3) * 102, 288 + (i / 3) * 30, 100, 26);
  }
  for (int id = kFirstMode; id <= kLastMode; ++id) {
    auto* r = plat::GetDlgItemAs<QRadioButton>(this, id);
    // The page checks its buttons itself: one of the eleven at a time.
    r->setAutoExclusive(false);
    connect(r, &QRadioButton::clicked, this, [this, id] { SelectModeButton(id); });
  }
  auto* custom = Ctrl(new QPushButton(this), 1083);
  custom->setGeometry(170, 380, 150, 30);
  custom->setAutoDefault(false);
  connect(custom, &QPushButton::clicked, this, [this] { OnCustomStep(); });
  auto* hint = Ctrl(new QLabel(this), 1333);
  hint->setGeometry(6, 424, 321, 66);
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hint->setFrameShape(QFrame::StyledPanel);
  QPalette blue = hint->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  hint->setPalette(blue);
  installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool CDlgManual::OnInitDialog() {
  for (const JogPlace& j : kJogPlaces) {
    CJogButton* b = JogButton(j.id);
    b->LoadBitmapStrip(static_cast<uint16_t>(j.bitmap), 28, 700, 3, 1);
    // The caption in the lower part of the key, under its arrow.
    b->SetTextOffset(b->width(), b->height() - b->height() * 45 / 100);
  }
  plat::GetDlgItemAs<QRadioButton>(this, 1073)->setChecked(true);
  m_fCustomStep = 20.0f;
  g_modeButton = 1073;
  m_bJogHeld = false;
  for (QWidget* w : findChildren<QWidget*>()) w->setFont(m_font19);
  plat::GetDlgItem(this, 1333)->setFont(m_font17);
  plat::SetDlgItemText(this, 1071, Text(40656));
  plat::SetDlgItemText(this, 1333, Text(40655));
  plat::SetDlgItemText(this, 1083, Text(40657));
  plat::SetDlgItemText(this, 1072, Text(40658));
  plat::SetDlgItemText(this, 1073, Text(40659));
  SetJogStep(m_fCustomStep);
  return true;
}

CJogButton* CDlgManual::JogButton(int id) const { return plat::GetDlgItemAs<CJogButton>(this, id); }

int CDlgManual::CheckedModeButton() const {
  for (int id = kFirstMode; id <= kLastMode; ++id)
    if (auto* r = plat::GetDlgItemAs<QRadioButton>(this, id); r && r->isChecked()) return id;
  return 0;
}

void CDlgManual::SetJogStep(float mm) {
  for (int id : kJogIds) JogButton(id)->SetStepValue(mm);
}

void CDlgManual::RefreshToolMark() {
  if (m_hooks.refreshToolMark) m_hooks.refreshToolMark();
}

void CDlgManual::EnableJogButtons(bool enable) {
  IMotionFrame* f = MotionFrame();
  if (g_jogMode == 0 || (f && !MachineIdleNow(*f, true))) enable = false;
  if (!f) return;
  for (int id : kJogIds) {
    CJogButton* b = JogButton(id);
    b->setEnabled(enable);
    b->SetState(enable ? 0 : 2);
  }
  plat::GetDlgItem(this, 1083)->setEnabled(enable);
}

void CDlgManual::EnableModeButtons(bool enable) {
  for (int id = kFirstMode; id <= kLastMode; ++id) plat::GetDlgItem(this, id)->setEnabled(enable);
}

void CDlgManual::OnHandWheel() { ApplyMode(1072); }
void CDlgManual::OnContinuous() { ApplyMode(1073); }
void CDlgManual::OnStepButton(int id) { ApplyMode(id); }

// What every mode handler does: the group's caption, the menu bits and the
// tool-setting buttons that need a jog mode, the driver's manual mode, the
// tool bar's mode text, g_jogMode and the jog buttons.
void CDlgManual::ApplyMode(int id) {
  const int mode = id == 1072 ? 0 : id == 1073 ? 1 : 2;
  if (mode == 2) SetJogStep(id == 1082 ? m_fCustomStep : StepOfButton(id));
  const int name = mode == 0 ? 40420 : mode == 1 ? 40421 : 40422;
  plat::SetDlgItemText(this, 1071, Text(name));
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  FrameData& d = f->Data();
  // Outside idle the run's own layout keeps these commands off: a mode
  // change then (the hand-wheel switch mid-run) must not bring them back.
  if (Idle(*f)) {
    d.m_dwEnableMenu = mode == 0 ? (d.m_dwEnableMenu & ~kJogModeMenuBits) : (d.m_dwEnableMenu | kJogModeMenuBits);
    if (m_hooks.enableToolSetButtons)
      m_hooks.enableToolSetButtons(mode != 0, mode != 0 && d.m_params.GetInt(31504) == 0);
  }
  CAxisMotion(*f).EnterManualMode(mode);
  f->ShowModeText(LangStr(name));
  EnableJogButtons(mode != 0);
  RefreshToolMark();
  if (mode != 0) {
    SendFeedOverride();
    g_modeButton = id;
  }
}

void CDlgManual::SelectModeButton(int id) {
  for (int b = kFirstMode; b <= kLastMode; ++b) plat::GetDlgItemAs<QRadioButton>(this, b)->setChecked(false);
  if (id < kFirstMode || id > kLastMode) return;
  if (id == 1072)
    OnHandWheel();
  else if (id == 1073)
    OnContinuous();
  else
    OnStepButton(id);
  auto* r = plat::GetDlgItemAs<QRadioButton>(this, id);
  r->setChecked(true);
  r->setFocus();
}

void CDlgManual::SelectHandWheelIfEnabled() {
  if (plat::GetDlgItem(this, 1072)->isEnabled()) OnHandWheel();
}

void CDlgManual::SelectContinuousIfEnabled() {
  if (plat::GetDlgItem(this, 1073)->isEnabled()) OnContinuous();
}

void CDlgManual::OnCustomStep() {
  CDlgCustomStep dlg(this);
  dlg.m_fStep = m_fCustomStep;
  if (dlg.DoModal() != IDOK) return;
  m_fCustomStep = dlg.m_fStep;
  SetJogStep(m_fCustomStep);
  auto* custom = plat::GetDlgItemAs<QRadioButton>(this, 1082);
  const QString caption = QString::asprintf("%.3fmm", static_cast<double>(m_fCustomStep));
  custom->setText(caption);
  for (int id = kFirstMode; id <= kLastMode; ++id)
    plat::GetDlgItemAs<QRadioButton>(this, id)->setChecked(id == 1082);
  for (int id : kJogIds) {
    JogButton(id)->setEnabled(true);
    JogButton(id)->SetState(0);
  }
  plat::GetDlgItem(this, 1083)->setEnabled(true);
}

// A key acts as its button: a press at the button's corner, and at the
// key's release a release there.
void CDlgManual::PressJogButton(CJogButton* b, bool down) {
  const QPointF corner(0, 0);
  QMouseEvent press(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, corner, b->mapToGlobal(corner),
                    Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(b, &press);
  b->SetState(down ? 1 : 0);
}

bool CDlgManual::PreTranslateKey(QKeyEvent* k) {
  const bool down = k->type() == QEvent::KeyPress;
  const UINT vk = plat::VirtualKeyOf(*k);
  if (down && (vk == VK_RETURN)) return true;  // Enter never closes the page
  IMotionFrame* f = MotionFrame();
  if (!f || f->SimulationMode()) return false;

  // The mode keys.
  if (MachineIdleNow(*f, true) && !m_bJogHeld) {
    const int checked = CheckedModeButton();
    if (down && (vk == VK_UP || vk == VK_DOWN)) {
      if (vk == VK_UP && checked > kFirstMode) SelectModeButton(checked - 1);
      if (vk == VK_DOWN && checked >= kFirstMode && checked < kLastMode) SelectModeButton(checked + 1);
      if (AnyXyzBusy()) CAxisMotion(*f).StopXYZ();
      return true;  // a radio button would move the choice once more
    }
    if (down && vk == VK_DECIMAL) SelectModeButton(checked <= kFirstMode ? kLastMode : checked - 1);
    if (vk == 'J' && !(k->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
      SelectModeButton(1073);
      CAxisMotion(*f).StopXYZ();
      if (m_hooks.selectManualPage) m_hooks.selectManualPage();
      return true;
    }
    if (down && vk == VK_MENU) return false;
    if (down && vk == 'H' && !(k->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
      SelectModeButton(1072);
      CAxisMotion(*f).StopXYZ();
      return true;
    }
  }
  // The driver's stop flag does not hold the keys back: every continuous
  // jog ends by a stop, and a key must act as its button does.
  if (g_handWheelActive) return false;
  if (!MachineIdleNow(*f, true)) return false;
  if (k->modifiers() & Qt::AltModifier) {
    CAxisMotion(*f).StopXYZ();
    return false;
  }
  // Control belongs to the jog button with the focus (its high speed).
  if (vk == VK_CONTROL) return false;
  const int jog = JogButtonOfKey(vk);
  if (down) {
    // A held key repeats its press; the axis is already on its way.
    if (jog && !k->isAutoRepeat()) {
      CJogButton* b = JogButton(jog);
      if (b->isEnabled()) {
        b->setFocus();
        PressJogButton(b, true);
      }
    }
    return true;  // typed characters never reach the page's controls
  }
  if (k->isAutoRepeat()) return true;  // the key is still held
  if (jog) {
    // The release first: the button must still hold its press when it
    // hands the focus back to the page.
    CJogButton* b = JogButton(jog);
    if (b->isEnabled()) PressJogButton(b, false);
    setFocus();
    return true;
  }
  if (vk == '5' || vk == VK_NUMPAD0 + 5) {
    FrameData& d = f->Data();
    d.m_bJogHighSpeed = d.m_bJogHighSpeed == 1 ? 0 : 1;
  }
  return false;
}

bool CDlgManual::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      // Once, at the control the key is for: a key that control leaves
      // goes on to the page, which must not take it a second time.
      // (The window's own focus: without a window manager the application
      // may have no active window.)
      QWidget* focus = window()->focusWidget();
      const bool target = watched == focus || (watched == this && !isAncestorOf(focus));
      if (target && PreTranslateKey(static_cast<QKeyEvent*>(e))) return true;
      break;
    }
    case QEvent::MouseButtonPress:
      if (watched == this && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) setFocus();
      break;
    default: break;
  }
  return CDialog::eventFilter(watched, e);
}
