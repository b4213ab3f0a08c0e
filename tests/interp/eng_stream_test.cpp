// The Eng520 segment stream of the simulation: moves between blocks, start
// line, resume point, single tool, rotation and mirror, feed and speed.

#include <gtest/gtest.h>

#include "tests/interp/eng_testutil.h"

namespace {

// Builds small Eng520 programs from hand-written blocks and compares the segments the stream gives
// for them with expected lists. Block holds plain records, WriteEng520 scrambles them into file
// bytes, PutProgram stores those below the temporary root, and WalkStream sets up the stream,
// applies the transform and collects segments until the stream stops. In the lists, kind 0 is a
// rapid and kind 1 a feed move. The last test needs no program: it decodes run settings from raw
// bytes.
struct Want {
  int32_t kind;
  double x, y, z;
};
// The size check comes first because the loop indexes got by the length of want. A failed ASSERT
// leaves this helper but not the calling test.
void ExpectSegments(const std::vector<EngSegment>& got, const std::vector<Want>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << what << " segment " << i;
    EXPECT_NEAR(got[i].x, want[i].x, 1e-5) << what << " segment " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-5) << what << " segment " << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-5) << what << " segment " << i;
  }
}

// Operands go into the records exactly as given, while the writer negates the start point's Z. The
// records stay plain here; WriteEng520 scrambles a copy with method 6 and the two key bytes, so a
// stream that failed to descramble would read wrong codes.
engw::Block520 Block(engw::P3 start, std::initializer_list<std::pair<uint8_t, std::vector<float>>> recs,
                     uint16_t toolIndex = 0) {
  engw::Block520 b;
  b.start = start;
  b.toolIndex = toolIndex;
  b.method = 6;
  b.k1 = 0x31;
  b.k2 = 0x9C;
  for (const auto& [code, ops] : recs) {
    b.records.push_back(code);
    for (float f : ops) engw::PutF32(b.records, f);
  }
  return b;
}

std::string TwoBlocks(const TempCeRoot& root) {
  return engt::PutProgram(root,
                          engw::WriteEng520({}, {
                                                    Block({5, 5, -1}, {{0x03, {6, 5}}, {0x02, {6}}}),
                                                    Block({6.0005f, 6, -2}, {{0x01, {7}}}, 1),  // joins within 0.001
                                                    Block({0, 0, -1}, {{0x03, {1, 1}}}, 2),
                                                }));
}

// The first block gives a lift, a traverse, a plunge and two lines. The second starts 0.0005 from
// where the first ended, so it is joined by a feed move in Z alone. That move keeps X at 6: an X
// of 6.0005 would miss the 1e-5 tolerance. The third starts far away and needs lift, traverse and
// plunge again.
TEST(EngStream, MovesBetweenBlocks) {
  TempCeRoot root;
  EngRunSettings run;
  run.safeHeight_mm = 12;
  const auto pass = engt::WalkStream(TwoBlocks(root), run);
  EXPECT_EQ(pass.error, kEngNoError);
  ExpectSegments(pass.segments,
                 {{0, 5, 5, 12},
                  {0, 5, 5, 12},
                  {1, 5, 5, -1},
                  {1, 6, 5, -1},
                  {1, 6, 6, -1},
                  {1, 6, 6, -2},
                  {1, 7, 6, -2},
                  {0, 7, 6, 12},
                  {0, 0, 0, 12},
                  {1, 0, 0, -1},
                  {1, 1, 1, -1}},
                 "blocks");
  // Lines count segments from 1, and the rapids the stream puts in between blocks are counted too.
  for (size_t i = 0; i < pass.segments.size(); ++i) EXPECT_EQ(pass.segments[i].line, int(i + 1));
  // The tool of the lift and traverse is the previous block's.
  EXPECT_EQ(pass.segments[0].tool, 1);
  // Segment tools are the block's toolIndex plus 1. The joining move at index 5 already belongs to
  // the second block, so index 1 gives tool 2.
  EXPECT_EQ(pass.segments[5].tool, 2);
  EXPECT_EQ(pass.segments[7].tool, 2);
  EXPECT_EQ(pass.segments[8].tool, 2);
  EXPECT_EQ(pass.segments[9].tool, 3);
}

