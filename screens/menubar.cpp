/*
 * Draws the captions of the operator menu and drives the panel that drops below them. Static
 * tables tie a page and position to an enabling rule and an action, and the constructor fills the
 * panel's pages from the frame's templates. OpenPage copies the rules' results into a page and
 * shows it; the panel reports a chosen entry to RunItem, which reads the rule again before it
 * acts. Popup choices come back through AfterPopup. Without the data and handlers from SetFrame,
 * entries ruled by a bit stay grey and commands go nowhere.
 */
#include "screens/menubar.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "control/enablewords.h"
#include "control/framedata.h"
#include "control/framemenu.h"
#include "control/globals.h"
#include "control/handwheel.h"
#include "control/statefiles.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "screens/autoinfobar.h"
#include "screens/barlayout.h"
#include "screens/screenutil.h"
#include "screens/softkeypad.h"

namespace {

using screenutil::kFace;
using screenutil::kHighlight;
constexpr COLORREF kBorder = 0xFF0000;

// What enables a position: always, or a bit of the tool-bar word (T), the
// menu word (M) or the tool-selection word (S).
enum class Rule : unsigned char { None, Always, T, M, S };
enum class Act : unsigned char {
  None,
  Command,
  FeedRate,
  HandWheelGuide,
  SavePopup,
  ReadPopup,
  LanguagePopup,
  ConfigPopup,
  SoftKeypad
};
// The table index is the link to the menu entry, so an entry added to a template needs its row at
// the same place here. The feed rows and the hand-wheel row carry a command id too, but CommandOf
// gives 0 for them because their act is not Command.
struct Position {
  Rule rule;
  int bit;
  Act act;
  int command;
};
constexpr Position Sep() { return {Rule::None, 0, Act::None, 0}; }
constexpr Position Always(int command) { return {Rule::Always, 0, Act::Command, command}; }
constexpr Position T(int bit, int command) { return {Rule::T, bit, Act::Command, command}; }
constexpr Position M(int bit, int command) { return {Rule::M, bit, Act::Command, command}; }

// The positions of each page, in template order, with the positions past
// the templates: page 0 ends with the machine configuration, page 1 holds
// the four tool marks (never shown) and the multi-tool Z adjustment.
constexpr Position kAuto[] = {Always(32834), T(5, 32835),
                              T(6, 32836),   T(9, 32839),
                              T(3, 32833),   Sep(),
                              M(5, 32797),   M(6, 32798),
                              M(8, 32800),   Always(32918),
                              Always(205),   M(26, 32816),
                              Sep(),         {Rule::Always, 0, Act::ConfigPopup, 0}};
// Positions 13 to 16 are the tool marks: act None keeps them off whatever their bits say, and
// their checked flags just record the selection.
constexpr Position kManual[] = {{Rule::Always, 0, Act::HandWheelGuide, 32802},
                                M(10, 32803),
                                T(0, 32830),
                                Sep(),
                                {Rule::M, 21, Act::SavePopup, 0},
                                {Rule::M, 22, Act::ReadPopup, 0},
                                Sep(),
                                M(12, 32805),
                                M(31, 32820),
                                M(24, 32814),
                                M(25, 32815),
                                Sep(),
                                M(23, 32813),
                                {Rule::S, 0, Act::None, 0},
                                {Rule::S, 1, Act::None, 0},
                                {Rule::S, 2, Act::None, 0},
                                {Rule::S, 3, Act::None, 0},
                                {Rule::S, 4, Act::Command, 32825}};
constexpr Position kParameters[] = {M(0, 32792), M(1, 32793),  M(2, 32794), M(28, 32819),
                                    M(3, 32795), M(27, 32829), Sep(),       M(4, 32796)};
constexpr Position kWindows[] = {Always(32852), Always(32853), Always(32854), Always(32858), Sep(),
                                 Always(32908), Always(32856), Always(32857), Always(32855), Always(32889)};
constexpr Position kFeed[] = {{Rule::Always, 0, Act::FeedRate, 32901}, {Rule::Always, 0, Act::FeedRate, 32902},
                              {Rule::Always, 0, Act::FeedRate, 32903}, {Rule::Always, 0, Act::FeedRate, 32904},
                              {Rule::Always, 0, Act::FeedRate, 32905}, {Rule::Always, 0, Act::FeedRate, 32906},
                              {Rule::Always, 0, Act::FeedRate, 32907}};
constexpr Position kAux[] = {M(13, 32806),
                             M(19, 32811),
                             Sep(),
                             {Rule::M, 29, Act::LanguagePopup, 0},
                             Sep(),
                             M(30, 32818),
                             {Rule::Always, 0, Act::SoftKeypad, 0},
                             Always(32899),
                             Always(32922),
                             Sep(),
                             Always(32941),
                             Sep(),
                             Always(32944)};
// The order has to match the pages of FrameMenuPages. Page numbers are also written out in the
// code: 0 and 1 get extra entries, 4 holds the feed rates and 5 the keypad entry.
constexpr std::span<const Position> kPositions[6] = {kAuto, kManual, kParameters, kWindows, kFeed, kAux};

constexpr int kFeedRates[7] = {0, 10, 20, 50, 90, 100, 120};
constexpr int kMachineConfigText = 42540, kMultiToolZText = 40905;
constexpr int kFirstToolMark = 13;
constexpr int kShowKeypadText = 40607, kHideKeypadText = 40608;
constexpr int kAuxPage = 5, kKeypadPos = 6;

const Position* PositionOf(int page, int pos) {
  if (page < 0 || page >= 6 || pos < 0 || pos >= static_cast<int>(kPositions[page].size())) return nullptr;
  return &kPositions[page][static_cast<size_t>(pos)];
}

using screenutil::Text;

}  // namespace

