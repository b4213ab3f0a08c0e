// Interpretation of blocks into segments and modal state.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>

#include "common/langstr.h"
#include "interp/gcodeparser.h"
#include "interp/progerror.h"
#include "tests/interp/progerror_testsink.h"

namespace {

// Runs blocks through lexer and interpretation as the simulation does
// (interpreting also blocks that failed to lex); returns the last segment.
class Interp {
 public:
  explicit Interp(GCodeReaderSettings settings = {}) {
    p.SetSettings(settings);
    p.Reset();
  }
  const GCodeSegment& Run(std::initializer_list<const char*> lines) {
    for (const char* text : lines) {
      std::string line = std::string(text) + "\r\n";
      p.SetLineNumber(++lineNo);
      p.ParseBlock(line.data(), static_cast<int>(line.size()), p.Block());
      p.ApplyBlock(p.Block(), p.Segment());
    }
    return *p.Segment();
  }
  const GCodeModalState& State() const { return p.State(); }
  CGCodeParser p;
  int lineNo = 0;
};

void ExpectPoint(float x, float y, float z, double ex, double ey, double ez, const char* what) {
  EXPECT_NEAR(x, ex, 1e-4) << what;
  EXPECT_NEAR(y, ey, 1e-4) << what;
  EXPECT_NEAR(z, ez, 1e-4) << what;
}
void ExpectEnd(const GCodeSegment& s, double x, double y, double z, const char* what = "") {
  ExpectPoint(s.endX, s.endY, s.endZ, x, y, z, what);
}
void ExpectCentre(const GCodeSegment& s, double x, double y, double z, const char* what = "") {
  ExpectPoint(s.centreX, s.centreY, s.centreZ, x, y, z, what);
}

}  // namespace

TEST(GCodeApply, ModalMotionAndDistanceMode) {
  Interp in;
  EXPECT_EQ(in.Run({"X10"}).kind, kGCodeNoMove);  // nothing programmed yet
  auto s = in.Run({"G1X10", "Y5"});
  EXPECT_EQ(s.kind, kGCodeLine);
  ExpectEnd(s, 10, 5, 0);
  EXPECT_EQ(in.Run({"G90X20"}).kind, kGCodeNoMove);  // a G code of its own: no motion
  s = in.Run({"G91G1X1Z-1", "X1"});
  EXPECT_EQ(s.kind, kGCodeLine);
  ExpectEnd(s, 12, 5, -1);
  s = in.Run({"G90G0X0Y0Z5"});
  EXPECT_EQ(s.kind, kGCodeRapid);
  ExpectEnd(s, 0, 0, 5);
  EXPECT_FALSE(in.State().inch);
  EXPECT_TRUE(in.State().absolute);
}

TEST(GCodeApply, ArcCentresFromRadius) {
  struct Case {
    const char* setup;
    const char* arc;
    int kind;
    double cx, cy, cz;
  };
  const Case cases[] = {
      {"G17", "G2X10Y0R5", kGCodeArcCwXY, 5, 0, 0},
      {"G17", "G2X10Y0R7.0710678", kGCodeArcCwXY, 5, -5, 0},
      {"G17", "G2X10Y0R-7.0710678", kGCodeArcCwXY, 5, 5, 0},
      {"G17", "G3X10Y0R7.0710678", kGCodeArcCcwXY, 5, 5, 0},
      {"G17", "G3X10Y0R-7.0710678", kGCodeArcCcwXY, 5, -5, 0},
      {"G17", "G2X10Y0R1", kGCodeArcCwXY, 5, 0, 0},  // chord longer than the diameter
      {"G18", "G2X10Z0R5", kGCodeArcCwZX, 5, 0, 0},
      {"G19", "G3Y0Z10R5", kGCodeArcCcwYZ, 0, 0, 5},
      {"G0Z3", "G2X10Y0R5", kGCodeArcCwXY, 5, 0, 3},  // the centre keeps the start's Z
  };
  for (const auto& c : cases) {
    Interp in;
    const auto& s = in.Run({c.setup, c.arc});
    EXPECT_EQ(s.kind, c.kind) << c.arc;
    ExpectCentre(s, c.cx, c.cy, c.cz, c.arc);
  }
}

