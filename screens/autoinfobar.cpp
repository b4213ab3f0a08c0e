/*
 * Builds a bar of read-outs, push buttons and two override sliders for a machine control, and
 * turns input on them into machine commands. Controls are created from tables and found again by
 * numeric id, so tables, texts and click handlers must agree on the ids. An event filter on the
 * bar and its children sees input first and works the sliders itself. Slider input ends in the
 * override setters, which bring slider, percent field and machine into step. Button handlers reach
 * run state and parameters through MotionFrame(), which can be null.
 */
#include "screens/autoinfobar.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>

#include "common/langstr.h"
#include "common/ui/dlgcom.h"
#include "common/ui/ownerdraw.h"
#include "control/feedspeeds.h"
#include "control/globals.h"
#include "control/loadedprogram.h"
#include "control/machinegate.h"
#include "control/motionframe.h"
#include "control/spindle.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "screens/barlayout.h"
#include "screens/bars.h"
#include "screens/dlgspeed.h"
#include "screens/dlgworkoffset.h"
#include "screens/menubar.h"
#include "screens/screenutil.h"

namespace {

using screenutil::Text;

// The id must be set on every control, because the rest of the class keeps pointers to just four
// of them and looks the others up by id. Returns the widget with its own type, so creation and
// further setup can be chained.
template <class W>
W* Place(W* w, int id, QRect units) {
  plat::SetDlgCtrlID(w, id);
  w->setGeometry(units);
  return w;
}

QRect U(int x, int y, int cx, int cy) { return screen::UnitRect(x, y, cx, cy); }

// Labels, read-only fields and group boxes with their template rectangles.
struct Item {
  int id;
  int x, y, cx, cy;
};
constexpr Item kGroups[] = {
    {1030, 4, 2, 114, 81}, {1046, 122, 2, 138, 81}, {1045, 263, 2, 129, 81}, {1047, 395, 2, 128, 81}};
constexpr Item kLabels[] = {
    {1000, 8, 12, 20, 10},   {1004, 26, 12, 44, 10},  {1009, 70, 12, 46, 10},  {1001, 11, 32, 12, 10},
    {1002, 11, 50, 12, 10},  {1003, 11, 68, 12, 10},  {1038, 127, 33, 10, 8},  {1039, 169, 33, 22, 8},
    {1013, 183, 11, 74, 9},  {1015, 189, 34, 68, 9},  {1017, 124, 45, 60, 10}, {1031, 124, 69, 80, 10},
    {1040, 312, 36, 22, 8},  {1041, 277, 36, 10, 8},  {1021, 326, 11, 64, 9},  {1023, 331, 34, 59, 9},
    {1032, 397, 13, 80, 10}, {1034, 397, 25, 78, 10}, {1035, 397, 37, 78, 10}, {1533, 398, 48, 78, 10},
    {1042, 397, 59, 58, 10}, {32925, 397, 72, 38, 9}, {32927, 455, 72, 36, 9}};
constexpr Item kFields[] = {{1006, 24, 32, 42, 12},  {1007, 24, 50, 42, 12},  {1008, 24, 68, 42, 12},
                            {1016, 217, 44, 40, 12}, {1018, 217, 56, 39, 12}, {1019, 131, 56, 47, 12},
                            {1024, 346, 45, 40, 12}, {1025, 349, 60, 33, 12}, {1033, 478, 14, 32, 12},
                            {1036, 476, 25, 43, 12}, {1037, 476, 37, 43, 12}, {1534, 476, 49, 43, 12},
                            {1043, 456, 59, 63, 12}};
// The last three numbers go to LoadBitmapStrip as bitmap id, frame count and alignment. The two
// cycle buttons take a strip of three frames, and EnableCycleButtons puts them into state 2 while
// they are disabled.
struct Press {
  int id;
  int x, y, cx, cy;
  int bitmap, frames, align;
};
constexpr Press kPress[] = {{1005, 70, 31, 45, 12, 264, 2, 3},   {1010, 70, 49, 45, 12, 264, 2, 3},
                            {1011, 70, 67, 45, 12, 264, 2, 3},   {1014, 211, 21, 45, 12, 264, 2, 0},
                            {1044, 204, 69, 40, 12, 264, 2, 0},  {1022, 342, 20, 47, 12, 264, 2, 0},
                            {32926, 435, 71, 19, 10, 287, 3, 0}, {32928, 491, 71, 19, 10, 287, 3, 0}};

// Texts of the labels by the current language.
constexpr std::pair<int, int> kTexts[] = {
    {1398, 40598}, {1030, 40638}, {1000, 40629}, {1004, 40481}, {1009, 40631}, {1046, 40645},  {1017, 40634},
    {1031, 40639}, {1013, 40632}, {1021, 40635}, {1015, 40633}, {1023, 40636}, {1045, 40644},  {1047, 40646},
    {1032, 40640}, {1034, 40641}, {1035, 40642}, {1042, 40643}, {1533, 40888}, {32925, 40890}, {32927, 40891}};

// Keys of the manual page's jog: after a slider took a key, one of these
// moves the focus to the manual page.
bool IsJogKey(const QKeyEvent* k) {
  const bool keypad = k->modifiers() & Qt::KeypadModifier;
  switch (k->key()) {
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_4:
    case Qt::Key_6:
    case Qt::Key_8:
    case Qt::Key_9:
    case Qt::Key_H:
    case Qt::Key_J: return true;
    case Qt::Key_Period: return keypad;
    default: return false;
  }
}

}  // namespace

