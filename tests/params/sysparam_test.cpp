// The parameter store and "SysPara.par": layout, defaults, round trip and
// the handling of damaged files.

#include <cmath>
#include <limits>

#include "tests/params/paramtest.h"

namespace {

using StoreTest = ParamsTest;

TEST_F(StoreTest, TableSizesMatchTheThreeFileLayouts) {
  // Each total starts with what its file holds besides records: SysPara.par has a 4-byte magic
  // word and the reserved slot, the tagged backup has nothing, the fixed backup has its header.
  // With 8 reserved bytes, a 2732-byte SysPara.par gives 2732 - 4 - 8 = 2720 bytes of tagged
  // records.
  int records = 0, sysPara = 4 + params::kSysParaReservedSize, tagged = 0, fixed = params::kFixedHeaderSize;
  for (const params::RecordDef& r : params::Records()) {
    ++records;
    sysPara += 4 + r.ValueBytes();
  }
  for (int32_t n : params::BackupOrder()) tagged += 4 + params::FindRecord(n)->ValueBytes();
  // The fixed layout stores no record numbers, so position alone identifies a value. An item with
  // number 0 is a gap of skipBytes, which must be counted or everything after it shifts.
  for (const params::FixedItem& f : params::FixedLayout())
    fixed += f.number ? params::FindRecord(f.number)->ValueBytes() : f.skipBytes;
  EXPECT_EQ(records, params::kRecordCount);
  EXPECT_EQ(static_cast<int>(params::BackupOrder().size()), params::kRecordCount);
  EXPECT_EQ(sysPara, params::kSysParaSize);
  EXPECT_EQ(tagged, params::kTaggedBackupSize);
  EXPECT_EQ(fixed, params::kFixedBackupSize);
}

TEST_F(StoreTest, FirstStartWritesTheDefaultFileInItsGoldenLayout) {
  params.LoadFromFile();
  auto d = ReadFile(GetSysParaPath());
  // The literal size and offsets pin the format itself: a change made consistently to the tables
  // and their constants still fails here, because existing files would no longer read back.
  ASSERT_EQ(d.size(), 2732u);
  EXPECT_EQ(Get32(d, 0), 666u);
  // Offsets point at the record's number; its values follow 4 bytes later. 14500 at 12 has three
  // values and ends at 28, and the reserved slot pushes 14509 to 36.
  struct {
    size_t offset;
    uint32_t number;
  } records[] = {{4, 91500},    {12, 14500},   {36, 14509},   {44, 14502},   {180, 11500},
                 {476, 21500},  {1004, 61001}, {2328, 31003}, {2352, 81503}, {2376, 81506},
                 {2504, 81529}, {2524, 81512}, {2660, 71008}, {2724, 12020}};
  for (const auto& r : records) EXPECT_EQ(Get32(d, r.offset), r.number) << r.offset;
  for (size_t i = 28; i < 36; ++i) EXPECT_EQ(d[i], 0) << "reserved byte " << i;
  // The values of 61001 fill 1008 to 2327, which is 1320 bytes or 15 tool entries of 88 bytes.
  for (size_t i = 1008; i < 2328; ++i) ASSERT_EQ(d[i], 0) << "tool block byte " << i;
  EXPECT_FLOAT_EQ(GetF(d, 328), 3000.0f);              // 11000
  EXPECT_FLOAT_EQ(GetF(d, 480), 0.001f);               // 21500
  EXPECT_EQ(static_cast<int32_t>(Get32(d, 896)), -1);  // 41503
  EXPECT_EQ(Get32(d, 2332), 8u);                       // 31003
  EXPECT_FLOAT_EQ(GetF(d, 2680), 1000.0f);             // 12017
  // A missing file is a normal first start, so it logs nothing.
  EXPECT_TRUE(log.empty());
}

TEST_F(StoreTest, SaveLoadSaveIsByteEqualAndKeepsTheReservedSlot) {
  params.LoadFromFile();
  auto d = ReadFile(GetSysParaPath());
  const uint8_t reserved[8] = {1, 2, 3, 4, 0xFE, 0xED, 0xFA, 0xCE};
  // Nonzero bytes are needed here: with zeros, a save that simply cleared the slot would pass
  // unnoticed.
  std::memcpy(d.data() + 28, reserved, 8);
  PutF(d, 8, 1.0f);               // 91500 holds an int: written back as found (bit pattern)
  PutF(d, 400, 123.5f);           // 12005
  Put32(d, 1008 + 5, 0xAB);       // an opaque byte of tool entry 0
  // Entry 1 starts at 1008 + 88 = 1096, and its Z offset lies 84 bytes in, at 1180.
  PutF(d, 1008 + 88 + 84, 2.5f);  // Z offset of tool entry 1
  Put32(d, 2368, 7);              // fourth value of 81503
  ASSERT_TRUE(plat::WriteFileAtomic(GetSysParaPath(), d));

  // A second store is used so that the values can only come from the file, not from what params
  // still holds in memory.
  CSysParam loaded;
  loaded.SetLogHook([this](const std::string& l) { log.push_back(l); });
  loaded.LoadFromFile();
  EXPECT_FLOAT_EQ(loaded.GetFloat(12005), 123.5f);
  EXPECT_FLOAT_EQ(loaded.GetToolEntry(1).offsetZ, 2.5f);
  EXPECT_EQ(loaded.GetToolEntry(0).opaque[5], 0xAB);
  EXPECT_EQ(loaded.GetInt(81503, 3), 7);
  ASSERT_TRUE(loaded.SaveToFile());
  EXPECT_EQ(ReadFile(GetSysParaPath()), d);
}

TEST_F(StoreTest, ValueNumbersInsideRecordsAndHiddenValues) {
  params.SetDefaults();
  params.SetFloat(12505, 4321.0f);
  // 12505 is the second value of the record 12504, so the number 12505 and the pair (12504, 1)
  // reach the same storage.
  EXPECT_FLOAT_EQ(params.GetFloat(12504, 1), 4321.0f);
  params.SetInt(81503, 9, 4);  // fifth value: no number of its own
  EXPECT_EQ(params.GetInt(81503, 4), 9);
  EXPECT_EQ(params.GetInt(81506), 0) << "81506 is its own record, not value 3 of 81503";
  // Value indexes count from 0, so the five values of 81503 end at index 4. Index 5 must read as 0
  // and not run on into the next record.
  EXPECT_EQ(params.GetInt(81503, 5), 0) << "beyond the record";
  EXPECT_EQ(params.GetInt(12345), 0) << "no such parameter";
  params.SetInt(12345, 5);  // ignored, nothing else changes
  EXPECT_FLOAT_EQ(params.GetFloat(12504), 6000.0f);
}

// SetDefaults is not a full reset: a caller that needs a known third tool value has to set it
// itself.
TEST_F(StoreTest, DefaultsLeaveTheThirdToolValuesAsTheyAre) {
  params.SetFloat(31007, 1.5f, 2);
  params.SetFloat(31007, 2.5f, 0);
  params.SetDefaults();
  EXPECT_FLOAT_EQ(params.GetFloat(31007, 2), 1.5f);
  EXPECT_FLOAT_EQ(params.GetFloat(31007, 0), 0.0f);
}

TEST_F(StoreTest, DamagedFilesGiveDefaultsForWhatIsBadOnly) {
  params.LoadFromFile();
  const auto good = ReadFile(GetSysParaPath());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int number;       // the value that must be its default afterwards
    double expected;  // its default
    // False only where the damage hits 12005 itself, at offset 400.
    bool othersKept;  // 12005 set to 77 survives
    // One line is expected per damaged file, even for the short one, where everything past byte
    // 1000 is lost. The changed magic word is accepted silently and overrides this with 0.
    size_t logLines = 1;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"another magic word: read as it stands", [](auto& d) { Put32(d, 0, 667); }, 12501, 500, true, 0},
      {"short file", [](auto& d) { d.resize(1000); }, 31003, 8, true},
      {"float out of range", [](auto& d) { PutF(d, 400, 9999.0f); }, 12005, 10, false},
      {"pulse equivalent 0", [](auto& d) { PutF(d, 480, 0.0f); }, 21500, 0.001, true},
      {"not a number", [&](auto& d) { PutF(d, 152, nan); }, 12501, 500, true},
      {"direction 0", [](auto& d) { Put32(d, 184, 0); }, 11500, 1, true},
      {"yes/no 2", [](auto& d) { Put32(d, 440, 2); }, 11002, 1, true},
      {"tool count past the table", [](auto& d) { Put32(d, 2332, 99); }, 31003, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = good;
    // Written before the damage, so that the out-of-range case can overwrite it. In the short
    // file, offset 400 still lies inside the 1000 bytes left.
    PutF(d, 400, 77.0f);  // 12005, a good value
    c.damage(d);
    ASSERT_TRUE(plat::WriteFileAtomic(GetSysParaPath(), d));
    log.clear();
    CSysParam p;
    p.SetLogHook([this](const std::string& l) { log.push_back(l); });
    p.LoadFromFile();
    const params::ValueAddress a = *params::FindValue(c.number);
    // The record's type picks the getter, since the table keeps float and integer defaults alike
    // as double.
    if (a.record->type == params::ValueType::Float)
      EXPECT_FLOAT_EQ(p.GetFloat(c.number), static_cast<float>(c.expected));
    else
      EXPECT_EQ(p.GetInt(c.number), static_cast<int>(c.expected));
    if (c.othersKept) {
      EXPECT_FLOAT_EQ(p.GetFloat(12005), 77.0f);
    }
    EXPECT_EQ(log.size(), c.logLines);
    // Defaults replace bad values in memory only; the damaged bytes stay on disk until something
    // calls SaveToFile.
    EXPECT_EQ(ReadFile(GetSysParaPath()), d) << "loading never rewrites the file";
  }
}

