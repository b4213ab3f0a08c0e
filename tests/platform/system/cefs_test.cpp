#include "platform/system/cefs.h"

#include <gtest/gtest.h>

#include "tests/testsupport/tempcefs.h"

TEST(CePathMapping, MapsBelowTheRoot) {
  TempCeRoot root;
  struct Case {
    const char* ce;
    const char* host;  // relative to the root; nullptr: refused
  } cases[] = {
      {"\\硬盘2\\Parameter\\Default\\SysPara.par", "/硬盘2/Parameter/Default/SysPara.par"},
      {"\\USB Storage3\\a.nc", "/USB Storage3/a.nc"},
      {"硬盘\\Log.ini", "/硬盘/Log.ini"},  // a bare relative path is relative to the root
      {"\\硬盘2\\", "/硬盘2"},
      {"\\硬盘2\\.\\x", "/硬盘2/x"},
      {"\\", ""},
      {"\\硬盘2\\..\\..\\etc\\passwd", nullptr},
      {"..", nullptr},
      {"\\a\\..", nullptr},
      {"/etc/passwd", nullptr},
      {"C:\\x", nullptr},
      {"VRP1:", nullptr},
  };
  for (const auto& c : cases) {
    auto mapped = plat::MapCePath(c.ce);
    if (!c.host) {
      EXPECT_FALSE(mapped.has_value()) << c.ce;
    } else {
      ASSERT_TRUE(mapped.has_value()) << c.ce;
      EXPECT_EQ(*mapped, root.dir() + c.host) << c.ce;
    }
  }
  EXPECT_FALSE(plat::MapCePath(std::string_view("a\0b", 3)).has_value());
}

TEST(CePathMapping, JoinPutsOneSeparator) {
  EXPECT_EQ(plat::CeJoin("\\硬盘2\\", "\\a.nc"), "\\硬盘2\\a.nc");
  EXPECT_EQ(plat::CeJoin("\\硬盘2", "a.nc"), "\\硬盘2\\a.nc");
}

TEST(CePathMapping, RootFromArgumentsWinsAndIsExported) {
  TempCeRoot root;
  std::string wanted = root.dir() + "/chosen";
  const char* argv[] = {"Vantrel", "--root", wanted.c_str(), nullptr};
  ::setenv("VANTREL_ROOT", "/tmp/should-not-be-used", 1);
  EXPECT_EQ(plat::InitCeRootFromArgs(3, const_cast<char**>(argv)), wanted);
  EXPECT_STREQ(::getenv("VANTREL_ROOT"), wanted.c_str());
  plat::SetCeRoot(root.dir());
}
