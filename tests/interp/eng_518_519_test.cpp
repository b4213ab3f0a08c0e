// The Eng518 and Eng519 readers: header, tool table, moves with the
// transitions between blocks, records of the coded blocks.

#include <gtest/gtest.h>

#include "tests/interp/eng_testutil.h"

namespace {

using engw::P3;

// One expected move. In the lists below kind 0 is a rapid and 1 a feed, and arcs use the kMoveArc
// constants. Arc centres have no place here, so tests of arcs check them separately.
struct Expect {
  int32_t kind;
  float x, y, z;
};
// Compares end points in order. The size check comes first because the loop indexes both lists by
// want; when it fails, only this helper returns and the calling test goes on.
void ExpectMoves(const std::vector<EngMove>& got, const std::vector<Expect>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << what << " move " << i;
    EXPECT_FLOAT_EQ(got[i].x, want[i].x) << what << " move " << i;
    EXPECT_FLOAT_EQ(got[i].y, want[i].y) << what << " move " << i;
    EXPECT_FLOAT_EQ(got[i].z, want[i].z) << what << " move " << i;
  }
}

// Extent is three minimums, then three maximums. With two tools, 1 is the last valid index and 2
// the first refused one.
engw::Header51x Header() {
  engw::Header51x h;
  h.extent = {-1, -2, -2.0f, 30, 40, 0};
  h.tools = {"flat 3mm", "ball 1mm"};
  return h;
}

TEST(Eng518, HeaderExtentAndTools) {
  TempCeRoot root;
  const auto path = engt::PutProgram(root, engw::WriteEng518(Header(), {}));
  CEng518Reader r;
  ASSERT_EQ(engt::OpenProgram(r, path), kEngNoError);
  float e[6];
  r.GetExtent(e);
  EXPECT_FLOAT_EQ(e[2], -2.0f) << "a stored Z minimum of 2.0 reads as -2.0";
  EXPECT_FLOAT_EQ(e[4], 40);
  EngToolInfo info;
  ASSERT_TRUE(r.GetToolInfo(1, &info));
  EXPECT_STREQ(reinterpret_cast<const char*>(info.text.data()), "ball 1mm");
  // Overwrites the 'b' of "ball 1mm", so that a refused call which still copied a text would show.
  info.text[0] = 'x';
  EXPECT_FALSE(r.GetToolInfo(2, &info)) << "index equal to the count";
  EXPECT_EQ(info.text[0], 'x') << "nothing copied";
  EXPECT_TRUE(r.IsFinished()) << "no block";
}

// Covers three ways into a block. The first starts away from the origin, so it gets a lift to Z
// 10, a traverse to (5, 5) and a plunge. The second starts at (6, 6), where the first ended, and
// only feeds from Z -1 to -2. The third is a single point.
TEST(Eng518, BlocksWithLiftTraverseAndPlunge) {
  TempCeRoot root;
  const std::vector<engw::Block518> blocks = {
      {1, 0, {{5, 5, -1}, {6, 5, -1}, {6, 6, -1}}},
      {2, 1, {{6, 6, -2}, {7, 6, -2}}},  // joins the first in X and Y: plunge only; type 2 has 4 extra bytes
      {7, 1, {{20, 20, -0.5f}}},         // one point, a type without extra bytes
  };
  const auto path = engt::PutProgram(root, engw::WriteEng518(Header(), blocks));
  const auto pass = engt::WalkMoves<CEng518Reader>(path);
  EXPECT_EQ(pass.error, kEngNoError);
  ExpectMoves(pass.moves,
              {{0, 0, 0, 10},
               {0, 5, 5, 10},
               {1, 5, 5, -1},
               {1, 6, 5, -1},
               {1, 6, 6, -1},
               {1, 6, 6, -2},
               {1, 7, 6, -2},
               {1, 20, 20, -0.5f}},  // a one-point block: its point, fed, without lift
              "eng518");
}

