/*
 * Builds a Windows-style menu on top of QMenu, keeping each command id in its QAction's data.
 * Lookups by position or id end at a QAction, whose state is translated to and from MF_ flags, and
 * TrackPopupMenu turns the chosen action back into its id.
 */
#include "platform/ui/menu.h"

#include <QAction>

namespace plat {

CMenu::CMenu(QWidget* parent) : QMenu(parent) {}

UINT CMenu::CommandId(const QAction* action) {
  if (!action || action->isSeparator()) return 0;
  if (action->menu()) return 0xFFFFFFFF;
  return action->data().toUInt();
}

bool CMenu::AppendMenu(UINT flags, UINT id, const QString& text, CMenu* popup) {
  QAction* action;
  if (flags & MF_SEPARATOR) {
    action = addSeparator();
  } else if (flags & MF_POPUP) {
    if (!popup) return false;
    // Reparenting hands ownership to this menu. The window flags are passed along because
    // setParent without them would clear the popup's window type.
    popup->setParent(this, popup->windowFlags());
    popup->setTitle(text);
    action = addMenu(popup);
  } else {
    action = addAction(text);
    action->setData(id);
  }
  if (flags & (MF_GRAYED | MF_DISABLED)) action->setEnabled(false);
  if (flags & MF_CHECKED) {
    action->setCheckable(true);
    action->setChecked(true);
  }
  return true;
}

int CMenu::GetMenuItemCount() const { return static_cast<int>(actions().size()); }

QAction* CMenu::ActionAt(int pos) const {
  const auto list = actions();
  return pos >= 0 && pos < list.size() ? list[pos] : nullptr;
}

UINT CMenu::GetMenuItemID(int pos) const {
  QAction* a = ActionAt(pos);
  return a ? CommandId(a) : 0xFFFFFFFF;
}

QString CMenu::GetMenuString(int pos) const {
  QAction* a = ActionAt(pos);
  return a && !a->isSeparator() ? a->text() : QString();
}

UINT CMenu::GetMenuState(int pos) const {
  QAction* a = ActionAt(pos);
  if (!a) return 0xFFFFFFFF;
  UINT s = 0;
  if (a->isSeparator()) s |= MF_SEPARATOR;
  if (a->menu()) s |= MF_POPUP;
  if (!a->isEnabled()) s |= MF_GRAYED;
  if (a->isChecked()) s |= MF_CHECKED;
  return s;
}

CMenu* CMenu::GetSubMenu(int pos) const {
  QAction* a = ActionAt(pos);
  // A submenu that is a plain QMenu gives null here.
  return a ? dynamic_cast<CMenu*>(a->menu()) : nullptr;
}

// By id, the first match in this menu wins; submenus are not searched. Separators and submenu
// entries are skipped, as their CommandId values are markers.
QAction* CMenu::Find(UINT item, UINT flags) const {
  if (flags & MF_BYPOSITION) return ActionAt(static_cast<int>(item));
  for (QAction* a : actions())
    if (!a->isSeparator() && !a->menu() && CommandId(a) == item) return a;
  return nullptr;
}

bool CMenu::CheckMenuItem(UINT item, UINT flags) {
  QAction* a = Find(item, flags);
  if (!a) return false;
  // Qt ignores setChecked on an action that is not checkable.
  a->setCheckable(true);
  a->setChecked((flags & MF_CHECKED) != 0);
  return true;
}

bool CMenu::EnableMenuItem(UINT item, UINT flags) {
  QAction* a = Find(item, flags);
  if (!a) return false;
  a->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
  return true;
}

UINT CMenu::TrackPopupMenu(UINT flags, int x, int y, const MsgTargetRef& owner) {
  // exec blocks in its own event loop and returns null when the menu is dismissed, which CommandId
  // maps to 0.
  QAction* chosen = exec(QPoint(x, y));
  const UINT id = CommandId(chosen);
  if (id == 0 || id == 0xFFFFFFFF) return 0;
  if (flags & TPM_RETURNCMD) return id;
  owner.PostMessage(WM_COMMAND, id, 0);
  return id;
}

}  // namespace plat