TEST(GCodeApply, ArcCentresFromIJKAndFullCircles) {
  Interp rel({.checkSyntax = false, .arcIjkIncremental = true});
  auto s = rel.Run({"G0X2Y3Z1", "G2X10Y0I5J0"});
  ExpectCentre(s, 7, 3, 1);
  ExpectEnd(s, 10, 0, 1);

  Interp abs({.checkSyntax = false, .arcIjkIncremental = false});
  s = abs.Run({"G0X2Y3Z1", "G2X10Y0I5J0"});
  ExpectCentre(s, 5, 0, 0);

  // Full circles both ways: end on the start, centre from I/J.
  for (const char* arc : {"G2X0Y0I5J0", "G3X0Y0I5J0"}) {
    Interp in;
    s = in.Run({arc});
    EXPECT_EQ(s.kind, arc[1] == '2' ? kGCodeArcCwXY : kGCodeArcCcwXY);
    ExpectEnd(s, 0, 0, 0, arc);
    ExpectCentre(s, 5, 0, 0, arc);
  }

  // Neither R nor I/J/K: the last R of any block.
  Interp last;
  s = last.Run({"G2X10Y0R5", "G2X20Y0"});
  ExpectCentre(s, 15, 0, 0);
}

TEST(GCodeApply, RadiusArcsThatNameNoCircleAreErrors) {
  CaptureSink sink;
  Interp in({.checkSyntax = true, .arcIjkIncremental = true});
  // End on the start with R: no circle, no motion, the position stays.
  auto s = in.Run({"G1X1Y1F100", "G2X1Y1R5F200M3S100"});
  EXPECT_EQ(in.p.LastError(), kProgErrArcCentreMissing);
  EXPECT_EQ(s.kind, kGCodeNoMove);
  EXPECT_FLOAT_EQ(s.f, 200);  // the block's other words still count
  EXPECT_EQ(s.m, 3);
  EXPECT_FLOAT_EQ(in.State().pos[0], 1);
  // R together with I/J/K: the arc kind with a zero end and centre.
  s = in.Run({"G3X5Y5R5I1"});
  EXPECT_EQ(in.p.LastError(), kProgErrRadiusAndCentre);
  EXPECT_EQ(s.kind, kGCodeArcCcwXY);
  ExpectEnd(s, 0, 0, 0);
  ExpectCentre(s, 0, 0, 0);
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[0], ProgramErrorText(123, 2, g_language));
  EXPECT_EQ(sink.messages[1], ProgramErrorText(126, 3, g_language));
  // Without the syntax check nothing is shown.
  CaptureSink quiet;
  Interp off;
  off.Run({"G2X0Y0R5", "G2X1Y1R1J1"});
  EXPECT_TRUE(quiet.messages.empty());
}

TEST(GCodeApply, MirrorFlipsPointsAndArcDirection) {
  Interp in;
  auto s = in.Run({"G51X5"});
  EXPECT_EQ(s.kind, kGCodeRapid);
  ExpectEnd(s, 10, 0, 0);  // the start point mirrored
  s = in.Run({"G91G1X1"});
  ExpectEnd(s, 9, 0, 0);
  s = in.Run({"X1"});
  ExpectEnd(s, 9, 0, 0);  // the programmed position does not move under a transform
  in.Run({"G50"});
  EXPECT_FLOAT_EQ(in.State().pos[0], 9);

  Interp arc;
  s = arc.Run({"G51X5", "G1X8Y1"});
  ExpectEnd(s, 2, 1, 0);
  s = arc.Run({"G2X10Y1I1J0"});
  EXPECT_EQ(s.kind, kGCodeArcCcwXY);
  ExpectEnd(s, 0, 1, 0);

  // Both axes flipped is a half turn: the direction stays.
  Interp both;
  s = both.Run({"G51X5Y5", "G2X10Y0R5"});
  EXPECT_EQ(s.kind, kGCodeArcCwXY);
  ExpectEnd(s, 0, 10, 0);
  ExpectCentre(s, 5, 10, 0);

  // G51 in incremental mode measures X and Y from the position.
  Interp inc;
  s = inc.Run({"G0X2Y2", "G91G51X3"});
  ExpectEnd(s, 8, 2, 0);

  // Without a word of the plane: error 120, the mirror keeps its old record.
  Interp none({.checkSyntax = true, .arcIjkIncremental = true});
  CaptureSink sink;
  none.Run({"G51X5", "G51Z1"});
  EXPECT_EQ(none.p.LastError(), kProgErrNoMirrorAxis);
  s = none.Run({"G1X8"});
  ExpectEnd(s, 2, 0, 0);
}

