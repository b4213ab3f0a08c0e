/*
 * Gives existing Qt menus a drawing of their own through a proxy style. LoadFromMenu creates the
 * style, and Convert walks the menu and its submenus, keeps a record for each action and installs
 * the style. From then on Qt asks the style for sizes and painting, and the style calls back into
 * MeasureItem and DrawItem with the item's data. The style points back to its COwnerDrawMenu, and
 * the converted menus point to the style, so the destructor detaches them before either goes away.
 */
#include "common/ui/ownerdrawmenu.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "common/langstr.h"
#include "platform/ui/gdi.h"

namespace {

// Sizes and draws the items of the menus a COwnerDrawMenu converted.
class OwnerDrawStyle final : public QProxyStyle {
 public:
  explicit OwnerDrawStyle(COwnerDrawMenu* owner) : m_owner(owner) {}

  QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                         const QWidget* widget) const override {
    // Sizes are asked before the items have their places, so the item is
    // known here by its kind and text only (which is all the size depends on).
    if (type == CT_MenuItem && m_owner->IsConverted(qobject_cast<const QMenu*>(widget))) {
      if (auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
        COwnerDrawMenu::ItemRecord item;
        if (mi->menuItemType != QStyleOptionMenuItem::Separator) {
          item.text = mi->text;
          // Any non-zero id will do: it keeps an entry with an empty text from being measured as a
          // separator.
          item.id = 1;
        }
        QSize measured = m_owner->MeasureItem(item, widget->fontMetrics());
        // A separator keeps the width it had (an item of no width would vanish).
        if (measured.width() == 0) measured.setWidth(std::max(1, size.width()));
        return measured;
      }
    }
    return QProxyStyle::sizeFromContents(type, opt, size, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* opt, QPainter* p,
                   const QWidget* widget) const override {
    if (element == CE_MenuItem && widget) {
      if (auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
        // An item without a record, such as an action added after the conversion, is left to the
        // base style.
        if (COwnerDrawMenu::ItemRecord* item = Record(widget, mi)) {
          p->save();
          m_owner->DrawItem(*p, mi->rect, *item, (mi->state & State_Selected) != 0, (mi->state & State_Enabled) != 0,
                            mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked);
          if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) {
            QStyleOption arrow(*opt);
            // DrawItem paints no submenu arrow, so it is added here, 10 pixels wide near the right
            // edge: for an item whose last pixel is x = 199 it covers 185 to 194.
            arrow.rect = QRect(mi->rect.right() - 14, mi->rect.top(), 10, mi->rect.height());
            QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, p, widget);
          }
          p->restore();
          return;
        }
      }
    }
    QProxyStyle::drawControl(element, opt, p, widget);
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* opt, QPainter* p,
                     const QWidget* widget) const override {
    if (element == PE_PanelMenu) {
      // The same colour as the items' background, so the margins around them do not stand out.
      p->fillRect(opt->rect, QColor(247, 247, 247));
      return;
    }
    if (element == PE_FrameMenu) {
      plat::Draw3dRect(*p, opt->rect, RGB(160, 160, 160), RGB(96, 96, 96));
      return;
    }
    QProxyStyle::drawPrimitive(element, opt, p, widget);
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* widget) const override {
    if (metric == PM_MenuPanelWidth) return 1;
    if (metric == PM_MenuHMargin || metric == PM_MenuVMargin) return 1;
    return QProxyStyle::pixelMetric(metric, opt, widget);
  }

  int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    // Disabled items can be reached with the arrow keys (they only refuse to
    // run), as on the panel's menus.
    if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, opt, widget, ret);
  }

 private:
  // The style option does not carry its action, so the item is found by the centre of its
  // rectangle. That works only once the menu is laid out, which holds while painting. Where no
  // action is found the lookup yields null and the base style draws.
  COwnerDrawMenu::ItemRecord* Record(const QWidget* widget, const QStyleOptionMenuItem* mi) const {
    auto* menu = qobject_cast<const QMenu*>(widget);
    if (!menu) return nullptr;
    return m_owner->RecordOf(menu->actionAt(mi->rect.center()));
  }

  COwnerDrawMenu* m_owner;
};

// An item with exactly this text is drawn in the item font whatever the language is.
const QString kVietnameseItem = QStringLiteral("Việt hay");

}  // namespace

COwnerDrawMenu::COwnerDrawMenu(QWidget* parent)
    : plat::CMenu(parent),
      m_itemFont(plat::CreateFont(17, 700, QStringLiteral("MS Sans Serif"))),
      m_faceColor(RGB(247, 247, 247)),
      m_textColor(QApplication::palette().color(QPalette::WindowText)) {}

COwnerDrawMenu::~COwnerDrawMenu() {
  // Menus converted here that live on must not keep the style going away.
  for (const QPointer<QMenu>& menu : m_converted)
    if (menu && menu != this) menu->setStyle(nullptr);
  // This object is a menu itself and was left out of the loop. The style member still exists while
  // the destructor's body runs, so detaching here is in time.
  setStyle(nullptr);
}

