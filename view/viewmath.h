#pragma once
// The arithmetic of the toolpath view, free of any window: the ten
// projections, the mapping from projected coordinates to the virtual canvas
// and from the canvas to the drawing area, the viewport's zoom, pan and
// centring, the ruler layout and the tests the passes make on segments.
//
// Canvas and screen values are computed in 64 bits and clamped: a pan may
// move the centre anywhere, and points far outside the canvas window must
// neither overflow nor leave the range in which a float holds an integer
// exactly (the screen buffer keeps canvas values as floats). Within about
// 13,000 world units of the origin the results are those of the 32-bit
// arithmetic the view was designed with.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace view {

// Geometry of the view (window coordinates of the host's client area).
inline constexpr int kViewWidth = 996;
inline constexpr int kViewHeight = 495;
inline constexpr int kRuler = 30;                         // ruler strips at the top and left
inline constexpr int kAreaWidth = kViewWidth - kRuler;    // 966: the drawing area
inline constexpr int kAreaHeight = kViewHeight - kRuler;  // 465
inline constexpr int kVisibleWidth = 601;                 // the part left visible beside the pages
inline constexpr int kVisibleHeight = 455;
inline constexpr int64_t kCanvasSize = 3072000;  // canvas units, y growing downwards
inline constexpr int64_t kCanvasCentre = 1536000;
inline constexpr int64_t kCanvasOffset = -768000;  // -3000 world units x 256
inline constexpr int kCanvasScale = 512;           // canvas units per world unit (8.8 fixed point)
inline constexpr double kWorldWindow = 3000.0;     // the canvas spans -3000 .. 3000 world units
inline constexpr int kMinDivisor = 1;
inline constexpr int kMaxDivisor = 16384;
// Canvas and drawing-area values stay strictly inside +-2^24.
inline constexpr int64_t kCanvasLimit = (int64_t{1} << 24) - 1;
// The centre may wander far, but not so far that 64-bit sums overflow.
inline constexpr int64_t kCentreLimit = int64_t{1} << 40;

inline int64_t ClampCanvas(int64_t v) {
  return v < -kCanvasLimit ? -kCanvasLimit : v > kCanvasLimit ? kCanvasLimit : v;
}
// n / 2^shift truncated towards zero (0 <= shift < 63, round = 2^shift - 1).
inline int64_t ShiftTowardsZero(int64_t n, int shift, int64_t round) { return (n + ((n >> 63) & round)) >> shift; }
// n / d truncated towards zero (d != 0), as the division gives it.
inline int64_t DivideTowardsZero(int64_t n, int32_t d) {
  // The zoom keeps d a power of two. Then n / d, truncated towards zero, is
  // an arithmetic shift of n, or of n + d - 1 when n is negative (the shift
  // rounds down, the division towards zero): exact for every n, and a
  // fraction of a 64-bit division's time on the path of every point.
  if (d > 0 && (d & (d - 1)) == 0) return ShiftTowardsZero(n, std::countr_zero(static_cast<uint32_t>(d)), d - 1);
  return n / d;
}
// Truncation towards zero of a double into int32 that never meets undefined
// behaviour: NaN gives 0, values beyond the range give its ends.
inline int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
int64_t TruncToInt64(double v);

// The isometric constants: cos and sin of A = -0.9554 and B = -0.7854
// radians, computed once and kept as float.
struct IsoConstants {
  float cosA, sinA, cosB, sinB;
};
const IsoConstants& Iso();

// Calls f.template operator()<Mode>() with the projection `mode` (0..9) as
// a constant, so that the code for one projection is compiled for each;
// Mode is -1 for any other mode.
template <class F>
void WithProjection(int mode, F&& f) {
  switch (mode) {
    case 0: f.template operator()<0>(); break;
    case 1: f.template operator()<1>(); break;
    case 2: f.template operator()<2>(); break;
    case 3: f.template operator()<3>(); break;
    case 4: f.template operator()<4>(); break;
    case 5: f.template operator()<5>(); break;
    case 6: f.template operator()<6>(); break;
    case 7: f.template operator()<7>(); break;
    case 8: f.template operator()<8>(); break;
    case 9: f.template operator()<9>(); break;
    default: f.template operator()<-1>(); break;
  }
}