TEST(EngStream, StartLineAndResumePoint) {
  TempCeRoot root;
  const auto path = TwoBlocks(root);
  EngRunSettings run;
  // Segments 1 to 3 are left out and one rapid to the end of segment 3, at the safe height, is put
  // in front: 11 - 3 + 1 = 9 segments.
  run.startLine = 4;
  auto pass = engt::WalkStream(path, run);
  ExpectSegments(pass.segments,
                 {{0, 6, 5, 10},
                  {1, 6, 5, -1},  // a rapid over segment 4, then segment 4 fed
                  {1, 6, 6, -1},
                  {1, 6, 6, -2},
                  {1, 7, 6, -2},
                  {0, 7, 6, 10},
                  {0, 0, 0, 10},
                  {1, 0, 0, -1},
                  {1, 1, 1, -1}},
                 "start line 4");
  EXPECT_EQ(pass.segments[1].line, 4);
  EXPECT_EQ(pass.segments[2].line, 5);

  // Clears the start line as well, which would otherwise lie behind the end line of 3.
  run = {};
  run.endLine = 3;
  pass = engt::WalkStream(path, run);
  EXPECT_EQ(pass.segments.size(), 3u) << "the end line closes the program";

  // Resume at the third block: its head lies where the second block ends.
  CEng520Reader r;
  ASSERT_EQ(engt::OpenProgram(r, path), kEngNoError);
  ASSERT_TRUE(r.ReadBlock(nullptr));
  ASSERT_TRUE(r.ReadBlock(nullptr));
  // Block 3, 7 segments already done, and the file position of that block's head. The two reads
  // above are needed to bring the handle there.
  const EngResumePoint resume{3, 7, int32_t(r.GetHandle().GetPosition())};
  pass = engt::WalkStream(path, {}, resume);
  EXPECT_EQ(pass.error, kEngNoError);
  // The first block read is taken as the start: joined at (0, 0), a plunge.
  ExpectSegments(pass.segments, {{1, 0, 0, -1}, {1, 1, 1, -1}}, "resume");
  EXPECT_EQ(pass.segments[0].line, 8);
  // A resume index past the program is no resume point: read from the start.
  pass = engt::WalkStream(path, {}, {9, 7, 400});
  EXPECT_EQ(pass.segments.size(), 11u);
}

// The chosen tool is compared in the numbering of the segments, from 1, so 1 selects the block
// with toolIndex 0. Its lift, traverse, plunge and two lines make the 5 segments.
TEST(EngStream, SingleToolKeepsOnlyItsPaths) {
  TempCeRoot root;
  EngRunSettings run;
  run.singleTool = true;
  run.chosenTool = 1;
  const auto pass = engt::WalkStream(TwoBlocks(root), run);
  ASSERT_EQ(pass.segments.size(), 5u);
  for (const auto& s : pass.segments) EXPECT_EQ(s.tool, 1);
}