// An index outside 0..9 is ignored. The text reaches the menu when DrawItem next paints an item of
// that slot.
void COwnerDrawMenu::SetSlotText(const QString& text, int index) {
  if (index >= 0 && index < 10) m_slotTexts[index] = text;
}

// Works once: later calls and a null menu do nothing. The style has to exist before Convert, which
// installs it on each menu it visits.
void COwnerDrawMenu::LoadFromMenu(QMenu* menu, int) {
  if (m_loaded || !menu) return;
  m_style = std::make_unique<OwnerDrawStyle>(this);
  Convert(menu);
  m_loaded = 1;
}

void COwnerDrawMenu::Convert(QMenu* menu) {
  const auto actions = menu->actions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    QAction* action = *it;
    auto record = std::make_unique<ItemRecord>();
    record->id = CommandId(action);
    if (action->isSeparator()) {
      record->id = 0;
    } else {
      record->text = action->text();
      if (QMenu* sub = action->menu()) {
        // A submenu entry runs no command; id 0 also keeps it out of the slot range in DrawItem,
        // and its text keeps it from being taken for a separator.
        record->id = 0;
        Convert(sub);
      }
    }
    // The map holds a plain pointer and m_items owns the record. The record stays at its address
    // when m_items grows, because only the owning pointers move.
    m_byAction[action] = record.get();
    m_items.push_back(std::move(record));
  }
  menu->setStyle(m_style.get());
  m_converted.emplace_back(menu);
}

bool COwnerDrawMenu::IsConverted(const QMenu* menu) const {
  // A QPointer turns null when its menu is deleted, so without this test a null argument would
  // match such an entry.
  if (!menu) return false;
  for (const QPointer<QMenu>& m : m_converted)
    if (m == menu) return true;
  return false;
}

COwnerDrawMenu::ItemRecord* COwnerDrawMenu::RecordOf(const QAction* action) {
  auto it = m_byAction.find(action);
  return it == m_byAction.end() ? nullptr : it->second;
}

// With a text 80 pixels wide, a check box width of 20 and a base height of 18, an item measures
// 150 by 26. A separator reports width 0, which the style replaces.
QSize COwnerDrawMenu::MeasureItem(const ItemRecord& item, const QFontMetrics& menuFont) const {
  if (item.id == 0 && item.text.isEmpty()) return QSize(0, m_separatorHeight);
  return QSize(menuFont.horizontalAdvance(item.text) + m_checkBoxWidth + 50, m_itemHeightBase + 8);
}

void COwnerDrawMenu::DrawItem(QPainter& dc, QRect r, ItemRecord& item, bool selected, bool enabled, bool checked) {
  dc.setPen(m_textColor);
  plat::FillSolidRect(dc, r, m_faceColor);
  if (g_language == 2 || item.text == kVietnameseItem) dc.setFont(m_itemFont);
  if (item.id == 0 && item.text.isEmpty()) {
    const int middle = r.top() + r.height() / 2;
    plat::Draw3dRect(dc, QRect(r.left() + 2, middle, r.width() - 4, 2), RGB(64, 0, 128), RGB(255, 255, 255));
    return;
  }
  // Taken before a check mark narrows r, so checked and unchecked texts start at the same x.
  const QRect text = QRect(QPoint(r.left() + m_checkBoxWidth + 6, r.top()), r.bottomRight()).adjusted(2, 2, -2, -2);
  const UINT lineFlags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
  // The white copy, one pixel down and to the right, has to go first so that the grey text lies
  // over it and looks engraved.
  auto embossed = [&dc](const QString& s, const QRect& box) {
    dc.setPen(QColor(255, 255, 255));
    plat::DrawText(dc, s, box.translated(1, 1), DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS);
    dc.setPen(QColor(127, 127, 127));
    plat::DrawText(dc, s, box, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS);
  };
  if (checked) {
    QRect box(r.left(), r.top(), m_checkBoxWidth + 4, m_itemHeightBase + 4);
    const QString mark = QStringLiteral("√");
    if (!enabled) {
      embossed(mark, box);
    } else {
      if (selected) plat::Draw3dRect(dc, box, RGB(255, 255, 255), RGB(127, 127, 127));
      dc.setPen(m_textColor);
      plat::DrawText(dc, mark, box.adjusted(2, 2, -2, -2), lineFlags);
    }
    // Moves the left edge past the check mark, so the selection colour filled next does not paint
    // over it.
    r.setLeft(r.left() + m_checkBoxWidth + 6);
  }
  if (selected) dc.fillRect(r, QColor(150, 180, 200));
  // Twenty ids share the ten slot texts: 32775 and 32785 both show slot 3. The text is written
  // into the record, which is why the item is passed as a modifiable reference.
  if (item.id >= 32772 && item.id <= 32791) item.text = m_slotTexts[(item.id - 32772) % 10];
  if (!enabled) {
    embossed(item.text, text);
  } else {
    dc.setPen(m_textColor);
    plat::DrawText(dc, item.text, text, DT_VCENTER | DT_EXPANDTABS);
  }
}
