// "system.ini", "*.dat" and where start-up finds its files.

#include "servotool/servofiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/system/files.h"
#include "servotool/servoapp.h"
#include "tests/servotool/cfgfixture.h"
#include "tests/testsupport/tempcefs.h"

namespace {

// Lays out each number as four bytes, lowest first, whatever the byte order of the test machine:
// 22 gives 16 00 00 00 in hex. The 64-bit parameter takes values such as 0x40000003 and -1 in one
// list, and the cast to unsigned before the shift turns -1 into four bytes FF.
std::vector<uint8_t> I32s(std::initializer_list<int64_t> v) {
  std::vector<uint8_t> out;
  for (int64_t x : v)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(x) >> (8 * i)));
  return out;
}

// Takes its first argument by value and appends to that copy, so calls can be nested and kEndMark
// is never changed.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The two bytes that close a backup; they count towards its size field.
const std::vector<uint8_t> kEndMark = {0xFE, 0xFE};

TEST(ParamBackup, RoundTripAndLayout) {
  TempCeRoot root;
  const std::string path = root.dir() + "/drive.dat";
  ASSERT_TRUE(WriteParamBackup(path, {0, 40000, 65535}));
  std::vector<uint8_t> d;
  ASSERT_TRUE(ReadHostFile(path, &d, 1000));
  // The size field counts the whole file, itself included: 4 for the size, 4 for the count, 3 * 4
  // for the values and 2 for the end mark make 22. Each 16-bit value takes four bytes, so 40000
  // and 65535 come back positive.
  EXPECT_EQ(d, Cat(Cat(I32s({22, 3, 0, 40000, 65535}), {}), kEndMark));
  EXPECT_EQ(ReadParamBackup(path, 3), (std::vector<int32_t>{0, 40000, 65535}));
}

// Each case breaks one rule of the layout and leaves the others intact as far as it can, so that
// the check meant is the one that refuses. The huge count is chosen for its overflow: 0x40000003 *
// 4 wraps to 12 in 32 bits, the byte length of 3 values, so a size computed that way would match
// the 22 bytes of the file.
TEST(ParamBackup, DamagedFilesAreRefused) {
  TempCeRoot root;
  const std::string path = root.dir() + "/drive.dat";
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string fault;
  } cases[] = {
      {"size field differs from the length", Cat(I32s({23, 3, 1, 2, 3}), kEndMark),
       "its size field says 23 bytes, the file has 22"},
      {"size field of another count", Cat(I32s({26, 4, 1, 2, 3}), kEndMark),
       "its size field says 26 bytes, the file has 22"},
      {"count does not fit the length", Cat(I32s({18, 3, 1, 2}), kEndMark), "18 bytes, not those of 3 values"},
      {"count from another table", Cat(I32s({18, 2, 1, 2}), kEndMark), "2 values, the table has 3"},
      {"negative count", Cat(I32s({10, -1}), kEndMark), "-1 values, the table has 3"},
      {"huge count", Cat(I32s({22, 0x40000003, 1, 2, 3}), kEndMark), "1073741827 values, the table has 3"},
      {"value beyond a register", Cat(I32s({22, 3, 1, 70000, 3}), kEndMark), "register 1: 70000 is no 16-bit value"},
      {"negative value", Cat(I32s({22, 3, 1, -5, 3}), kEndMark), "register 1: -5 is no 16-bit value"},
      {"end mark zeroed", Cat(I32s({22, 3, 1, 2, 3}), {0, 0}), "no end mark"},
      {"end mark half damaged", Cat(I32s({22, 3, 1, 2, 3}), {0xFE, 0xEF}), "no end mark"},
      {"longer than a backup of the table", Cat(I32s({26, 3, 1, 2, 3, 4}), kEndMark),
       "26 bytes, more than a backup of 3 values has"},
      {"truncated", I32s({22, 3}), "8 bytes, too short for a backup"},
      {"empty", {}, "0 bytes, too short for a backup"},
  };
  for (const auto& c : cases) {
    WriteBytes(path, c.bytes);
    std::string fault;
    EXPECT_FALSE(ReadParamBackup(path, 3, &fault)) << c.what;
    // Comparing the exact text proves which check refused the file; a refusal for another reason
    // fails the test.
    EXPECT_EQ(fault, c.fault) << c.what;
  }
  std::string fault;
  // A missing file has a message of its own, unlike the empty file above, which is reported as 0
  // bytes.
  EXPECT_FALSE(ReadParamBackup(root.dir() + "/missing.dat", 3, &fault));
  EXPECT_EQ(fault, "cannot be read");
}