int CDlgMenuBar::CommandOf(int page, int pos) {
  const Position* p = PositionOf(page, pos);
  return p && p->act == Act::Command ? p->command : 0;
}

// The panel is a child of the bar's parent, since a child of the bar would be clipped to the bar's
// own height. It has to exist before BuildModel, which fills its pages, and before LayoutCaptions,
// which may measure with its font.
CDlgMenuBar::CDlgMenuBar(QWidget* parent) : QWidget(parent) {
  resize(screen::kWidth, screen::kMenuBarHeight);
  setMouseTracking(true);  // an open menu follows the mouse from caption to caption
  m_menu = new CMenuCWnd(parent);
  m_menu->hide();
  m_menu->SetRunItem([this](int page, int pos) { RunItem(page, pos); });
  m_menu->SetHidePanel([this] {
    UnhighlightCaption();
    CloseMenu();
  });
  m_menu->SetPopupShown([this] { FillOpenCaption(m_openCaptionPage, false); });
  BuildModel();
  LayoutCaptions();
  m_softKeypadText = Text(kShowKeypadText);
  m_menu->pages[kAuxPage].caption[kKeypadPos] = m_softKeypadText;
}

// Meant to run once: separatorCount is added to, not reset, so a second run would count the
// separators twice and make the panel too low for its rows.
void CDlgMenuBar::BuildModel() {
  if (g_language < 0 || g_language > 4) g_language = 0;
  const auto pages = FrameMenuPages(g_language);
  m_pageCount = static_cast<int>(std::min<size_t>(pages.size(), 6));
  int submenu = 0;
  for (int p = 0; p < m_pageCount; ++p) {
    m_pageCaptions[p] = Text(pages[p].textId);
    MenuPage& pg = m_menu->pages[p];
    int i = 0;
    for (const FrameMenuEntry& e : pages[p].entries) {
      if (i >= MenuPage::kCapacity) break;
      pg.checked[i] = 0;
      switch (e.kind) {
        case FrameMenuEntry::Separator:
          pg.kind[i] = MenuPage::kSeparator;
          pg.enabled[i] = 0;
          ++pg.separatorCount;
          break;
        case FrameMenuEntry::SubMenu: {
          pg.kind[i] = MenuPage::kSubMenu;
          pg.caption[i] = Text(e.textId);
          int n = 0;
          for (const FrameMenuEntry& s : FrameMenuSubMenus()[e.id].entries)
            m_menu->SetPopupText(submenu, n++, QString::fromStdString(FrameMenuText(s, g_language)));
          ++submenu;
          break;
        }
        case FrameMenuEntry::Command:
          // A command carries its own position as its kind; the panel takes kind == position as
          // the sign of a command.
          pg.kind[i] = i;
          pg.caption[i] = QString::fromStdString(FrameMenuText(e, g_language));
          break;
      }
      ++i;
    }
    m_menu->itemCount[p] = i;
  }
  // The positions past the templates.
  MenuPage& autoPage = m_menu->pages[0];
  // The extra entries overwrite whatever the template left at these positions, and the counts are
  // set outright: 14 entries end at position 13, 18 at position 17.
  autoPage.kind[13] = MenuPage::kSubMenu;
  autoPage.caption[13] = Text(kMachineConfigText);
  m_menu->itemCount[0] = 14;
  MenuPage& manual = m_menu->pages[1];
  // The marks keep their positions so that their checked flags can be used, but they take no row.
  // hiddenCount has to match the number hidden here, or the panel gets the wrong height.
  for (int t = 0; t < 4; ++t) manual.kind[kFirstToolMark + t] = MenuPage::kHidden;
  manual.hiddenCount = 4;
  manual.kind[17] = 17;
  manual.caption[17] = Text(kMultiToolZText);
  m_menu->itemCount[1] = 18;
}

