// The Eng520 reader: header, block walk over every scramble method, record
// decoding and the G-code text of the conversion.

#include <gtest/gtest.h>

#include "tests/interp/eng_testutil.h"

namespace {

// Writes Eng520 programs with the engw helpers, stores them under a temporary root and reads them
// back through CEng520Reader. Walk520 serves where only the error and the positions matter. The
// tests that drive the reader directly keep its order: OpenProgram, ReadBlock, then for the
// records Descramble once and DecodeRecord, WriteGCode and AdvanceRecord in a loop. The sample
// records are shared, so changing one means changing the expected moves of the scramble test too.
engw::Header520 TestHeader520() {
  engw::Header520 h;
  h.min = {-1, -2, -3};
  h.max = {10, 20, 0.5f};
  h.tools = {"V 30deg", "flat 2"};
  return h;
}

// Depths are stored positive and read back as negative Z: operand 0.5 gives Z-0.5. In the codes up
// to 0x07, bits 1, 2 and 4 select X, Y and Z; an axis left out keeps its value.
engw::Bytes SampleRecords() {
  engw::Bytes r;
  engw::Rec520(r, 0x07, {1, 2, 0.5f});  // line X1 Y2 Z-0.5
  engw::Rec520(r, 0x01, {3});           // X3
  engw::Rec520(r, 0x06, {4, 1});        // Y4 Z-1
  engw::Rec520(r, 0x10, {5, 4, 4, 4});  // arc to (5, 4)
  engw::Rec520(r, 0x22, {0, 0});        // full circle: no motion
  engw::Rec520(r, 0x50, {2, 0});        // Z-2
  engw::Rec520(r, 0xB0, {0});           // nothing
  engw::Rec520(r, 0x15, {7, 3, 0, 0});  // YZ arc to Y7 Z-3
  return r;
}

TEST(Eng520, EveryScrambleMethodReadsBackTheSameMoves) {
  TempCeRoot root;
  // A record without motion still yields a position: the circle repeats (5, 4, -1) and 0xB0
  // repeats (5, 4, -2), so eight records give eight entries.
  const std::vector<engt::Point3> want = {{1, 2, -0.5f}, {3, 2, -0.5f}, {3, 4, -1}, {5, 4, -1},
                                          {5, 4, -1},    {5, 4, -2},    {5, 4, -2}, {5, 7, -3}};
  for (int method = 0; method <= 10; ++method) {
    engw::Block520 b;
    b.records = SampleRecords();
    b.method = uint8_t(method);
    b.k1 = 2;
    b.k2 = 0xA7;
    for (bool protect : {false, true}) {
      auto bytes = engw::WriteEng520(TestHeader520(), {b, b});
      if (protect) bytes = engw::Protect(bytes, engt::kPassword);
      const auto pass = engt::Walk520(engt::PutProgram(root, bytes));
      ASSERT_EQ(pass.error, kEngNoError) << "method " << method;
      // The block is written twice, so 2 * 8 = 16 positions show that the walk went on into the
      // second one.
      ASSERT_EQ(pass.positions.size(), 2 * want.size()) << "method " << method;
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_FLOAT_EQ(pass.positions[i].x, want[i].x) << method << " record " << i;
        EXPECT_FLOAT_EQ(pass.positions[i].y, want[i].y) << method << " record " << i;
        EXPECT_FLOAT_EQ(pass.positions[i].z, want[i].z) << method << " record " << i;
      }
    }
  }
}