// The order matters: SetTexts finds its controls by id, so Build must have created them. The feed
// slider's signal is connected last, so the setValue(100) in Build does not reach SetFeedOverride.
CAutoInfoBar::CAutoInfoBar(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette face = palette();
  face.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF7));
  face.setColor(QPalette::Base, QColor(0xF7, 0xF7, 0xF7));
  setPalette(face);
  Build();
  SetTexts();
  ResetFeedOverride();
  // Whatever else moves the slider takes the slider's own route; the bar's
  // own changes find the value kept already.
  connect(m_feedSlider, &QSlider::valueChanged, this, [this](int v) {
    if (v != FeedOverride()) SetFeedOverride(v);
  });
}

void CAutoInfoBar::Build() {
  setFont(plat::CreateFont(14, 400, QStringLiteral("MS Sans Serif")));
  // The boxes are siblings of the controls drawn inside them, not their parents, so lower() keeps
  // them underneath, where they neither cover those controls nor take their clicks.
  for (const Item& g : kGroups) Place(new QGroupBox(this), g.id, U(g.x, g.y, g.cx, g.cy))->lower();
  for (const Item& l : kLabels) Place(new QLabel(this), l.id, U(l.x, l.y, l.cx, l.cy));
  // The machine and work headings stand centred over their columns: left
  // aligned beside the axis heading they read as one line.
  for (int id : {1004, 1009}) plat::GetDlgItemAs<QLabel>(this, id)->setAlignment(Qt::AlignCenter);
  plat::SetDlgItemText(this, 1001, QStringLiteral("X:"));
  plat::SetDlgItemText(this, 1002, QStringLiteral("Y:"));
  plat::SetDlgItemText(this, 1003, QStringLiteral("Z:"));
  plat::SetDlgItemText(this, 1038, QStringLiteral("0"));
  plat::SetDlgItemText(this, 1039, QStringLiteral("120%"));
  plat::SetDlgItemText(this, 1040, QStringLiteral("100%"));
  plat::SetDlgItemText(this, 1041, QStringLiteral("0"));
  for (const Item& f : kFields) {
    auto* e = Place(new QLineEdit(this), f.id, U(f.x, f.y, f.cx, f.cy));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setTextMargins(0, 0, 0, 0);
    e->setStyleSheet(QStringLiteral("QLineEdit { background: #F7F7F7; border: 1px solid #A0A0A0; padding: 0; }"));
  }
  for (const Press& p : kPress) {
    auto* b = Place(new CPressButton(this), p.id, U(p.x, p.y, p.cx, p.cy));
    b->LoadBitmapStrip(static_cast<uint16_t>(p.bitmap), 18, 400, p.frames, p.align);
    // Of the buttons in this table just 1005 can take the keyboard focus. The others refuse it, so
    // clicking them leaves the focus where it was, for example on a slider.
    b->setFocusPolicy(p.id == 1005 ? Qt::StrongFocus : Qt::NoFocus);
  }
  // Row markers of the homed axes.
  for (auto [id, y] : {std::pair{1457, 34}, {1458, 52}, {1459, 70}}) {
    auto* mark = Place(new QLabel(this), id, U(6, y, 4, 4));
    mark->setPixmap(QPixmap::fromImage(plat::LoadBitmap(226)).scaled(mark->size()));
    // The markers stay hidden until ShowHomedMarks reports an axis as homed.
    mark->hide();
  }
  m_feedSlider = Place(new QSlider(Qt::Horizontal, this), 1012, U(125, 19, 70, 13));
  // The feed override may go above normal speed, up to 120 percent, while the spindle override
  // stops at 100. SliderEvent reads these maxima back from the sliders, so its limits follow the
  // ranges set here.
  m_feedSlider->setRange(0, 120);
  m_spindleSlider = Place(new QSlider(Qt::Horizontal, this), 1020, U(266, 20, 72, 13));
  m_spindleSlider->setRange(0, 100);
  for (QSlider* s : {m_feedSlider, m_spindleSlider}) {
    s->setValue(100);
    s->setFocusPolicy(Qt::StrongFocus);
  }
  plat::SetDlgItemText(this, 1018, QStringLiteral("100%"));
  plat::SetDlgItemText(this, 32926, QStringLiteral("0/%1").arg(g_cycleCount.load()));
  plat::SetDlgItemText(this, 32928, QString::number(g_cycleInterval.load()));
  plat::SetDlgItemText(this, 1025, QStringLiteral("100%"));
  m_spindle = Place(new CHoverButton(this), 1029, U(271, 54, 56, 12));
  m_spindle->LoadBitmapStrip(264, 18, 400, 2, 0);
  m_spindle->setFocusPolicy(Qt::NoFocus);
  m_g00 = Place(new QCheckBox(this), 1398, U(267, 72, 111, 9));
  m_g00->setFocusPolicy(Qt::NoFocus);

  // Each id must name a button created above, since the lookup result is connected straight away.
  // The check box 1398 fits in the same table because it is a QAbstractButton too.
  const std::pair<int, void (CAutoInfoBar::*)()> commands[] = {
      {1005, &CAutoInfoBar::OnSetOriginX},     {1010, &CAutoInfoBar::OnSetOriginY},
      {1011, &CAutoInfoBar::OnSetOriginZ},     {1014, &CAutoInfoBar::OnFeedSpeedButton},
      {1044, &CAutoInfoBar::OnPiecesButton},   {1022, &CAutoInfoBar::OnSpindleSpeedButton},
      {1029, &CAutoInfoBar::OnSpindleOnOff},   {32926, &CAutoInfoBar::OnCycleCount},
      {32928, &CAutoInfoBar::OnCycleInterval}, {1398, &CAutoInfoBar::OnG00FixedSpeed}};
  for (auto [id, handler] : commands) {
    auto* b = plat::GetDlgItemAs<QAbstractButton>(this, id);
    connect(b, &QAbstractButton::clicked, this, [this, h = handler] { (this->*h)(); });
  }
  installEventFilter(this);
  // This has to stay at the end of Build: findChildren returns the widgets that exist now, and a
  // control created later would send its events past the filter.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// Needs the controls from Build. It also puts the spindle button back to its unpressed look with
// text 40820, whatever the spindle is doing.
void CAutoInfoBar::SetTexts() {
  for (auto [id, text] : kTexts) plat::SetDlgItemText(this, id, Text(text));
  SetSpindleButton(Text(40820), false);
  // Vietnamese in bold; a text longer than its control gets the font
  // smaller (platform/ui/textfit.h).
  // The group titles keep the bar's height: a taller title would push its
  // group's frame down through the labels under it.
  const bool vietnamese = g_language == 2;
  const QFont bold = plat::CreateFont(19, 700, QStringLiteral("MS Sans Serif"));
  QFont boldTitle = font();
  boldTitle.setBold(true);
  for (auto [id, text] : kTexts) {
    QWidget* w = plat::GetDlgItem(this, id);
    const bool group = qobject_cast<QGroupBox*>(w) != nullptr;
    if (group && !vietnamese) continue;
    w->setFont(!vietnamese ? font() : group ? boldTitle : bold);
  }
}

// Without a motion frame the answer is false, so a true result also tells the caller that
// MotionFrame() was there.
bool CAutoInfoBar::Idle() const {
  IMotionFrame* f = MotionFrame();
  return f && MachineIdleAndStillNow(*f);
}

// Returns true when the caller must stop, after showing status text 40356 if there is a frame to
// show it. A false result means Idle() found a frame, which is why the callers then use
// MotionFrame() without a null check.
bool CAutoInfoBar::RefuseUnlessIdle() const {
  if (Idle()) return false;
  if (IMotionFrame* f = MotionFrame()) f->ShowStatus(LangStr(40356), true);
  return true;
}

// ---- overrides ----

void CAutoInfoBar::SetFeedOverride(int p) {
  // The percentage is applied before the slider moves. setValue emits valueChanged at once, and
  // the handler from the constructor then finds the value already in force and does not call back
  // in here. Slider and text show the returned value, which may differ from the one asked for.
  p = ApplyFeedOverridePercent(p);
  m_feedSlider->setValue(p);
  plat::SetDlgItemText(this, 1018, QStringLiteral("%1%").arg(p));
}

int CAutoInfoBar::FeedOverride() const { return FeedOverridePercent(); }

// The slider itself holds the spindle override, as SpindleOverride() reads it back from there.
// Changes should come through here, because moving the slider alone neither updates field 1025 nor
// sends the value.
void CAutoInfoBar::SetSpindleOverride(int v) {
  v = std::clamp(v, 0, 100);
  m_spindleSlider->setValue(v);
  plat::SetDlgItemText(this, 1025, QStringLiteral("%1%").arg(v));
  SendSpindleOverride(v);
}

int CAutoInfoBar::SpindleOverride() const { return m_spindleSlider->value(); }

void CAutoInfoBar::ApplySlider(QSlider* slider, int value) {
  if (slider == m_feedSlider)
    SetFeedOverride(value);
  else
    SetSpindleOverride(value);
}

// The value under x (slider pixels) by the slider's own track, held at its
// ends when the cursor lies beyond them.
int CAutoInfoBar::SliderValueAt(QSlider* slider, int x) const {
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  opt.orientation = slider->orientation();
  opt.minimum = slider->minimum();
  opt.maximum = slider->maximum();
  opt.sliderPosition = slider->value();
  const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
  const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
  // The handle's left edge can travel the groove width less the handle width. With a groove of 130
  // pixels starting at 0, a handle of 10 and a range of 0 to 120, the span is 120: x = 65 gives
  // position 60 and value 60, while x = 3 gives -2, held at 0. The lower limit of 1 keeps the span
  // positive when the handle fills the groove.
  const int span = std::max(1, groove.width() - handle.width());
  const int pos = std::clamp(x - groove.left() - handle.width() / 2, 0, span);
  return QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), pos, span);
}

