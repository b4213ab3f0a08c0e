#include "common/langstr.h"

#include <gtest/gtest.h>

TEST(LanguageStrings, LookupAcrossLanguages) {
  EXPECT_EQ(LoadLangString(40246, 0), "无法建立辅助线程！");
  EXPECT_EQ(LoadLangString(40246, 1), "Create Auxiliary Thread Failed!");
  for (int lang = 0; lang < kLanguageCount; ++lang)
    EXPECT_FALSE(LoadLangString(40254, lang).empty()) << "language " << lang;
  EXPECT_EQ(LoadLangString(40246, 5), "");
  EXPECT_EQ(LoadLangString(40246, -1), "");
  EXPECT_EQ(LoadLangString(39999, 0), "");  // no such entry
  // The blocks are not quite parallel: some ids exist in Chinese only.
  EXPECT_EQ(LoadLangString(40158, 1), "");
  EXPECT_EQ(LoadLangString(40158, 2), "");
}

TEST(LanguageStrings, CurrentLanguageShortcut) {
  int saved = g_language;
  g_language = 1;
  EXPECT_EQ(LangStr(40246), "Create Auxiliary Thread Failed!");
  g_language = saved;
}