TEST(Eng518, ProtectedFileReadsLikeThePlainOne) {
  TempCeRoot root;
  const auto plain = engw::WriteEng518(Header(), {{1, 0, {{1, 2, -3}, {4, 5, -6}}}});
  const auto a = engt::WalkMoves<CEng518Reader>(engt::PutProgram(root, plain, "a.eng"));
  const auto b =
      engt::WalkMoves<CEng518Reader>(engt::PutProgram(root, engw::Protect(plain, engt::kPassword), "b.eng"));
  ASSERT_EQ(a.error, kEngNoError);
  ASSERT_EQ(b.error, kEngNoError);
  ASSERT_EQ(a.moves.size(), b.moves.size());
  // Compared exactly, without a tolerance, since both files hold the same stored values once the
  // protection is undone.
  for (size_t i = 0; i < a.moves.size(); ++i) EXPECT_EQ(a.moves[i].x, b.moves[i].x);
  // One differing character must be enough to fail the read. This relies on the test password not
  // starting with '9'.
  EngPassword wrong = engt::kPassword;
  wrong[0] = '9';
  const auto c = engt::WalkMoves<CEng518Reader>("\\b.eng", wrong);
  EXPECT_EQ(c.error, kEngErrRead);
  EXPECT_TRUE(c.moves.empty());
}

TEST(Eng518, EmptyBlockIsPassedAndCounted) {
  TempCeRoot root;
  const auto path =
      engt::PutProgram(root, engw::WriteEng518(Header(), {{1, 0, {}}, {1, 0, {{0, 0, 10}, {1, 0, 10}}}}));
  // Three moves come from two blocks: the empty one yields a feed at the starting position (0, 0,
  // 10), and the next still feeds to its first point although the tool already stands there.
  const auto pass = engt::WalkMoves<CEng518Reader>(path);
  EXPECT_EQ(pass.error, kEngNoError);
  // The empty block stays where it is; the next joins at (0, 0).
  ExpectMoves(pass.moves, {{1, 0, 0, 10}, {1, 0, 0, 10}, {1, 1, 0, 10}}, "empty block");
}

TEST(Eng519, CodedBlockRecords) {
  TempCeRoot root;
  engw::Block519 first{1, 0, {10, 0, -2}, {}};
  engw::Line519(first.data, {12, 0, -2});
  engw::Arc519(first.data, 'N', {12, 4, -2}, {12, 2, -2});  // counter-clockwise XY
  engw::Circle519(first.data, 'S', {10, 4, -2});            // full circle round (10, 4)
  engw::Arc519(first.data, 'B', {14, 4, -3}, {13, 4, -2});  // counter-clockwise ZX
  // The leading 'A' is what lets any letter follow: a bare 'Z' in its place is refused as an
  // unknown code, as UnknownCodeEndsTheBlockWithAnError shows.
  first.data.push_back('A');
  first.data.push_back('Q');  // any other letter: a line with three values
  engw::PutPoint(first.data, {15, 5, -3});
  const auto path = engt::PutProgram(root, engw::WriteEng519(Header(), {first}));

  const auto pass = engt::WalkMoves<CEng519Reader>(path);
  EXPECT_EQ(pass.error, kEngNoError);
  ExpectMoves(pass.moves,
              {{0, 0, 0, 10},
               {0, 10, 0, 10},
               {1, 10, 0, -2},  // from the origin, lift first
               {1, 12, 0, -2},
               {kMoveArcCcwXY, 12, 4, -2},
               {kMoveArcCwXY, 12, 4, -2},
               {kMoveArcCcwZX, 14, 4, -3},
               {1, 15, 5, -3}},
              "eng519");
  // Moves 4, 5 and 6 are the arc, the full circle and the ZX arc, after two rapids, the plunge and
  // the line. Their centres here are absolute.
  EXPECT_FLOAT_EQ(pass.moves[4].cy, 2);
  EXPECT_FLOAT_EQ(pass.moves[5].cx, 10);
  EXPECT_FLOAT_EQ(pass.moves[5].cz, -2);
  EXPECT_FLOAT_EQ(pass.moves[6].cx, 13);

  // Relative centres: offsets from each move's start.
  CEng519Reader r;
  ASSERT_EQ(engt::OpenProgram(r, path), kEngNoError);
  // The block has to be read before its moves can be fetched.
  ASSERT_TRUE(r.ReadBlock());
  EngMove m;
  // Five calls reach the first arc. It starts at (12, 0) round (12, 2), so its relative centre is
  // (0, 2), where the absolute X was 12.
  for (int i = 0; i < 5; ++i) r.NextMoveRelative(&m);
  EXPECT_EQ(m.kind, kMoveArcCcwXY);
  EXPECT_FLOAT_EQ(m.cx, 0);
  EXPECT_FLOAT_EQ(m.cy, 2);
  // The circle starts and ends at (12, 4) round (10, 4), which gives (-2, 0), and 0 in Z because
  // the centre lies at the start's height.
  r.NextMoveRelative(&m);
  EXPECT_EQ(m.kind, kMoveArcCwXY);
  EXPECT_FLOAT_EQ(m.cx, -2);
  EXPECT_FLOAT_EQ(m.cy, 0);
  EXPECT_FLOAT_EQ(m.cz, 0);
}

