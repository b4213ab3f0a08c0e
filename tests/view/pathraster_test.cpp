// The path's 1-pixel lines: exact pixels of small lines of every
// direction, and over many random lines the properties the view relies
// on: one pixel per step of the major axis from end to end, less than a
// pixel from the true line, the same pixels from either end, the same pixels
// inside the image whether the line is clipped or not, nothing written
// outside the image.

#include "view/pathraster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using view::PixelTarget;
using view::ScreenPoint;

namespace {

constexpr uint32_t kBackground = 0xFF000000u;
constexpr uint32_t kInk = 0xFFFFFFFFu;
constexpr uint32_t kGuard = 0xFF123456u;

// An image of w x h pixels inside a larger buffer with a guard margin all
// round, so that a write outside the image shows.
class Canvas {
 public:
  Canvas(int w, int h, int margin = 8)
      : m_w(w),
        m_h(h),
        m_margin(margin),
        m_stride(w + 2 * margin),
        m_pixels(static_cast<size_t>(m_stride) * (h + 2 * margin), kGuard) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) At(x, y) = kBackground;
  }
  PixelTarget Target() {
    return {&m_pixels[static_cast<size_t>(m_margin) * m_stride + m_margin], m_stride, m_w, m_h, kInk};
  }
  uint32_t& At(int x, int y) { return m_pixels[static_cast<size_t>(y + m_margin) * m_stride + x + m_margin]; }
  std::set<std::pair<int, int>> Inked() {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < m_h; ++y)
      for (int x = 0; x < m_w; ++x)
        if (At(x, y) == kInk) out.insert({x, y});
    return out;
  }
  bool GuardIntact() const {
    for (int y = 0; y < m_h + 2 * m_margin; ++y)
      for (int x = 0; x < m_stride; ++x) {
        const bool inside = x >= m_margin && x < m_margin + m_w && y >= m_margin && y < m_margin + m_h;
        if (!inside && m_pixels[static_cast<size_t>(y) * m_stride + x] != kGuard) return false;
      }
    return true;
  }
  // The image as rows of '#' and '.'.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int y = 0; y < m_h; ++y) {
      std::string row;
      for (int x = 0; x < m_w; ++x) row += At(x, y) == kInk ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }

 private:
  int m_w, m_h, m_margin, m_stride;
  std::vector<uint32_t> m_pixels;
};

std::set<std::pair<int, int>> LinePixels(ScreenPoint a, ScreenPoint b, int w, int h) {
  Canvas c(w, h);
  view::RasterLine(c.Target(), a, b);
  EXPECT_TRUE(c.GuardIntact());
  return c.Inked();
}

}  // namespace