// Returning true keeps the event from the slider, so Qt's own stepping and dragging do not add to
// the change made here. Press, move and release work together through the SliderState of the
// slider concerned.
bool CAutoInfoBar::SliderEvent(QSlider* slider, QEvent* e) {
  SliderState& st = slider == m_feedSlider ? m_feedState : m_spindleState;
  const int max = slider->maximum();
  const int pos = slider->value();
  switch (e->type()) {
    case QEvent::KeyPress: {
      int v = pos;
      switch (static_cast<QKeyEvent*>(e)->key()) {
        // Page Up lowers the value and Page Down raises it, by ten and held at the ends: 7 goes to
        // 0, and 115 of 120 goes to 120.
        case Qt::Key_PageUp: v = pos < 10 ? 0 : pos - 10; break;
        case Qt::Key_PageDown: v = pos > max - 10 ? max : pos + 10; break;
        case Qt::Key_Left: v = pos > 0 ? pos - 1 : 0; break;
        case Qt::Key_Right: v = pos < max ? pos + 1 : max; break;
        default: break;
      }
      // A key without a case above applies the present value again and is swallowed as well, Tab
      // included. The mark set next lets eventFilter deal with the release of this key.
      ApplySlider(slider, v);
      m_keyHandled = true;
      return true;
    }
    case QEvent::Wheel: {
      // One step a notch; the override follows the position the wheel gives.
      const QPoint d = static_cast<QWheelEvent*>(e)->angleDelta();
      // Qt reports 120 units for one notch, so 240 gives two steps, -120 one step down, and 60
      // none because the division drops the remainder. Horizontal movement counts when there is no
      // vertical one.
      const int notches = (d.y() != 0 ? d.y() : d.x()) / 120;
      ApplySlider(slider, std::clamp(pos + notches, 0, max));
      return true;
    }
    case QEvent::MouseButtonPress:
    // In a fast series of clicks Qt delivers the second press as a double click. Handling it as a
    // press lets that click step the slider too.
    case QEvent::MouseButtonDblClick: {
      if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
      // The value at the press is kept because the release works out its step from it.
      st.pressPos = pos;
      st.pressed = true;
      st.dragged = false;
      slider->setFocus();
      return true;  // the slider never starts a drag of its own
    }
    case QEvent::MouseMove:
      if (!st.pressed) return false;
      st.dragged = true;
      ApplySlider(slider, SliderValueAt(slider, static_cast<QMouseEvent*>(e)->position().toPoint().x()));
      return true;
    case QEvent::MouseButtonRelease: {
      if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton || !st.pressed) return false;
      bool fromMenu = false;
      // The hook is asked on every left release that ends a press on the feed slider, even after a
      // drag. When it answers true, the release makes no step.
      if (slider == m_feedSlider && m_hooks.takeMenuFeedMark) fromMenu = m_hooks.takeMenuFeedMark();
      if (!st.dragged && !fromMenu) {
        // A click steps by ten towards the cursor.
        const int at = SliderValueAt(slider, static_cast<QMouseEvent*>(e)->position().toPoint().x());
        int v = st.pressPos;
        // Just the direction counts, not the distance: from 50, a click at 52 or at 80 both give
        // 60. Near the ends the step is cut short, so 115 of 120 goes to 120 and 4 goes to 0. A
        // click exactly at the present value changes nothing.
        if (at > v)
          v = v > max - 10 ? max : v + 10;
        else if (at < v)
          v = v < 10 ? 0 : v - 10;
        if (at != st.pressPos) ApplySlider(slider, v);
      }
      st = SliderState{};
      return false;
    }
    default: return false;
  }
}