QFont CDlgMenuBar::CaptionFont() const {
  return g_language == 2 ? plat::CreateFont(17, 700, QStringLiteral("MS Sans Serif")) : m_menu->MenuFont();
}

// Places the captions edge to edge from x = 8, each 12 pixels wider and 4 higher than its text. A
// first caption with 40 pixels of text covers 8..59 and the next begins at 60. Hit tests, painting
// and the panel's place all use these rectangles.
void CDlgMenuBar::LayoutCaptions() {
  const QFontMetrics fm(CaptionFont());
  int x = 8;
  m_laidOutCount = 0;
  for (int p = 0; p < m_pageCount; ++p) {
    const QSize ext(fm.horizontalAdvance(m_pageCaptions[p]), fm.height());
    m_captionRects[p] = QRect(QPoint(x, 3), QPoint(x + ext.width() + 12 - 1, ext.height() + 7 - 1));
    x = m_captionRects[p].right() + 1;
    ++m_laidOutCount;
  }
}

void CDlgMenuBar::DrawCaption(QPainter& dc, int page, bool highlighted, bool border) {
  const QRect r = m_captionRects[page];
  plat::FillSolidRect(dc, r, highlighted ? kHighlight : kFace);
  if (border) {
    dc.setPen(plat::ToQColor(kBorder));
    dc.drawRect(r.adjusted(0, 0, -1, -1));
  }
  dc.setPen(Qt::black);
  dc.setFont(CaptionFont());
  dc.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_pageCaptions[page]);
}

void CDlgMenuBar::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  plat::FillSolidRect(dc, rect(), kFace);
  if (m_pageCount <= 0) return;
  for (int p = 0; p < m_pageCount; ++p) {
    // A menu opened by a press has no highlighted rectangle yet, so its caption stays plain until
    // the mouse next moves over a caption.
    const bool open = m_menuOpen && p == m_openCaptionPage && !m_highlightedCaption.isNull();
    DrawCaption(dc, p, open, open && m_highlightedCaption == m_captionRects[p]);
  }
  // The frame around the captions, and the second frame that encloses the
  // go-to bar laid over this bar.
  const int right = m_captionRects[m_pageCount - 1].right() + 1, bottom = m_captionRects[0].bottom() + 1;
  dc.setPen(Qt::black);
  dc.drawRect(QRect(QPoint(2, 1), QPoint(right + 3, bottom + 2)));
  const int l2 = screen::GotoBarLeft(g_language) - 3;
  dc.drawRect(QRect(QPoint(l2, 2), QPoint(l2 + 280, 22)));
}

