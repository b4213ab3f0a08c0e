#include "common/crc32.h"

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "tests/testsupport/tempcefs.h"

namespace {
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::vector<uint8_t> Read(const char* path) {
  std::vector<uint8_t> d;
  plat::ReadWholeFile(path, &d);
  return d;
}
}  // namespace

TEST(Crc32, CheckValueAndStepwiseUse) {
  EXPECT_EQ(CCrc32::Of("123456789", 9), 0xCBF43926u);  // the standard check value
  EXPECT_EQ(CCrc32::Of("", 0), 0u);
  CCrc32 calc;
  uint32_t crc = 0;
  calc.Begin(crc);
  calc.Update("1234", 4, crc);
  calc.Update("56789", 5, crc);
  calc.End(crc);
  EXPECT_EQ(crc, 0xCBF43926u);
  calc.End(crc);  // a second End changes nothing
  EXPECT_EQ(crc, 0xCBF43926u);
  EXPECT_EQ(CCrc32::Reflect(0x1, 8), 0x80u);
  EXPECT_EQ(CCrc32::Reflect(0xF0000001u, 4), 0x8u);
}

TEST(Crc32, TrailerAcceptRejectAndAbsent) {
  TempCeRoot root;
  // Append: +7 bytes, ends in '8','8',0, verifies.
  ASSERT_TRUE(plat::WriteFileAtomic("\\a.ini", Bytes("payload bytes")));
  ASSERT_TRUE(AppendFileCrc("\\a.ini"));
  auto a = Read("\\a.ini");
  ASSERT_EQ(a.size(), 13u + 7u);
  EXPECT_EQ(a[17], '8');
  EXPECT_EQ(a[18], '8');
  EXPECT_EQ(a[19], 0);
  EXPECT_TRUE(VerifyFileCrc("\\a.ini"));
  // Twice: the second trailer covers the first; still good.
  ASSERT_TRUE(AppendFileCrc("\\a.ini"));
  EXPECT_TRUE(VerifyFileCrc("\\a.ini"));

  struct Case {
    const char* name;
    std::vector<uint8_t> content;
    bool verifies;
    bool keptAfter;
  };
  auto good = Bytes("record");
  auto trailer = MakeCrcTrailer(good.data(), good.size());
  auto withTrailer = good;
  withTrailer.insert(withTrailer.end(), trailer.begin(), trailer.end());
  auto damaged = withTrailer;
  damaged[2] ^= 0x01;
  std::vector<uint8_t> trailerOnly = {0, 0, 0, 0, '8', '8', 0};
  std::vector<uint8_t> noTrailerZeros = {1, 2, 3, 0, 0, 0, 0, 9, 9, 9};  // zeros where a CRC would stand
  std::vector<uint8_t> allZeros(71, 0);                                  // a state file a power cut left zero-filled
  const Case cases[] = {
      {"\\good.ini", withTrailer, true, true},
      {"\\damaged.ini", damaged, false, false},
      {"\\short.ini", {1, 2, 3}, true, true},
      {"\\plain.ini", Bytes("no trailer here at all"), true, true},
      {"\\trailer-only.ini", trailerOnly, false, true},
      // A stored CRC of 0 is damage, marks or not; the caller deletes the file.
      {"\\zeros.ini", noTrailerZeros, false, true},
      {"\\all-zeros.ini", allZeros, false, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(plat::WriteFileAtomic(c.name, c.content));
    EXPECT_EQ(VerifyFileCrc(c.name), c.verifies) << c.name;
    EXPECT_EQ(plat::FileExists(c.name), c.keptAfter) << c.name;
  }
  EXPECT_TRUE(VerifyFileCrc("\\missing.ini"));

  // Whether the bytes carry a matching trailer.
  EXPECT_TRUE(EndsInCrcTrailer(withTrailer));
  EXPECT_FALSE(EndsInCrcTrailer(damaged));
  EXPECT_FALSE(EndsInCrcTrailer(good));
  EXPECT_FALSE(EndsInCrcTrailer(noTrailerZeros));
  EXPECT_FALSE(EndsInCrcTrailer({}));
}

TEST(Crc32, WriteWithCrcIsOneAtomicWrite) {
  TempCeRoot root;
  std::vector<uint8_t> payload(72, 0x5A);
  ASSERT_TRUE(WriteFileWithCrc("\\Coordinate.ini", payload));
  auto d = Read("\\Coordinate.ini");
  ASSERT_EQ(d.size(), 79u);
  EXPECT_TRUE(VerifyFileCrc("\\Coordinate.ini"));
}
