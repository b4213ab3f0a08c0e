/*
 * Turns clicks on eight head boxes into changes of the frame's head mask, where bit head - 1
 * stands for a head numbered from 1. A click runs its change through ChangeHeads, which hands it
 * to the machine interlock; the change calls SetHead for the heads concerned and then
 * ApplyZSelection, which reads the mask afresh and passes it on. The mask is the state that
 * counts, and boxes and lamps follow it. Key presses on the dialog or its children are filtered
 * first, so typed characters can reach the manual page.
 */
#include "screens/multizaxis.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

#include "common/ui/ownerdraw.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/zheadalign.h"
#include "control/motionframe.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/keyboard.h"
#include "screens/barlayout.h"
#include "screens/screenutil.h"

using screenutil::Ctrl;
using screenutil::Text;

namespace {

// Both id ranges run without gaps in head order, because HeadBox and Lamp find a control by adding
// head - 1: head 3 has box 1478 and lamp 1486.
constexpr int kFirstBox = 1476, kFirstLamp = 1484;
constexpr int kRowTops[4] = {30, 70, 110, 150};

}  // namespace

CMultipleZAxis::CMultipleZAxis(FrameData& frame, QWidget* parent) : CDialog(parent), m_frame(frame) {
  const QFont font = plat::CreateFont(19, 700, QStringLiteral("Arial"));
  for (int head = 1; head <= 8; ++head) {
    // Heads fill the left column first, four to a column: head 6 gives column 1, row 1, so its
    // lamp stands at x 325, y 70.
    const int column = (head - 1) / 4, row = (head - 1) % 4;
    const int lampLeft = column == 0 ? 110 : 325;
    auto* lamp = Ctrl(new CHoverButton(this), kFirstLamp + head - 1);
    lamp->setGeometry(QRect(QPoint(lampLeft, kRowTops[row]), QPoint(lampLeft + 30, kRowTops[row] + 30)));
    lamp->setFocusPolicy(Qt::NoFocus);
    lamp->setCursor(Qt::ArrowCursor);
    auto* box = Ctrl(new QCheckBox(this), kFirstBox + head - 1);
    box->setGeometry(QRect(QPoint(lampLeft + 35, kRowTops[row]), QPoint(lampLeft + 135, kRowTops[row] + 30)));
    box->setFont(font);
    // Qt sends clicked for a user's click but not for setChecked, so SetHead can set a box without
    // coming back here.
    connect(box, &QCheckBox::clicked, this, [this, head] { OnZHead(head); });
  }
  const struct {
    int id;
    QRect place;
  } buttons[] = {{1475, QRect(QPoint(95, 210), QPoint(210, 240))},
                 {1492, QRect(QPoint(220, 210), QPoint(330, 240))},
                 {1530, QRect(QPoint(340, 210), QPoint(450, 240))}};
  for (const auto& b : buttons) {
    auto* button = Ctrl(new QPushButton(this), b.id);
    button->setGeometry(b.place);
    button->setFont(font);
    button->setAutoDefault(false);
  }
  connect(plat::GetDlgItemAs<QPushButton>(this, 1475), &QPushButton::clicked, this, [this] { OnAllOn(); });
  connect(plat::GetDlgItemAs<QPushButton>(this, 1492), &QPushButton::clicked, this, [this] { OnAllOff(); });
  connect(plat::GetDlgItemAs<QPushButton>(this, 1530), &QPushButton::clicked, this, [this] { OnAlign(); });
  installEventFilter(this);
  // This must follow the creation of the controls, since findChildren sees only those that exist;
  // a control added later would keep its keys from eventFilter.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool CMultipleZAxis::OnInitDialog() {
  // "Z1" and the word for axis; the Chinese texts run on without a blank.
  const QString axis = Text(40629);
  const bool cjk = g_language == 0 || g_language == 3;
  for (int head = 1; head <= 8; ++head) {
    HeadBox(head)->setText(QStringLiteral("Z%1").arg(head) + (cjk ? QString() : QStringLiteral(" ")) + axis);
    CHoverButton* lamp = Lamp(head);
    lamp->LoadBitmapStrip(240, 20, 700, 2, 0);
    lamp->SetCaption(0, QString());
    lamp->SetTextOffset(55, 47);
  }
  const struct { int id, text; } texts[] = {{1475, 40831}, {1492, 40832}, {1530, 40880}};
  for (const auto& t : texts) {
    plat::SetDlgItemText(this, t.id, Text(t.text));
  }
  return true;
}

QCheckBox* CMultipleZAxis::HeadBox(int head) const {
  // A head outside 1..8 gives null. SetHead and the loops use the result unchecked, so they must
  // stay within that range.
  return head >= 1 && head <= 8 ? plat::GetDlgItemAs<QCheckBox>(this, kFirstBox + head - 1) : nullptr;
}

CHoverButton* CMultipleZAxis::Lamp(int head) const {
  return head >= 1 && head <= 8 ? plat::GetDlgItemAs<CHoverButton>(this, kFirstLamp + head - 1) : nullptr;
}

// One head on or off: its box, its lamp, the driver and the mask.
void CMultipleZAxis::SetHead(int head, bool on) {
  HeadBox(head)->setChecked(on);
  Lamp(head)->SetState(on ? 1 : 0);
  SetZHeadSelected(m_frame, head, on);
}

