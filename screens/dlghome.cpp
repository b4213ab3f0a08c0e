#include "screens/dlghome.h"

#include <QKeyEvent>
#include <QLabel>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/ownerdraw.h"
#include "control/axismotion.h"
#include "control/interlock.h"
#include "control/machinegate.h"
#include "control/motionframe.h"
#include "driver/drv.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/keyboard.h"
#include "screens/barlayout.h"
#include "screens/screenutil.h"

std::atomic<int> g_homingThreadActive{0};
CDlgHome* g_pHomeDlg = nullptr;

using screenutil::Ctrl;
using screenutil::Text;

namespace {

// The buttons by highlight number (1..7).
constexpr int kButtonIds[8] = {0, 1560, 1217, 1218, 1219, 1220, 1224, 1221};
constexpr int kButtonTexts[8] = {0, 40932, 40731, 40732, 40733, 40734, 40738, 40735};

// The column of buttons: 110 x 30 each, 10 apart, its left edge 140 pixels
// left of the client's right edge, its top 110 pixels below the client top.
constexpr int kClientWidth = 430;
constexpr int kColumnLeft = kClientWidth - 140;
constexpr int kColumnTop = 110;
constexpr int kButtonWidth = 110, kButtonHeight = 30, kButtonGap = 10;
constexpr int kClientHeight = kColumnTop + 7 * kButtonHeight + 6 * kButtonGap + 15;

WorkerSlot& SlotOf(int highlight) {
  switch (highlight) {
    case CDlgHome::kXY: return g_hHomeXYThread;
    case CDlgHome::kX: return g_hHomeXThread;
    case CDlgHome::kY: return g_hHomeYThread;
    case CDlgHome::kZ: return g_hHomeZThread;
    default: return g_hHomeAllThread;
  }
}

int KindOf(int highlight) {
  switch (highlight) {
    case CDlgHome::kXY: return CDlgHome::kKindXY;
    case CDlgHome::kX: return CDlgHome::kKindX;
    case CDlgHome::kY: return CDlgHome::kKindY;
    case CDlgHome::kZ: return CDlgHome::kKindZ;
    default: return CDlgHome::kKindAll;
  }
}

bool MultiZ(const FrameData& d) { return d.m_params.GetInt(31504) != 0; }

// Runs fn with the open dialog on the UI thread; nothing when it has gone.
void WithDialog(IMotionFrame& f, const std::function<void(CDlgHome&)>& fn) {
  f.RunOnUiThread([&fn] {
    if (g_pHomeDlg) fn(*g_pHomeDlg);
  });
}

// A search's worker: the homed markers of its axes hidden first, the
// routine, and on success the machine coordinates 0 and the markers shown.
// Every ending gives back the button and then the slot.
void HomingThread(int highlight) {
  IMotionFrame* f = MotionFrame();
  if (f) {
    const bool x = highlight == CDlgHome::kX || highlight == CDlgHome::kXY || highlight == CDlgHome::kAll;
    const bool y = highlight == CDlgHome::kY || highlight == CDlgHome::kXY || highlight == CDlgHome::kAll;
    const bool z = highlight == CDlgHome::kZ || highlight == CDlgHome::kAll;
    if (x) f->ShowHomedMark(1, false);
    if (y) f->ShowHomedMark(2, false);
    if (z) f->ShowHomedMark(3, false);
    if (highlight != CDlgHome::kAll) g_homingThreadActive = 1;
    CAxisMotion motion(*f);
    bool homed = false;
    switch (highlight) {
      case CDlgHome::kX: homed = motion.HomeX(); break;
      case CDlgHome::kY: homed = motion.HomeY(); break;
      case CDlgHome::kXY: homed = motion.HomeXY(); break;
      case CDlgHome::kZ: homed = motion.HomeZHeads(); break;
      default: homed = motion.HomeAll(); break;  // shows its markers itself
    }
    if (homed) {
      if (highlight != CDlgHome::kAll) {
        g_homingThreadActive = 0;
        // Marks and coordinates only while the search still holds the
        // machine: a stop after its end leaves them as they are.
        if (z && WhileThreadHolds([] { g_axisHomed[2] = 1; })) {
          f->ShowStatus(std::string("Z").append(LangStr(40305)), false);
          f->ShowHomedMark(3, true);
        }
        for (int axis = 1; axis <= 2; ++axis) {
          if (!(axis == 1 ? x : y)) continue;
          if (WhileThreadHolds([axis] { DrvSetAxisPosition(axis, 0.0f); })) f->ShowHomedMark(axis, true);
        }
      }
      WithDialog(*f, [](CDlgHome& dlg) { dlg.m_nHomingKind = CDlgHome::kNone; });
    }
    WithDialog(*f, [highlight](CDlgHome& dlg) { dlg.ReleaseButton(highlight); });
  }
  EndHeldWorker(SlotOf(highlight));
}

}  // namespace

