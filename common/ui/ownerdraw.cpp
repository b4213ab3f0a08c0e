/*
 * Paints buttons, tabs, a parameter list and a caption box in place of the platform style, and
 * hooks the mouse releases of an edit control. Setters store what is to be shown, and the paint
 * events of the buttons, tabs and list hand the work to a virtual DrawItem that a subclass can
 * replace. Operator input on the tabs goes through SelectByOperator, which emits the signal, while
 * selection from code stays silent. The list keeps the rows, selection and scrolling of
 * QTableWidget but replaces its painting, and its key handling steps over the two-row banners.
 */
#include "common/ui/ownerdraw.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/ui/textfit.h"

// ---- CHoverButton ----

CHoverButton::CHoverButton(QWidget* parent) : QPushButton(parent) {
  setCursor(plat::LoadCursor(plat::IDC_HAND_CURSOR));
}

bool CHoverButton::LoadBitmapStrip(std::uint16_t bitmapId, int fontHeight, int fontWeight, int frameCount,
                                   int textAlign) {
  m_ownerDraw = true;
  plat::MarkOwnerDrawnText(this);
  m_captionFont = plat::CreateFont(fontHeight, fontWeight, QStringLiteral("Times New Roman"));
  // A strip of no frames would divide by zero when the frame width is taken.
  m_frameCount = std::max(frameCount, 1);
  m_textAlign = textAlign;
  m_strip = plat::LoadBitmap(bitmapId);
  // Text alignment 1 places its box from this remembered size, not from the current one, so the
  // button needs its final size before the strip is loaded.
  m_width = width();
  m_height = height();
  resize(m_width, m_height);
  update();
  return true;
}

void CHoverButton::SetCaption(COLORREF color, const QString& text) {
  m_captionColor = color;
  m_caption = text;
  update();
}

bool CHoverButton::SetTextOffset(int dx, int dy) {
  m_dx = dx;
  m_dy = dy;
  return true;
}

void CHoverButton::SetState(int state) {
  m_state = state;
  update();
}

void CHoverButton::paintEvent(QPaintEvent* e) {
  if (!m_ownerDraw) return QPushButton::paintEvent(e);
  QPainter dc(this);
  DrawItem(dc);
}

void CHoverButton::DrawItem(QPainter& dc) {
  const QRect client = rect();
  QColor textColor = plat::ToQColor(m_captionColor);
  m_caption = text();
  dc.setFont(m_captionFont);
  if (!m_strip.isNull()) {
    // A strip 300 pixels wide with 3 frames gives 100 pixels a frame. State 2 counts back from the
    // right end (x = 200 here), so it finds the last frame whatever the frame count is.
    const int frameWidth = m_strip.width() / m_frameCount;
    const int h = m_strip.height();
    switch (m_state) {
      case 0: plat::StretchBitmap(dc, client, m_strip, QRect(0, 0, frameWidth, h)); break;
      case 1: plat::StretchBitmap(dc, client, m_strip, QRect(frameWidth, 0, frameWidth, h)); break;
      case 2:
        plat::StretchBitmap(dc, client, m_strip, QRect(m_strip.width() - frameWidth, 0, frameWidth, h));
        textColor = QColor(192, 192, 192);
        break;
      default: break;
    }
  } else if (m_state == 2) {
    textColor = QColor(192, 192, 192);
  }
  dc.setPen(textColor);
  // A one-line caption stands in the middle of the button's height: set at
  // its top edge, the accents of a Vietnamese caption would run into the
  // button's frame.
  const UINT oneLine = m_caption.contains(QLatin1Char('\n')) ? 0 : DT_SINGLELINE;
  switch (m_textAlign) {
    case 1:
      // With a remembered size of 80 by 40 and offsets 60 and 15, the box runs from (20, 25) to
      // (79, 39).
      plat::DrawFittedText(dc, m_caption,
                           QRect(QPoint(m_width - m_dx, m_height - m_dy), QPoint(m_width - 1, m_height - 1)),
                           DT_CENTER | DT_VCENTER);
      break;
    case 2: plat::DrawFittedText(dc, m_caption, client.adjusted(4, 0, 0, 0), DT_LEFT | DT_VCENTER | oneLine); break;
    case 3:
      plat::DrawFittedText(dc, m_caption, client.adjusted(0, 0, -4, 0), DT_RIGHT | DT_VCENTER | oneLine);
      break;
    default: plat::DrawFittedText(dc, m_caption, client, DT_CENTER | DT_VCENTER | oneLine); break;
  }
}

