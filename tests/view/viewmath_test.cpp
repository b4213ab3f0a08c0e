#include "view/viewmath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace view;

TEST(ViewMath, TheTenProjectionsOfAKnownPoint) {
  // World (10, 20, 30); u, v in 1/256 world unit.
  struct Case {
    int mode;
    int32_t u, v;
  } cases[] = {
      {0, 2560, 5120}, {1, 2560, -5120}, {2, 2560, 7680}, {3, -2560, 7680}, {4, -5120, 7680},
      {5, 5120, 7680}, {6, -1810, 9405}, {7, 5430, 7315}, {8, 5430, 5225},  {9, -1810, 3135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    int32_t u, v;
    ProjectPath(c.mode, 10, 20, 30, &u, &v);
    EXPECT_EQ(u, c.u);
    EXPECT_EQ(v, c.v);
    // The canvas: 2u right of the centre, 2v above it.
    const CanvasPoint p = CanvasFromProjected(u, v);
    EXPECT_EQ(p.x, 1536000 + 2 * c.u);
    EXPECT_EQ(p.y, 1536000 - 2 * c.v);
    // The overlays' floating-point projection agrees with the path's.
    double h, w;
    ProjectOverlay(c.mode, 10, 20, 30, &h, &w);
    EXPECT_NEAR(h * 256, u, std::fabs(u) * 1e-3 + 1);
    EXPECT_NEAR(w * 256, v, std::fabs(v) * 1e-3 + 1);
    // World 0, 0, 0 lands on the canvas centre in every view.
    ProjectPath(c.mode, 0, 0, 0, &u, &v);
    EXPECT_EQ(CanvasFromProjected(u, v), (CanvasPoint{1536000, 1536000}));
  }
  double h = 1, w = 1;
  ProjectOverlay(10, 1, 2, 3, &h, &w);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(w, 0);
}

TEST(ViewMath, FarAndBrokenCoordinatesStayInRange) {
  // Exact up to about 13,000 units, clamped below 2^24 beyond, never
  // undefined for huge values or NaN.
  int32_t u, v;
  ProjectPath(0, 13000, -13000, 0, &u, &v);
  EXPECT_EQ(CanvasFromProjected(u, v), (CanvasPoint{1536000 + 2 * 3328000, 1536000 + 2 * 3328000}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = 1e30f;
  for (float x : {huge, -huge, nan, 1e6f}) {
    for (int mode = 0; mode < 10; ++mode) {
      ProjectPath(mode, x, x, x, &u, &v);
      const CanvasPoint p = CanvasFromProjected(u, v);
      EXPECT_LT(std::llabs(p.x), int64_t{1} << 24);
      EXPECT_LT(std::llabs(p.y), int64_t{1} << 24);
      Viewport vp;
      vp.cx = int64_t{1} << 50;  // panned far away
      vp.UpdateOrigin();
      const ScreenPoint s = vp.ToScreen(p);
      EXPECT_LT(std::abs(s.x), 1 << 24);
      EXPECT_LT(std::abs(vp.ToWindowX(mode, x, x, x)), 1 << 24);
      EXPECT_LT(std::abs(vp.ToWindowY(mode, x, x, x)), 1 << 24);
    }
  }
  EXPECT_EQ(TruncToInt32(std::nan("")), 0);
  EXPECT_EQ(TruncToInt32(1e20), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TruncToInt32(-1e20), std::numeric_limits<int32_t>::min());
}

TEST(ViewMath, ScreenPositionsAreTheTruncatedQuotientAtEveryZoom) {
  // Every divisor the zoom gives (powers of two), others a viewport may be
  // given, and quotients around zero, around multiples of the divisor and
  // as far as the centre may wander.
  std::vector<int32_t> divisors;
  for (int32_t d = kMinDivisor; d <= kMaxDivisor; d *= 2) divisors.push_back(d);
  for (int32_t d : {3, 5, 7, 100, 255, 257, 1000, 16383}) divisors.push_back(d);
  std::vector<int64_t> values = {0,
                                 1,
                                 -1,
                                 kCanvasLimit,
                                 -kCanvasLimit,
                                 kCentreLimit + kCanvasLimit,
                                 -kCentreLimit - kCanvasLimit,
                                 std::numeric_limits<int64_t>::max() / 2,
                                 std::numeric_limits<int64_t>::min() / 2};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i)
    values.push_back(static_cast<int64_t>(rng() % (int64_t{1} << 42)) - (int64_t{1} << 41));
  for (int32_t d : divisors) {
    SCOPED_TRACE(d);
    for (int64_t k = -3; k <= 3; ++k)
      for (int64_t e = -1; e <= 1; ++e) values.push_back(k * d + e);
    for (int64_t n : values) ASSERT_EQ(DivideTowardsZero(n, d), n / d) << n;
    Viewport vp;
    vp.d = d;
    vp.UpdateOrigin();
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
      const CanvasPoint p{ClampCanvas(values[i]), ClampCanvas(values[i + 1])};
      const ScreenPoint s = vp.ToScreen(p);
      ASSERT_EQ(s.x, ClampCanvas((p.x - vp.ox) / d));
      ASSERT_EQ(s.y, ClampCanvas((p.y - vp.oy) / d));
    }
  }
}

// A stretch of canvas points mapped at once is each point mapped alone, and
// their codes say what BoxMeets and Inside say: at every zoom, with the
// origin near the canvas and beyond 2^31 (a far pan), against the visible
// rectangle and one away from the origin, for points across the canvas and
// on the rectangle's edges.
TEST(ViewMath, MappingAStretchIsMappingEachPoint) {
  std::mt19937 rng(11);
  for (int32_t d = kMinDivisor; d <= kMaxDivisor; d *= 2) {
    for (const int64_t pan : {int64_t{0}, int64_t{3} << 30, -(int64_t{5} << 32)}) {
      Viewport vp;
      vp.d = d;
      vp.cx += pan;
      vp.UpdateOrigin();
      const ScreenMapping mapping(vp);
      const CanvasRect rects[] = {vp.VisibleRect(false), vp.VisibleRect(true), CanvasRect{-5000, 100, 7000, 900000}};
      for (const CanvasRect& r : rects) {
        SCOPED_TRACE(testing::Message() << "d " << d << " pan " << pan << " left " << r.left);
        std::vector<int32_t> x, y;
        auto add = [&](int64_t px, int64_t py) {
          x.push_back(static_cast<int32_t>(ClampCanvas(px)));
          y.push_back(static_cast<int32_t>(ClampCanvas(py)));
        };
        for (const int64_t ex : {r.left, r.right}) {
          for (const int64_t ey : {r.top, r.bottom}) {
            for (int64_t e = -1; e <= 1; ++e) add(ex + e, ey - e);
          }
        }
        auto random = [&](int64_t size) { return static_cast<int64_t>(rng() % static_cast<uint64_t>(size)); };
        for (int i = 0; i < 250; ++i) {
          // Near the rectangle, or anywhere on the canvas.
          const int64_t around = random(2000000) - 1000000, canvas = 2 * kCanvasLimit + 1;
          const int64_t px = i < 200 ? r.left + around + random(1000) * d : random(canvas) - kCanvasLimit;
          const int64_t py = i < 200 ? r.top - around / 2 + random(600) * d : random(canvas) - kCanvasLimit;
          add(px, py);
        }
        const int n = static_cast<int>(x.size());
        std::vector<ScreenPoint> screen(x.size());
        std::vector<uint8_t> where(x.size());
        const bool all = mapping.Map(x.data(), y.data(), n, r, screen.data(), where.data());
        bool inside = true;
        for (int i = 0; i < n; ++i) {
          const CanvasPoint p{x[i], y[i]};
          ASSERT_EQ(screen[i], vp.ToScreen(p)) << i;
          ASSERT_EQ(where[i], Where(p, r)) << i;
          ASSERT_EQ((where[i] & kWithin) != 0, Inside(p, r)) << i;
          inside &= Inside(p, r);
          if (i > 0) {
            const CanvasPoint q{x[i - 1], y[i - 1]};
            ASSERT_EQ((where[i - 1] & where[i] & kBeyond) == 0, BoxMeets(q, p, r)) << i;
          }
        }
        EXPECT_EQ(all, inside);
        // A stretch wholly inside says so.
        std::vector<int32_t> ix, iy;
        for (int i = 0; i < n; ++i)
          if (where[i] & kWithin) ix.push_back(x[i]), iy.push_back(y[i]);
        if (!ix.empty()) {
          EXPECT_TRUE(
              mapping.Map(ix.data(), iy.data(), static_cast<int>(ix.size()), r, screen.data(), where.data()));
        }
      }
    }
  }
}

TEST(ViewMath, StartingViewportPutsTheOriginInTheMiddle) {
  Viewport vp;
  vp.UpdateOrigin();
  EXPECT_EQ(vp.ox, 1536000 - 966 * 256 / 2);
  EXPECT_EQ(vp.oy, 1536000 - 465 * 256 / 2);
  EXPECT_EQ(vp.ToScreen({1536000, 1536000}), (ScreenPoint{483, 232}));
  const CanvasRect r = vp.VisibleRect(false);
  EXPECT_EQ(r.right - r.left, 601 * 256);
  EXPECT_EQ(vp.VisibleRect(true).bottom - r.top, 465 * 256);
}

TEST(ViewMath, ZoomKeepsThePointUnderThePointerAndWalksTheRulerSteps) {
  Viewport vp;
  vp.UpdateOrigin();
  const int px = 700, py = 100;  // window coordinates, inside the drawing area
  const int32_t stepsIn[] = {5, 2, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) {
    const CanvasPoint under = vp.ToCanvas(px - 30, py - 30);
    ASSERT_TRUE(vp.Zoom(true, true, px, py));
    EXPECT_EQ(vp.d * vp.s, 512.0);
    EXPECT_EQ(vp.rulerStep, stepsIn[i]) << i;
    const ScreenPoint s = vp.ToScreen(under);
    EXPECT_NEAR(s.x, px - 30, 1);
    EXPECT_NEAR(s.y, py - 30, 1);
  }
  EXPECT_EQ(vp.d, 1);
  EXPECT_EQ(vp.s, 512.0);
  const Viewport before = vp;
  EXPECT_FALSE(vp.Zoom(true, true, px, py));
  EXPECT_EQ(vp.cx, before.cx);

  // Zoom out about the centre (pointer outside the drawing area).
  Viewport out;
  out.UpdateOrigin();
  const int64_t cx = out.cx, cy = out.cy;
  const int32_t stepsOut[] = {20, 50, 100, 200, 500, 1000};
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(out.Zoom(false, true, 10, 10));
    EXPECT_EQ(out.rulerStep, stepsOut[i]) << i;
    EXPECT_EQ(out.cx, cx);
    EXPECT_EQ(out.cy, cy);
  }
  EXPECT_EQ(out.d, 16384);
  EXPECT_FALSE(out.Zoom(false, false, 0, 0));
}