CDlgHome::CDlgHome(QWidget* parent) : CDlgCom(169, parent) {
  g_homingAllowed = 1;
  g_homingThreadActive = 0;
  g_zHeadMaskSaved = 0;
  g_hideCloseButton = 1;
  g_pHomeDlg = this;
  setWindowTitle(Text(40522));
  resize(kClientWidth, kClientHeight + kCaptionHeight);
  const QFont font = plat::CreateFont(17, g_language == 2 ? 700 : 400, QStringLiteral("MS Sans Serif"));

  auto* hint = Ctrl(new QLabel(this), 1216);
  hint->setGeometry(10, kCaptionHeight + 10, kClientWidth - 20, 86);
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hint->setFrameShape(QFrame::StyledPanel);
  hint->setAutoFillBackground(true);
  hint->setMargin(4);
  for (int n = kDirectSet; n <= kClose; ++n) {
    auto* b = Ctrl(new CPressButton(this), kButtonIds[n]);
    b->setGeometry(kColumnLeft, kCaptionHeight + kColumnTop + (n - 1) * (kButtonHeight + kButtonGap), kButtonWidth,
                   kButtonHeight);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(false);
    b->installEventFilter(this);
    connect(b, &QPushButton::clicked, this, [this, n] {
      switch (n) {
        case kDirectSet: OnDirectSet(); break;
        case kClose: OnCloseButton(); break;
        default: StartHoming(n);
      }
    });
  }
  // The two group texts, each beside the first button of its group.
  const struct { int id, row; } groups[] = {{1223, kX}, {1222, kAll}};
  for (const auto& g : groups) {
    auto* label = Ctrl(new QLabel(this), g.id);
    label->setGeometry(10, kCaptionHeight + kColumnTop + (g.row - 1) * (kButtonHeight + kButtonGap) - 6,
                       kColumnLeft - 20, kButtonHeight + 12);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setWordWrap(true);
  }
  for (QWidget* w : findChildren<QWidget*>()) w->setFont(font);
  installEventFilter(this);
}

CDlgHome::~CDlgHome() {
  if (g_pHomeDlg == this) g_pHomeDlg = nullptr;
  g_hideCloseButton = 0;
  CheckDataStorage();
}

bool CDlgHome::OnInitDialog() {
  g_homingStopRequested = 0;
  plat::SetDlgItemText(this, 1216, Text(40730));
  plat::SetDlgItemText(this, 1222, Text(40736));
  plat::SetDlgItemText(this, 1223, Text(40737));
  const int weight = g_language == 2 ? 700 : 400;
  for (int n = kDirectSet; n <= kClose; ++n) {
    CPressButton* b = Button(n);
    const QString caption = Text(kButtonTexts[n]);
    b->setText(caption);
    b->LoadBitmapStrip(264, 20, weight, 2, 0);
  }
  Button(kAll)->setFocus();
  Button(kAll)->SetState(1);
  m_nHighlight = kClose;
  UpdateButtonStates();
  return true;
}

CPressButton* CDlgHome::Button(int highlight) const {
  if (highlight < kDirectSet || highlight > kClose) return nullptr;
  return plat::GetDlgItemAs<CPressButton>(this, kButtonIds[highlight]);
}

void CDlgHome::UpdateButtonStates() {
  for (int n = kDirectSet; n <= kClose; ++n) Button(n)->SetState(n == m_nHighlight ? 1 : 0);
}

void CDlgHome::ReleaseButton(int highlight) {
  if (CPressButton* b = Button(highlight)) b->SetState(0);
}

void CDlgHome::StartHoming(int highlight) {
  m_nHighlight = highlight;
  UpdateButtonStates();
  // One search at a time (its own button again starts nothing).
  for (int other = kXY; other <= kAll; ++other)
    if (other != highlight && SlotOf(other)) return;
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  // Homing moves the machine: only from idle.
  if (screenutil::RefusedUnlessIdle(*f, MachineAction::Homing)) {
    Button(highlight)->SetState(0);
    return;
  }
  Button(highlight)->SetState(1);
  FrameData& d = f->Data();
  if ((highlight == kXY || highlight == kX || highlight == kY) && g_axisHomed[2] == 0 &&
      !screenutil::Confirm(this, 34)) {
    Button(highlight)->SetState(0);
    return;
  }
  // Z and all with multiple heads: without a head there is nothing to home.
  if ((highlight == kZ || highlight == kAll) && MultiZ(d) && (d.m_wZHeadMask & 0xFF) == 0) {
    DrvSelectZHeads(0);
    screenutil::Notice(this, 40843);
    Button(highlight)->SetState(0);
    return;
  }
  // The search takes the machine for all of its moves; a stop request of
  // an earlier search does not end it.
  g_homingStopRequested = 0;
  g_homingAllowed = 1;
  switch (StartHeldWorker(SlotOf(highlight), MachineAction::Homing, [highlight] { HomingThread(highlight); })) {
    case HeldStart::Busy: return;
    case HeldStart::Held:
      f->ShowStatus(LangStr(40356), true);
      Button(highlight)->SetState(0);
      return;
    case HeldStart::NoThread: screenutil::Notice(this, 40287); break;
    case HeldStart::Started: break;
  }
  m_nHomingKind = KindOf(highlight);
}