TEST(GCodeApply, RotationUsesExactSineAndCosine) {
  Interp in;
  auto s = in.Run({"G68X0Y0R90", "G1X10Y0"});
  EXPECT_FLOAT_EQ(s.endX, 0.0f);
  EXPECT_FLOAT_EQ(s.endY, 10.0f);
  in.Run({"G69"});
  EXPECT_FLOAT_EQ(in.State().pos[1], 10.0f);

  struct Angle {
    const char* r;
    int degrees;
  };
  const Angle angles[] = {{"R45", 45},  {"R45.9", 45}, {"R-90", 270}, {"R370", 10},
                          {"R-360", 0}, {"R720", 0},   {"R-1", 359}};
  for (const auto& a : angles) {
    Interp r;
    r.Run({(std::string("G68X0Y0") + a.r).c_str()});
    EXPECT_EQ(r.State().rotationDegrees, a.degrees) << a.r;
    const double rad = a.degrees * std::numbers::pi / 180;
    EXPECT_NEAR(r.State().rotationSin, std::sin(rad), 1e-7) << a.r;
    EXPECT_NEAR(r.State().rotationCos, std::cos(rad), 1e-7) << a.r;
  }
  // A rotation centre off the origin, in the ZX plane.
  Interp zx;
  s = zx.Run({"G18", "G68X1Z1R90", "G1X2Z1"});
  ExpectEnd(s, 1, 0, 0);
  // A huge angle word stays defined.
  Interp huge;
  huge.Run({"G68X0Y0R99999999999999999999"});
  EXPECT_GE(huge.State().rotationDegrees, 0);
  EXPECT_LT(huge.State().rotationDegrees, 360);
}

TEST(GCodeApply, ScalingAboutACentre) {
  Interp in;
  auto s = in.Run({"G25X1Y1P2", "G1X3Y4"});
  ExpectEnd(s, 5, 7, 0);
  in.Run({"G24"});
  EXPECT_FLOAT_EQ(in.State().pos[0], 5);
  EXPECT_FLOAT_EQ(in.State().pos[1], 7);
  s = in.Run({"G1X6"});
  ExpectEnd(s, 6, 7, 0);
}

TEST(GCodeApply, DrillingCycles) {
  Interp in;
  auto s = in.Run({"G0Z5", "G91G81X10Y0Z3R2F50L2"});
  EXPECT_EQ(s.kind, kGCodeDrill);
  EXPECT_FLOAT_EQ(s.r, 3);
  ExpectEnd(s, 10, 0, 0);
  EXPECT_EQ(s.l, 2);
  EXPECT_FLOAT_EQ(s.f, 50);
  EXPECT_FLOAT_EQ(in.State().pos[2], 5);  // the position does not move

  Interp abs;
  s = abs.Run({"G82X1Y2Z-3R1P0.5"});
  EXPECT_EQ(s.kind, kGCodeDrillDwell);
  ExpectEnd(s, 1, 2, -3);
  EXPECT_FLOAT_EQ(s.p, 0.5f);
  EXPECT_FLOAT_EQ(s.r, 1);
  s = abs.Run({"G83X1Y2Z-3R1Q0.7"});
  EXPECT_EQ(s.kind, kGCodeDrillPeck);
  EXPECT_FLOAT_EQ(s.q, 0.7f);
  EXPECT_EQ(s.l, 0);
  // G80 keeps the modal cycle: axis words alone drill again.
  s = abs.Run({"G80", "X20Y20Z-1"});
  EXPECT_EQ(s.kind, kGCodeDrillPeck);
  ExpectEnd(s, 20, 20, -1);
}