TEST(ViewMath, RulerStepsAndLabels) {
  struct Case {
    int32_t step;
    bool out;
    int32_t next;
  } cases[] = {{10, false, 5}, {5, false, 2},  {2, false, 1},   {1, false, 1}, {100, false, 50},
               {10, true, 20}, {20, true, 50}, {50, true, 100}, {1, true, 2},  {2, true, 5}};
  for (const Case& c : cases) EXPECT_EQ(NextRulerStep(c.step, c.out), c.next) << c.step << " " << c.out;

  // Left edge at world -24.5 with step 10: the first label is -20, 9 pixels in.
  Viewport vp;
  vp.ox = 5951 * 256;
  vp.oy = 0;
  const RulerLayout r = ComputeRulers(vp);
  ASSERT_FALSE(r.topLabels.empty());
  EXPECT_EQ(r.topLabels[0].value, -20);
  EXPECT_EQ(r.topLabels[0].pos, 9 + 32);
  EXPECT_EQ(r.top[0].pos, 9 + 30);
  EXPECT_EQ(r.top[0].from, 0);
  ASSERT_GE(r.topLabels.size(), 2u);
  EXPECT_EQ(r.topLabels[1].value, -10);
  EXPECT_EQ(r.topLabels[1].pos, 9 + 20 + 32);
  // Ticks every 2 pixels (1 world unit), half ticks every 5.
  int full = 0, half = 0, shortTicks = 0;
  for (const RulerTick& t : r.top) (t.from == 0 ? full : t.from == 15 ? half : shortTicks)++;
  EXPECT_GT(shortTicks, 4 * half - 8);
  EXPECT_EQ(full, static_cast<int>(r.topLabels.size()));
  // The left ruler counts downwards.
  ASSERT_GE(r.leftLabels.size(), 2u);
  EXPECT_EQ(r.leftLabels[0].value - r.leftLabels[1].value, 10);
}