// The path's projection of a world point in mode Mode (0..9; any other
// gives 0, 0), in 1/256 world unit before truncation. 181 and 104.5 are
// 256 / sqrt(2) and 256 / sqrt(6), rounded as the overlays' floating-point
// isometry expects them.
template <int Mode>
inline void ProjectPathUnits(float x, float y, float z, double* pu, double* pv) {
  if constexpr (Mode == 0)
    *pu = 256.0f * x, *pv = 256.0f * y;
  else if constexpr (Mode == 1)
    *pu = 256.0f * x, *pv = -256.0f * y;
  else if constexpr (Mode == 2)
    *pu = 256.0f * x, *pv = 256.0f * z;
  else if constexpr (Mode == 3)
    *pu = -256.0f * x, *pv = 256.0f * z;
  else if constexpr (Mode == 4)
    *pu = -256.0f * y, *pv = 256.0f * z;
  else if constexpr (Mode == 5)
    *pu = 256.0f * y, *pv = 256.0f * z;
  else if constexpr (Mode == 6)
    *pu = 181.0f * (x - y), *pv = 104.5 * (x + y + 2 * z);
  else if constexpr (Mode == 7)
    *pu = 181.0f * (x + y), *pv = 104.5 * (y - x + 2 * z);
  else if constexpr (Mode == 8)
    *pu = 181.0f * (x + y), *pv = 104.5 * (x - y + 2 * z);
  else if constexpr (Mode == 9)
    *pu = 181.0f * (x - y), *pv = 104.5 * (2 * z - x - y);
  else
    *pu = 0, *pv = 0;
}

// Integer projection of a world point for the path, in 1/256 world unit.
void ProjectPath(int mode, float x, float y, float z, int32_t* u, int32_t* v);
// Floating-point projection for the overlays, in world units: h to the
// right, w upwards. Any other mode gives 0, 0.
void ProjectOverlay(int mode, float x, float y, float z, double* h, double* w);

// Canvas point of a projected point (u, v in 1/256 world unit):
// px = 2u + 1,536,000 and py = 1,536,000 - 2v, clamped.
struct CanvasPoint {
  int64_t x = 0, y = 0;
  bool operator==(const CanvasPoint&) const = default;
};
inline CanvasPoint CanvasFromProjected(int32_t u, int32_t v) {
  // ((u + 768,000) x 512) >> 8 and ((3,072,000 x 256) - (v + 768,000) x 512) >> 8.
  const int64_t px = ((int64_t{u} - kCanvasOffset) * kCanvasScale) >> 8;
  const int64_t py = (kCanvasSize * 256 - (int64_t{v} - kCanvasOffset) * kCanvasScale) >> 8;
  return {ClampCanvas(px), ClampCanvas(py)};
}

// The world coordinates of a point: its members x, y, z, or a, b, c (the
// view's buffered points).
template <class WorldPoint>
inline void WorldCoords(const WorldPoint& p, float* x, float* y, float* z) {
  if constexpr (requires { p.x; }) {
    *x = p.x, *y = p.y, *z = p.z;
  } else {
    *x = p.a, *y = p.b, *z = p.c;
  }
}

// The canvas points of n world points (see WorldCoords) in projection
// `mode`, CanvasFromProjected of ProjectPath of each, handed to
// sink(i, canvasPoint) in order. The projection is chosen once for all of
// them and the sink is called from the loop of that projection.
template <class WorldPoint, class Sink>
void ProjectPoints(int mode, const WorldPoint* points, int n, Sink&& sink) {
  auto project = [&]<int Mode>() {
    for (int i = 0; i < n; ++i) {
      double pu, pv;
      float x, y, z;
      WorldCoords(points[i], &x, &y, &z);
      ProjectPathUnits<Mode>(x, y, z, &pu, &pv);
      // Within this range (some 29,000 world units) neither the truncation
      // nor the canvas clamps anything: 2u + 1,536,000 and 1,536,000 - 2v
      // stay inside the limit. NaN and far points take the whole way.
      constexpr double kDirect = 7620607.0;
      if (std::fabs(pu) < kDirect && std::fabs(pv) < kDirect) [[likely]]
        sink(i, CanvasPoint{2 * int64_t{static_cast<int32_t>(pu)} + kCanvasCentre,
                            kCanvasCentre - 2 * int64_t{static_cast<int32_t>(pv)}});
      else
        sink(i, CanvasFromProjected(TruncToInt32(pu), TruncToInt32(pv)));
    }
  };
  WithProjection(mode, project);
}