TEST_F(StoreTest, NonFiniteToolFloatsAreZeroedOnLoad) {
  params.LoadFromFile();
  auto d = ReadFile(GetSysParaPath());
  // Entry 2 starts at 1008 + 176 = 1184, so the infinity goes to 1256 and the good X offset to
  // 1260. Only the bad float may be zeroed, not the whole entry.
  PutF(d, 1008 + 2 * 88 + 72, std::numeric_limits<float>::infinity());
  PutF(d, 1008 + 2 * 88 + 76, 3.0f);
  ASSERT_TRUE(plat::WriteFileAtomic(GetSysParaPath(), d));
  params.LoadFromFile();
  EXPECT_EQ(params.GetToolEntry(2).value72, 0.0f);
  EXPECT_EQ(params.GetToolEntry(2).offsetX, 3.0f);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(StoreTest, ToolCountStaysInsideTheToolBlock) {
  // ToolCount clamps to 0..15, the entries the block can hold. This differs from loading, where a
  // stored 99 is replaced by the default 8.
  for (auto [stored, used] : {std::pair{8, 8}, {15, 15}, {99, 15}, {-3, 0}}) {
    params.SetInt(31003, stored);
    EXPECT_EQ(params.ToolCount(), used) << stored;
  }
  // Valid indexes are 0 to 14, so 15 is the first one past the block.
  EXPECT_EQ(params.GetToolEntry(15).offsetX, 0.0f);  // out of the block: a zero entry
}

TEST_F(StoreTest, SaveFailsWhenTheFolderIsGone) {
  params.SetDefaults();
  // Saving must report the missing folder by returning false; it does not create the folder again.
  std::filesystem::remove_all(root.host(GetDefaultParamDir()));
  EXPECT_FALSE(params.SaveToFile());
}

}  // namespace