TEST(PathRaster, SmallLinesOfEveryDirection) {
  struct Case {
    const char* name;
    ScreenPoint a, b;
    std::vector<std::string> rows;  // 8 x 6
  };
  const Case cases[] = {
      {"horizontal", {1, 1}, {6, 1}, {"........", ".######.", "........", "........", "........", "........"}},
      {"vertical", {2, 0}, {2, 4}, {"..#.....", "..#.....", "..#.....", "..#.....", "..#.....", "........"}},
      {"diagonal", {1, 1}, {5, 5}, {"........", ".#......", "..#.....", "...#....", "....#...", ".....#.."}},
      {"rising diagonal", {1, 5}, {5, 1}, {"........", ".....#..", "....#...", "...#....", "..#.....", ".#......"}},
      // Down 3 over 7: the row is taken at the middle of each column step.
      {"shallow down", {0, 1}, {7, 4}, {"........", "##......", "..###...", ".....##.", ".......#", "........"}},
      // Up 3 over 7: the row is taken at the column step itself.
      {"shallow up", {0, 4}, {7, 1}, {"........", ".....###", "...##...", ".##.....", "#.......", "........"}},
      {"steep", {1, 0}, {3, 4}, {".#......", ".#......", "..#.....", "..#.....", "...#....", "........"}},
      // The line crosses the middle of the second step exactly at y = 1:
      // the tie goes to the lower pixel.
      {"tie", {0, 0}, {3, 2}, {"##......", "..#.....", "...#....", "........", "........", "........"}},
      {"two pixels", {3, 3}, {4, 2}, {"........", "........", "....#...", "...#....", "........", "........"}},
      {"single point", {3, 3}, {3, 3}, {"........", "........", "........", "........", "........", "........"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool reversed : {false, true}) {
      Canvas canvas(8, 6);
      if (reversed)
        view::RasterLine(canvas.Target(), c.b, c.a);
      else
        view::RasterLine(canvas.Target(), c.a, c.b);
      EXPECT_EQ(canvas.Rows(), c.rows) << (reversed ? "reversed" : "forward");
      EXPECT_TRUE(canvas.GuardIntact());
    }
  }
}

TEST(PathRaster, RandomLinesKeepTheirShape) {
  std::mt19937 rng(12345);
  const int w = 60, h = 40;
  for (int i = 0; i < 1200; ++i) {
    const int span = i % 2 ? 60 : 12;
    auto coord = [&](int size) { return static_cast<int>(rng() % (size + 2 * span)) - span; };
    const ScreenPoint a{coord(w), coord(h)}, b{coord(w), coord(h)};
    SCOPED_TRACE(testing::Message() << a.x << "," << a.y << " - " << b.x << "," << b.y);
    const auto pixels = LinePixels(a, b, w, h);
    EXPECT_EQ(pixels, LinePixels(b, a, w, h));
    if (a == b) {
      EXPECT_TRUE(pixels.empty());
      continue;
    }
    // The whole line on an image large enough to hold it.
    const int off = 80;
    const ScreenPoint A{a.x + off, a.y + off}, B{b.x + off, b.y + off};
    const auto whole = LinePixels(A, B, w + 2 * off, h + 2 * off);
    const bool xMajor = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
    const int steps = xMajor ? std::abs(b.x - a.x) : std::abs(b.y - a.y);
    ASSERT_EQ(whole.size(), static_cast<size_t>(steps + 1));
    EXPECT_TRUE(whole.count({A.x, A.y}) && whole.count({B.x, B.y}));
    std::set<int> majors;
    for (const auto& [x, y] : whole) {
      majors.insert(xMajor ? x : y);
      // Less than a pixel from the true line along the minor axis.
      const double du = xMajor ? B.x - A.x : B.y - A.y, dv = xMajor ? B.y - A.y : B.x - A.x;
      const double u = xMajor ? x - A.x : y - A.y, v = xMajor ? y - A.y : x - A.x;
      EXPECT_LT(std::abs(v - u * dv / du), 1.0);
    }
    EXPECT_EQ(majors.size(), whole.size());
    // Clipping keeps exactly the pixels of the whole line that are inside.
    std::set<std::pair<int, int>> inside;
    for (const auto& [x, y] : whole)
      if (x - off >= 0 && x - off < w && y - off >= 0 && y - off < h) inside.insert({x - off, y - off});
    EXPECT_EQ(pixels, inside);
  }
}

TEST(PathRaster, FarEndsAndPolylines) {
  // Ends millions of pixels away: the part inside is still the line's.
  EXPECT_EQ(LinePixels({-3000000, 5}, {3000000, 5}, 20, 10).size(), 20u);
  EXPECT_EQ(LinePixels({5, -16777215}, {5, 16777215}, 20, 10).size(), 10u);
  EXPECT_TRUE(LinePixels({-3000000, -5}, {3000000, -5}, 20, 10).empty());
  // The diagonal through the image from far corners.
  const auto diagonal = LinePixels({-1000000, -1000000}, {1000000, 1000000}, 20, 10);
  EXPECT_EQ(diagonal.size(), 10u);
  for (const auto& [x, y] : diagonal) EXPECT_EQ(x, y);
  // Beyond the exact range the ends are clamped, without harm.
  Canvas far(20, 10);
  view::RasterLine(far.Target(), {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX});
  EXPECT_TRUE(far.GuardIntact());

  // A polyline is its segments; repeated points draw nothing more, and a
  // polyline that stays on one pixel draws nothing.
  const ScreenPoint points[] = {{1, 1}, {6, 1}, {6, 1}, {6, 4}, {-5, 4}, {2, 8}};
  Canvas poly(8, 6);
  view::RasterPolyline(poly.Target(), points, 6);
  std::set<std::pair<int, int>> segments;
  for (int i = 1; i < 6; ++i)
    for (const auto& p : LinePixels(points[i - 1], points[i], 8, 6)) segments.insert(p);
  EXPECT_EQ(poly.Inked(), segments);
  EXPECT_TRUE(poly.GuardIntact());
  const ScreenPoint still[] = {{3, 3}, {3, 3}, {3, 3}};
  Canvas one(8, 6);
  view::RasterPolyline(one.Target(), still, 3);
  view::RasterPolyline(one.Target(), still, 1);
  EXPECT_TRUE(one.Inked().empty());
}

// Random polylines as a path gives them: steps of 0, 1 and many pixels,
// runs of repeated points (also at the start), and stretches outside the
// image and back. Each is exactly the union of its lines drawn one by one.
TEST(PathRaster, RandomPolylinesAreTheirLines) {
  std::mt19937 rng(7);
  const int w = 40, h = 30;
  for (int round = 0; round < 300; ++round) {
    std::vector<ScreenPoint> points{{static_cast<int>(rng() % 60) - 10, static_cast<int>(rng() % 50) - 10}};
    const int n = 1 + static_cast<int>(rng() % 30);
    for (int i = 1; i < n; ++i) {
      const ScreenPoint last = points.back();
      const int kind = static_cast<int>(rng() % 6);
      const int reach = kind == 0 ? 0 : kind <= 2 ? 1 : kind == 3 ? 4 : 25;
      auto move = [&] { return reach ? static_cast<int>(rng() % (2 * reach + 1)) - reach : 0; };
      points.push_back({last.x + move(), last.y + move()});
    }
    SCOPED_TRACE(round);
    Canvas poly(w, h), lines(w, h);
    view::RasterPolyline(poly.Target(), points.data(), static_cast<int>(points.size()));
    for (size_t i = 1; i < points.size(); ++i) view::RasterLine(lines.Target(), points[i - 1], points[i]);
    ASSERT_EQ(poly.Inked(), lines.Inked());
    ASSERT_TRUE(poly.GuardIntact());
  }
}

// Every step of up to 9 pixels each way after a polyline's first line, from
// the middle of the image, from its corners and from next to its edges, then
// a repeated point and one more step: the polyline is exactly its lines.
TEST(PathRaster, EveryShortStepOfAPolylineIsItsLine) {
  const int w = 24, h = 20;
  const ScreenPoint starts[] = {{12, 10}, {0, 0}, {23, 19}, {1, 18}, {22, 1}};
  for (const ScreenPoint s : starts) {
    for (int dy = -9; dy <= 9; ++dy) {
      for (int dx = -9; dx <= 9; ++dx) {
        const ScreenPoint e{s.x + dx, s.y + dy};
        const ScreenPoint points[] = {{s.x - 3, s.y + 1}, s, e, e, {e.x - 1, e.y + 2}};
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y << " by " << dx << "," << dy);
        Canvas poly(w, h), lines(w, h);
        view::RasterPolyline(poly.Target(), points, 5);
        for (int i = 1; i < 5; ++i) view::RasterLine(lines.Target(), points[i - 1], points[i]);
        ASSERT_EQ(poly.Inked(), lines.Inked());
        ASSERT_TRUE(poly.GuardIntact());
      }
    }
  }
}
