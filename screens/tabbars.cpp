/*
 * Lays out the two tab bars and refits the window pages when the left one is widened or folded
 * back. The button and RestoreNormalLayout both go through ApplyLayout, which works from the
 * outside in: bar, tab control, pages, then the main controls inside some pages, each measured
 * from the one before. The expanded state is kept nowhere but in the button's text. Pages,
 * operation bar and layout callback take part only once their setters have been called.
 */
#include "screens/tabbars.h"

#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "common/langstr.h"
#include "common/ui/ownerdraw.h"
#include "control/globals.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "screens/barlayout.h"

namespace {

constexpr COLORREF kTabColor = 0xEBD7DB;
// Room between a page's list and its button column.
constexpr int kListButtonGap = 8;

CColorTabCtrl* MakeTabs(QWidget* bar, int id, int fontHeight) {
  auto* tabs = new CColorTabCtrl(bar);
  plat::SetDlgCtrlID(tabs, id);
  // Only language 2 gets this font; the others keep the control's own.
  if (g_language == 2) tabs->setFont(plat::CreateFont(fontHeight, 700, QStringLiteral("MS Sans Serif")));
  tabs->SetBkColor(kTabColor);
  tabs->SetOwnerDraw(1);
  tabs->update();
  return tabs;
}

void FillTabColor(QWidget* bar) {
  QPainter dc(bar);
  plat::FillSolidRect(dc, bar->rect(), kTabColor);
}

// A page's main control fills the page but for its margins.
void PlaceInner(QWidget* page, int id, int bottomMargin, int top) {
  if (!page) return;
  if (QWidget* c = plat::GetDlgItem(page, id)) {
    const QRect r = page->rect();
    c->setGeometry(QRect(QPoint(r.left() + 3, r.top() + top), QPoint(r.right() - 2, r.bottom() - bottomMargin)));
  }
}

// The page's list ends short of the page's button column (the buttons
// stay where the page put them), as the page itself lays them out.
void KeepClearOfButtons(QWidget* page, int id) {
  QWidget* list = plat::GetDlgItem(page, id);
  if (!list) return;
  // Starts from the list's present width and only narrows it. A button at x = 500 beside a list
  // reaching 599 moves the list's right edge to 491, leaving 492 to 499 free.
  QRect r = list->geometry();
  // isVisibleTo(page) can hold while the page itself is hidden; isVisible would then skip every
  // button.
  for (QPushButton* b : page->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
    if (b->isVisibleTo(page) && b->geometry().left() > r.left() && b->geometry().top() <= r.bottom() &&
        b->geometry().bottom() >= r.top())
      r.setRight(std::min(r.right(), b->geometry().left() - kListButtonGap - 1));
  list->setGeometry(r);
}

void Place(QWidget* w, const QRect& r) {
  if (w) w->setGeometry(r);
}

}  // namespace

COperBarSize::COperBarSize(QWidget* parent) : QWidget(parent) {
  setGeometry(screen::kOperBarRect);
  m_tabs = MakeTabs(this, 1048, 17);
  // (0, 1, 195 x 298) units, inside the bar.
  m_tabs->setGeometry(QRect(0, screen::Units(1), width(), height() - screen::Units(1)));
}

QRect COperBarSize::PageRect() const { return m_tabs->rect().adjusted(4, 25, -4, -4); }

void COperBarSize::paintEvent(QPaintEvent*) { FillTabColor(this); }

CDlgTabBar::CDlgTabBar(QWidget* parent) : QWidget(parent) {
  setGeometry(screen::kTabBarRect);
  m_tabs = MakeTabs(this, 1448, 18);
  m_tabs->setGeometry(screen::UnitRect(0, 0, 379, 291));
  m_expand = new QPushButton(QStringLiteral(">>"), this);
  plat::SetDlgCtrlID(m_expand, 1371);
  m_expand->setGeometry(screen::UnitRect(378, 131, 12, 48));
  m_expand->setFocusPolicy(Qt::NoFocus);
  connect(m_expand, &QPushButton::clicked, this, [this] { OnExpandButton(); });
}

QRect CDlgTabBar::PageRect() const { return m_tabs->rect().adjusted(0, 27, -1, 0); }

bool CDlgTabBar::IsExpanded() const { return m_expand->text() == QStringLiteral("<<"); }

void CDlgTabBar::OnExpandButton() {
  if (m_expand->text() == QStringLiteral(">>"))
    ApplyLayout(true, 27, 27);
  else
    ApplyLayout(false, 27, 27);
}

void CDlgTabBar::RestoreNormalLayout() { ApplyLayout(false, 23, 24); }

// viewTop places the toolpath host and pageTop the other pages, except file management, which
// stays at 27 in both layouts.
void CDlgTabBar::ApplyLayout(bool widen, int viewTop, int pageTop) {
  if (m_operBar) m_operBar->setVisible(!widen);
  // The bar keeps its left edge, top and height; its right edge moves.
  const int right = widen ? screen::kWidth : screen::kTabBarRight;
  setGeometry(QRect(QPoint(x(), y()), QPoint(right - 1, y() + height() - 1)));
  // Read after setGeometry, so these are the new sizes.
  const int w = width(), h = height();
  m_expand->setGeometry(QRect(QPoint(widen ? 1000 : 657, 200), QPoint(right - 1, h - 200 - 1)));
  // Leaves a strip of 20 pixels at the right for the button.
  m_tabs->setGeometry(QRect(QPoint(1, 0), QPoint(w - 20 - 1, h - 1)));
  const QRect t = m_tabs->rect();
  // Insets from the tab control's edges: with x from 0 to 999, span(31, 27, 2, 2) runs from 31 to
  // 997.
  auto span = [&](int l, int top, int r, int bottom) {
    return QRect(QPoint(t.left() + l, t.top() + top), QPoint(t.right() - r, t.bottom() - bottom));
  };
  Place(m_pages.view, span(31, viewTop, 2, 2));
  // PlaceInner sets the list back to full width, so KeepClearOfButtons must follow it.
  if (m_pages.fileManage) {
    Place(m_pages.fileManage, span(1, 27, 2, 0));
    PlaceInner(m_pages.fileManage, 1051, 100, 20);
    KeepClearOfButtons(m_pages.fileManage, 1051);
  }
  const std::pair<QWidget*, int> pages[] = {
      {m_pages.programEdit, 1061}, {m_pages.logList, 1050}, {m_pages.ioPort, 1389}};
  for (auto [page, inner] : pages) {
    Place(page, span(1, pageTop, 2, 5));
    PlaceInner(page, inner, 2, 0);
  }
  Place(m_pages.multiZ, span(1, pageTop, 2, 5));
  // OnExpandButton and IsExpanded compare this text, so a new label must change there too.
  m_expand->setText(widen ? QStringLiteral("<<") : QStringLiteral(">>"));
  m_expand->raise();
  if (m_layoutChanged) m_layoutChanged();
}

void CDlgTabBar::paintEvent(QPaintEvent*) { FillTabColor(this); }
