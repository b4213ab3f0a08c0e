/*
 * Draws one page of the operator menu as a drop-down panel and turns mouse and keyboard input into
 * a chosen entry. The owner fills the pages, sets the current one and then calls LayoutRows, whose
 * rectangles serve both painting and hit testing. Mouse and arrow keys move the current entry
 * through Highlight; a press or Enter ends in ExecuteCurrentItem, which hands page and position to
 * the owner's run hook. A command hides the panel first, while a submenu entry keeps it open so
 * that its popup can stand beside it.
 */
#include "screens/menuwnd.h"

#include <QMouseEvent>
#include <QPainter>

#include "common/langstr.h"
#include "common/ui/ownerdrawmenu.h"
#include "control/framemenu.h"
#include "control/globals.h"
#include "platform/ui/gdi.h"
#include "screens/screenutil.h"

namespace {

using screenutil::kFace;
using screenutil::kHighlight;
constexpr COLORREF kGrey = 0xC0C0C0;
constexpr int kTextLeft = 20;

std::unique_ptr<COwnerDrawMenu> MakePopup(const std::vector<std::pair<unsigned, QString>>& entries) {
  auto menu = std::make_unique<COwnerDrawMenu>();
  for (const auto& [id, text] : entries) menu->AppendMenu(MF_STRING, id, text);
  menu->LoadFromMenu(menu.get());
  return menu;
}

}  // namespace

CMenuCWnd::CMenuCWnd(QWidget* parent) : QWidget(parent) {
  m_font = g_language == 2 ? plat::CreateFont(17, 700, QStringLiteral("MS Sans Serif"))
                           : plat::CreateFont(15, 400, QStringLiteral("MS Sans Serif"));
  setFont(m_font);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  std::vector<std::pair<unsigned, QString>> save, read;
  const QString zero = QStringLiteral(":(0.000,0.000,0.000)");
  for (unsigned n = 0; n < 10; ++n) {
    save.emplace_back(32772 + n, QString::number(n) + zero);
    read.emplace_back(32782 + n, QString::number(n) + zero);
  }
  m_savePopup = MakePopup(save);
  m_readPopup = MakePopup(read);
  std::vector<std::pair<unsigned, QString>> languages;
  for (const FrameMenuEntry& e : FrameMenuSubMenus()[kLanguagePopup].entries)
    languages.emplace_back(e.id, QString::fromStdString(FrameMenuText(e, g_language)));
  m_languagePopup = MakePopup(languages);
  m_configPopup = MakePopup({{32826, QString::fromStdString(LangStr(40995))},
                             {32827, QString::fromStdString(LangStr(40996))},
                             {32828, QString::fromStdString(LangStr(40997))}});
  for (unsigned id = 32826; id <= 32828; ++id) m_configPopup->CheckMenuItem(id, MF_BYCOMMAND);
  for (int p = 0; p < kPages; ++p)
    for (int i = 0; i < MenuPage::kCapacity; ++i) pages[p].kind[i] = MenuPage::kHidden;
}

CMenuCWnd::~CMenuCWnd() = default;

void CMenuCWnd::SetPopupText(int popup, int index, const QString& text) {
  if (popup >= 0 && popup < 5 && index >= 0 && index < 20) popupTexts[popup][index] = text;
}

void CMenuCWnd::Reset() {
  m_current = -1;
  m_highlightRect = QRect();
}

// Counts the entries that take a row of their own: 18 entries with 3 separators and 4 hidden ones
// give 11.
int CMenuCWnd::RowCount() const {
  if (m_page < 0 || m_page >= kPages) return 0;
  return itemCount[m_page] - pages[m_page].separatorCount - pages[m_page].hiddenCount;
}

// The first tab divides a caption: "Open", a tab and "Ctrl+O" give the label Open and the keys
// Ctrl+O. Without a tab the keys are empty.
QString CMenuCWnd::LabelOf(const QString& caption) { return caption.section(QLatin1Char('\t'), 0, 0).trimmed(); }
QString CMenuCWnd::KeysOf(const QString& caption) { return caption.section(QLatin1Char('\t'), 1).trimmed(); }

