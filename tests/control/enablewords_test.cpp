#include "control/enablewords.h"

#include <gtest/gtest.h>

TEST(EnableWords, ToolSelectionFollowsTheToolCount) {
  struct Case {
    int multiTool, tools;
    uint32_t before;
    bool enable;
    uint32_t after;
  } cases[] = {
      {1, 2, 0x0F, true, 0x13},  // tools 1, 2 and the extra bit
      {1, 7, 0x05, true, 0x15},  // a count outside 1..4 keeps bits 0..3
      {1, 4, 0x1F, false, 0x00},
      {0, 3, 0x1F, true, 0x10},  // no multi-tool: no selection, bit 4 unchanged
  };
  for (const auto& c : cases) {
    FrameData f;
    f.m_params.SetInt(91001, c.multiTool);
    f.m_params.SetInt(31003, c.tools);
    f.m_dwEnableTools = c.before;
    SetToolSelectWord(f, c.enable);
    EXPECT_EQ(f.m_dwEnableTools, c.after) << c.multiTool << "/" << c.tools;
    EXPECT_EQ((f.m_dwEnableMenu >> 31) & 1u, c.enable ? 1u : 0u);
  }
}

TEST(EnableWords, IdleAndLockedLayouts) {
  FrameData f;
  f.m_params.SetInt(91000, 0);
  f.m_dwEnableMenu = (1u << 18) | (1u << 25);
  SetIdleMenuWord(f);
  EXPECT_EQ(f.m_dwEnableMenu, ~((1u << 17) | (1u << 18) | (1u << 26) | (1u << 31)));
  EXPECT_EQ(f.m_dwEnableMachineType, 0x7u);
  EXPECT_TRUE(IsCommandEnabled(f, 32792));
  EXPECT_FALSE(IsCommandEnabled(f, 32810));  // Vietnamese off by parameter 91000
  EXPECT_FALSE(IsCommandEnabled(f, 32816));  // fine adjustment off when idle

  SetLockedMenuWord(f);
  EXPECT_EQ(f.m_dwEnableMenu, (1u << 15) | (1u << 16) | (1u << 19) | (1u << 25));
  EXPECT_EQ(f.m_dwEnableMachineType, 0u);
  f.m_params.SetInt(91000, 1);
  SetIdleMenuWord(f);  // locked then idle: Traditional Chinese stays off
  EXPECT_FALSE((f.m_dwEnableMenu >> 18) & 1u);
  EXPECT_TRUE(IsCommandEnabled(f, 32810));
}

TEST(EnableWords, ToolBarBitsAndCommandIds) {
  FrameData f;
  f.m_wEnableToolbar = 0x0492;  // bits 1, 4, 7, 10 are not the tool bar's to change
  SetToolBarWord(f, {true, true, true, true, false, true, false});
  EXPECT_EQ(f.m_wEnableToolbar, 0x0492 | kTbOrigin | kTbMeasure | kTbSimulate | kTbStart | kTbResume);
  EXPECT_TRUE(IsCommandEnabled(f, 32835));   // start
  EXPECT_FALSE(IsCommandEnabled(f, 32836));  // pause
  EXPECT_FALSE(IsCommandEnabled(f, 32834));  // reset: never
  EXPECT_TRUE(IsCommandEnabled(f, 12345));   // not a word's command
}