// Ends the state that began when a slider took a key. Auto-repeat events leave the mark alone, so
// a held key keeps working the slider. The next real key event or mouse event clears it, and if
// that is a jog key the focus goes to the manual page. Pressing and releasing 4 on a slider thus
// moves the focus on the release.
void CAutoInfoBar::CheckKeyHandledMark(QEvent* e) {
  const QEvent::Type t = e->type();
  const bool key = t == QEvent::KeyPress || t == QEvent::KeyRelease;
  const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseMove;
  if (!m_keyHandled || !(key || mouse)) return;
  if (key && static_cast<QKeyEvent*>(e)->isAutoRepeat()) return;
  m_keyHandled = false;
  if (key && IsJogKey(static_cast<QKeyEvent*>(e)) && m_hooks.focusManualPage) m_hooks.focusManualPage();
}

// The order of the checks matters. The key mark is settled first, since it concerns events on any
// control of the bar. The right button comes before the sliders, so a right release over a slider
// also leads to the offset dialog.
bool CAutoInfoBar::eventFilter(QObject* watched, QEvent* e) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || (w != this && !isAncestorOf(w))) return false;
  if (m_keyHandled) {
    const bool wasKey = e->type() == QEvent::KeyRelease;
    CheckKeyHandledMark(e);
    if (wasKey && !m_keyHandled) return true;  // the release of the key the slider took
  }
  if (e->type() == QEvent::MouseButtonDblClick && w == m_spindle &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    OnSpindleOnOff();  // a quick second click is not lost
    return false;
  }
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    // When the machine is not idle the right click does nothing and shows no message, unlike the
    // buttons that use RefuseUnlessIdle. The release is swallowed in both cases.
    if (Idle()) {
      CDlgSetOffset dlg(this);
      dlg.DoModal();
    }
    return true;
  }
  if (w == m_feedSlider || w == m_spindleSlider) return SliderEvent(static_cast<QSlider*>(w), e);
  return false;
}