// Shares the height equally among the rows and leaves any remainder at the bottom. A height of 270
// with 11 rows gives 24 per row: the first entry covers y 3..23, the second 27..47. Hidden entries
// keep a null rectangle, so they are neither hit nor drawn.
void CMenuCWnd::LayoutRows(const QSize& size) {
  for (QRect& r : m_itemRects) r = QRect();
  const int rows = RowCount();
  if (rows <= 0) return;  // nothing to lay out (and no division by zero)
  const MenuPage& pg = pages[m_page];
  const int h = size.height() / rows;
  const QFontMetrics fm(m_font);
  int widest = 0;
  for (int i = 0; i < itemCount[m_page]; ++i)
    if (pg.kind[i] >= 0 || pg.kind[i] == MenuPage::kSubMenu)
      widest = std::max(widest, fm.horizontalAdvance(LabelOf(pg.caption[i])));
  // The keys begin 24 pixels after the widest label, the same gap the owner allows for in the
  // panel's width.
  m_keyColumn = widest + 24;
  int y0 = 0, y1 = h;
  QRect previous;
  for (int i = 0; i < itemCount[m_page] && i < MenuPage::kCapacity; ++i) {
    if (pg.kind[i] == MenuPage::kHidden) continue;
    if (pg.kind[i] == MenuPage::kSeparator) {
      // A 1-pixel strip along the bottom of the entry above.
      if (!previous.isNull()) m_itemRects[i] = QRect(previous.left(), previous.bottom(), previous.width(), 1);
      continue;
    }
    m_itemRects[i] = QRect(QPoint(2, y0 + 3), QPoint(size.width() - 2, y1 - 1));
    previous = m_itemRects[i];
    y0 = y1;
    y1 += h;
  }
}

bool CMenuCWnd::IsCurrentEnabledCommand() const {
  if (m_current < 0 || m_current >= MenuPage::kCapacity) return false;
  const MenuPage& pg = pages[m_page];
  return pg.enabled[m_current] && pg.kind[m_current] == m_current;
}

bool CMenuCWnd::IsCurrentDisabledOrSubMenu() const {
  if (m_current < 0 || m_current >= MenuPage::kCapacity) return false;
  const MenuPage& pg = pages[m_page];
  return !pg.enabled[m_current] || pg.kind[m_current] == MenuPage::kSubMenu;
}

// The first match wins, so a point on a separator's strip, which lies on the bottom line of the
// entry above, counts as that entry.
int CMenuCWnd::PositionAt(const QPoint& p) const {
  for (int i = 0; i < itemCount[m_page] && i < MenuPage::kCapacity; ++i)
    if (m_itemRects[i].contains(p)) return i;
  return -1;
}

// A disabled entry becomes current too, but it is drawn without a highlight, m_highlightRect stays
// where it was, and ExecuteCurrentItem refuses to run it.
void CMenuCWnd::Highlight(int pos) {
  m_current = pos;
  if (pos >= 0 && pages[m_page].enabled[pos]) m_highlightRect = m_itemRects[pos];
  update();
}

// Down wraps and Up does not. With 5 entries and entry 3 current, Down tries 4, 0, 1, 2 and then 3
// itself; Up tries 2, 1, 0 and keeps the selection if none can be reached. With nothing current,
// Down starts at the first entry and Up at the last.
void CMenuCWnd::MoveSelection(unsigned vk) {
  const int n = std::min(itemCount[m_page], MenuPage::kCapacity);
  if (n <= 0) return;
  const MenuPage& pg = pages[m_page];
  auto reachable = [&](int p) {
    return pg.enabled[p] && pg.kind[p] != MenuPage::kHidden && !m_itemRects[p].isNull();
  };
  if (vk == 0x28) {  // Down: on to the next enabled entry, from the last one back to the first
    const int start = (m_current < 0 || m_current >= n - 1) ? 0 : m_current + 1;
    for (int k = 0; k < n; ++k) {
      const int p = (start + k) % n;
      if (reachable(p)) return Highlight(p);
    }
  } else if (vk == 0x26) {  // Up: back to the previous enabled entry; the first one stays
    if (m_current == 0) return reachable(0) ? Highlight(0) : void();
    const int start = m_current < 0 ? n - 1 : m_current - 1;
    for (int p = start; p >= 0; --p)
      if (reachable(p)) return Highlight(p);
  }
}