// Sizes the panel to the page's widest label plus, if an entry has shortcut keys, a gap of 24 and
// the widest keys. Labels of 120 and keys of 40 give 184; at x = 60 the panel then spans 55..303,
// or 63..303 on pages 3 and 4. The page must be set before the call, because RowCount counts the
// panel's current page.
void CDlgMenuBar::ShowMenuWindow(int x, int y, int page) {
  m_menuOpen = true;
  const QFontMetrics fm(m_menu->MenuFont());
  int labels = 0, keys = 0, h = fm.height();
  for (int i = 0; i < m_menu->itemCount[page]; ++i) {
    const int kind = m_menu->pages[page].kind[i];
    if (kind == MenuPage::kSeparator || kind == MenuPage::kHidden) continue;
    labels = std::max(labels, fm.horizontalAdvance(CMenuCWnd::LabelOf(m_menu->pages[page].caption[i])));
    keys = std::max(keys, fm.horizontalAdvance(CMenuCWnd::KeysOf(m_menu->pages[page].caption[i])));
  }
  const int w = labels + (keys > 0 ? 24 + keys : 0);
  // At a font height of 15 a row takes 25; 11 rows, with the top moved down by 5, leave a height
  // of 270. Counting at least one row keeps an empty page from giving an inverted rectangle.
  const int rowHeight = h + 10;
  QRect r(QPoint((page == 3 || page == 4) ? x + 3 : x - 5, y + 5),
          QPoint(x + w + 60 - 1, y + std::max(1, m_menu->RowCount()) * rowHeight - 1));
  if (r.right() >= screen::kWidth) r.moveRight(screen::kWidth - 1);  // never off the screen
  m_menu->SetPage(page);
  m_menu->setGeometry(r);
  m_menu->LayoutRows(r.size());
  m_menu->show();
  m_menu->raise();
  m_menu->update();
}

// The ways of opening a page all end here, also the change from one open page to another. The old
// selection is dropped first, and the enable flags are read before the panel shows, so the page
// appears in the machine's present state.
void CDlgMenuBar::OpenPage(int page, bool highlight) {
  if (page < 0 || page >= m_pageCount) return;
  m_menu->Reset();
  m_menu->SetPage(page);
  m_openCaptionPage = page;
  LoadEnableFlags(page);
  const QPoint corner = mapToParent(QPoint(m_captionRects[page].left(), m_captionRects[page].bottom() + 1));
  ShowMenuWindow(corner.x(), corner.y(), page);
  if (highlight)
    HighlightCaption(page);
  else
    m_highlightedCaption = QRect();
  update();
}

void CDlgMenuBar::OpenMenuPage(int page) { OpenPage(page, true); }

void CDlgMenuBar::OpenMenuAtPoint(int x, int y, int) {
  for (int p = 0; p < m_pageCount; ++p)
    if (m_captionRects[p].contains(x, y)) return OpenPage(p, false);
}

void CDlgMenuBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  OpenMenuAtPoint(p.x(), p.y());
}

// Moves an open menu to the caption under the mouse. Inside the highlighted caption nothing
// happens; otherwise the page would reopen and lose its selection at each movement.
void CDlgMenuBar::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (!m_menuOpen || m_highlightedCaption.contains(p)) return;
  for (int page = 0; page < m_pageCount; ++page)
    if (m_captionRects[page].contains(p)) return OpenPage(page, true);
}