struct ScreenPoint {
  int32_t x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// Canvas rectangle (right and bottom outside).
struct CanvasRect {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// The mapping from canvas to drawing area.
struct Viewport {
  int32_t d = 256;                                 // canvas units per pixel, 1 .. 16384
  double s = 2.0;                                  // pixels per world unit; d = trunc(512 / s)
  int64_t cx = kCanvasCentre, cy = kCanvasCentre;  // canvas point at the middle of the drawing area
  int64_t ox = 0, oy = 0;                          // canvas point at its top-left
  int32_t rulerStep = 10;                          // world units between ruler labels

  // ox = cx - (966 d) / 2, oy = cy - (465 d) / 2.
  void UpdateOrigin();
  // Drawing-area position of a canvas point, truncating towards zero, clamped.
  ScreenPoint ToScreen(const CanvasPoint& p) const;
  // Canvas point under a drawing-area position.
  CanvasPoint ToCanvas(int64_t sx, int64_t sy) const;
  // Window position of a world point by the overlay projection.
  int32_t ToWindowX(int mode, float x, float y, float z) const;
  int32_t ToWindowY(int mode, float x, float y, float z) const;
  // The canvas rectangle shown: W x H pixels from the origin (601 x 455,
  // 966 x 465 when enlarged).
  CanvasRect VisibleRect(bool enlarged) const;

  // Moves the centre by a number of pixels (the picture follows a drag the
  // other way), clamped.
  void MoveCentreBy(int64_t dxPixels, int64_t dyPixels);
  // One zoom step about the window point (x, y) when it lies in the drawing
  // area, else about the centre; false when the step is not possible (d is
  // already 1 for zoom in, 16384 for zoom out).
  bool Zoom(bool in, bool aboutPoint, int x, int y);
};

inline ScreenPoint Viewport::ToScreen(const CanvasPoint& p) const {
  return {static_cast<int32_t>(ClampCanvas(DivideTowardsZero(p.x - ox, d))),
          static_cast<int32_t>(ClampCanvas(DivideTowardsZero(p.y - oy, d)))};
}

// Viewport::ToScreen for the many points of one batch: whether the divisor
// is a power of two, and whether any canvas point could reach the clamp, are
// found once. In the usual case (a power of two, the origin within reach)
// a point takes a shift per coordinate and nothing else.
class ScreenMapping {
 public:
  explicit ScreenMapping(const Viewport& vp) : m_vp(vp) {
    const bool powerOfTwo = vp.d > 0 && (vp.d & (vp.d - 1)) == 0;
    m_shift = powerOfTwo ? std::countr_zero(static_cast<uint32_t>(vp.d)) : 0;
    m_round = (int64_t{1} << m_shift) - 1;
    // |p - o| <= kCanvasLimit + |o| for every canvas point p; its quotient
    // stays within the limit when that is below (kCanvasLimit + 1) << shift.
    const int64_t reach = kCanvasLimit + std::max(std::abs(vp.ox), std::abs(vp.oy));
    m_direct = powerOfTwo && reach < ((kCanvasLimit + 1) << m_shift);
    // And in 32 bits when every p - o fits them (the origin within about
    // 2^31 canvas units, as it is but after a pan far beyond the canvas).
    m_narrow = m_direct && reach <= std::numeric_limits<int32_t>::max();
  }
  ScreenPoint operator()(const CanvasPoint& p) const {
    if (!m_direct) return m_vp.ToScreen(p);
    return {static_cast<int32_t>(ShiftTowardsZero(p.x - m_vp.ox, m_shift, m_round)),
            static_cast<int32_t>(ShiftTowardsZero(p.y - m_vp.oy, m_shift, m_round))};
  }
  // The drawing-area points `out` of n canvas points (x[i], y[i]; canvas
  // values fit 32 bits) and where each lies against r (see Where), the way
  // chosen once for all of them; true when every one lies inside r.
  bool Map(const int32_t* x, const int32_t* y, int n, const CanvasRect& r, ScreenPoint* out, uint8_t* where) const;

