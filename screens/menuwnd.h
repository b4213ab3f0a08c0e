#pragma once
// The operator menu's pull-down panel: the menu model (six pages of up to 20
// positions with their texts, kinds, enable and check flags, and the texts
// of the submenus) and the panel that shows the open page under its
// caption, follows the mouse and the Up/Down keys with a highlight, greys
// disabled entries and runs an entry on a click or Enter. The menu bar owns
// it and says what an entry does.

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/msgtarget.h"

class COwnerDrawMenu;

struct MenuPage {
  static constexpr int kCapacity = 20;
  // Kinds besides a command entry's own position.
  static constexpr int kSeparator = -1, kSubMenu = -2, kHidden = -3;

  QString caption[kCapacity];  // the text, its key after a tab
  int kind[kCapacity] = {};
  uint8_t enabled[kCapacity] = {};
  uint8_t checked[kCapacity] = {};
  int separatorCount = 0;
  int hiddenCount = 0;  // positions that hold a mark but are never shown
};

class CMenuCWnd : public QWidget {
 public:
  static constexpr int kPages = 6;
  // The submenus by number: save origin, read origin, language.
  static constexpr int kSavePopup = 0, kReadPopup = 1, kLanguagePopup = 2;

  explicit CMenuCWnd(QWidget* parent);
  ~CMenuCWnd() override;

  // The model, filled by the menu bar.
  MenuPage pages[kPages];
  int itemCount[kPages] = {};
  QString popupTexts[5][20];

  void SetPage(int page) { m_page = page; }
  int Page() const { return m_page; }
  void SetPopupText(int popup, int index, const QString& text);
  // Forgets the current entry and the highlight (a page opens).
  void Reset();
  // Lays the open page's rows into a panel of this size: the hit rectangles
  // are those of the page shown, before any paint.
  void LayoutRows(const QSize& size);
  // Rows the open page shows: its positions but separators and hidden ones.
  int RowCount() const;

  int Current() const { return m_current; }
  void SetCurrent(int pos) { m_current = pos; }
  QRect ItemRect(int pos) const { return pos >= 0 && pos < MenuPage::kCapacity ? m_itemRects[pos] : QRect(); }
  QRect HighlightRect() const { return m_highlightRect; }
  bool IsCurrentEnabledCommand() const;
  bool IsCurrentDisabledOrSubMenu() const;
  // The position whose hit rectangle holds a point of the panel; -1 for none.
  int PositionAt(const QPoint& p) const;

  // Up (VK_UP) or Down (VK_DOWN) on the open page, skipping disabled
  // positions and never leaving the page; the entry reached is highlighted.
  void MoveSelection(unsigned vk);
  // Enter: hides the panel for a command entry, then runs the entry.
  void OnEnter();
  // Runs the current entry of the open page when it is enabled.
  void ExecuteCurrentItem();

  // What an entry does and how the panel goes away (the menu bar's).
  void SetRunItem(std::function<void(int page, int pos)> run) { m_runItem = std::move(run); }
  void SetHidePanel(std::function<void()> hide) { m_hidePanel = std::move(hide); }
  void SetPopupShown(std::function<void()> shown) { m_popupShownHook = std::move(shown); }

  // The submenus: shown at the right edge of the highlighted entry; the
  // chosen command id (0 for none) is returned. The origin popups show the
  // labels of submenu 0; the configuration popup checks the machine's
  // configuration (parameters 91500, 91501).
  unsigned ShowSaveOriginPopup();
  unsigned ShowReadOriginPopup();
  // Each language entry is greyed or not as `enabled` says of its command
  // id before the popup shows.
  unsigned ShowLanguagePopup(const std::function<bool(unsigned id)>& enabled);
  unsigned ShowConfigurationPopup(int tableConfiguration, int rotaryAxis);
  // The popup that is open (null when none).
  COwnerDrawMenu* OpenPopup() const { return m_openPopup; }

  const QFont& MenuFont() const { return m_font; }
  // The widths of an entry's text and of its key (the text after the tab).
  static QString LabelOf(const QString& caption);
  static QString KeysOf(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void DrawItem(class QPainter& dc, int pos, const QRect& r, bool highlighted);
  unsigned TrackPopup(COwnerDrawMenu* popup);
  void Highlight(int pos);

  int m_current = -1;
  int m_page = 0;
  QRect m_highlightRect;
  QRect m_itemRects[MenuPage::kCapacity];
  int m_keyColumn = 0;  // where the keys start, from the text's left edge
  QFont m_font;
  std::unique_ptr<COwnerDrawMenu> m_savePopup, m_readPopup, m_languagePopup, m_configPopup;
  COwnerDrawMenu* m_openPopup = nullptr;
  std::function<void(int, int)> m_runItem;
  std::function<void()> m_hidePanel;
  std::function<void()> m_popupShownHook;
};