// ---- CPressButton ----

CPressButton::CPressButton(QWidget* parent) : CHoverButton(parent) { unsetCursor(); }

// The state changes before the base class handles the event. The base emits clicked during the
// release, so a state that a clicked handler sets comes after the reset to 0 and stays. A quick
// second press arrives as a double click instead of a press, so it has to count as one.
bool CPressButton::event(QEvent* e) {
  if (m_pressFeedback) {
    const QEvent::Type t = e->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::MouseButtonRelease) {
      if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
        SetState(t == QEvent::MouseButtonRelease ? 0 : 1);
    }
  }
  return CHoverButton::event(e);
}

// ---- CColorTabBase ----

CColorTabBase::CColorTabBase(QWidget* parent, int ownerDraw)
    : QWidget(parent), m_bkColor(RGB(219, 215, 235)), m_ownerDrawFlag(ownerDraw) {
  setFocusPolicy(Qt::StrongFocus);
}

void CColorTabBase::SetBkColor(COLORREF color) {
  m_bkColor = color;
  update();
}

// A non-zero flag here is what routes painting to DrawItem; the flag given to the constructor is
// only stored. Zero replaces the stored flag and leaves the drawing style as it is.
bool CColorTabBase::SetOwnerDraw(int flag) {
  m_ownerDrawFlag = flag;
  if (flag) {
    m_ownerDrawStyle = true;
    update();
  }
  return true;
}

// An index out of range is pulled to the nearer end, so a large one appends. The first tab becomes
// the selected one, and a tab put at or before the selection moves the index along so that the
// same tab stays selected: with tab 1 selected, an insert at 0 makes it 2. No signal is sent.
int CColorTabBase::InsertItem(int index, const QString& text) {
  index = std::clamp(index, 0, GetItemCount());
  m_items.insert(index, text);
  if (m_curSel < 0)
    m_curSel = 0;
  else if (index <= m_curSel)
    ++m_curSel;
  update();
  return index;
}

void CColorTabBase::DeleteAllItems() {
  m_items.clear();
  m_curSel = -1;
  update();
}

QString CColorTabBase::GetItemText(int index) const {
  return index >= 0 && index < GetItemCount() ? m_items[index] : QString();
}

void CColorTabBase::SetItemText(int index, const QString& text) {
  if (index < 0 || index >= GetItemCount()) return;
  m_items[index] = text;
  update();
}

int CColorTabBase::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount()) return -1;
  const int previous = m_curSel;
  m_curSel = index;
  update();
  return previous;
}

void CColorTabBase::SetItemSize(const QSize& size) {
  m_itemSize = size;
  update();
}

// Adds up the widths of the tabs to the left. Without a fixed width, texts of 20 and 50 pixels
// give tabs of 40 (the minimum) and 66, so tab 1 starts at x = 40. The loop has no end test of its
// own because the range check above guarantees that it reaches the index. Painting and hit testing
// both use this, so they agree on where a tab is.
QRect CColorTabBase::GetItemRect(int index) const {
  if (index < 0 || index >= GetItemCount()) return QRect();
  const QFontMetrics fm(font());
  int x = 0;
  for (int i = 0;; ++i) {
    const int w = m_itemSize.width() > 0 ? m_itemSize.width() : std::max(40, fm.horizontalAdvance(m_items[i]) + 16);
    if (i == index) return QRect(x, 0, w, m_itemSize.height());
    x += w;
  }
}

