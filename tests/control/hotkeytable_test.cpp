// When the hot keys act, the operator panel's key numbers, and the frame
// menu's entries.

#include "control/hotkeytable.h"

#include <gtest/gtest.h>

#include <set>

#include "control/enablewords.h"
#include "control/framemenu.h"
#include "common/langstr.h"

namespace {

// The table's ids are checked as one gapless block. Sets drop duplicates, so 45 distinct ids with
// 1228 as the smallest and 1272 as the largest leave no number unused (1272 - 1228 + 1 = 45).
// Adding a key means moving the end of the block and both counts together.
TEST(HotKeys, FortyFiveDistinctKeys) {
  std::set<int> ids;
  std::set<std::pair<UINT, UINT>> keys;
  for (const HotKeyDef& k : HotKeyTable()) {
    ids.insert(k.id);
    // Modifiers and key code count as a pair, so F6 and Shift+F6 are two keys, while the same
    // combination given to two ids would make this set smaller than 45.
    keys.insert({k.modifiers, k.vk});
  }
  EXPECT_EQ(ids.size(), 45u);
  EXPECT_EQ(*ids.begin(), 1228);
  EXPECT_EQ(*ids.rbegin(), 1272);
  EXPECT_EQ(keys.size(), 45u);
}

// Rows for one key differ in one condition where possible: F9 acts in state 3 and stops acting
// there once a dialog is open, while F11 acts in both situations.
TEST(HotKeys, ActByRunStateAndDialog) {
  struct Case {
    int id;
    int runState;
    bool dialog;
    bool acts;
  } cases[] = {
      {kHkPause, 3, false, false},  // F10 while idle
      {kHkPause, 1, false, true},        {kHkPause, 21, false, true},
      {kHkPause, 2, false, false},       {kHkStart, 1, false, false},  // F9 while running
      {kHkStart, 3, false, true},        {kHkStart, 2, false, true},
      {kHkStart, 3, true, false},        {kHkStop, 3, false, true},
      {kHkStop, 1, true, true},  // F11 also over a dialog
      {kHkSimulate, 6, false, true},     {kHkSimulate, 1, false, false},
      {kHkReset, 3, false, true},        {kHkReset, 2, false, false},
      {kHkHoming, 3, false, true},       {kHkHoming, 3, true, false},
      {kHkHoming, 7, false, false},      {kHkMenuPage0, 1, true, true},  // Alt+O also over a dialog
      {kHkMenuPage0 + 5, 3, true, true}, {kHkAutoPage, 1, false, true},
      {kHkAutoPage, 3, true, false},     {kHkZoomIn, 5, false, true},
      {kHkGotoX, 1, false, true},        {kHkReserved, 3, false, false},  // Alt+K is only held
  };
  for (const Case& c : cases) {
    // A new state for each row leaves every condition the table doesn't name at its default.
    HotKeyState s;
    // The rows give run states as plain numbers, so renumbering RunState changes what they test
    // without a compile error.
    s.runState = static_cast<RunState>(c.runState);
    s.dialogOpen = c.dialog;
    EXPECT_EQ(HotKeyActs(c.id, s), c.acts)
        << c.id << " in state " << c.runState << (c.dialog ? " over a dialog" : "");
  }
}

// Each setter changes a default state that by itself lets F7 and Shift+F6 act, so a refusal comes
// from what the setter changed. The tool keys count up from kHkTool1: Ctrl+3 is kHkTool1 + 2 and
// needs a toolCount of at least 3.
TEST(HotKeys, ConditionsBesideTheRunState) {
  HotKeyState idle;
  struct Case {
    const char* what;
    int id;
    std::function<void(HotKeyState&)> set;
    bool acts;
  } cases[] = {
      {"F7 while a return runs", kHkWorkOrigin, [](HotKeyState& s) { s.workOriginThread = true; }, false},
      {"F7", kHkWorkOrigin, [](HotKeyState&) {}, true},
      {"Ctrl+D while a return runs", kHkFixedPoint, [](HotKeyState& s) { s.fixedPointThread = true; }, false},
      {"F9 while a tool change runs", kHkStart, [](HotKeyState& s) { s.toolChangeThread = true; }, false},
      {"Shift+X in simulation mode", kHkOriginX, [](HotKeyState& s) { s.simulationMode = true; }, false},
      {"Shift+F6", kHkOriginXYZ, [](HotKeyState&) {}, true},
      {"Alt+6 without multi-Z", kHkMultiZPage, [](HotKeyState&) {}, false},
      {"Alt+6 with multi-Z", kHkMultiZPage, [](HotKeyState& s) { s.multiZ = true; }, true},
      {"Ctrl+F1 without multi-tool", kHkAllToolsZ, [](HotKeyState&) {}, false},
      {"Ctrl+3, two tools", kHkTool1 + 2, [](HotKeyState& s) { s.multiTool = true, s.toolCount = 2; }, false},
      {"Ctrl+3, three tools", kHkTool1 + 2, [](HotKeyState& s) { s.multiTool = true, s.toolCount = 3; }, true},
      {"Ctrl+3, three tools, running", kHkTool1 + 2,
       [](HotKeyState& s) { s.multiTool = true, s.toolCount = 3, s.runState = RunState::AutoRun; }, false},
  };
  for (const Case& c : cases) {
    // The setter works on a copy. Otherwise the workOriginThread set by the first row would still
    // be on in the second, where F7 must act.
    HotKeyState s = idle;
    c.set(s);
    EXPECT_EQ(HotKeyActs(c.id, s), c.acts) << c.what;
  }
}

TEST(PanelKeys, CharacterAndCommandKeys) {
  struct Case {
    int number;
    PanelKey::Kind kind;
    UINT vk, scan;
  } cases[] = {
      {0x16, PanelKey::Character, '0', 0},
      {0x17, PanelKey::Character, '7', 7},
      {0x26, PanelKey::Character, 0xBE, 0x0C},
      {0x36, PanelKey::Character, 0xBD, 0x0C},
      {0x3B, PanelKey::Character, VK_RETURN, 0},
      {0x3A, PanelKey::Character, VK_CANCEL, 0},
      {0x11, PanelKey::Command, 0, 0},
      {0x2A, PanelKey::Command, 0, 0},
      {0x34, PanelKey::Command, 0, 0},
      {0x10, PanelKey::None, 0, 0},
      {0x2C, PanelKey::None, 0, 0},
      {0x3F, PanelKey::None, 0, 0},
  };
  for (const Case& c : cases) {
    const PanelKey k = PanelKeyOf(c.number);
    EXPECT_EQ(k.kind, c.kind) << c.number;
    // Command and None rows expect 0 for both codes, so only the kind tells those two apart.
    EXPECT_EQ(k.vk, c.vk) << c.number;
    EXPECT_EQ(k.scanCode, c.scan) << c.number;
  }
  // A step is 10, held within 0 and 120: 115 would give 125 and stops at 120, 105 gives 115, and
  // going down from 5 ends at 0 instead of -5.
  EXPECT_EQ(FeedOverrideUp(115), 120);
  EXPECT_EQ(FeedOverrideUp(105), 115);
  EXPECT_EQ(FeedOverrideUp(110), 120);
  EXPECT_EQ(FeedOverrideDown(5), 0);
  EXPECT_EQ(FeedOverrideDown(10), 0);
  EXPECT_EQ(FeedOverrideDown(100), 90);
}

TEST(FrameMenu, EveryEntryHasItsTextInEveryLanguage) {
  // Ids are gathered over all languages, so a command shown in several menus counts once and one
  // shown in a single language still counts.
  std::set<int> ids;
  for (int language = 0; language < kLanguageCount; ++language) {
    for (const FrameMenuPopup& page : FrameMenuPages(language)) {
      EXPECT_FALSE(LoadLangString(page.textId, language).empty());
      for (const FrameMenuEntry& e : page.entries) {
        // Separators carry no text, so they are skipped before the text check.
        if (e.kind == FrameMenuEntry::Separator) continue;
        EXPECT_FALSE(FrameMenuText(e, language).empty()) << e.id;
        // Entries of other kinds need a text too, but their ids stay out of the count.
        if (e.kind == FrameMenuEntry::Command) ids.insert(e.id);
      }
    }
  }
  // Sub-menu entries come from their own list and join the same set, which must then hold 75
  // different ids.
  for (const FrameMenuPopup& sub : FrameMenuSubMenus())
    for (const FrameMenuEntry& e : sub.entries) ids.insert(e.id);
  // The six pages with their sub-menus hold every command of the menu.
  EXPECT_EQ(ids.size(), 11u + 28u + 7u + 9u + 7u + 13u);
  EXPECT_TRUE(ids.count(32944)) << "servo management, Simplified Chinese menu only";
  // Entries are picked by position and separators take up positions too, so inserting one earlier
  // in a page shifts these indexes. The shortcut follows the label after a tab.
  EXPECT_EQ(FrameMenuText(FrameMenuPages(1)[0].entries[0], 1), "Reset\tF6");
  EXPECT_EQ(FrameMenuText(FrameMenuPages(1)[4].entries[6], 1), "FeedSpeed Is 120%");
}

}  // namespace
