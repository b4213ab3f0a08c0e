/*
 * Builds the top tool bar: a row of bitmap buttons, the mode, state and message fields, and a
 * progress bar that shares the message's place. Clicks go out through the m_onButton callback with
 * the button's control id, while SetButtonLooks and SetIndicatorState set how the buttons look. An
 * event filter on the buttons shows and hides one reused caption window. The simulation button
 * 1554 is special, as its pressed look follows m_indicator and not the mouse.
 */
#include "screens/maintoolbar.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

#include "common/langstr.h"
#include "common/ui/ownerdraw.h"
#include "common/ui/statusline.h"
#include "control/globals.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "screens/barlayout.h"

namespace {

// Runs parallel to kButtonIds and m_buttons: one index picks the id, the button and its caption,
// so the three must keep the same order.
constexpr int kCaptionIds[CMainToolBar::kButtonCount] = {40001, 40003, 40004, 40005, 40006, 40007, 40009, 40010};
constexpr int kFirstStrip = 276;
// Pixels between the end of the mode field and the state text.
constexpr int kModeStateGap = 6;
constexpr int kLeftEnd = 272, kMiddle = 273, kRightEnd = 274;
constexpr int kRightEndWidth = 7;

QLabel* Field(QWidget* parent, int id, const QRect& r, Qt::Alignment align) {
  auto* l = new QLabel(parent);
  plat::SetDlgCtrlID(l, id);
  l->setGeometry(r);
  l->setAlignment(align | Qt::AlignVCenter);
  return l;
}

}  // namespace

