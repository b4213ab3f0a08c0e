#pragma once
// The frame's menu: six pages (Auto, Manual, Parameter Manage, Windows,
// FeedSpeed, Help) of command ids, separators and sub-menus, the same ids in
// every language, the texts from the string table. The menu bar shows a page
// as a pop-up; a chosen item reaches the frame as its command. Qt-free.

#include <span>
#include <string>

struct FrameMenuEntry {
  enum Kind : unsigned char { Command, Separator, SubMenu } kind;
  int id;            // Command: the command id; SubMenu: the sub-menu's index (FrameMenuSubMenus)
  int textId;        // the text's string id; 0 for a text of its own
  const char* keys;  // the key that also runs it ("F6"), or null
};

struct FrameMenuPopup {
  int textId;
  std::span<const FrameMenuEntry> entries;
};

// The six pages of a language's menu, in menu-bar order (the Simplified
// Chinese Help page ends with the servo management).
std::span<const FrameMenuPopup> FrameMenuPages(int language);
// The sub-menus the pages refer to: the saved work origins to save and to
// read, the languages.
std::span<const FrameMenuPopup> FrameMenuSubMenus();

// The text of an entry in a language, with its key after a tab.
std::string FrameMenuText(const FrameMenuEntry& entry, int language);