// Numbered ticks stand 20 pixels apart here: a label up to 16 pixels long
// keeps 2 pixels from the ticks on both sides; a longer one would touch the
// next, and only the multiples of 20 keep their labels.
TEST(ViewMath, RulerLabelsThinnedWhereTheyWouldTouch) {
  Viewport vp;
  vp.ox = 5951 * 256;
  vp.oy = 0;
  const RulerLayout all = ComputeRulers(vp);
  ASSERT_DOUBLE_EQ(all.labelSpacing, 20.0);
  auto check = [](const std::vector<RulerTick>& ticks, const std::vector<RulerLabel>& labels,
                  const std::vector<RulerTick>& allTicks, const std::vector<RulerLabel>& allLabels, bool thinned) {
    ASSERT_EQ(ticks.size(), allTicks.size());
    size_t odd = 0;
    for (const RulerLabel& l : allLabels) odd += l.value % 20 != 0;
    ASSERT_GT(odd, 0u) << "some labels are odd multiples of 10";
    EXPECT_EQ(labels.size(), allLabels.size() - (thinned ? odd : 0));
    for (const RulerLabel& l : labels) {
      if (thinned) EXPECT_EQ(l.value % 20, 0) << l.value;
      // Every label stands 2 pixels past a full tick ...
      EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(), [&](const RulerTick& t) {
        return t.from == 0 && t.pos == l.pos - 2;
      })) << l.value;
    }
    // ... and every full tick has its label; those left without one are
    // half ticks, below the label band.
    int full = 0;
    for (const RulerTick& t : ticks) full += t.from == 0;
    EXPECT_EQ(full, static_cast<int>(labels.size()));
  };
  for (int longest : {12, 16, 17, 30}) {
    SCOPED_TRACE(longest);
    RulerLayout r = all;
    ThinRulerLabels(&r, longest);
    check(r.top, r.topLabels, all.top, all.topLabels, longest > 16);
    check(r.left, r.leftLabels, all.left, all.leftLabels, longest > 16);
  }
}

TEST(ViewMath, SegmentTests) {
  const CanvasRect r{0, 0, 100, 100};
  EXPECT_TRUE(BoxMeets({-10, 50}, {0, 60}, r));  // edge counts
  EXPECT_FALSE(BoxMeets({-10, 50}, {-1, 60}, r));
  EXPECT_TRUE(Inside({0, 0}, r));
  EXPECT_FALSE(Inside({100, 50}, r));
  EXPECT_DOUBLE_EQ(SegmentDistance({0, 0}, {10, 0}, {5, 3}), 3.0);
  EXPECT_DOUBLE_EQ(SegmentDistance({0, 0}, {0, 0}, {3, 4}), 5.0);
}
