#pragma once
// Popup menus with the program's own look: a light grey face, bold items in
// Vietnamese, a drawn check mark, embossed disabled items and a coloured
// selection bar.
//
//   COwnerDrawMenu menu;
//   menu.AppendMenu(MF_STRING, 32772, text);   // build it as any plat::CMenu
//   menu.LoadFromMenu(&menu);                   // once
//   menu.TrackPopupMenu(0, pt.x(), pt.y(), m_msg.Ref());

#include <QFont>
#include <QPointer>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/menu.h"

class QStyle;

class COwnerDrawMenu : public plat::CMenu {
 public:
  // One converted item: its text and command id (0 for a separator).
  struct ItemRecord {
    QString text;
    UINT id = 0;
  };

  explicit COwnerDrawMenu(QWidget* parent = nullptr);
  ~COwnerDrawMenu() override;

  // The first call converts the items of `menu` (normally this menu), and
  // those of its submenus, into items this object draws; later calls do
  // nothing. The second argument is not used.
  void LoadFromMenu(QMenu* menu, int unused = 0);
  bool IsLoaded() const { return m_loaded != 0; }
  // Slot texts 0..9 replace the texts of the items with command ids 32772 to
  // 32791 (id - 32772, modulo 10) when they are drawn.
  void SetSlotText(const QString& text, int index);

  // The size of an item: separators 13 pixels high; other items as wide as
  // their text in the menu's own font (not the bold item font) plus 66, and
  // 23 pixels high.
  QSize MeasureItem(const ItemRecord& item, const QFontMetrics& menuFont) const;
  // Draws an item in its rectangle.
  void DrawItem(QPainter& dc, QRect rect, ItemRecord& item, bool selected, bool enabled, bool checked);

  ItemRecord* RecordOf(const QAction* action);
  bool IsConverted(const QMenu* menu) const;
  const QFont& ItemFont() const { return m_itemFont; }

 private:
  void Convert(QMenu* menu);

  QString m_slotTexts[10];
  QFont m_itemFont;
  int m_separatorHeight = 13;
  int m_loaded = 0;
  std::vector<std::unique_ptr<ItemRecord>> m_items;
  std::unordered_map<const QAction*, ItemRecord*> m_byAction;
  COLORREF m_faceColor;
  QColor m_textColor;
  int m_checkBoxWidth = 16;
  int m_itemHeightBase = 15;
  std::unique_ptr<QStyle> m_style;
  std::vector<QPointer<QMenu>> m_converted;
};