// ---- buttons ----

void CAutoInfoBar::EnableCycleButtons(bool enable) {
  for (int id : {32926, 32928}) {
    auto* b = plat::GetDlgItemAs<CPressButton>(this, id);
    b->setEnabled(enable);
    b->SetState(enable ? 0 : 2);
    b->EnablePressFeedback(enable);
  }
}

// setChecked does not emit clicked, so showing a state here does not run OnG00FixedSpeed and sends
// nothing to the machine.
void CAutoInfoBar::SetG00FixedSpeedCheck(bool on) { m_g00->setChecked(on); }

void CAutoInfoBar::ShowHomedMarks(bool x, bool y, bool z) {
  plat::GetDlgItem(this, 1457)->setVisible(x);
  plat::GetDlgItem(this, 1458)->setVisible(y);
  plat::GetDlgItem(this, 1459)->setVisible(z);
}

void CAutoInfoBar::SetSpindleButton(const QString& text, bool pressed) {
  m_spindle->LoadBitmapStrip(264, 18, 400, 2, 0);
  m_spindle->setText(text);
  m_spindle->SetState(pressed ? 1 : 0);
}

// Does nothing without a motion frame or in simulation mode. The question appears just when the
// spindle would be switched off during an automatic run; switching on is never asked about. This
// method does not change the button's look, which is set through SetSpindleButton.
void CAutoInfoBar::OnSpindleOnOff() {
  IMotionFrame* f = MotionFrame();
  if (!f || f->SimulationMode()) return;
  const CSysParam& p = f->Data().m_params;
  // The question is about switching the spindle off; a stop while it is up
  // may already have done so, and the answer never switches it on.
  const bool switchOff = g_spindleOn;
  if (f->GetRunState() == RunState::AutoRun && switchOff && !screenutil::Confirm(this, 41)) return;
  if (switchOff) {
    if (!g_spindleOn) return;
    // The flag has to be set before SpindleOff is called, and just when the machine is idle.
    if (f->GetRunState() == RunState::Idle) f->Data().m_bQuietIdle = true;
    SpindleOff(p);
  } else {
    SpindleOn(p);
  }
}