void CDlgMenuBar::HighlightCaption(int page) {
  if (page < 0 || page >= m_pageCount) return;
  m_highlightedCaption = m_captionRects[page];
  m_openCaptionPage = page;
  update();
}

void CDlgMenuBar::FillOpenCaption(int, bool restore) {
  // Filled (or plain again) without the border.
  if (restore) m_highlightedCaption = QRect();
  update();
}

void CDlgMenuBar::UnhighlightCaption() { FillOpenCaption(m_openCaptionPage, true); }

// Leaves the panel's page and current entry alone: for a command the panel closes the menu first
// and still needs both to run the entry. The next OpenPage clears the selection.
void CDlgMenuBar::CloseMenu() {
  m_menuOpen = false;
  m_highlightedCaption = QRect();
  m_menu->setGeometry(QRect());
  m_menu->hide();
  update();
}

void CDlgMenuBar::CloseMenuOnOutsideClick(const QPoint& globalPos) {
  if (!m_menuOpen || m_pageCount <= 0) return;
  const QRect strip(mapToGlobal(QPoint(0, 0)),
                    mapToGlobal(QPoint(m_captionRects[m_pageCount - 1].right(), m_captionRects[0].bottom())));
  if (strip.contains(globalPos)) return;
  const QRect panel(m_menu->mapToGlobal(QPoint(0, 0)), m_menu->size());
  // A press on the panel is the panel's: it runs its entry (and closes the
  // menu for a command), keeps it open on a disabled or submenu entry.
  if (m_menu->isVisible() && panel.contains(globalPos)) return;
  UnhighlightCaption();
  CloseMenu();
}

void CDlgMenuBar::FocusMenuWindow() { m_menu->setFocus(); }

void CDlgMenuBar::StepPage(int step) {
  int page = m_menu->Page() + step;
  if (page >= m_pageCount) page = 0;
  if (page < 0) page = m_pageCount - 1;
  OpenMenuPage(page);
}

bool CDlgMenuBar::OnMenuKey(unsigned vk) {
  if (!m_menuOpen) return false;
  switch (vk) {
    case VK_LEFT: StepPage(-1); return true;
    case VK_RIGHT: StepPage(1); return true;
    case VK_UP:
    case VK_DOWN: m_menu->MoveSelection(vk); return true;
    case VK_RETURN: m_menu->OnEnter(); return true;
    default: return false;
  }
}

// Works out afresh whether an entry may run. With 0x20 in the tool-bar word, position 1 of page 0
// passes, since its bit is 5 and 0x20 >> 5 is 1. Without frame data the bit rules fail, while
// Always still passes.
bool CDlgMenuBar::RuleAllows(int page, int pos) const {
  const Position* p = PositionOf(page, pos);
  if (!p) return false;
  const FrameData* d = m_frame.data;
  bool on = false;
  switch (p->rule) {
    case Rule::None: return false;  // separators stay off
    case Rule::Always: on = true; break;
    case Rule::T: on = d && ((d->m_wEnableToolbar >> p->bit) & 1u); break;
    case Rule::M: on = d && ((d->m_dwEnableMenu >> p->bit) & 1u); break;
    case Rule::S: on = d && ((d->m_dwEnableTools >> p->bit) & 1u); break;
  }
  // A command whose handler the program does not have yet stays grey.
  if (p->act == Act::Command && m_frame.hasHandler && !m_frame.hasHandler(p->command)) on = false;
  if (p->act == Act::None) on = false;
  return on;
}

// The flags are a snapshot for drawing and selection, taken when the page opens, which is why
// RunItem asks RuleAllows again.
void CDlgMenuBar::LoadEnableFlags(int page) {
  if (page < 0 || page >= 6) return;
  MenuPage& pg = m_menu->pages[page];
  for (int pos = 0; pos < static_cast<int>(kPositions[page].size()) && pos < MenuPage::kCapacity; ++pos) {
    if (kPositions[page][static_cast<size_t>(pos)].rule == Rule::None) continue;
    pg.enabled[pos] = RuleAllows(page, pos) ? 1 : 0;
  }
}