void CMultipleZAxis::RefreshAxisButtons() {
  // The loop works from a copy of the mask as it stood at the start, since SetHead acts on the
  // frame's selection while the loop runs.
  const uint16_t mask = m_frame.m_wZHeadMask;
  for (int head = 1; head <= 8; ++head) SetHead(head, (mask >> (head - 1)) & 1u);
  ApplyZSelection();
}

void CMultipleZAxis::ApplyZSelection() {
  const uint16_t mask = m_frame.m_wZHeadMask;
  int lowest = 0;
  // The search ends at the first set bit: mask 0x14 (heads 3 and 5) gives 3, and an empty mask
  // leaves 0.
  for (int head = 1; head <= 8 && lowest == 0; ++head)
    if (mask & (1u << (head - 1))) lowest = head;
  if (m_hooks.showZHead) m_hooks.showZHead(lowest);
  SendZHeadMask(mask);
}

// The operator's choice of heads changes what the driver moves: only while
// nothing drives the machine. Refused, the boxes show the heads in use.
void CMultipleZAxis::ChangeHeads(const std::function<void()>& change) {
  if (MachineInterlock().RunIfFree(MachineAction::FrameChange, change)) return;
  const uint16_t mask = m_frame.m_wZHeadMask;
  // Qt has already toggled a clicked box by now, so a refused change must put the ticks back from
  // the mask. Lamps need no such step because a click on a box leaves them alone.
  for (int head = 1; head <= 8; ++head) HeadBox(head)->setChecked((mask >> (head - 1)) & 1u);
  if (IMotionFrame* f = MotionFrame()) f->ShowStatus(LangStr(40356), true);
}

void CMultipleZAxis::OnZHead(int head) {
  // The mask decides, whatever the box shows: both change together.
  ChangeHeads([this, head] {
    // The new state is the opposite of the head's mask bit: with mask 0x05, a click on head 3
    // finds its bit set and switches it off.
    SetHead(head, !((m_frame.m_wZHeadMask >> (head - 1)) & 1u));
    ApplyZSelection();
  });
}

void CMultipleZAxis::OnAllOn() {
  ChangeHeads([this] {
    const int count = m_frame.m_params.GetInt(31505);
    // A count outside 1..8 switches no head on, yet the present selection is still applied. With
    // count 3 and mask 0x02, heads 1 and 3 are switched on and head 2 is skipped.
    if (count >= 1 && count <= 8)
      for (int head = 1; head <= count; ++head)
        if (!((m_frame.m_wZHeadMask >> (head - 1)) & 1u)) SetHead(head, true);
    ApplyZSelection();
  });
}

void CMultipleZAxis::OnAllOff() {
  ChangeHeads([this] {
    for (int head = 1; head <= 8; ++head)
      if ((m_frame.m_wZHeadMask >> (head - 1)) & 1u) SetHead(head, false);
    ApplyZSelection();
  });
}

void CMultipleZAxis::EnableAxisCount(int count) {
  if (count >= 1 && count <= 8) {
    for (int head = 1; head <= 8; ++head) {
      HeadBox(head)->setEnabled(head <= count);
      // Only heads that are still selected are switched off, so one above the count that is
      // already off causes no call to the driver.
      if (head > count && ((m_frame.m_wZHeadMask >> (head - 1)) & 1u)) SetHead(head, false);
    }
  }
  SendZHeadMask(m_frame.m_wZHeadMask);
}

void CMultipleZAxis::EnableHeadBoxes(int count, bool enable) {
  for (int head = 1; head <= 8; ++head) HeadBox(head)->setEnabled(head <= count && enable);
}

void CMultipleZAxis::OnAlign() {
  IMotionFrame* f = MotionFrame();
  // The idle test comes before the question, so the operator isn't asked to confirm an alignment
  // that would be refused anyway.
  if (!f || screenutil::RefusedUnlessIdle(*f, MachineAction::ZAlign)) return;
  if (!screenutil::Confirm(this, 46)) return;
  // The answer may come after something else took the machine.
  switch (StartZHeadAlign()) {
    case HeldStart::NoThread: screenutil::Notice(this, 40246); return;
    case HeldStart::Held: f->ShowStatus(LangStr(40356), true); return;
    default: return;
  }
}

bool CMultipleZAxis::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const UINT vk = plat::VirtualKeyOf(*k);
    if (k->modifiers() & Qt::AltModifier) return CDialog::eventFilter(watched, e);
    // Enter is consumed here, before the dialog or a focused button can act on it.
    if (vk == VK_RETURN) return true;
    // Typed characters and keypad digits go to the manual page, which jogs.
    const bool character = !k->text().isEmpty() && k->text().at(0).isPrint();
    const bool keypadDigit = vk >= VK_NUMPAD0 + 1 && vk <= VK_NUMPAD0 + 9;
    // A space counts as printable, so while the manual page is available it goes there and doesn't
    // toggle the focused box. Without a page the key takes its normal course.
    if ((character || keypadDigit) && m_hooks.manualPage) {
      if (QWidget* manual = m_hooks.manualPage()) {
        manual->setFocus();
        // The page gets its own copy of the event, delivered at once by sendEvent; returning true
        // then keeps the original from being handled here as well.
        QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                       k->nativeModifiers(), k->text(), k->isAutoRepeat(), static_cast<quint16>(k->count()));
        QApplication::sendEvent(manual, &copy);
        return true;
      }
    }
  }
  return CDialog::eventFilter(watched, e);
}
