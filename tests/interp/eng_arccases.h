#pragma once
// Arcs of every radius in the ENG variants that carry arcs, for the tests
// of the readers, the pre-scans and the array converters alike: an arc from
// (0, 0, -1) to (1000, 0, -1) bowing up (+Y), clockwise round a centre below
// the chord (a long gentle curve as CAM writes it), the same centre the long
// way round, full circles, and centres that are no numbers. A centre need
// only be a number; where the tool goes must lie within travel.

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "tests/interp/eng_writer.h"

namespace arccases {

struct Case {
  const char* what;
  float cx, cy;  // the centre (Z -1, the arc's plane XY)
  bool circle;   // a full circle from (0, 0, -1) instead of the arc
  bool ccw;      // counter-clockwise: the long way round below the chord
  bool loads;    // within travel wherever it goes
};

// The centre below the chord's middle for a radius r (mm).
inline float Below(double r) { return static_cast<float>(-std::sqrt(r * r - 500.0 * 500.0)); }

inline std::vector<Case> Cases() {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  return {
      {"5 m radius (bows 25 mm)", 500, Below(5000), false, false, true},
      {"15 m radius (bows 8.3 mm)", 500, Below(15000), false, false, true},
      {"1 km radius (bows 0.125 mm)", 500, Below(1e6), false, false, true},
      {"5 m radius the long way round (within travel)", 500, Below(5000), false, true, true},
      {"15 m radius the long way round (reaches 30 m)", 500, Below(15000), false, true, false},
      {"full circle of 4 m", 4000, 0, true, false, true},
      {"full circle round a centre at 1e30", 1e30f, 0, true, false, false},
      {"centre NaN", nan, Below(15000), false, false, false},
      {"centre infinity", 500, -inf, false, false, false},
      {"full circle round a centre at infinity", inf, 0, true, false, false},
  };
}

inline constexpr engw::P3 kStart{0, 0, -1}, kEnd{1000, 0, -1};

inline engw::Bytes Eng519(const Case& c) {
  engw::Bytes coded;
  if (c.circle)
    engw::Circle519(coded, c.ccw ? 'N' : 'S', {c.cx, c.cy, -1});
  else
    engw::Arc519(coded, c.ccw ? 'N' : 'S', kEnd, {c.cx, c.cy, -1});
  engw::Line519(coded, {0, 0, -1});
  return engw::WriteEng519({}, {{1, 0, kStart, coded}});
}

inline engw::Bytes Eng520(const Case& c) {
  engw::Block520 b;
  b.start = kStart;
  if (c.circle)
    engw::Rec520(b.records, c.ccw ? 0x21 : 0x20, {c.cx, c.cy});
  else
    engw::Rec520(b.records, c.ccw ? 0x11 : 0x10, {kEnd.x, kEnd.y, c.cx, c.cy});
  engw::Rec520(b.records, 0x03, {0, 0});
  return engw::WriteEng520({}, {b});
}

// A number as program text: "nan" and "inf" as C writes them, 1e30 with all
// its digits.
inline std::string Text(float v) {
  char s[64];
  std::snprintf(s, sizeof s, "%.4f", static_cast<double>(v));
  return s;
}

// The Eng550 text of the case: I and J from the start point.
inline std::string Eng550Text(const Case& c) {
  std::string t = "G1X0Y0Z-1F500\r\n";
  t += c.ccw ? "G3" : "G2";
  if (!c.circle) t += "X1000Y0";
  t += "I" + Text(c.cx) + "J" + Text(c.cy) + "\r\nG1X0Y0\r\n";
  return t;
}

inline engw::Bytes Eng550(const Case& c) {
  engw::Program550 p;
  engw::Block550 b;
  b.text = Eng550Text(c);
  p.blocks = {b};
  return engw::WriteEng550(p);
}

}  // namespace arccases