void CDlgHome::OnDirectSet() {
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  // A search under way (or any other move) owns the axes' coordinates:
  // setting them is a change of the frame.
  if (HomingThreadRunning() || MayStartNow(*f, MachineAction::FrameChange) != StartVerdict::Allowed) {
    f->ShowStatus(LangStr(40356), true);
    return;
  }
  const CSysParam& p = f->Data().m_params;
  for (int axis = 0; axis < 3; ++axis) {
    if (p.GetInt(21503 + axis) != 1) continue;
    const float pos = g_machinePos[axis];
    if (pos < p.GetFloat(21506 + axis) || pos > p.GetFloat(21509 + axis)) {
      CAfxMsgBox box(QString(QChar("XYZ"[axis])) + Text(40931), this);
      box.DoModal();
      return;
    }
  }
  MachineInterlock().RunIfFree(MachineAction::FrameChange, [&] {
    for (int axis = 1; axis <= 3; ++axis) {
      if (p.GetInt(21503 + axis - 1) == 1)
        DrvEnableSoftLimit(axis);
      else
        DrvDisableSoftLimit(axis);
    }
    for (int axis = 1; axis <= 3; ++axis) {
      g_axisHomed[axis - 1] = 1;
      f->ShowHomedMark(axis, true);
    }
  });
}

void CDlgHome::OnCloseButton() {
  m_nHighlight = kClose;
  UpdateButtonStates();
  IMotionFrame* f = MotionFrame();
  if (!f) {
    EndDialog(IDCANCEL);
    return;
  }
  FrameData& d = f->Data();
  if (m_nHomingKind != kNone) {
    // A search started and not succeeded: stopping it is asked first.
    if (!screenutil::Confirm(this, 8)) return;
    if (g_homingThreadActive)
      for (int axis = 1; axis <= 3; ++axis) f->ShowHomedMark(axis, false);
    g_homingAllowed = 0;
    g_homingStopRequested = 1;
    DrvStopAxes(1, 2, 3);
    if (MultiZ(d)) {
      if (g_zHeadMaskSaved) d.m_wZHeadMask = g_savedZHeadMask.load();
      DrvSelectZHeads(d.m_wZHeadMask);
      f->RefreshZHeadButtons();
    }
  } else {
    bool fault = DrvIsMotionStopped() != 0;
    for (int axis = 1; axis <= 3; ++axis)
      fault = fault || DrvGetDriveAlarmState(axis) != 0 || DrvGetSoftLimitState(axis) != 0;
    if (!fault) f->ShowStatus("", false);
  }
  for (int axis = 1; axis <= 3; ++axis) {
    if (!g_axisHomed[axis - 1]) continue;
    f->ShowHomedMark(axis, true);
    if (d.m_params.GetInt(41500, axis - 1) == 1)
      DrvSetAxisSwitch43(axis);
    else
      DrvSetAxisSwitch42(axis);
  }
  EndDialog(IDCANCEL);
}

void CDlgHome::OnOK() {
  switch (m_nHighlight) {
    case kDirectSet:
      // While a search runs Enter is the close button: the question, and
      // the search stopped when the operator says so.
      if (HomingThreadRunning()) {
        OnCloseButton();
        break;
      }
      OnDirectSet();
      EndDialog(IDOK);
      break;
    case kClose: OnCloseButton(); break;
    default: StartHoming(m_nHighlight);
  }
}

bool CDlgHome::PreTranslateKey(QKeyEvent* k) {
  const UINT vk = plat::VirtualKeyOf(*k);
  const bool down = k->type() == QEvent::KeyPress;
  if (vk == VK_ESCAPE) return true;
  if (!down) return false;
  if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) return false;
  switch (vk) {
    case 'A': OnHomeAll(); return true;
    case 'C':
    case VK_F1 + 11: OnCloseButton(); return true;
    case 'D': OnHomeXY(); return true;
    case 'X': OnHomeX(); return true;
    case 'Y': OnHomeY(); return true;
    case 'Z': OnHomeZ(); return true;
    case VK_UP:
      m_nHighlight = m_nHighlight <= kDirectSet ? kClose : m_nHighlight - 1;
      UpdateButtonStates();
      return true;
    case VK_DOWN:
      m_nHighlight = m_nHighlight >= kClose ? kDirectSet : m_nHighlight + 1;
      UpdateButtonStates();
      return true;
    case VK_RETURN: OnOK(); return true;
    default: return false;
  }
}

bool CDlgHome::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
    if (PreTranslateKey(static_cast<QKeyEvent*>(e))) return true;
  return CDlgCom::eventFilter(watched, e);
}
