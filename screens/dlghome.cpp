/*
 * Lets the operator home the axes, declare the present position homed, or stop a search and leave.
 * Clicks and shortcut keys lead to StartHoming, OnDirectSet or OnCloseButton, while Enter goes
 * through OnOK, which acts on m_nHighlight. StartHoming turns the highlight number into a
 * HomeSearch and hands it to the control core; the answer decides whether the button stays
 * pressed. The core reports back through HomingSucceeded and HomingEnded, as the constructor
 * registers the dialog as sink. m_nHomingKind carries the unfinished search from StartHoming to
 * OnCloseButton, which asks before stopping it.
 */
#include "screens/dlghome.h"

#include <QKeyEvent>
#include <QLabel>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/ownerdraw.h"
#include "control/axismotion.h"
#include "control/homing.h"
#include "control/interlock.h"
#include "control/motionframe.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/keyboard.h"
#include "screens/barlayout.h"
#include "screens/screenutil.h"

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
// Seven buttons with six gaps end at 110 + 210 + 60 = 380, and 15 pixels of margin make 395.
// Another button needs both factors changed here, as well as the two id tables.
constexpr int kClientHeight = kColumnTop + 7 * kButtonHeight + 6 * kButtonGap + 15;

// Anything that is not a single search maps to All, the direct set and close numbers included, so
// callers must sort those two out first, as the click handler and OnOK do.
HomeSearch SearchOf(int highlight) {
  switch (highlight) {
    case CDlgHome::kXY: return HomeSearch::XY;
    case CDlgHome::kX: return HomeSearch::X;
    case CDlgHome::kY: return HomeSearch::Y;
    case CDlgHome::kZ: return HomeSearch::Z;
    default: return HomeSearch::All;
  }
}

int HighlightOf(HomeSearch search) {
  switch (search) {
    case HomeSearch::XY: return CDlgHome::kXY;
    case HomeSearch::X: return CDlgHome::kX;
    case HomeSearch::Y: return CDlgHome::kY;
    case HomeSearch::Z: return CDlgHome::kZ;
    case HomeSearch::All: break;
  }
  return CDlgHome::kAll;
}

// The kinds are numbered differently from the highlights: kX is highlight 3 but kind 1, kXY is
// highlight 2 but kind 5. The two must not be mixed.
int KindOf(int highlight) {
  switch (highlight) {
    case CDlgHome::kXY: return CDlgHome::kKindXY;
    case CDlgHome::kX: return CDlgHome::kKindX;
    case CDlgHome::kY: return CDlgHome::kKindY;
    case CDlgHome::kZ: return CDlgHome::kKindZ;
    default: return CDlgHome::kKindAll;
  }
}

}  // namespace

CDlgHome::CDlgHome(QWidget* parent) : CDlgCom(169, parent) {
  BeginHomingSession();
  g_hideCloseButton = 1;
  SetHomingSink(this);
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
  // The highlight number is also the row: kAll, number 6, sits at 110 + 5 * 40 = 310 below the
  // caption. The click handler captures n by value, so each button keeps its own number.
  for (int n = kDirectSet; n <= kClose; ++n) {
    auto* b = Ctrl(new CPressButton(this), kButtonIds[n]);
    b->setGeometry(kColumnLeft, kCaptionHeight + kColumnTop + (n - 1) * (kButtonHeight + kButtonGap), kButtonWidth,
                   kButtonHeight);
    b->setFocusPolicy(Qt::StrongFocus);
    // Enter belongs to the highlighted button, which need not be the focused one, so Qt must not
    // press the focused button by itself.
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
    // The label starts 6 pixels above its button and is 12 taller, so its centred text lines up
    // with the button's middle and has room to wrap.
    label->setGeometry(10, kCaptionHeight + kColumnTop + (g.row - 1) * (kButtonHeight + kButtonGap) - 6,
                       kColumnLeft - 20, kButtonHeight + 12);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setWordWrap(true);
  }
  // Must come after the controls are created, since it reaches just the children that exist by
  // now.
  for (QWidget* w : findChildren<QWidget*>()) w->setFont(font);
  installEventFilter(this);
}