TEST(ServoSettings, IndexesAndPortPath) {
  TempCeRoot root;
  const std::string path = root.dir() + "/system.ini";
  EXPECT_FALSE(LoadServoSettings(path));  // missing
  // Two indexes make 8 bytes, where three need 12.
  WriteBytes(path, I32s({1, 2}));
  EXPECT_FALSE(LoadServoSettings(path));  // shorter than the three indexes

  // 5 and 49 are the highest baud and station indexes shown to be kept; the next block goes one
  // past each. A file that ends after the indexes is valid and has an empty port path.
  WriteBytes(path, I32s({3, 5, 49}));
  auto s = LoadServoSettings(path);
  ASSERT_TRUE(s);
  EXPECT_EQ((std::vector<int>{s->portIndex, s->baudIndex, s->stationIndex}), (std::vector<int>{3, 5, 49}));
  EXPECT_EQ(s->portPath, "");

  // An index out of range becomes 0 and the load still succeeds: -4, 6 and 50 all end as 0.
  WriteBytes(path, I32s({-4, 6, 50}));
  s = LoadServoSettings(path);
  ASSERT_TRUE(s);
  EXPECT_EQ((std::vector<int>{s->portIndex, s->baudIndex, s->stationIndex}), (std::vector<int>{0, 0, 0}));

  ServoSettings w;
  w.portIndex = 2;
  w.baudIndex = 4;
  w.stationIndex = 7;
  w.portPath = "/dev/ttyUSB1";
  ASSERT_TRUE(SaveServoSettings(path, w));
  s = LoadServoSettings(path);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->portPath, "/dev/ttyUSB1");
  EXPECT_EQ(s->baudIndex, 4);

  // A path length that runs past the end is ignored, the indexes still count.
  WriteBytes(path, Cat(I32s({1, 1, 1}), {0x20, 0x00, 'a'}));
  s = LoadServoSettings(path);
  ASSERT_TRUE(s);
  // The path is dropped as a whole; the single byte that is there does not become a path of "a".
  EXPECT_EQ(s->portPath, "");
  EXPECT_EQ(s->stationIndex, 1);
}

// Follows the settings through two runs: the first finds files only beside the program and saves
// on exit, the second must prefer what was saved.
TEST(ServoStartUp, ReadsFromTheProgramFolderAndSavesToTheDataFolder) {
  TempCeRoot root;
  const std::string exe = root.dir() + "/bin";
  std::filesystem::create_directories(exe);
  WriteBytes(exe + "/system.ini", I32s({0, 3, 4}));
  WriteBytes(exe + "/Define.cfg", CfgBytes(GenericCfgText(7)));

  CServoToolApp app;
  app.InitInstance(exe);
  EXPECT_EQ(app.m_baudIndex, 3);
  EXPECT_EQ(app.m_stationIndex, 4);
  EXPECT_EQ(app.m_paramCount, 7);
  // The drive values are sized to the table, one zero per row, before any drive is read.
  EXPECT_EQ(app.m_driveValues, std::vector<uint16_t>(7, 0));

  app.m_baudIndex = 1;
  app.ExitInstance();
  auto saved = LoadServoSettings(root.host("\\硬盘\\system.ini"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->baudIndex, 1);
  // Saving leaves the program folder's file as it was, still with index 3.
  EXPECT_EQ(LoadServoSettings(exe + "/system.ini")->baudIndex, 3);

  // The data folder's files win once they exist.
  WriteBytes(root.host("\\硬盘\\Define.cfg"), CfgBytes(GenericCfgText(2)));
  // A second app object stands for the next program start, so the values below can only come from
  // the files: baud index 1 from the save, and 2 rows although the program folder's table has 7.
  CServoToolApp again;
  again.InitInstance(exe);
  EXPECT_EQ(again.m_baudIndex, 1);
  EXPECT_EQ(again.m_paramCount, 2);
}

TEST(ServoStartUp, ADamagedTableInTheDataFolderLoadsNothing) {
  TempCeRoot root;
  const std::string exe = root.dir() + "/bin";
  std::filesystem::create_directories(exe);
  std::filesystem::create_directories(root.host("\\硬盘"));
  WriteBytes(exe + "/Define.cfg", CfgBytes(GenericCfgText(7)));
  std::string damaged = GenericCfgText(7);
  // The search text runs into the start of the following row, which picks out the row before it.
  // Only the 6 characters of "[note]" go; the line break stays, so the line numbers do not shift.
  damaged.replace(damaged.find("[note]\n#[W][0][3]"), 6, "");  // row 2 loses its last field
  WriteBytes(root.host("\\硬盘\\Define.cfg"), CfgBytes(damaged));

  CServoToolApp app;
  app.InitInstance(exe);
  // The program folder's table is no stand-in for the drive's own.
  EXPECT_EQ(app.m_paramCount, 0);
  EXPECT_TRUE(app.m_driveValues.empty());
  ASSERT_TRUE(app.m_config.GetDamage());
  EXPECT_EQ(app.m_config.GetDamage()->line, 143);  // header, 132 texts, remarks, rows 0 and 1 before it
  // Nothing read before the damaged row is kept either.
  EXPECT_EQ(app.m_config.GetShowScreenCount(), 0);
  // The message says which of the two files it means.
  EXPECT_NE(app.m_config.DamageMessage().find(root.host("\\硬盘\\Define.cfg") + " line 143"), std::string::npos)
      << app.m_config.DamageMessage();

  // Damaged in the program folder, with none in the data folder.
  std::filesystem::remove(root.host("\\硬盘\\Define.cfg"));
  WriteBytes(exe + "/Define.cfg", CfgBytes(damaged));
  CServoToolApp fallback;
  fallback.InitInstance(exe);
  EXPECT_NE(fallback.m_config.DamageMessage().find(exe + "/Define.cfg line 143"), std::string::npos)
      << fallback.m_config.DamageMessage();
}

TEST(ServoStartUp, WithoutFilesEverythingIsEmptyAndZero) {
  TempCeRoot root;
  CServoToolApp app;
  app.InitInstance(root.dir() + "/nowhere");
  EXPECT_EQ(app.m_paramCount, 0);
  EXPECT_EQ(app.m_portIndex + app.m_baudIndex + app.m_stationIndex, 0);
  // Without a table, asking for a text gives this fixed string instead of failing.
  EXPECT_EQ(app.Text(0), "!CFG file Show Screen ERROR!");
}

}  // namespace