TEST(GCodeApply, WorkSystemsG92HomeAndTransformsOff) {
  for (const char* wcs : {"G54", "G55", "G56", "G57", "G58", "G59"}) {
    Interp in;
    auto s = in.Run({"G1X5Y5Z5", "G68X0Y0R90", (std::string(wcs) + "X1Y2").c_str()});
    EXPECT_EQ(s.kind, kGCodeRapid) << wcs;
    EXPECT_FLOAT_EQ(in.State().pos[0], 1) << wcs;
    EXPECT_FLOAT_EQ(in.State().pos[1], 2) << wcs;
    EXPECT_FLOAT_EQ(in.State().pos[2], 0) << wcs;
    EXPECT_FALSE(in.State().rotationOn) << wcs;
    s = in.Run({"G1X3"});
    ExpectEnd(s, 3, 2, 0, wcs);  // no rotation any more
  }
  Interp in;
  in.Run({"G1X5Y5", "G92X0Y0"});
  EXPECT_FLOAT_EQ(in.State().pos[0], 0);
  EXPECT_FLOAT_EQ(in.State().g92[1], 0);
  auto s = in.Run({"G28X1Y1"});
  EXPECT_EQ(s.kind, kGCodeHome);
  ExpectEnd(s, 1, 1, 0);
  EXPECT_FLOAT_EQ(in.State().pos[0], 0);
  s = in.Run({"G29X4Y4"});
  EXPECT_EQ(s.kind, kGCodeFromHome);
  EXPECT_FLOAT_EQ(in.State().pos[0], 4);
  s = in.Run({"G4P2"});
  EXPECT_EQ(s.kind, kGCodeDwell);
  EXPECT_FLOAT_EQ(s.p, 2);
}

TEST(GCodeApply, ModalWordsOfTheSegment) {
  Interp in;
  auto s = in.Run({"G1X1F300T2M3S12000"});
  EXPECT_FLOAT_EQ(s.f, 300);
  EXPECT_EQ(s.t, 2);
  EXPECT_FLOAT_EQ(s.s, 12000);
  s = in.Run({"M5"});
  EXPECT_FLOAT_EQ(s.s, 0);
  EXPECT_EQ(s.m, 5);
  s = in.Run({"M3"});
  EXPECT_FLOAT_EQ(s.s, 12000);  // M3 takes the modal speed
  s = in.Run({"X2"});
  EXPECT_FLOAT_EQ(s.f, 300);
  EXPECT_EQ(s.t, 2);
  EXPECT_EQ(s.m, 0);

  // Compensation numbers reach the segment through G41/G42 and G43/G44.
  s = in.Run({"G41D3X1"});
  EXPECT_EQ(s.d, 3);
  EXPECT_EQ(s.kind, kGCodeLine);  // G41 with axis words moves
  s = in.Run({"X2"});
  EXPECT_EQ(s.d, 3);
  s = in.Run({"G40X3"});
  EXPECT_EQ(s.d, kNoOffsetNumber);
  s = in.Run({"D5X4"});
  EXPECT_EQ(s.d, kNoOffsetNumber);
  s = in.Run({"G43H2"});
  EXPECT_EQ(s.h, 2);
  s = in.Run({"X5"});
  EXPECT_EQ(s.h, 2);
  s = in.Run({"G49"});
  EXPECT_EQ(s.h, kNoOffsetNumber);

  // Line stamps: the segment takes the block's, the block the caller's line.
  GCodeBlock* b = in.p.Block();
  EXPECT_EQ(b->lineStamp, in.lineNo);
  EXPECT_EQ(s.lineStamp, -1);
}

TEST(GCodeApply, G992ShiftsAddUpForTheObjectsLife) {
  Interp in;
  in.Run({"G992I5J6", "I5", "G992I1K2"});
  EXPECT_FLOAT_EQ(in.p.G992Sums()[0], 6);
  EXPECT_FLOAT_EQ(in.p.G992Sums()[1], 6);
  EXPECT_FLOAT_EQ(in.p.G992Sums()[2], 2);
  in.p.Reset();
  EXPECT_FLOAT_EQ(in.p.G992Sums()[0], 6);
  EXPECT_EQ(in.State().plane, kGCodePlaneXY);
}
