/*
 * Places a dialog's controls from an anchor table and turns mouse drags into swipe calls.
 * OnInitDialog runs SetupLayout first, where a derived dialog can register its controls, design
 * size and table. OnSize then works out each rectangle from these, at start and on every resize;
 * until a table is set it moves nothing.
 */
#include "servotool/scalingdialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <cstdlib>

CqzDialog::CqzDialog(QWidget* parent) : QDialog(parent) {}

void CqzDialog::SetDesignSize(int width, int height) {
  m_designWidth = width;
  m_designHeight = height;
}

bool CqzDialog::SetAnchorTable(const QzAnchor* table, int count) {
  if (!table || count < 1) return false;
  // Only the pointer is kept, so the table must outlive its use here; a refused call leaves the
  // earlier table in place.
  m_anchors = table;
  m_anchorCount = count;
  return true;
}

QWidget* CqzDialog::GetDlgItem(int id) const {
  auto it = m_items.find(id);
  return it == m_items.end() ? nullptr : it->second;
}

bool CqzDialog::OnInitDialog() {
  SetupLayout();
  if (m_fullScreen) setWindowState(windowState() | Qt::WindowFullScreen);
  PrepareBackground();
  OnSize(width(), height());
  return true;
}

void CqzDialog::PrepareBackground() {
  if (m_background.isNull()) return;
  QPalette p = palette();
  p.setBrush(QPalette::Window, QBrush(m_background));
  setPalette(p);
  // Without this, Qt would not paint the brush for a dialog embedded as a child widget.
  setAutoFillBackground(true);
}

void CqzDialog::OnSize(int cx, int cy) {
  if (!m_layout || !m_anchors) return;
  // Every rectangle starts from its design, so the result depends on the
  // current size only.
  const bool minimised = isMinimized();
  // With a design width of 800, a window 1000 wide gives dx = 200.
  const int dx = minimised ? 0 : cx - m_designWidth;
  const int dy = minimised ? 0 : cy - m_designHeight;
  for (int i = 0; i < m_anchorCount; ++i) {
    QWidget* control = GetDlgItem(m_anchors[i].id);
    QzRect r;
    if (!control || !AnchoredRect(m_anchors[i], m_designWidth, m_designHeight, dx, dy, &r)) continue;
    control->setGeometry(r.x, r.y, r.w, r.h);
  }
}

void CqzDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  OnSize(event->size().width(), event->size().height());
}

void CqzDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_swipeStart = event->position().toPoint();
    m_swipeActive = true;
  }
  QDialog::mousePressEvent(event);
}

void CqzDialog::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_swipeActive) {
    const QPoint end = event->position().toPoint();
    const int dx = end.x() - m_swipeStart.x();
    const int dy = end.y() - m_swipeStart.y();
    if (dx != 0 && dy != 0) {
      // Sideways travel must exceed ten times the vertical: 120 by 11 is a swipe, 120 by 12 is
      // not.
      if (dx > 10 * std::abs(dy))
        OnSwipeRight();
      else if (dx < -10 * std::abs(dy))
        OnSwipeLeft();
    }
    m_swipeActive = false;
  }
  QDialog::mouseReleaseEvent(event);
}

void CqzDialog::keyPressEvent(QKeyEvent* event) {
  // A page inside another window must not close itself on Enter or Escape.
  if (!isWindow() &&
      (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // Once accepted, the key does not travel on to the parent window.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