void CColorTabBase::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  dc.fillRect(rect(), palette().brush(QPalette::Window));
  dc.fillRect(QRect(0, 0, width(), 22), plat::ToQColor(m_bkColor));
  for (int i = 0; i < GetItemCount(); ++i) {
    const QRect r = GetItemRect(i);
    // Each tab gets its own painter state, so a pen or font set by one DrawItem does not carry
    // over to the next tab.
    dc.save();
    if (m_ownerDrawStyle) {
      DrawItem(dc, i, r, i == m_curSel);
    } else {
      dc.fillRect(r, palette().brush(QPalette::Button));
      plat::Draw3dRect(dc, r, RGB(255, 255, 255), RGB(128, 128, 128));
      dc.setPen(palette().color(QPalette::ButtonText));
      plat::DrawFittedText(dc, m_items[i], r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc.restore();
  }
}

// Draws nothing, so a tab control with the owner-draw style needs a subclass that overrides this
// for its tabs to show.
void CColorTabBase::DrawItem(QPainter&, int, const QRect&, bool) {}

// The arrow keys pass the neighbouring index unchecked. The range test stops them at the first and
// last tab without wrapping, and choosing the tab already selected sends no signal. The selection
// is stored before the signal, so a receiver that calls GetCurSel gets the new tab.
void CColorTabBase::SelectByOperator(int index) {
  if (index < 0 || index >= GetItemCount() || index == m_curSel) return;
  SetCurSel(index);
  emit selectionChanged(index);
}

void CColorTabBase::mousePressEvent(QMouseEvent* e) {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (GetItemRect(i).contains(e->position().toPoint())) {
      SelectByOperator(i);
      return;
    }
  }
  QWidget::mousePressEvent(e);
}

void CColorTabBase::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Left)
    SelectByOperator(m_curSel - 1);
  else if (e->key() == Qt::Key_Right)
    SelectByOperator(m_curSel + 1);
  else
    QWidget::keyPressEvent(e);
}

void CColorTabCtrl::DrawItem(QPainter& dc, int index, const QRect& rect, bool selected) {
  dc.fillRect(rect, selected ? QColor(255, 208, 76) : palette().color(QPalette::Light));
  dc.setPen(palette().color(QPalette::WindowText));
  // DT_NOPREFIX keeps an ampersand in the text as a plain character instead of an underline mark.
  plat::DrawFittedText(dc, GetItemText(index).left(99), rect, DT_CENTER | DT_NOPREFIX);
}

// ---- CCCList ----

CCCList::CCCList(QWidget* parent) : QTableWidget(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  verticalHeader()->hide();
  m_bannerFont = plat::CreateFont(20, 700, QStringLiteral("Times New Roman"));
  // The header paints on its viewport, so the paint events that eventFilter waits for arrive there
  // and not at the header itself.
  horizontalHeader()->viewport()->installEventFilter(this);
}

bool CCCList::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Paint && watched == horizontalHeader()->viewport()) FitHeaderFonts();
  return QTableWidget::eventFilter(watched, e);
}

void CCCList::FitHeaderFonts() {
  // Each heading in the header's font, made smaller where it is longer than
  // its column, as the other texts of the screens are.
  const QHeaderView* header = horizontalHeader();
  const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
  for (int c = 0; c < columnCount(); ++c) {
    QTableWidgetItem* it = horizontalHeaderItem(c);
    if (!it) continue;
    const QFont font = plat::FitFont(header->font(), it->text(), QSize(columnWidth(c) - margins, 0));
    // The font is set only when it differs: this runs just before the header paints, and changing
    // an item asks for another paint.
    if (!it->data(Qt::FontRole).isValid() || it->font() != font) it->setFont(font);
  }
}

void CCCList::SetImageDraw(bool flag, int xOffset) {
  m_drawImages = flag;
  m_imageXOffset = xOffset;
}