CMainToolBar::CMainToolBar(QWidget* parent) : QWidget(parent) {
  resize(screen::kWidth, screen::kToolBarHeight);
  const int top = 4, bottom = screen::kToolBarHeight - 3;
  const QFont font = plat::CreateFont(20, 700, QStringLiteral("MS Sans Serif"));
  // The buttons at x = 3, 23, .. 143 units; 18 x 16 units each.
  for (int i = 0; i < kButtonCount; ++i) {
    // Button 1554 is a plain hover button, so the cast to CPressButton in SetButtonLooks fails for
    // it and press feedback is never switched on.
    CHoverButton* b = kButtonIds[i] == 1554 ? new CHoverButton(this) : new CPressButton(this);
    plat::SetDlgCtrlID(b, kButtonIds[i]);
    b->setGeometry(screen::UnitRect(3 + 20 * i, 2, 18, 16));
    b->setFocusPolicy(Qt::NoFocus);  // Enter never activates a tool button
    // The bitmap ids are consecutive in button order: index 2 loads 278.
    b->LoadBitmapStrip(static_cast<uint16_t>(kFirstStrip + i), 14, 400, 3, 0);
    b->setMouseTracking(true);
    b->installEventFilter(this);
    const int id = kButtonIds[i];
    // The id is captured by value because the handler runs long after the loop; without a callback
    // a click does nothing.
    connect(b, &QPushButton::clicked, this, [this, id] {
      if (m_onButton) m_onButton(id);
    });
    m_buttons[i] = b;
  }
  // The fields; the mode field's text keeps clear of the last button. The
  // state field overlaps the mode field's right end: the mode text may use
  // the whole field, so that the longest one ("Tool Setting") keeps a
  // readable size, and the state text keeps a gap after it.
  m_mode = Field(this, 32840, QRect(270, top, 70, bottom - top), Qt::AlignHCenter);
  const int lastButtonRight = m_buttons[kButtonCount - 1]->geometry().right() + 1;
  // The field starts at x = 270. If the last button ended at 290 the margin would be 22; if it
  // ended at 260, max() would keep it at 0.
  m_mode->setContentsMargins(std::max(0, lastButtonRight + 2 - 270), 0, 0, 0);
  m_state = Field(this, 32867, QRect(330, top, 90, bottom - top), Qt::AlignHCenter);
  // 340 + 6 - 330 = 16, so the state text area starts at x = 346, six pixels after the mode field
  // ends at 340.
  m_state->setContentsMargins(340 + kModeStateGap - 330, 0, 0, 0);
  // A rule in the gap: side by side the two words read as one phrase
  // ("Толчок Ожидание").
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::VLine);
  rule->setFrameShadow(QFrame::Sunken);
  // 340 + 3 - 1 = 342: the rule covers pixels 342 and 343, with two free pixels on each side in
  // the gap 340 to 345.
  rule->setGeometry(340 + kModeStateGap / 2 - 1, top + 3, 2, bottom - top - 6);
  m_icon = Field(this, 32923, QRect(420, 0, 30, bottom), Qt::AlignLeft);
  m_icon->setPixmap(
      QPixmap::fromImage(plat::LoadBitmap(235).scaled(22, 22, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  m_icon->hide();
  m_message = Field(this, 32841, QRect(450, top, 1018 - 450, bottom - top), Qt::AlignLeft);
  m_progress = new QProgressBar(this);
  plat::SetDlgCtrlID(m_progress, 32868);
  m_progress->setGeometry(m_message->geometry());
  // One step is a hundredth of a percent, so 2500 stands for a quarter.
  m_progress->setRange(0, 10000);
  m_progress->setTextVisible(false);
  m_progress->hide();  // shown only while a program is scanned
  for (QLabel* l : {m_mode, m_state, m_message}) {
    l->setFont(font);
    l->setAttribute(Qt::WA_TranslucentBackground);
  }
  // Must come after the message field and the progress bar exist, since it recolours both.
  SetMessageKind(0);
}

// Gives nullptr for an id outside the table. SetButtonLooks and SetIndicatorState use the result
// unchecked, so their ids must stay in kButtonIds.
CHoverButton* CMainToolBar::Button(int id) const {
  for (int i = 0; i < kButtonCount; ++i)
    if (kButtonIds[i] == id) return m_buttons[i];
  return nullptr;
}

QString CMainToolBar::Caption(int index) const {
  return index >= 0 && index < kButtonCount ? QString::fromStdString(LangStr(kCaptionIds[index])) : QString();
}

void CMainToolBar::SetButtonLooks(bool origin, bool measure, bool simulate, bool start, bool pause, bool resume,
                                  bool stop) {
  const std::pair<int, bool> looks[] = {{1552, origin}, {1553, measure}, {1554, simulate}, {1556, start},
                                        {1557, pause},  {1558, resume},  {1559, stop}};
  for (auto [id, on] : looks) {
    CHoverButton* b = Button(id);
    // Set before the skip below, so that 1554 keeps its enabled flag up to date during a
    // simulation. SetIndicatorState reads the flag when the simulation ends to choose the look.
    b->setEnabled(on);
    if (id == 1554 && m_indicator) continue;  // pressed while the simulation runs
    b->SetState(on ? 0 : 2);
    if (auto* press = dynamic_cast<CPressButton*>(b)) press->EnablePressFeedback(on);
  }
}

// May be called from any thread: off the UI thread it posts itself there and returns before the
// change is made.
void CMainToolBar::SetIndicatorState(bool on) {
  if (!plat::IsUiThread()) {
    m_msg.Ref().Post([this, on] { SetIndicatorState(on); });
    return;
  }
  m_indicator = on;
  CHoverButton* b = Button(1554);
  // Look 1 is pressed, 0 normal and 2 disabled.
  b->SetState(on ? 1 : (b->isEnabled() ? 0 : 2));
}

void CMainToolBar::SetMessageKind(int kind) {
  m_kind = kind;
  const QColor c = StatusMessageColor(kind);
  // A kind without a valid colour is still stored, but the fields keep the colour they had.
  if (!c.isValid()) return;
  for (QWidget* w : {static_cast<QWidget*>(m_message), static_cast<QWidget*>(m_progress)}) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
  }
}

void CMainToolBar::ShowCaptionTip(const QPoint& at, int index) {
  QWidget* main = window();
  const QString caption = Caption(index);
  QFont font = this->font();
  // Bold has to be set before measuring, as bold text is wider and the tip's rectangle comes from
  // these metrics.
  font.setBold(g_language == 2);
  const QFontMetrics fm(font);
  QRect r(at, QSize(fm.horizontalAdvance(caption) + 10, fm.height() + 2));
  // right() is the last pixel inside: in a window 1000 wide, a tip ending at 1010 moves left to
  // end at 999.
  if (r.right() >= main->width()) r.moveRight(main->width() - 1);  // never off the screen
  if (!m_tip) {
    // Created on first use and then kept. Its parent is the main window, so it can reach below the
    // tool bar without being clipped.
    m_tip = new CCaptionWnd(main);
    plat::SetDlgCtrlID(m_tip, 10);
    // Otherwise a tip under the pointer would take the mouse from the button, and the resulting
    // Leave event would hide it again.
    m_tip->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  m_tip->SetBold(g_language == 2);
  m_tip->setFont(font);
  m_tip->SetCaption(caption);
  m_tip->setGeometry(r);
  m_tip->show();
  m_tip->raise();
  m_tip->update();
  m_tipShown = true;
}

void CMainToolBar::HideCaptionTip() {
  if (!m_tipShown) return;
  m_tipShown = false;
  if (m_tip) m_tip->setGeometry(QRect());
  if (m_tip) m_tip->hide();
}

bool CMainToolBar::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter) {
    for (int i = 0; i < kButtonCount; ++i) {
      if (watched != m_buttons[i]) continue;
      // The tip hangs from the button's lower left corner, in the coordinates of the main window
      // that is its parent.
      const QPoint corner = m_buttons[i]->mapTo(window(), QPoint(0, m_buttons[i]->height()));
      ShowCaptionTip(corner, i);
      // Returning false lets the button handle the event too, which its own hover look needs.
      return false;
    }
  } else if (e->type() == QEvent::Leave) {
    HideCaptionTip();
  }
  return QWidget::eventFilter(watched, e);
}

void CMainToolBar::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  const int h = height();
  const QImage left = plat::LoadBitmap(kLeftEnd);
  const QImage right = plat::LoadBitmap(kRightEnd);
  plat::StretchBitmap(dc, QRect(0, 0, left.width(), h), left);
  // The middle fills what the ends leave: with a left end 10 wide it is 17 narrower than the
  // screen.
  plat::StretchBitmap(dc, QRect(left.width(), 0, screen::kWidth - kRightEndWidth - left.width(), h),
                      plat::LoadBitmap(kMiddle));
  plat::StretchBitmap(dc, QRect(screen::kWidth - kRightEndWidth, 0, right.width(), h), right);
}