TEST(EngStream, RotationAndMirror) {
  TempCeRoot root;
  const auto path = engt::PutProgram(
      root,
      engw::WriteEng520({}, {
                                Block({0, 0, 0}, {{0x03, {10, 0}}, {0x10, {10, 4, 10, 2}}, {0x12, {12, 0, 11, 0}}}),
                            }));
  // One row per transform. Sense 0 turns counter-clockwise, taking (10, 0) to (0, 10) at 90
  // degrees; sense 1 turns the other way. Mirror 1 negates Y and mirror 2 negates X.
  struct Case {
    int angle, sense, mirror;
    double x, y;  // end of the line
    int32_t xyArc, zxArc;
  };
  const Case cases[] = {
      {0, 1, 0, 10, 0, kMoveArcCwXY, kMoveArcCwZX},
      {90, 0, 0, 0, 10, kMoveArcCwXY, kMoveArcCcwYZ},  // ZX becomes YZ; counter-clockwise turn reverses ZX
      {90, 1, 0, 0, -10, kMoveArcCwXY, kMoveArcCwYZ},
      {180, 1, 0, -10, 0, kMoveArcCwXY, kMoveArcCcwZX},
      {0, 1, 1, 10, 0, kMoveArcCcwXY, kMoveArcCwZX},  // mirror Y: XY arcs reverse, ZX keep
      {0, 1, 2, -10, 0, kMoveArcCcwXY, kMoveArcCcwZX},
  };
  // The block starts at the origin, so it is joined without rapids: segment 0 is the plunge, 1 the
  // line, 2 the XY arc and 3 the ZX arc.
  for (const auto& c : cases) {
    const auto pass = engt::WalkStream(path, {}, {}, c.angle, c.sense, c.mirror);
    ASSERT_EQ(pass.segments.size(), 4u);
    EXPECT_NEAR(pass.segments[1].x, c.x, 1e-9) << c.angle << "/" << c.mirror;
    EXPECT_NEAR(pass.segments[1].y, c.y, 1e-9) << c.angle << "/" << c.mirror;
    EXPECT_EQ(pass.segments[2].kind, c.xyArc) << c.angle << "/" << c.mirror;
    EXPECT_EQ(pass.segments[3].kind, c.zxArc) << c.angle << "/" << c.mirror;
  }
  const auto mirrored = engt::WalkStream(path, {}, {}, 0, 1, 1);
  EXPECT_NEAR(mirrored.segments[2].cy, -2, 1e-9);
  EXPECT_NEAR(mirrored.segments[2].y, -4, 1e-9);
}

// The second block starts where the first ends, so each block gives one joining move and one line,
// and the lines are segments 1 and 3.
TEST(EngStream, FeedAndSpindle) {
  TempCeRoot root;
  auto slow = Block({0, 0, 0}, {{0x01, {1}}});
  slow.feed = 0.5f;
  slow.spindle = 5;
  auto fast = Block({1, 0, 0}, {{0x01, {2}}});
  fast.feed = 25;
  fast.spindle = 9000;
  const auto path = engt::PutProgram(root, engw::WriteEng520({}, {slow, fast}));
  EngRunSettings run;
  run.defaultFeed_mm_min = 600;
  run.rapidSpeed_mm_min = 3000;
  run.defaultSpindle_rpm = 12000.7f;
  auto pass = engt::WalkStream(path, run);
  ASSERT_EQ(pass.segments.size(), 4u);
  // The default is per minute and a segment's feed per second: 600 / 60 = 10. A block's own feed
  // is passed on unconverted, as the 25 below shows.
  EXPECT_DOUBLE_EQ(pass.segments[1].feed, 10) << "F below 1: the default feed";
  EXPECT_FLOAT_EQ(pass.segments[1].spindle, 12000) << "S below 10: the default's whole part";
  EXPECT_DOUBLE_EQ(pass.segments[3].feed, 25);
  EXPECT_FLOAT_EQ(pass.segments[3].spindle, 9000);
  // The forced defaults replace valid block values too. The forced spindle speed keeps its
  // fraction, 12000.7, unlike the fallback for a low S.
  run.useDefaultFeed = run.useDefaultSpindle = true;
  pass = engt::WalkStream(path, run);
  EXPECT_DOUBLE_EQ(pass.segments[3].feed, 10);
  EXPECT_FLOAT_EQ(pass.segments[3].spindle, 12000.7f);
}