// The digits of the selection name the tools: 123 marks tools 1, 2 and 3 and clears 4, while 2
// marks tool 2 alone.
void CDlgMenuBar::LoadToolSelection() {
  bool marks[4] = {};
  switch (g_toolSelection.load()) {
    case 1:
    case 2:
    case 3:
    case 4: marks[g_toolSelection - 1] = true; break;
    case 12: marks[0] = marks[1] = true; break;
    case 123: marks[0] = marks[1] = marks[2] = true; break;
    case 1234: marks[0] = marks[1] = marks[2] = marks[3] = true; break;
    default: return;  // other values leave the marks
  }
  for (int t = 1; t <= 4; ++t) SetToolSelected(t, marks[t - 1]);
}

void CDlgMenuBar::SetToolSelected(int tool, bool selected) {
  if (tool >= 1 && tool <= 4) m_menu->pages[1].checked[12 + tool] = selected ? 1 : 0;
}

bool CDlgMenuBar::ToolSelected(int tool) const {
  return tool >= 1 && tool <= 4 && m_menu->pages[1].checked[12 + tool] != 0;
}

// For a popup action the panel is still open, and the popup call returns once the popup has
// closed; AfterPopup then decides what becomes of the menu.
void CDlgMenuBar::RunItem(int page, int pos) {
  const Position* p = PositionOf(page, pos);
  if (!p) return;
  // The page may have opened before the machine started: its entry's rule
  // is read again now, and an entry the present state forbids does nothing.
  if (!RuleAllows(page, pos)) {
    LoadEnableFlags(page);
    m_menu->update();
    return;
  }
  const FrameData* d = m_frame.data;
  switch (p->act) {
    case Act::None: return;
    case Act::Command:
      if (m_frame.runCommand) m_frame.runCommand(p->command);
      return;
    case Act::FeedRate: return ApplyFeedRateItem(pos);
    case Act::HandWheelGuide: return ToggleHandWheelGuide();
    case Act::SoftKeypad: return ToggleSoftKeypad();
    // The labels are read from the file just before the popup opens. Both popups take them from
    // the save popup's texts, so the read case loads the same set.
    case Act::SavePopup: LoadOriginLabels(CMenuCWnd::kSavePopup); return AfterPopup(m_menu->ShowSaveOriginPopup());
    case Act::ReadPopup: LoadOriginLabels(CMenuCWnd::kSavePopup); return AfterPopup(m_menu->ShowReadOriginPopup());
    case Act::LanguagePopup:
      // A language the enable word refuses (Traditional Chinese) shows grey.
      return AfterPopup(
          m_menu->ShowLanguagePopup([d](unsigned id) { return !d || IsCommandEnabled(*d, static_cast<int>(id)); }));
    // Missing parameters are passed as -1, which matches no configuration, so the popup keeps its
    // check marks as they were.
    case Act::ConfigPopup:
      return AfterPopup(
          m_menu->ShowConfigurationPopup(d ? d->m_params.GetInt(91500) : -1, d ? d->m_params.GetInt(91501) : -1));
  }
}

// The id decides who acts: 32772 to 32781 save into slot id - 32772, so 32775 is slot 3, while
// 32782 to 32791 go to runCommand. An id of 0 means nothing was chosen and runs nothing. The menu
// is closed before a choice is carried out.
void CDlgMenuBar::AfterPopup(unsigned id) {
  // A choice closes the menu and goes to its owner; a popup left without a
  // choice keeps the menu while the mouse is still over the panel.
  const bool overPanel = m_menu->isVisible() && m_menu->rect().contains(m_menu->mapFromGlobal(QCursor::pos()));
  if (id != 0 || !overPanel) {
    UnhighlightCaption();
    CloseMenu();
  } else {
    FillOpenCaption(m_openCaptionPage, true);
  }
  if (id >= 32772 && id <= 32781) {
    SaveWorkOrigin(static_cast<int>(id - 32772));
  } else if (id >= 32782 && id <= 32791) {
    if (m_frame.runCommand) m_frame.runCommand(static_cast<int>(id));
  } else if (id != 0) {
    m_frame.target.PostMessage(WM_COMMAND, id, 0);  // language and configuration: the frame's
  }
}