CDlgHome::~CDlgHome() {
  // The sink is cleared only if it is still this dialog, so that a sink registered later by
  // someone else is not cut off.
  if (HomingSink() == this) SetHomingSink(nullptr);
  g_hideCloseButton = 0;
  CheckDataStorage();
}

bool CDlgHome::OnInitDialog() {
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
  // The focus is on the all button but the highlight on close, and Enter follows the highlight:
  // pressed right after opening, it takes the close path.
  m_nHighlight = kClose;
  UpdateButtonStates();
  return true;
}

// Null outside 1..7, which also keeps the unused entry 0 of the id table from being looked up.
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

// Success clears the kind, so closing no longer asks. HomingEnded just releases the button: after
// a search that ended without success the kind stays set, and closing still asks.
void CDlgHome::HomingSucceeded() { m_nHomingKind = kNone; }

void CDlgHome::HomingEnded(HomeSearch search) { ReleaseButton(HighlightOf(search)); }

void CDlgHome::StartHoming(int highlight) {
  m_nHighlight = highlight;
  UpdateButtonStates();
  // One search at a time (its own button again starts nothing).
  const HomeSearch search = SearchOf(highlight);
  if (OtherSearchRuns(search)) return;
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  // Homing moves the machine: only from idle.
  if (screenutil::RefusedUnlessIdle(*f, MachineAction::Homing)) {
    Button(highlight)->SetState(0);
    return;
  }
  Button(highlight)->SetState(1);
  // Searches that move X or Y without Z need a confirmation while the third axis is not homed. Z
  // alone and all go ahead without the question.
  if ((highlight == kXY || highlight == kX || highlight == kY) && g_axisHomed[2] == 0 &&
      !screenutil::Confirm(this, 34)) {
    Button(highlight)->SetState(0);
    return;
  }
  // The leading :: picks the control core's function; without it the member of the same name would
  // hide it.
  switch (::StartHoming(*f, search)) {
    case HomingStart::NoZHead:
      screenutil::Notice(this, 40843);
      Button(highlight)->SetState(0);
      return;
    // Leaves m_nHomingKind as it was, so a search recorded earlier is still the one that closing
    // asks about.
    case HomingStart::Busy: return;
    case HomingStart::Held:
      f->ShowStatus(LangStr(40356), true);
      Button(highlight)->SetState(0);
      return;
    case HomingStart::NoThread: screenutil::Notice(this, 40287); break;
    case HomingStart::Started: break;
  }
  m_nHomingKind = KindOf(highlight);
}

void CDlgHome::OnDirectSet() {
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  const DirectSetVerdict verdict = SetHomedHere(*f);
  switch (verdict.outcome) {
    case DirectSetVerdict::Outcome::Busy: f->ShowStatus(LangStr(40356), true); return;
    case DirectSetVerdict::Outcome::OutsideTravel: {
      CAfxMsgBox box(QString(QChar(verdict.axis)) + Text(40931), this);
      box.DoModal();
      return;
    }
    default: return;
  }
}

// The question comes before EndHoming, so declining it leaves both the search and the dialog as
// they are. EndHoming is also called when there is nothing to stop, with false. Without a motion
// frame the dialog closes at once.
void CDlgHome::OnCloseButton() {
  m_nHighlight = kClose;
  UpdateButtonStates();
  IMotionFrame* f = MotionFrame();
  if (!f) {
    EndDialog(IDCANCEL);
    return;
  }
  // A search started and not succeeded: stopping it is asked first.
  const bool stopSearch = m_nHomingKind != kNone;
  if (stopSearch && !screenutil::Confirm(this, 8)) return;
  EndHoming(*f, stopSearch);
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
  // Tested before the press and modifier checks, so Escape is swallowed on press and release and
  // with any modifier held.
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
      // Up and Down wrap around: Up from the direct set (1) goes to close (7), Down from close
      // back to 1. Moving the highlight starts nothing.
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

// Installed on the dialog and on its buttons, so the shortcuts work wherever the focus is among
// them. True ends the handling of a key; otherwise it goes on to the base class.
bool CDlgHome::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
    if (PreTranslateKey(static_cast<QKeyEvent*>(e))) return true;
  return CDlgCom::eventFilter(watched, e);
}
