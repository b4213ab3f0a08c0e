// Records built by the command layer: the orientation table, the snapshot
// of the restart path and the wide-text fields.

#include <gtest/gtest.h>

#include <cstring>

#include "driver/drv.h"

namespace {

TEST(DriverRecords, OrientationSelectorsGiveTheirRecords) {
  struct Case {
    int selector;
    int32_t angle;
    uint8_t clockwise;
    int32_t mirror;
  };
  for (Case c : {Case{0, 0, 1, 0}, Case{1, 0, 1, 1}, Case{2, 0, 1, 2}, Case{3, 90, 1, 0}, Case{4, 180, 1, 0},
                 Case{5, 90, 0, 0}}) {
    DrvOrientationRecord r;
    // Filled with a non-zero pattern so that a field or padding byte the function leaves unset
    // shows up.
    std::memset(&r, 0xEE, sizeof r);
    ASSERT_TRUE(DrvOrientationFromSelector(c.selector, &r));
    EXPECT_EQ(r.angle, c.angle) << c.selector;
    EXPECT_EQ(r.clockwise, c.clockwise) << c.selector;
    EXPECT_EQ(r.mirror, c.mirror) << c.selector;
    // The OR is 0 only if all three padding bytes were cleared.
    EXPECT_EQ(r.padding[0] | r.padding[1] | r.padding[2], 0) << c.selector;
  }
  // Selector 6 is past the last one, 5: the call returns false and the record keeps its 7s.
  DrvOrientationRecord untouched{7, 7, {}, 7};
  EXPECT_FALSE(DrvOrientationFromSelector(6, &untouched));
  EXPECT_EQ(untouched.angle, 7);
}

TEST(DriverRecords, SnapshotHoldsTheValuesAtTheirOffsets) {
  DrvSnapshotValues v;
  v.currentLine = 57;
  // Ten floats from 1.5 to 15.0 start at 0x04, so the last lies at 0x04 + 9*4 = 0x28.
  for (int i = 0; i < 10; ++i) v.machinePos[i] = 1.5f * static_cast<float>(i + 1);
  v.piecesDone = 12;
  v.programSize = 4000;
  v.currentTool = 2;
  v.zHeadMask = 0x0005;  // heads 1 and 3
  // The second argument is the value expected at 0x38.
  DrvSnapshot s = CStateSnapshot::Build(v, 3);
  uint8_t bytes[sizeof s];
  // Checks go through raw bytes, so a moved field fails even if its name still works.
  std::memcpy(bytes, &s, sizeof s);
  auto word = [&](size_t off) {
    uint32_t w;
    std::memcpy(&w, bytes + off, 4);
    return w;
  };
  auto real = [&](size_t off) {
    float f;
    std::memcpy(&f, bytes + off, 4);
    return f;
  };
  EXPECT_EQ(word(0x00), 57u);
  EXPECT_EQ(real(0x04), 1.5f);
  EXPECT_EQ(real(0x28), 15.0f);
  EXPECT_EQ(word(0x2c), 12u);
  EXPECT_EQ(word(0x30), 4000u);
  EXPECT_EQ(word(0x34), 2u);
  EXPECT_EQ(word(0x38), 3u);
  EXPECT_EQ(word(0x3c), 0u);
  EXPECT_EQ(word(0x40), 0x0005u);  // mask, then two zero bytes
  for (size_t off = 0x44; off < sizeof s; ++off) EXPECT_EQ(bytes[off], 0) << off;
}

TEST(DriverRecords, WideTextFitsWithItsTerminatorOrLeavesTheFieldEmpty) {
  DrvStartupBlock block{};
  std::string path = "\\硬盘2\\DropIntX.ini";
  ASSERT_TRUE(DrvSetWideText(block.dropIntXPath, 100, path));
  EXPECT_EQ(std::u16string(block.dropIntXPath), u"\\硬盘2\\DropIntX.ini");

  // 99 characters and the terminator fill the 100 units exactly.
  std::string exact(99, 'a');
  ASSERT_TRUE(DrvSetWideText(block.dropIntXPath, 100, exact));
  EXPECT_EQ(block.dropIntXPath[98], u'a');
  EXPECT_EQ(block.dropIntXPath[99], u'\0');

  // 100 characters would need 101 units. The text is refused whole, not shortened, and the earlier
  // run of 'a' is wiped from the field.
  EXPECT_FALSE(DrvSetWideText(block.dropIntXPath, 100, std::string(100, 'b')));
  for (char16_t c : block.dropIntXPath) EXPECT_EQ(c, u'\0');
  for (char16_t c : block.unused0cc) EXPECT_EQ(c, u'\0');  // nothing ran past the field
}

}  // namespace