// The feed entries form a group with at most one mark. Choosing position 3 marks it alone and sets
// 50 from kFeedRates; choosing it again clears the mark but keeps the rate, which is then sent
// once more.
void CDlgMenuBar::ApplyFeedRateItem(int pos) {
  if (pos < 0 || pos >= 7) return;
  MenuPage& pg = m_menu->pages[4];
  if (pg.checked[pos]) {
    for (int i = 0; i < 7; ++i) pg.checked[i] = 0;
  } else {
    for (int i = 0; i < 7; ++i) pg.checked[i] = i == pos;
    m_feedRatePercent = kFeedRates[pos];
  }
  // The rate takes the slider's own route, so that whatever follows the
  // slider follows a rate chosen here too.
  if (m_frame.infoBar) m_frame.infoBar->SetFeedOverride(m_feedRatePercent);
  m_feedRateFromMenu = true;
  if (QWidget* slider = m_frame.infoBar ? plat::GetDlgItem(m_frame.infoBar, 1012) : nullptr) slider->setFocus();
}

// The check mark at position 0 of page 1 is the state being toggled; without frame data neither it
// nor the guide changes.
void CDlgMenuBar::ToggleHandWheelGuide() {
  if (!m_frame.data) return;
  const CSysParam& params = m_frame.data->m_params;
  uint8_t& checked = m_menu->pages[1].checked[0];
  if (checked) {
    HandwheelGuideOff(params);
    checked = 0;
  } else {
    HandwheelGuideOn(params);
    checked = 1;
  }
}

// The entry's caption serves as the keypad's state: if it reads "show", the keypad is shown and
// the text changes to "hide". The two strings therefore have to differ in the language in use. The
// keypad is made at first use, and again if it was destroyed, as the QPointer then turns null.
void CDlgMenuBar::ToggleSoftKeypad() {
  if (!m_keypad) m_keypad = new CSoftKeypad(window());
  const bool show = m_softKeypadText == Text(kShowKeypadText);
  m_softKeypadText = Text(show ? kHideKeypadText : kShowKeypadText);
  m_keypad->ShowKeypad(show);
  m_menu->pages[kAuxPage].caption[kKeypadPos] = m_softKeypadText;
}

// A slot that cannot be read shows zeros, even if the failed read had already filled some of the
// three values.
void CDlgMenuBar::LoadOriginLabels(int popup) {
  for (int n = 0; n < kToolOriginSlots; ++n) {
    float xyz[3] = {0, 0, 0};
    if (!ReadToolOrigin(GetToolOrgPath(), n, xyz)) xyz[0] = xyz[1] = xyz[2] = 0;
    m_menu->SetPopupText(popup, n, QString::asprintf("%d:(%.3f,%.3f,%.3f)", n, xyz[0], xyz[1], xyz[2]));
  }
}

// Without frame data zeros are written. The label repeats what was stored, such as
// 3:(10.000,20.500,-5.000); a failed write gives the fixed zero label whatever the slot.
QString CDlgMenuBar::SaveWorkOrigin(int slot) {
  float xyz[3] = {0, 0, 0};
  if (m_frame.data)
    for (int i = 0; i < 3; ++i) xyz[i] = m_frame.data->m_activeOffset[i];
  if (!WriteToolOrigin(GetToolOrgPath(), slot, xyz)) return QStringLiteral("0:(0.000,0.000,0.000)");
  return QString::asprintf("%d:(%.3f,%.3f,%.3f)", slot, xyz[0], xyz[1], xyz[2]);
}