void CAutoInfoBar::OnFeedSpeedButton() {
  if (RefuseUnlessIdle()) return;
  IMotionFrame* f = MotionFrame();
  // Read before the dialog opens, so the dialog and the parameter shown afterwards belong to the
  // same mode: 11000 for the manual page, 12007 otherwise.
  const bool manual = f->ManualPageShown();
  int shown = 0;
  if (manual) {
    CDlgManualSpeed dlg(nullptr);
    if (dlg.DoModal() == IDOK) shown = 11000;
  } else {
    CDlgAutoSpeed dlg(nullptr);
    if (dlg.DoModal() == IDOK) shown = 12007;
  }
  // A cancelled dialog leaves shown at 0 and the button text as it was. After OK the text comes
  // from the stored parameter with three decimals, so 1500 appears as 1500.000.
  if (shown) plat::SetDlgItemText(this, 1014, QString::asprintf("%.3f", f->Data().m_params.GetFloat(shown)));
}

void CAutoInfoBar::OnSpindleSpeedButton() {
  if (RefuseUnlessIdle()) return;
  CDlgSpindleSpeed dlg(nullptr);
  if (dlg.DoModal() == IDOK)
    plat::SetDlgItemText(this, 1022, QString::asprintf("%.3f", MotionFrame()->Data().m_params.GetFloat(31501)));
}

void CAutoInfoBar::OnPiecesButton() {
  // The counter covers both the refusal and the question. There is no early return between here
  // and the decrement, and any path added later must keep the two balanced.
  ++g_dialogOpen;
  if (!RefuseUnlessIdle()) {
    if (screenutil::Confirm(this, 3)) {
      ClearPiecesDone();
      plat::SetDlgItemText(this, 1044, QStringLiteral("0"));
    }
  }
  --g_dialogOpen;
}

void CAutoInfoBar::OnCycleCount() {
  IMotionFrame* f = MotionFrame();
  // While parameter 12014 is 0 a click on either cycle button has no effect.
  if (!f || f->Data().m_params.GetInt(12014) == 0) return;
  CSetCricelProcess dlg(0, nullptr);
  dlg.DoModal();
  // The text is rebuilt whether the dialog was accepted or cancelled, and the part before the
  // slash starts at 0 again: a count of 5 shows as 0/5.
  plat::SetDlgItemText(this, 32926, QStringLiteral("0/%1").arg(g_cycleCount.load()));
}

void CAutoInfoBar::OnCycleInterval() {
  IMotionFrame* f = MotionFrame();
  if (!f || f->Data().m_params.GetInt(12014) == 0) return;
  // The same dialog class serves both cycle buttons; the first argument is 0 for the count and 1
  // for the interval.
  CSetCricelProcess dlg(1, nullptr);
  dlg.DoModal();
  plat::SetDlgItemText(this, 32928, QString::number(g_cycleInterval.load()));
}

void CAutoInfoBar::OnG00FixedSpeed() {
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  // Qt has already toggled the box when clicked arrives, so isChecked() gives the new state. It
  // goes to the machine first, then into the shared data, and the coordinate file is saved last,
  // after the data holds the new value.
  const int on = m_g00->isChecked() ? 1 : 0;
  SendG00FixedSpeed(on);
  f->Data().m_nG00FixedSpeed = on;
  SaveCoordinateFile();
}