TEST(EngStream, DropsTinyEndsAndRefusesFarCoordinates) {
  TempCeRoot root;
  auto path = engt::PutProgram(
      root, engw::WriteEng520({}, {
                                      Block({0, 0, 0}, {{0x01, {1e-12f}}, {0x01, {0}}, {0x01, {3}}}),
                                  }));
  auto pass = engt::WalkStream(path);
  EXPECT_EQ(pass.error, kEngNoError);
  // The plunge and three records would make four segments; three are expected, as the 1e-12 end
  // gives none. Zero length alone does not drop a move.
  ExpectSegments(pass.segments, {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 3, 0, 0}}, "tiny ends");

  // Far coordinates are damage, as a start point so far away is.
  path =
      engt::PutProgram(root, engw::WriteEng520({}, {Block({0, 0, 0}, {{0x01, {1}}, {0x01, {2e5f}}, {0x01, {3}}})}));
  pass = engt::WalkStream(path);
  EXPECT_EQ(pass.error, kEngErrData);
  // Segments before the bad record are still delivered, but the error ends the pass, so the line
  // to X 3 after it never appears.
  ExpectSegments(pass.segments, {{1, 0, 0, 0}, {1, 1, 0, 0}}, "up to the far end");

  path = engt::PutProgram(root, engw::WriteEng520({}, {Block({10000, 0, 0}, {{0x01, {1}}})}));
  pass = engt::WalkStream(path);
  EXPECT_EQ(pass.error, kEngErrData);
  EXPECT_TRUE(pass.segments.empty());

  // An unknown code only ends its block.
  {
    engw::Block520 b = Block({0, 0, 0}, {{0x01, {1}}});
    // The writer runs the plain records through Descramble and throws if that fails, so this block
    // needs a method that accepts an unknown code.
    b.method = 0;
    b.records.push_back(0x99);
    path = engt::PutProgram(root, engw::WriteEng520({}, {b, Block({1, 0, 0}, {{0x01, {2}}})}));
  }
  pass = engt::WalkStream(path);
  EXPECT_EQ(pass.error, kEngNoError);
  // Two from each block: the joining move and the line. The second block is still read after the
  // first one's unknown code.
  EXPECT_EQ(pass.segments.size(), 4u);

  pass = engt::WalkStream(engt::PutProgram(root, engw::Protect(engw::WriteEng520({}, {}), engt::kPassword)), {}, {},
                          0, 1, 0, EngPassword{});
  // WalkStream returns as soon as Init fails; gateFailed tells a refused password from other read
  // errors.
  EXPECT_TRUE(pass.gateFailed);
  EXPECT_EQ(pass.error, kEngErrRead);
}

}  // namespace

namespace {

TEST(EngStream, SettingsFromTheRunStartBlock) {
  engw::Bytes block(272, 0);
  eng::StoreU32(&block[0xcc], 4);
  eng::StoreU32(&block[0xd0], 99);
  eng::StoreF32(&block[0xd4], 18000);
  eng::StoreF32(&block[0xd8], 1200);
  block[0xdc] = 1;
  eng::StoreF32(&block[0xe0], 15);
  eng::StoreF32(&block[0xe4], 6000);
  eng::StoreU32(&block[0xe8], 1);
  eng::StoreU32(&block[0xec], 3);
  const auto s = EngRunSettings::FromRunBlock(block.data(), block.size());
  EXPECT_EQ(s.startLine, 4);
  EXPECT_EQ(s.endLine, 99);
  EXPECT_FLOAT_EQ(s.defaultSpindle_rpm, 18000);
  EXPECT_FLOAT_EQ(s.defaultFeed_mm_min, 1200);
  EXPECT_TRUE(s.useDefaultSpindle);
  // Only the spindle flag was set, so this catches a decoder that takes one flag for the other.
  EXPECT_FALSE(s.useDefaultFeed);
  EXPECT_FLOAT_EQ(s.safeHeight_mm, 15);
  EXPECT_FLOAT_EQ(s.rapidSpeed_mm_min, 6000);
  EXPECT_TRUE(s.singleTool);
  EXPECT_EQ(s.chosenTool, 3u);
  // The start line at 0xcc lies within the 0xe0 bytes passed, yet it is not taken: a block too
  // short for all fields is ignored as a whole.
  EXPECT_EQ(EngRunSettings::FromRunBlock(block.data(), 0xe0).startLine, 0) << "a short block gives the defaults";
}

}  // namespace
