/*
 * Shows a window of buttons that turn each click into a key press and release for whatever has the
 * keyboard focus. Neither the window nor its buttons accept focus, or the strokes would miss the
 * field being filled. Each change of focus window checks for a modal dialog and moves the keypad
 * to it; an event filter on that dialog brings the keypad back before the dialog goes. m_wanted
 * outlasts these moves and decides whether the keypad reappears.
 */
#include "screens/softkeypad.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include "platform/ui/gdi.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/wintypes.h"

namespace {

constexpr int kKey = 52, kGap = 4, kMargin = 6;
// A tool-tip window never takes the focus from the field being typed into.
constexpr Qt::WindowFlags kFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;

struct KeyDef {
  const char* label;
  UINT vk;
  int row, col, rows;
};
// 7 8 9 Backspace / 4 5 6 Tab / 1 2 3 Enter / 0 . - (Enter two rows high).
constexpr KeyDef kKeys[] = {
    {"7", '7', 0, 0, 1}, {"8", '8', 0, 1, 1},  {"9", '9', 0, 2, 1},  {"\u2190", VK_BACK, 0, 3, 1},
    {"4", '4', 1, 0, 1}, {"5", '5', 1, 1, 1},  {"6", '6', 1, 2, 1},  {"Tab", VK_TAB, 1, 3, 1},
    {"1", '1', 2, 0, 1}, {"2", '2', 2, 1, 1},  {"3", '3', 2, 2, 1},  {"Enter", VK_RETURN, 2, 3, 2},
    {"0", '0', 3, 0, 1}, {".", 0xBE, 3, 1, 1}, {"-", 0xBD, 3, 2, 1},
};

}  // namespace

CSoftKeypad::CSoftKeypad(QWidget* owner) : QWidget(owner, kFlags), m_owner(owner) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  // Two margins, four keys and three gaps: 12 + 208 + 12 = 232 pixels square.
  const int side = 2 * kMargin + 4 * kKey + 3 * kGap;
  setFixedSize(side, side);
  const QFont font = plat::CreateFont(20, 700, QStringLiteral("MS Sans Serif"));
  for (const KeyDef& k : kKeys) {
    auto* b = new QPushButton(QString::fromUtf8(k.label), this);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(font);
    // Enter (row 2, column 3, two rows) lands at (174, 118) and is 108 high, covering the gap
    // between its rows.
    b->setGeometry(kMargin + k.col * (kKey + kGap), kMargin + k.row * (kKey + kGap), kKey,
                   k.rows * kKey + (k.rows - 1) * kGap);
    const UINT vk = k.vk;
    connect(b, &QPushButton::clicked, this, [vk] {
      plat::SendKeyStroke(vk, true);
      plat::SendKeyStroke(vk, false);
    });
  }
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { FollowModalDialog(); });
}

QPushButton* CSoftKeypad::Key(const QString& label) const {
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->text() == label) return b;
  return nullptr;
}

void CSoftKeypad::ShowKeypad(bool show) {
  // Set before anything else, since MoveTo reads it.
  m_wanted = show;
  if (!show) {
    hide();
    return;
  }
  FollowModalDialog();
  PlaceAtCorner();
}

void CSoftKeypad::PlaceAtCorner() {
  // Measured from the owner even while a dialog hosts the keypad, so the keypad keeps its place.
  const QPoint corner = m_owner->mapToGlobal(QPoint(m_owner->width(), m_owner->height()));
  move(corner - QPoint(width() + 4, height() + 4));
  show();
  raise();
}

void CSoftKeypad::FollowModalDialog() {
  QWidget* modal = QApplication::activeModalWidget();
  QWidget* host = modal && modal->isVisible() ? modal : m_owner;
  if (parentWidget() != host) MoveTo(host);
}

void CSoftKeypad::MoveTo(QWidget* host) {
  if (QWidget* old = parentWidget(); old && old != m_owner) old->removeEventFilter(this);
  // setParent hides the window, and without the flags would make it an embedded child; hence the
  // flags again here and PlaceAtCorner below.
  setParent(host, kFlags);
  if (host != m_owner) host->installEventFilter(this);
  if (m_wanted) PlaceAtCorner();
}

bool CSoftKeypad::eventFilter(QObject* watched, QEvent* e) {
  // The dialog closes: back to the owner before the dialog (and with it
  // this window) can go.
  if (watched == parentWidget() && watched != m_owner && (e->type() == QEvent::Hide || e->type() == QEvent::Close))
    MoveTo(m_owner);
  return QWidget::eventFilter(watched, e);
}

void CSoftKeypad::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  plat::FillSolidRect(dc, rect(), 0xEBD7DB);
  dc.setPen(Qt::black);
  dc.drawRect(rect().adjusted(0, 0, -1, -1));
}