TEST(Eng519, PointBlocksAndJoins) {
  TempCeRoot root;
  engw::Block519 coded{1, 0, {0, 0, -1}, {}};
  engw::Line519(coded.data, {3, 0, -1});
  // Type 2 holds bare points instead of coded records, so the start field stays empty and the
  // first point serves as the start.
  engw::Block519 points{2, 1, {}, {}};
  for (P3 p : {P3{3, 0, -2}, P3{4, 0, -2}}) engw::PutPoint(points.data, p);
  // The X gap of 0.00005 is inside the tolerance, so there is no lift. The plunge is expected at X
  // 4, the tool's own position, and not at the stored 4.00005, which the float comparison would
  // tell apart.
  engw::Block519 startOnly{1, 0, {4.00005f, 0, -4}, {}};  // joins within 0.0001
  const auto path = engt::PutProgram(root, engw::WriteEng519(Header(), {coded, points, startOnly}));
  const auto pass = engt::WalkMoves<CEng519Reader>(path);
  EXPECT_EQ(pass.error, kEngNoError);
  ExpectMoves(pass.moves,
              {{1, 0, 0, -1},
               {1, 3, 0, -1},  // starts at the origin: plunge only
               {0, 3, 0, 10},
               {1, 3, 0, -2},
               {1, 4, 0, -2},   // point block: always a rapid at the safe height
               {1, 4, 0, -4}},  // only a start point: its plunge ends the block
              "eng519 joins");
}

// The bad block has a valid line before the unknown code, so the error must also be reported when
// it comes partway through a block.
TEST(Eng519, UnknownCodeEndsTheBlockWithAnError) {
  TempCeRoot root;
  engw::Block519 bad{1, 0, {0, 0, 0}, {}};
  engw::Line519(bad.data, {1, 0, 0});
  bad.data.push_back('Z');
  engw::PutPoint(bad.data, {2, 0, 0});
  engw::Block519 cut{1, 0, {0, 0, 0}, {}};
  cut.data = {'A', 'S', 1, 2, 3};  // values running past the block
  for (const auto& block : {bad, cut}) {
    const auto pass = engt::WalkMoves<CEng519Reader>(engt::PutProgram(root, engw::WriteEng519(Header(), {block})));
    EXPECT_EQ(pass.error, kEngErrData);
  }
  // Type 2 makes these bytes points, not codes; five bytes cannot hold the three values of even
  // one point.
  engw::Block519 ragged{2, 0, {}, {1, 2, 3, 4, 5}};  // points must be whole
  EXPECT_EQ(engt::WalkMoves<CEng519Reader>(engt::PutProgram(root, engw::WriteEng519(Header(), {ragged}))).error,
            kEngErrData);
}

}  // namespace