// Entries beyond the 50 that fit are dropped. The whole array is cleared first, so a shorter list
// leaves no banner of the previous one behind.
void CCCList::SetMarkedRows(const int* rows, int count) {
  count = std::clamp(count, 0, kMarkedRows);
  std::fill(std::begin(m_markedRows), std::end(m_markedRows), 0);
  std::copy(rows, rows + count, m_markedRows);
  viewport()->update();
}

bool CCCList::IsMarkedRow(int row) const {
  return std::find(std::begin(m_markedRows), std::end(m_markedRows), row) != std::end(m_markedRows);
}

// Replaces the table's painting altogether, so item delegates play no part. The white fill also
// covers the space below the last row and right of the columns.
void CCCList::paintEvent(QPaintEvent*) {
  QPainter dc(viewport());
  dc.fillRect(viewport()->rect(), Qt::white);
  if (rowCount() == 0) return;
  const int first = std::max(0, rowAt(0));
  int last = rowAt(viewport()->height() - 1);
  // rowAt gives -1 where the rows end above the bottom edge; the last row is then the one to stop
  // at.
  if (last < 0) last = rowCount() - 1;
  const QModelIndex current = currentIndex();
  for (int row = first; row <= last; ++row) {
    dc.save();
    DrawItem(dc, row,
             selectionModel()->isRowSelected(row, QModelIndex()) ||
                 (current.isValid() && current.row() == row && selectionModel()->isSelected(current)));
    dc.restore();
  }
}

