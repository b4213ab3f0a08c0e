// Parameter backups (the tagged stream), the two restore layouts and the
// dialogs' entry points.

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <set>

#include "tests/params/paramtest.h"

namespace {

// Checks that parameter sets survive the trip to a backup file and back, and that a refused file
// leaves the current set alone. The fixture starts from the defaults; tests then change values,
// write files into the user folder through the product code or byte by byte, restore them, and
// compare values, message numbers and file contents. Hand-built files come in two kinds: a stream
// of record numbers each followed by its values, and a fixed layout that opens with a date. Whole
// sets are compared as raw words taken before and after a restore.
class BackupTest : public ParamsTest {
 protected:
  void SetUp() override {
    ParamsTest::SetUp();
    params.SetDefaults();
    userDir = GetUserParamDir();
  }
  // Every word of the store, to compare whole parameter sets.
  std::vector<uint32_t> Words(const CSysParam& p) {
    // Raw bits are compared rather than floats, so a difference that float comparison would hide,
    // such as the sign of a zero, still shows, and a not-a-number value would equal itself.
    std::vector<uint32_t> w(params::SlotCount());
    for (int i = 0; i < params::SlotCount(); ++i) w[i] = p.Values().Word(i);
    return w;
  }
  // A distinct, deliberately odd value in every word (out-of-range values
  // and tool-block bytes included), with the three checked records passing.
  void FillDistinct(CSysParam& p) {
    // These bit patterns read as tiny but finite floats, around 2e-38, so no value is refused as
    // not a number. They would fail the minimum checks, though, which is why 12503, 21500 and
    // 31500 are set again below.
    for (const params::RecordDef& r : params::Records())
      for (int i = 0; i < r.count; ++i) p.SetInt(r.number, static_cast<int32_t>(0x01000000u + r.number * 7u + i), i);
    for (int t = 0; t < params::kToolEntryCount; ++t) {
      ToolTableEntry e{};
      // The cast wraps past 255, so bytes repeat between distant entries; entry 1 starts at 60.
      for (int b = 0; b < 60; ++b) e.opaque[b] = static_cast<uint8_t>(t * 60 + b);
      e.value64 = 1.0f + t;
      e.offsetZ = -2.5f * t;
      p.SetToolEntry(t, e);
    }
    p.SetFloat(12503, 12000.5f);
    p.SetFloat(21500, 0.002f);
    p.SetFloat(31500, 18000.0f);
    p.SetFloat(12005, 99999.0f);  // out of its range: carried all the same
  }
  // A tagged stream of (number, values) records.
  struct Rec {
    uint32_t number;
    std::vector<uint32_t> words;
  };
  // Each record becomes its number and then its words, four bytes apiece, with no length field. A
  // record with no words leaves a bare number, which is how the tests end a stream right after
  // one.
  std::vector<uint8_t> Stream(const std::vector<Rec>& recs) {
    std::vector<uint8_t> d;
    for (const Rec& r : recs) {
      Put32(d, d.size(), r.number);
      for (uint32_t w : r.words) Put32(d, d.size(), w);
    }
    return d;
  }
  static uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
  // ASSERT_TRUE leaves only this helper when it fails; the calling test is marked failed but goes
  // on.
  void Write(const std::string& name, const std::vector<uint8_t>& d) {
    ASSERT_TRUE(plat::WriteFileAtomic(plat::CeJoin(userDir, name), d));
  }
  std::string userDir;
};

TEST_F(BackupTest, BackupOfTheDefaultsHasItsGoldenLayout) {
  ASSERT_EQ(params.BackupParams(userDir, "factory", false).status, ParamFileResult::Done);
  auto d = ReadFile(userDir + "factory.ini");
  // The size and the offsets below pin the file format: a change in record order or width moves
  // them, and files already saved would then be read differently.
  ASSERT_EQ(d.size(), 2720u);
  EXPECT_EQ(Get32(d, 0), 11000u);
  EXPECT_FLOAT_EQ(GetF(d, 4), 3000.0f);
  EXPECT_EQ(Get32(d, 960), 61001u);
  // The tool block fills the 1320 bytes after its number at 960: 964 + 1320 = 2284, where the next
  // record number stands.
  EXPECT_TRUE(std::all_of(d.begin() + 964, d.begin() + 2284, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(Get32(d, 2284), 71000u);
  // The last record is a number and one value, 2712 + 8 = 2720, which is the whole file.
  EXPECT_EQ(Get32(d, 2712), 12020u);
}

TEST_F(BackupTest, RestoreOfAWrittenBackupIsBitForBit) {
  FillDistinct(params);
  const auto saved = Words(params);
  ASSERT_TRUE(params.WriteBackup(userDir + "set.ini"));
  // Wiping the set first means the equality below can only come from the file, not from values
  // still in memory.
  params.SetDefaults();
  ParamFileResult r = params.RestoreParams(userDir, "set.ini");
  EXPECT_EQ(r.status, ParamFileResult::Done);
  EXPECT_EQ(r.Message(), LoadLangString(40816, 0));
  EXPECT_EQ(Words(params), saved);
  // A second object loads from disk, which shows that the restore also saved the set and did not
  // just change memory.
  CSysParam reloaded;  // "SysPara.par" holds the restored set
  reloaded.SetLogHook([](const std::string&) {});
  reloaded.LoadFromFile();
  EXPECT_FLOAT_EQ(reloaded.GetFloat(12503), 12000.5f);
}

TEST_F(BackupTest, TaggedReaderCases) {
  const uint32_t kNum = 0x4E414E41;  // reads as a number far above 999,999
  // A row with ok false has no check, because every refused file is held to the same two
  // expectations in the loop.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool ok;
    std::function<void(const CSysParam&)> check;
  };
  auto value = [](int n, float want) {
    return [=](const CSysParam& p) { EXPECT_FLOAT_EQ(p.GetFloat(n), want) << n; };
  };
  // Values inside a record are also reached by consecutive numbers: the third value of 21500 is
  // read back as 21502. In the unknown-record rows, 1 and 2 lie below the 999999 limit on record
  // numbers, while the bits of 1.5f are 0x3FC00000, or 1069547520, far above it.
  const Case cases[] = {
      {"empty file restores the defaults", {}, true, value(12005, 10.0f)},
      {"stream ends after a number: fallback", Stream({{12500, {Bits(300)}}, {12507, {}}}), true,
       [](const CSysParam& p) {
         EXPECT_FLOAT_EQ(p.GetFloat(12500), 300.0f);
         // The number 12507 is the last thing in the file, so its value comes from the fallback,
         // while 12500 before it keeps the 300 it was given.
         EXPECT_FLOAT_EQ(p.GetFloat(12507), 350.0f);
       }},
      {"fallback zeroes", Stream({{13000, {}}}), true, [](const CSysParam& p) { EXPECT_EQ(p.GetInt(13000), 0); }},
      {"unknown record of small integers is skipped", Stream({{12345, {1, 2}}, {12005, {Bits(42)}}}), true,
       value(12005, 42.0f)},
      {"unknown record with a float value is refused", Stream({{12345, {Bits(1.5f)}}, {12005, {Bits(42)}}}), false,
       nullptr},
      {"number above 999999", Stream({{kNum, {}}}), false, nullptr},
      {"jerk below 7", Stream({{12503, {Bits(6.9f)}}, {12005, {Bits(42)}}}), false, nullptr},
      {"one pulse equivalent is enough", Stream({{21500, {Bits(0), Bits(0), Bits(0.001f)}}}), true,
       [](const CSysParam& p) { EXPECT_FLOAT_EQ(p.GetFloat(21502), 0.001f); }},
      {"all pulse equivalents zero", Stream({{21500, {0, 0, 0}}}), false, nullptr},
      {"spindle maximum 0", Stream({{31500, {Bits(0)}}}), false, nullptr},
      {"the last copy wins", Stream({{12005, {Bits(1)}}, {12005, {Bits(2)}}}), true, value(12005, 2.0f)},
      {"a float that is not a number", Stream({{12005, {0x7FC00000u}}}), false, nullptr},
      {"an infinite float among a record's values", Stream({{21500, {Bits(0.002f), 0xFF800000u, 0}}}), false,
       nullptr},
      {"an infinite float of a tool entry",
       [&] {
         std::vector<uint32_t> block(params::kToolBlockSize / 4, 0);
         // Two whole entries are skipped, then 16 words, or 64 bytes. That lies past the 60 opaque
         // bytes, where a float is checked; the next case puts similar bits inside the opaque
         // bytes and is accepted.
         block[2 * params::kToolEntrySize / 4 + 16] = 0x7F800000u;  // entry 2, byte 64
         return Stream({{61001, block}});
       }(),
       false, nullptr},
      {"the same bits in an integer or a tool entry's own bytes are carried",
       [&] {
         std::vector<uint32_t> block(params::kToolBlockSize / 4, 0);
         // Word 3 covers bytes 12 to 15. The low byte comes first, so 0x7FC00000 is stored as 00
         // 00 C0 7F, and byte 12 reads 0x00 while byte 15 reads 0x7F.
         block[3] = 0x7FC00000u;  // entry 0, byte 12
         return Stream({{13000, {0x7FC00000u}}, {61001, block}});
       }(),
       true,
       [](const CSysParam& p) {
         EXPECT_EQ(static_cast<uint32_t>(p.GetInt(13000)), 0x7FC00000u);
         EXPECT_EQ(p.GetToolEntry(0).opaque[12], 0x00);
         EXPECT_EQ(p.GetToolEntry(0).opaque[15], 0x7F);
       }},
      {"a value cut short keeps its default",
       [&] {
         auto d = Stream({{12504, {Bits(100), Bits(200)}}});
         // One stray byte begins the third value of the record without completing it, so 12504 and
         // 12505 are taken and 12506 stays at its default of 6000.
         d.push_back(0x12);
         return d;
       }(),
       true,
       [](const CSysParam& p) {
         EXPECT_FLOAT_EQ(p.GetFloat(12505), 200.0f);
         EXPECT_FLOAT_EQ(p.GetFloat(12506), 6000.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    params.SetDefaults();
    // 55 differs from the default of 10, so a refused restore that fell back to the defaults would
    // be caught, and the empty file can be seen to bring back 10.
    params.SetFloat(12005, 55.0f);  // the set in force before the restore
    const auto before = Words(params);
    Write("t.ini", c.file);
    ParamFileResult r = params.RestoreParams(userDir, "t.ini");
    EXPECT_EQ(r.status == ParamFileResult::Done, c.ok);
    // The check is empty for refused rows, and calling an empty std::function throws, so it is
    // called only on this branch.
    if (c.ok) {
      c.check(params);
    } else {
      EXPECT_EQ(r.messageId, 41078);
      EXPECT_EQ(Words(params), before) << "a refused file changes nothing";
    }
  }
}

TEST_F(BackupTest, FixedLayoutReaderOnABuiltFile) {
  // Header {2010, 6, 15, x, y}, then every record of the layout with a
  // distinct value, the skipped stretches filled with junk.
  std::vector<uint8_t> d;
  for (uint32_t h : {2010u, 6u, 15u, 77u, 88u}) Put32(d, d.size(), h);
  for (const params::FixedItem& item : params::FixedLayout()) {
    // An item with number 0 is a stretch the reader passes over, sized in bytes; the others take
    // their length from the record table. The junk written there must not turn up in any
    // parameter.
    int words = item.number ? params::FindRecord(item.number)->WordCount() : item.skipBytes / 4;
    for (int w = 0; w < words; ++w)
      Put32(d, d.size(), item.number ? 0x02000000u + item.number * 3u + w : 0xDEADBEEF);
  }
  ASSERT_EQ(d.size(), 3452u);
  // The filler for 21500 reads as a float near 1e-37, far below the 1e-6 minimum, so one real
  // pulse equivalent is needed for the file to be accepted.
  Put32(d, 228, Bits(0.002f));  // 21500 passes the check
  Write("old.ini", d);
  ASSERT_TRUE(CSysParam::IsFixedLayout(userDir + "old.ini"));
  ParamFileResult r = params.RestoreParams(userDir, "old.ini");
  ASSERT_EQ(r.status, ParamFileResult::Done);
  // The expected value repeats the filler formula: 91500 * 3 = 274500 = 0x43044, so this reads
  // 0x02043044. A reader that was off by one word would return a neighbour's value instead.
  EXPECT_EQ(params.GetInt(91500), static_cast<int>(0x02000000u + 91500 * 3u));
  EXPECT_EQ(params.GetInt(81503, 4), static_cast<int>(0x02000000u + 81503 * 3u + 4));
  EXPECT_EQ(params.GetInt(91506), static_cast<int>(0x02000000u + 91506 * 3u));
  // Only the low byte is left after the cast: 61001 * 3 = 183003, whose low byte is 0xDB.
  EXPECT_EQ(params.GetToolEntry(0).opaque[0], static_cast<uint8_t>(0x02000000u + 61001 * 3u));
  EXPECT_FLOAT_EQ(params.GetFloat(12017), 1000.0f) << "not in the older layout: default";
  EXPECT_EQ(params.GetInt(31016), 1);

  // Cut after 91000: the rest gets fallbacks; 91000 itself was read.
  d.resize(3296);
  Write("cut.ini", d);
  // The earlier restore left its own values in place, so the defaults are set again to keep them
  // from passing for fallbacks.
  params.SetDefaults();
  ASSERT_EQ(params.RestoreParams(userDir, "cut.ini").status, ParamFileResult::Done);
  EXPECT_EQ(params.GetInt(91000), static_cast<int>(0x02000000u + 91000 * 3u));
  EXPECT_EQ(params.GetInt(91506), 0);
  EXPECT_EQ(params.GetInt(31004), 2);

  // All three pulse equivalents below 1e-6: refused, nothing changes.
  for (size_t off : {228u, 232u, 236u}) Put32(d, off, 0);
  Write("bad.ini", d);
  params.SetDefaults();
  const auto before = Words(params);
  r = params.RestoreParams(userDir, "bad.ini");
  EXPECT_EQ(r.status, ParamFileResult::Refused);
  EXPECT_EQ(r.messageId, 40557);
  EXPECT_EQ(Words(params), before);

  // A pulse equivalent that is not a number: refused the same way.
  Put32(d, 228, Bits(0.002f));
  // The first pulse equivalent is valid again, so this refusal is due to the second alone: one
  // good value does not make up for one that is not a number.
  Put32(d, 232, 0x7FC00000u);
  Write("nan.ini", d);
  r = params.RestoreParams(userDir, "nan.ini");
  EXPECT_EQ(r.status, ParamFileResult::Refused);
  EXPECT_EQ(r.messageId, 40557);
  EXPECT_EQ(Words(params), before);
}

TEST_F(BackupTest, LayoutChoiceByTheDateHeader) {
  // Three words are enough for a date, as the 3000/12/31 row shows, but two are not. The last row
  // is the start of a tagged backup: 11000 would be the year, and 0x453B8000, the bits of 3000.0f,
  // the month.
  struct {
    std::vector<uint32_t> head;
    bool fixed;
  } cases[] = {{{2010, 6, 15, 0, 0}, true}, {{1969, 6, 15, 0, 0}, false}, {{2010, 13, 15, 0, 0}, false},
               {{3000, 12, 31}, true},      {{2010, 6}, false},           {{11000, 0x453B8000, 11001}, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> d;
    for (uint32_t w : c.head) Put32(d, d.size(), w);
    Write("h.ini", d);
    EXPECT_EQ(CSysParam::IsFixedLayout(userDir + "h.ini"), c.fixed) << c.head[0] << "/" << c.head[1];
  }
  EXPECT_FALSE(CSysParam::IsFixedLayout(userDir + "missing.ini"));
}

TEST_F(BackupTest, AutomaticBackupBeforeATaggedRestore) {
  params.SetFloat(12005, 11.0f);
  ASSERT_TRUE(params.WriteBackup(userDir + "a.ini"));
  params.SetFloat(12005, 22.0f);
  ASSERT_EQ(params.RestoreParams(userDir, "a.ini").status, ParamFileResult::Done);
  EXPECT_FLOAT_EQ(params.GetFloat(12005), 11.0f);

  // "userbk.ini" holds the set before that restore; restoring it brings
  // that set back and leaves the file as it was.
  const auto kept = ReadFile(userDir + "userbk.ini");
  // The bytes are kept before the next restore, because userbk.ini is now the source: saving the
  // current set into it first would destroy the very values being restored.
  ASSERT_EQ(kept.size(), 2720u);
  ASSERT_EQ(params.RestoreParams(userDir, "userbk.ini").status, ParamFileResult::Done);
  EXPECT_FLOAT_EQ(params.GetFloat(12005), 22.0f);
  EXPECT_EQ(ReadFile(userDir + "userbk.ini"), kept);
}

TEST_F(BackupTest, RestoreFromTheStickKeepsTheAutomaticBackupOnTheFlashDisk) {
  ASSERT_TRUE(plat::CreateDirectory("\\USB Storage"));
  params.SetFloat(12005, 33.0f);
  ASSERT_TRUE(params.WriteBackup("\\USB Storage\\p.ini"));
  params.SetFloat(12005, 44.0f);
  ASSERT_EQ(params.RestoreParams("\\USB Storage\\", "p.ini").status, ParamFileResult::Done);
  EXPECT_FLOAT_EQ(params.GetFloat(12005), 33.0f);
  // The automatic backup goes to the user folder even when the source is elsewhere, so nothing is
  // added to the stick.
  EXPECT_FALSE(plat::FileExists("\\USB Storage\\userbk.ini"));
  CSysParam before;
  // Reading into a separate object leaves the restored set in params untouched.
  before.ReadTaggedBackup(userDir + "userbk.ini");
  EXPECT_FLOAT_EQ(before.GetFloat(12005), 44.0f);
}

TEST_F(BackupTest, FailedRestoreKeepsValuesAndFile) {
  params.SaveToFile();
  const auto sysPara = ReadFile(GetSysParaPath());
  // 66 is set in memory only, after the save. The file must therefore still hold the earlier set
  // afterwards: a failed restore neither reloads the old values nor writes the new ones.
  params.SetFloat(12005, 66.0f);
  Write("junk.ini", Stream({{12503, {Bits(1.0f)}}}));
  EXPECT_EQ(params.RestoreParams(userDir, "junk.ini").messageId, 41078);
  EXPECT_FLOAT_EQ(params.GetFloat(12005), 66.0f);
  EXPECT_EQ(ReadFile(GetSysParaPath()), sysPara);
}

TEST_F(BackupTest, BackupNamesArePlainFileNames) {
  // The empty name has its own message number. The other refusals carry 0 yet must still produce a
  // text, which the loop checks for every row.
  struct {
    const char* name;
    ParamFileResult::Status status;
    int messageId;
  } cases[] = {
      {"", ParamFileResult::Refused, 40216},    {"..", ParamFileResult::Refused, 0},
      {"a\\b", ParamFileResult::Refused, 0},    {"../up", ParamFileResult::Refused, 0},
      {"x:y", ParamFileResult::Refused, 0},     {"aux", ParamFileResult::Refused, 0},
      {"机床一", ParamFileResult::Done, 40819},
  };
  for (const auto& c : cases) {
    ParamFileResult r = params.BackupParams(userDir, c.name, false);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.messageId, c.messageId) << c.name;
    EXPECT_FALSE(r.Message().empty()) << c.name;
  }
  EXPECT_TRUE(plat::FileExists(userDir + "机床一.ini"));
  EXPECT_FALSE(plat::FileExists(GetDataRoot() + "Parameter\\up.ini"));
  // Restore and delete also take a name from the caller, so a path that climbs out of the user
  // folder must be refused there too.
  EXPECT_EQ(params.RestoreParams(userDir, "..\\Default\\SysPara.par").status, ParamFileResult::Refused);
  EXPECT_FALSE(CSysParam::DeleteUserBackup("..\\Default\\SysPara.par"));
}

TEST_F(BackupTest, ExistingNameNeedsConfirmation) {
  ASSERT_EQ(params.BackupParams(userDir, "m", false).status, ParamFileResult::Done);
  params.SetFloat(12005, 12.0f);
  ParamFileResult r = params.BackupParams(userDir, "m", false);
  EXPECT_EQ(r.status, ParamFileResult::NeedsConfirm);
  EXPECT_EQ(r.messageId, 40217);
  // Offset 84 is the value of 12005, right after its number at 80. It still holds 10 from the
  // first backup although memory already has 12.
  EXPECT_FLOAT_EQ(GetF(ReadFile(userDir + "m.ini"), 84), 10.0f) << "not written before the confirmation";
  EXPECT_EQ(params.BackupParams(userDir, "m", true).status, ParamFileResult::Done);
  EXPECT_FLOAT_EQ(GetF(ReadFile(userDir + "m.ini"), 84), 12.0f);
  // Confirming the overwrite does not help when the folder is missing; that has its own message.
  EXPECT_EQ(params.BackupParams("\\nowhere\\", "m", true).messageId, 40999);
}

TEST_F(BackupTest, RestoreListAndDelete) {
  ASSERT_TRUE(params.WriteBackup(userDir + "one.ini"));
  ASSERT_TRUE(params.WriteBackup(userDir + "two.txt"));
  // The folder's name matches both patterns used below, so it shows that directories are left out
  // of the list.
  ASSERT_TRUE(plat::CreateDirectory(userDir + "folder.ini"));
  struct utimbuf t {};
  t.actime = t.modtime = 1700000000;  // 2023-11-14 22:13 UTC
  ASSERT_EQ(::utime(root.host(userDir + "one.ini").c_str(), &t), 0);

  auto all = CSysParam::ListBackupFiles(userDir, "*.*");
  std::set<std::string> names;
  for (const auto& f : all) names.insert(f.name);
  EXPECT_EQ(names, (std::set<std::string>{"one.ini", "two.txt"}));
  // The time is the machine's local time: China's, UTC and New York's.
  const char* const oldTz = std::getenv("TZ");
  // The text is copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string keptTz = oldTz ? oldTz : "";
  // POSIX zone strings count hours west of UTC, so CST-8 is eight hours ahead: 22:13 becomes 06:13
  // the next day, while EST5 gives 17:13.
  for (auto [tz, shown] :
       {std::pair{"CST-8", "2023-11-15   06:13"}, {"UTC0", "2023-11-14   22:13"}, {"EST5", "2023-11-14   17:13"}}) {
    ::setenv("TZ", tz, 1);
    ::tzset();
    // Without this flag the loop would pass even if one.ini were missing from the list.
    bool seen = false;
    for (const auto& f : CSysParam::ListBackupFiles(userDir, "*.ini"))
      if (f.name == "one.ini") {
        EXPECT_EQ(f.modified, shown) << tz;
        seen = true;
      }
    EXPECT_TRUE(seen);
  }
  // The checks above use EXPECT, which does not leave the test on failure, so the zone is put back
  // for the tests that follow. An unset variable is unset again rather than left empty.
  if (oldTz)
    ::setenv("TZ", keptTz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(CSysParam::ListBackupFiles(userDir, "*.ini").size(), 1u);

  EXPECT_TRUE(CSysParam::DeleteUserBackup("one.ini"));
  EXPECT_FALSE(plat::FileExists(userDir + "one.ini"));
}

}  // namespace