TEST(Eng520, HeaderBlockFieldsAndEmptyBlocks) {
  TempCeRoot root;
  engw::Block520 empty;
  engw::Block520 b;
  b.toolIndex = 1;
  b.start = {5, 5, -1};
  b.spindle = 18000;
  b.records = SampleRecords();
  const auto path = engt::PutProgram(root, engw::WriteEng520(TestHeader520(), {empty, b}));
  CEng520Reader r;
  ASSERT_EQ(engt::OpenProgram(r, path), kEngNoError);
  float e[6];
  r.GetExtent(e);
  EXPECT_FLOAT_EQ(e[2], -3);
  EXPECT_FLOAT_EQ(e[5], 0.5f);
  EXPECT_TRUE(r.GetToolInfo(1, nullptr));
  EXPECT_FALSE(r.GetToolInfo(2, nullptr));
  // Starting at -1 tells a size of 0 set by the reader from one never set.
  int64_t size = -1;
  ASSERT_TRUE(r.ReadBlock(&size));
  EXPECT_EQ(size, 0) << "an empty block";
  r.EndBlock();
  ASSERT_TRUE(r.ReadBlock(&size));
  EXPECT_EQ(size, int64_t(SampleRecords().size()));
  // The file's tool index counts from 0, the reader's result from 1.
  EXPECT_EQ(r.GetBlockTool(), 2);
  EXPECT_EQ(r.GetBlockSpindle(), 18000);
  float s[3];
  r.GetBlockStart(s);
  EXPECT_FLOAT_EQ(s[2], -1);
  EXPECT_EQ(r.GetBlockCount(), 1);
}

TEST(Eng520, WritesRecordsAsGCode) {
  TempCeRoot root;
  engw::Block520 b;
  engw::Rec520(b.records, 0x07, {1.0f, 2.0f, 0.5f});
  engw::Rec520(b.records, 0x01, {3.0f});
  engw::Rec520(b.records, 0x04, {1.0f});          // Z-1 from (3, 2)
  engw::Rec520(b.records, 0x01, {0.0f});          // to (0, 2, -1)
  engw::Rec520(b.records, 0x02, {0.0f});          // to (0, 0, -1)
  engw::Rec520(b.records, 0x10, {10, 0, 5, 0});   // after a line
  // Centres are absolute in the file but offsets from the start in the text: from X10 to centre
  // X12 gives I2, and Z stays level, so K is 0.
  engw::Rec520(b.records, 0x12, {10, 1, 12, 1});  // ZX arc: G18
  engw::Rec520(b.records, 0x10, {0, 0, 5, 0});    // back to XY: G17
  engw::Rec520(b.records, 0x23, {3, 2});          // ZX circle
  engw::Rec520(b.records, 0xB0, {0});
  const auto path = engt::PutProgram(root, engw::WriteEng520(TestHeader520(), {b}));
  CEng520Reader r;
  ASSERT_EQ(engt::OpenProgram(r, path), kEngNoError);
  ASSERT_TRUE(r.ReadBlock(nullptr));
  ASSERT_TRUE(r.Descramble());
  std::vector<std::string> texts;
  std::vector<int32_t> kinds;
  do {
    ASSERT_TRUE(r.DecodeRecord(r.GetRecordOffset()));
    int32_t kind;
    std::string text;
    ASSERT_TRUE(r.WriteGCode(&kind, &text));
    texts.push_back(text);
    kinds.push_back(kind);
  } while (!r.AdvanceRecord());
  // Text is modal: G01 is written once, and a plane word only when the plane changes, so the first
  // XY arc has none.
  const std::vector<std::string> want = {
      "G01X1.000Y2.000Z-0.500\r\n",
      "X3.000\r\n",
      "Z-1.000\r\n",
      "X0.000\r\n",
      "Y0.000\r\n",
      "G02X10.000Y0.000I5.000J0.000K0.000\r\n",
      "G18\r\nG02X10.000Z-1.000I2.000J0.000K0.000\r\n",
      "G17\r\nG02X0.000Y0.000I-5.000J0.000K0.000\r\n",
      "G18\r\nG03I3.000J0.000K-1.000\r\n",
      "",
  };
  EXPECT_EQ(texts, want);
  EXPECT_EQ(kinds[6], kMoveArcCwZX);
  EXPECT_EQ(kinds[8], kMoveArcCcwZX);
  EXPECT_EQ(r.GetBlockCount(), 0);
}

TEST(Eng520, RecordWithoutMeaningIsAnError) {
  TempCeRoot root;
  engw::Block520 b;
  engw::Rec520(b.records, 0x03, {1, 1});
  // A bare code byte; the valid record before it must still be handed on.
  b.records.push_back(0x08);
  const auto pass = engt::Walk520(engt::PutProgram(root, engw::WriteEng520(TestHeader520(), {b})));
  EXPECT_EQ(pass.error, kEngErrData);
  EXPECT_EQ(pass.positions.size(), 1u);
}

}  // namespace