void CCCList::DrawItem(QPainter& dc, int row, bool selected) {
  const QColor background = selected ? QColor(0, 0, 255) : QColor(255, 255, 255);
  const QColor textColor = selected ? QColor(255, 255, 255) : QColor(0, 0, 0);
  // A banner covers its marked row and the next one.
  for (int m : m_markedRows) {
    // Both rows of a pair draw the whole banner, so it still appears when its first row is
    // scrolled out of view and only the second is painted.
    if (row == m || row == m + 1) {
      DrawBanner(dc, m);
      return;
    }
  }
  // The count from SetColumnCount starts at 0, so ordinary rows show no cells until it is called.
  // It may be smaller than the table's own column count, which leaves the remaining columns
  // undrawn.
  for (int c = 0; c < m_columnCount && c < columnCount(); ++c) {
    const QRect cell = visualRect(model()->index(row, c));
    if (!cell.isValid()) continue;
    dc.fillRect(cell, background);
    const QTableWidgetItem* it = item(row, c);
    dc.setPen(textColor);
    // A text too long for its column is made smaller; one that does not
    // fit even at the smallest readable size ends in an ellipsis short of
    // the column's edge, so that it never runs into the next column's text.
    plat::DrawFittedText(dc, it ? it->text() : QString(), cell.adjusted(0, 0, -kCellGap, 0),
                         DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
    // Drawn after the text at the left edge of the viewport, in a square as high as the row, so
    // the icon lies over whatever column 0 shows there.
    if (c == 0 && m_drawImages && it && !it->icon().isNull()) {
      const int side = rowHeight(row);
      dc.drawPixmap(0, cell.top(), it->icon().pixmap(side, side));
    }
  }
}

void CCCList::DrawBanner(QPainter& dc, int m) {
  if (m < 0 || m >= rowCount() || columnCount() == 0) return;
  const QRect label = visualRect(model()->index(m, 0));
  if (!label.isValid()) return;
  // The band starts left of column 0 by the image offset and reaches the viewport's right edge. It
  // follows horizontal scrolling, because visualRect already includes the scroll position.
  const int x0 = label.left() - m_imageXOffset;
  const int w = viewport()->width() - x0;
  const int h = 2 * rowHeight(m);
  // The banner bitmap is copied unscaled. Where the band is wider than the
  // bitmap its last column carries on; where it is taller (rows higher than
  // the panel's), the bitmap is stretched to the band's height so that its
  // rule stays at the bottom, under the text.
  const QImage bitmap = plat::LoadBitmap(kBannerBitmap);
  if (!bitmap.isNull() && w > 0 && h > 0) {
    // Only the height is stretched. For a band of 400 by 60 and a bitmap of 300 by 50, the source
    // becomes 300 by 60, is drawn once, and its last column fills the remaining 100 pixels.
    const QImage source = h > bitmap.height() ? bitmap.scaled(bitmap.width(), h) : bitmap;
    const int bw = std::min(w, source.width()), bh = std::min(h, source.height());
    dc.drawImage(QPoint(x0, label.top()), source, QRect(0, 0, bw, bh));
    if (w > bw) dc.drawImage(QRect(x0 + bw, label.top(), w - bw, bh), source, QRect(source.width() - 1, 0, 1, bh));
  }
  const QTableWidgetItem* it = item(m, m_highlightColumn);
  dc.setFont(m_bannerFont);
  dc.setPen(QColor(96, 139, 112));
  plat::DrawFittedText(dc, it ? it->text() : QString(), QRect(x0 + 10, label.top(), w - 10, h),
                       DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

void CCCList::SelectRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  setCurrentIndex(model()->index(row, 0));
  scrollTo(model()->index(row, 0));
}

// Moves the current row onto the near edge of the banner's far side and lets the table's own
// handling take the last step. With a banner on rows 5 and 6, Down from 4 selects 6 and the base
// moves on to 7; Up from 7 selects 5 and the base moves to 4. Without a current row the mark is
// -1, so Down finds the banner at row 0 and ends on row 2.
void CCCList::keyPressEvent(QKeyEvent* e) {
  const int s = GetSelectionMark();
  if (e->key() == Qt::Key_Down && IsMarkedRow(s + 1)) {
    SelectRow(s + 2);
  } else if (e->key() == Qt::Key_Up && IsMarkedRow(s - 2)) {
    // No row lies above the top banner, so the selection stays on row 2 and the list only scrolls
    // to bring the banner into view.
    if (s - 2 == 0) {
      scrollToTop();
      return;
    }
    SelectRow(s - 2);
  }
  QTableWidget::keyPressEvent(e);
}

// ---- Caption window ----

void DrawCaptionBox(QPainter& dc, const QRect& client, const QString& caption, bool bold) {
  if (caption.isEmpty()) return;
  dc.save();
  // Qt's outline reaches one pixel past the rectangle's width and height, so it is reduced by one
  // to keep the right and bottom lines inside the client area.
  dc.drawRect(client.adjusted(0, 0, -1, -1));
  if (bold) dc.setFont(plat::CreateFont(16, 700, QStringLiteral("MS Sans Serif")));
  plat::DrawFittedText(dc, caption, client.adjusted(5, 0, -5, 0), DT_CENTER | DT_VCENTER);
  dc.restore();
}

void CCaptionWnd::SetCaption(const QString& text) {
  m_caption = text;
  update();
}

void CCaptionWnd::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  dc.setPen(Qt::black);
  dc.setBrush(Qt::white);
  dc.setFont(font());
  DrawCaptionBox(dc, rect(), m_caption, m_bold);
}

// ---- CClickWnd ----

void CClickWnd::SubclassWindow(QWidget* edit, std::function<void()> onRelease) {
  // One callback is kept per object, so hooking a second edit replaces the callback for the first
  // as well.
  m_onRelease = std::move(onRelease);
  QWidget* target = edit;
  // A scroll area receives its mouse events on the viewport, so a filter on the edit itself would
  // not see the releases.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(edit)) target = area->viewport();
  target->installEventFilter(this);
}

bool CClickWnd::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
      m_onRelease)
    m_onRelease();
  // The event is passed on and not consumed, so the edit still finishes its own click handling
  // after the callback.
  return QObject::eventFilter(watched, e);
}
