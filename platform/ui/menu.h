#pragma once
// Popup menus built item by item and tracked at a screen point; the chosen
// command reaches the owner window as WM_COMMAND (wParam = command id).
//
//   plat::CMenu menu;
//   menu.AppendMenu(MF_STRING, 32800, tr("Copy"));
//   menu.AppendMenu(MF_SEPARATOR);
//   menu.AppendMenu(MF_STRING | MF_GRAYED, 32801, tr("Paste"));
//   menu.TrackPopupMenu(0, pt.x(), pt.y(), m_msg.Ref());

#include <QMenu>

#include "platform/ui/msgtarget.h"
#include "platform/ui/wintypes.h"

namespace plat {

class CMenu : public QMenu {
 public:
  explicit CMenu(QWidget* parent = nullptr);

  // MF_STRING (with MF_GRAYED / MF_DISABLED / MF_CHECKED), MF_SEPARATOR, or
  // MF_POPUP with `popup` as the submenu (the menu takes it over).
  bool AppendMenu(UINT flags, UINT id = 0, const QString& text = QString(), CMenu* popup = nullptr);

  int GetMenuItemCount() const;
  // By position: the command id; 0 for a separator, 0xFFFFFFFF for a submenu.
  UINT GetMenuItemID(int pos) const;
  QString GetMenuString(int pos) const;
  // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP bits of an item.
  UINT GetMenuState(int pos) const;
  CMenu* GetSubMenu(int pos) const;
  QAction* ActionAt(int pos) const;
  // By command id (MF_BYCOMMAND) or position (MF_BYPOSITION); false when
  // there is no such item.
  bool CheckMenuItem(UINT item, UINT flags);
  bool EnableMenuItem(UINT item, UINT flags);

  // Shows the menu at a screen point and waits for the choice. The chosen
  // command is posted to `owner` as WM_COMMAND; with TPM_RETURNCMD it is
  // returned instead. Returns 0 when nothing was chosen.
  UINT TrackPopupMenu(UINT flags, int x, int y, const MsgTargetRef& owner);

  static UINT CommandId(const QAction* action);

 private:
  QAction* Find(UINT item, UINT flags) const;
};

}  // namespace plat