 private:
  Viewport m_vp;
  int m_shift;
  int64_t m_round;
  bool m_direct;
  bool m_narrow;
};

// 1-2-5 step sequence of the rulers.
int32_t NextRulerStep(int32_t step, bool zoomOut);

// What the rulers show, in window coordinates.
struct RulerTick {
  int pos;   // x of a top tick, y of a left tick
  int from;  // the tick runs from this depth to 30 (0 full, 15 half, 23 short)
};
struct RulerLabel {
  int pos;  // x (top) or y (left) where the label starts: 2 past its tick
  int value;
};
struct RulerLayout {
  std::vector<RulerTick> top, left;
  std::vector<RulerLabel> topLabels, leftLabels;
  int64_t step = 1;           // world units from one numbered tick to the next
  double labelSpacing = 0.0;  // pixels from one numbered tick to the next
};
RulerLayout ComputeRulers(const Viewport& vp);
// The label band: labels stand in the first 15 pixels of a ruler's depth,
// above the half ticks, and keep 2 pixels from the ticks before and after.
inline constexpr int kRulerLabelBand = 15;
inline constexpr int kRulerLabelGap = 2;
// Where the longest label (pixels along the ruler) would touch the next
// numbered tick, only the multiples of twice the step keep their labels;
// the numbered ticks left without one are drawn as half ticks, so that no
// tick runs through the label before it.
void ThinRulerLabels(RulerLayout* rulers, int longestLabel);

// Segment tests of the passes.
// The bounding box of a..b meets the rectangle (edges count as meeting).
inline bool BoxMeets(const CanvasPoint& a, const CanvasPoint& b, const CanvasRect& r) {
  return std::max(a.x, b.x) >= r.left && std::min(a.x, b.x) <= r.right && std::max(a.y, b.y) >= r.top &&
         std::min(a.y, b.y) <= r.bottom;
}
// Inside: left and top edges inside, right and bottom outside.
inline bool Inside(const CanvasPoint& p, const CanvasRect& r) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
// Where a canvas point lies against a rectangle: beyond which edges, as
// BoxMeets counts them (the right and bottom edges still meet), and inside
// as Inside counts it. The bounding box of a segment misses the rectangle
// exactly when the codes of its ends share a bit beyond an edge.
inline constexpr uint8_t kLeftOf = 1, kRightOf = 2, kAbove = 4, kBelow = 8, kWithin = 16;
inline constexpr uint8_t kBeyond = kLeftOf | kRightOf | kAbove | kBelow;
inline uint8_t Where(const CanvasPoint& p, const CanvasRect& r) {
  return static_cast<uint8_t>((p.x < r.left ? kLeftOf : 0) | (p.x > r.right ? kRightOf : 0) |
                              (p.y < r.top ? kAbove : 0) | (p.y > r.bottom ? kBelow : 0) |
                              (Inside(p, r) ? kWithin : 0));
}

inline bool ScreenMapping::Map(const int32_t* x, const int32_t* y, int n, const CanvasRect& r, ScreenPoint* out,
                               uint8_t* where) const {
  const int64_t ox = m_vp.ox, oy = m_vp.oy;
  const int64_t w = r.right - r.left, h = r.bottom - r.top;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  uint8_t all = kWithin;
  if (m_narrow && r.left == ox && r.top == oy && w >= 0 && h >= 0 && w <= kMax && h <= kMax) {
    // The same shift of the same differences, in 32 bits (no difference
    // overflows them), and the rectangle's edges at 0 and its size: a few
    // vector instructions a point.
    const auto round = static_cast<int32_t>(m_round);
    const int shift = m_shift;
    const auto ox32 = static_cast<int32_t>(ox), oy32 = static_cast<int32_t>(oy);
    const auto w32 = static_cast<int32_t>(w), h32 = static_cast<int32_t>(h);
    for (int i = 0; i < n; ++i) {
      const int32_t dx = x[i] - ox32, dy = y[i] - oy32;
      out[i] = {(dx + ((dx >> 31) & round)) >> shift, (dy + ((dy >> 31) & round)) >> shift};
      const int code = (dx < 0 ? kLeftOf : 0) | (dx > w32 ? kRightOf : 0) | (dy < 0 ? kAbove : 0) |
                       (dy > h32 ? kBelow : 0) | (dx >= 0 && dx < w32 && dy >= 0 && dy < h32 ? kWithin : 0);
      where[i] = static_cast<uint8_t>(code);
      all &= static_cast<uint8_t>(code);
    }
    return all != 0;
  }
  for (int i = 0; i < n; ++i) {
    const CanvasPoint p{x[i], y[i]};
    out[i] = (*this)(p);
    where[i] = Where(p, r);
    all &= where[i];
  }
  return all != 0;
}

// Distance from t to the line through r and q (to q when |q - r| < 1).
double SegmentDistance(const CanvasPoint& r, const CanvasPoint& q, const CanvasPoint& t);

}  // namespace view