// The hide hook runs before the entry, so a command starts with the menu gone. This works because
// the owner's hook leaves m_page and m_current as they are.
void CMenuCWnd::OnEnter() {
  if (IsCurrentEnabledCommand()) {
    if (m_hidePanel) m_hidePanel();
  } else if (m_current >= 0 && pages[m_page].kind[m_current] == MenuPage::kSubMenu) {
    m_highlightRect = m_itemRects[m_current];
  }
  ExecuteCurrentItem();
}

void CMenuCWnd::ExecuteCurrentItem() {
  if (m_current < 0 || m_current >= MenuPage::kCapacity || m_page < 0 || m_page >= kPages) return;
  const MenuPage& pg = pages[m_page];
  // Relies on separators and hidden entries having kinds below kSubMenu, so that just submenus and
  // commands get through.
  if (!pg.enabled[m_current] || pg.kind[m_current] < MenuPage::kSubMenu) return;
  if (m_runItem) m_runItem(m_page, m_current);
}

// Opens the popup at the right edge of m_highlightRect, which must therefore be the submenu
// entry's own rectangle, and returns the chosen id, or 0 without a choice. TrackPopupMenu returns
// after the popup closes, so the hook has to run before it.
unsigned CMenuCWnd::TrackPopup(COwnerDrawMenu* popup) {
  const QPoint at = mapToGlobal(QPoint(m_highlightRect.right() + 1, m_highlightRect.top()));
  if (m_popupShownHook) m_popupShownHook();
  m_openPopup = popup;
  const unsigned id = popup->TrackPopupMenu(TPM_RETURNCMD, at.x(), at.y(), plat::MsgTargetRef());
  m_openPopup = nullptr;
  return id;
}

unsigned CMenuCWnd::ShowSaveOriginPopup() {
  for (int n = 0; n < 10; ++n) m_savePopup->SetSlotText(popupTexts[kSavePopup][n], n);
  return TrackPopup(m_savePopup.get());
}

// Both popups list the same ten saved origins, so one set of texts serves them; the id of the
// chosen entry tells saving from reading.
unsigned CMenuCWnd::ShowReadOriginPopup() {
  for (int n = 0; n < 10; ++n) m_readPopup->SetSlotText(popupTexts[kSavePopup][n], n);
  return TrackPopup(m_readPopup.get());
}

unsigned CMenuCWnd::ShowLanguagePopup(const std::function<bool(unsigned id)>& enabled) {
  for (const FrameMenuEntry& e : FrameMenuSubMenus()[kLanguagePopup].entries)
    m_languagePopup->EnableMenuItem(e.id, MF_BYCOMMAND | (enabled(e.id) ? 0u : MF_GRAYED));
  return TrackPopup(m_languagePopup.get());
}

// A table value of 0 marks 32826 whatever the rotary value; 1 with 0 marks 32827, and 1 with 1
// marks 32828. Other pairs leave the marks unchanged.
unsigned CMenuCWnd::ShowConfigurationPopup(int tableConfiguration, int rotaryAxis) {
  int checked = -1;
  if (tableConfiguration == 0) checked = 32826;
  if (tableConfiguration == 1 && rotaryAxis == 0) checked = 32827;
  if (tableConfiguration == 1 && rotaryAxis == 1) checked = 32828;
  if (checked > 0)
    for (int id = 32826; id <= 32828; ++id)
      m_configPopup->CheckMenuItem(static_cast<UINT>(id), MF_BYCOMMAND | (id == checked ? MF_CHECKED : 0));
  return TrackPopup(m_configPopup.get());
}

