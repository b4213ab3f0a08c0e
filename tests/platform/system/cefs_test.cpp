#include "platform/system/cefs.h"

#include <gtest/gtest.h>

#include <filesystem>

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

// The root holds the secrets: one made here, and the default one at every
// start, is its user's alone; a root chosen by hand keeps its access.
TEST(CePathMapping, TheRootIsTheControllersAlone) {
  TempCeRoot root;
  namespace fs = std::filesystem;
  auto mode = [](const std::string& p) {
    return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::all);
  };
  const std::string made = root.dir() + "/made/root";
  plat::SetCeRoot(made);
  EXPECT_EQ(mode(made), 0700u);

  const std::string xdg = root.dir() + "/xdg";
  fs::create_directories(xdg + "/vantrel");
  fs::permissions(xdg + "/vantrel", fs::perms(0755));
  const std::string chosen = root.dir() + "/chosen";
  fs::create_directories(chosen);
  fs::permissions(chosen, fs::perms(0755));
  const char* oldXdg = ::getenv("XDG_DATA_HOME");
  const std::string keptXdg = oldXdg ? oldXdg : "";
  ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  ::unsetenv("VANTREL_ROOT");
  const char* plain[] = {"Vantrel", nullptr};
  EXPECT_EQ(plat::InitCeRootFromArgs(1, const_cast<char**>(plain)), xdg + "/vantrel");
  EXPECT_EQ(mode(xdg + "/vantrel"), 0700u) << "the default root is lowered";
  // Restarted through the launcher, which passes the root on.
  fs::permissions(xdg + "/vantrel", fs::perms(0755));
  EXPECT_EQ(plat::InitCeRootFromArgs(1, const_cast<char**>(plain)), xdg + "/vantrel");
  EXPECT_EQ(mode(xdg + "/vantrel"), 0700u);
  const char* byHand[] = {"Vantrel", "--root", chosen.c_str(), nullptr};
  EXPECT_EQ(plat::InitCeRootFromArgs(3, const_cast<char**>(byHand)), chosen);
  EXPECT_EQ(mode(chosen), 0755u) << "shared on purpose";
  if (oldXdg)
    ::setenv("XDG_DATA_HOME", keptXdg.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("VANTREL_ROOT");
  plat::SetCeRoot(root.dir());
}

// Below a stick's root no link is gone through: a linked folder on a stick
// never leads into the controller's storage or the host. The slot itself
// may be a link, and so may the way to the CE root.
TEST(CePathMapping, NoLinkBelowAStickRootIsGoneThrough) {
  TempCeRoot root;
  namespace fs = std::filesystem;
  const std::string real = root.dir() + "/real";
  fs::create_directories(real + "/硬盘2/ProcessFile");
  fs::create_directories(real + "/stick/sub");
  fs::create_directory_symlink(real, root.dir() + "/linkedroot");
  plat::SetCeRoot(root.dir() + "/linkedroot");
  fs::create_directory_symlink(real + "/stick", real + "/USB Storage");
  fs::create_directory_symlink(real + "/硬盘2/ProcessFile", real + "/stick/progs");
  fs::create_directory_symlink("/", real + "/stick/host");
  struct {
    const char* ce;
    bool mapped;
  } cases[] = {
      {"\\USB Storage", true},
      {"\\USB Storage\\a.nc", true},
      {"\\USB Storage\\sub\\a.nc", true},
      {"\\USB Storage\\progs", true},  // the link itself
      {"\\USB Storage\\progs\\out.nc", false},
      {"\\USB Storage\\host\\etc\\passwd", false},
      {"\\USB Storage\\host\\", true},  // names the link, and a walk does not enter it
      {"\\硬盘2\\ProcessFile\\a.nc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::MapCePath(c.ce).has_value(), c.mapped) << c.ce;
  EXPECT_FALSE(plat::IsBelowStickRoot("\\USB Storage\\"));
  EXPECT_TRUE(plat::IsBelowStickRoot("\\USB Storage2\\x"));
  EXPECT_FALSE(plat::IsBelowStickRoot("\\硬盘2\\x"));
  plat::SetCeRoot(root.dir());
}