void CMenuCWnd::DrawItem(QPainter& dc, int pos, const QRect& r, bool highlighted) {
  const MenuPage& pg = m_page >= 0 ? pages[m_page] : pages[0];
  const int kind = pg.kind[pos];
  if (kind == MenuPage::kSeparator) {
    dc.setPen(plat::ToQColor(kGrey));
    dc.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    return;
  }
  const bool black = pg.enabled[pos] && (kind == pos || kind == MenuPage::kSubMenu);
  const QColor ink = black ? QColor(Qt::black) : plat::ToQColor(kGrey);
  if (highlighted) plat::FillSolidRect(dc, m_itemRects[pos], kHighlight);
  dc.setPen(ink);
  dc.setFont(m_font);
  const QString label = LabelOf(pg.caption[pos]);
  dc.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
  const QString keys = KeysOf(pg.caption[pos]);
  if (!keys.isEmpty())
    dc.drawText(r.adjusted(m_keyColumn, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, keys);
  if (kind == MenuPage::kSubMenu) {
    const QPoint tri[] = {
        {r.right() - 10, r.top() + 4}, {r.right() - 5, r.top() + 8}, {r.right() - 10, r.top() + 12}};
    // Shifts the arrow so that its tip lies on the row's middle: for a row from 27 to 47 the three
    // points fall at y 33, 37 and 41.
    const int mid = r.center().y() - 8;
    QPolygon poly;
    for (const QPoint& p : tri) poly << QPoint(p.x(), p.y() - r.top() + mid);
    dc.drawPolygon(poly);
  }
  if (pg.checked[pos])
    dc.drawText(QRect(QPoint(5, r.top() + 1), QPoint(r.left() - 2, r.bottom() - 1)), Qt::AlignCenter,
                QStringLiteral("√"));
}

void CMenuCWnd::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  const QRect c = rect();
  plat::FillSolidRect(dc, c, kFace);
  dc.setPen(Qt::black);
  dc.drawRect(c.adjusted(1, 1, -2, -2));
  if (m_page < 0 || m_page >= kPages) return;
  for (int i = 0; i < itemCount[m_page] && i < MenuPage::kCapacity; ++i) {
    if (pages[m_page].kind[i] == MenuPage::kHidden || m_itemRects[i].isNull()) continue;
    QRect r = m_itemRects[i];
    if (pages[m_page].kind[i] == MenuPage::kSeparator) {
      DrawItem(dc, i, r, false);
      continue;
    }
    // The text starts further right than the entry's rectangle, which leaves a margin for the
    // check mark; the highlight still fills the whole rectangle.
    r.setLeft(kTextLeft);
    DrawItem(dc, i, r, i == m_current && pages[m_page].enabled[i]);
  }
}

void CMenuCWnd::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (m_highlightRect.contains(p) && m_current >= 0) return;
  const int pos = PositionAt(p);
  if (pos >= 0 && pos != m_current) Highlight(pos);
}

void CMenuCWnd::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // The entry under the press runs, whatever the mouse went over before (a
  // touch panel presses without moving first).
  const int pos = PositionAt(e->position().toPoint());
  // The frame and the gaps between rows belong to no entry, and a press there closes the menu.
  if (pos < 0) {
    if (m_hidePanel) m_hidePanel();
    return;
  }
  // Selecting comes first, because the command test and ExecuteCurrentItem both work on m_current.
  Highlight(pos);
  if (pages[m_page].kind[pos] == MenuPage::kSubMenu) m_highlightRect = m_itemRects[pos];
  if (IsCurrentEnabledCommand() && m_hidePanel) m_hidePanel();
  ExecuteCurrentItem();
}
