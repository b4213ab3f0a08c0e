#include "view/pathraster.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace view {

namespace {

// End points beyond this are clamped, so that the products below stay
// within 64 bits.
constexpr int64_t kRasterLimit = int64_t{1} << 29;

int64_t FloorDiv(int64_t n, int64_t d) {
  int64_t q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}

// Sets steps pixels from p, one step of uStep each, moving vMove across
// whenever the error g (counting down by dec) goes below 0, and then adding
// D to it. With kAfterFirst the pixel at p is left out and the steps
// pixels after it are set.
template <bool kAfterFirst = false>
inline void Run(uint32_t* p, int64_t steps, int64_t g, int64_t D, int64_t dec, ptrdiff_t uStep, ptrdiff_t vMove,
                uint32_t colour) {
  // Without a branch on the minor step: on a sloped line it is taken at
  // random, and mispredicting it cost more than the rest of the pixel. The
  // sign of the error is the mask of the step.
  for (; steps > 0; --steps) {
    if constexpr (!kAfterFirst) *p = colour;
    g -= dec;
    const int64_t step = g >> 63;  // all ones or 0
    g += D & step;
    p += uStep + (vMove & step);
    if constexpr (kAfterFirst) *p = colour;
  }
}

// One line along its major axis u, from u0 to u0 + du (du > 0), with the
// minor coordinate v0 + floor((2k dv + c) / 2du) at step k, where c is
// dv - 1 when v grows (a tie at the middle of a step goes to the lower
// pixel) and 0 otherwise (|dv| <= du). uStep and vStep are the
// pixel offsets of one step along each axis; uSize and vSize the image's
// extent along them.
void Walk(const PixelTarget& t, int64_t u0, int64_t v0, int64_t du, int64_t dv, int64_t uSize, int64_t vSize,
          ptrdiff_t uStep, ptrdiff_t vStep) {
  const int64_t D = 2 * du;
  const int64_t uFirst = std::max<int64_t>(u0, 0), uLast = std::min<int64_t>(u0 + du, uSize - 1);
  if (uFirst > uLast) return;
  const int64_t k0 = uFirst - u0;
  const int64_t n0 = 2 * k0 * dv + (dv > 0 ? dv - 1 : 0);
  const int64_t q = FloorDiv(n0, D);
  int64_t v = v0 + q;
  // The error counts down towards the next minor step in either direction.
  const int64_t r = n0 - q * D;
  int64_t g = dv > 0 ? D - 1 - r : r;
  const int64_t dec = 2 * (dv < 0 ? -dv : dv);
  const int vDir = dv < 0 ? -1 : 1;
  int64_t steps = uLast - uFirst + 1;
  const int64_t vEnd = v0 + dv;  // the minor coordinate of the last pixel
  if (v >= 0 && v < vSize && vEnd >= 0 && vEnd < vSize) {
    // Inside along the minor axis from here to the end: no tests per pixel.
    Run(t.bits + uFirst * uStep + v * vStep, steps, g, D, dec, uStep, vDir * vStep, t.colour);
    return;
  }
  for (int64_t u = uFirst; steps > 0; --steps, ++u) {
    if (v >= 0 && v < vSize)
      t.bits[u * uStep + v * vStep] = t.colour;
    else if (vDir > 0 ? v >= vSize : v < 0)
      return;  // left the image for good
    g -= dec;
    if (g < 0) {
      g += D;
      v += vDir;
    }
  }
}

// Which end pixel a line inside the image leaves out.
enum class Leave { kNone, kLower, kUpper };

// A line inside the image along its major axis from the pixel p at its
// lower end, du > 0 steps of uStep, the minor coordinate moving dv
// (|dv| <= du) steps of vStep, as Walk draws it.
inline void MajorLine(uint32_t* p, int64_t du, int64_t dv, ptrdiff_t uStep, ptrdiff_t vStep, uint32_t colour,
                      Leave leave) {
  const int64_t D = 2 * du, dec = 2 * (dv < 0 ? -dv : dv);
  const int64_t g = dv > 0 ? D - dv : 0;
  const ptrdiff_t vMove = dv < 0 ? -vStep : vStep;
  if (leave == Leave::kLower)
    Run<true>(p, du, g, D, dec, uStep, vMove, colour);
  else
    Run(p, leave == Leave::kUpper ? du : du + 1, g, D, dec, uStep, vMove, colour);
}

// The line from the pixel pa to the pixel dx, dy from it (not both 0),
// both inside an image of rows `stride` pixels apart: the common case, no
// clipping. Without withA the pixel at pa is left out (the line before drew
// it).
template <bool withA>
inline void InsideLine(uint32_t* pa, int dx, int dy, ptrdiff_t stride, uint32_t colour) {
  const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  auto pb = [&] { return pa + dy * stride + dx; };
  // Always along the major axis upwards, so that either end gives the same
  // pixels; a is the lower end when its major coordinate is the smaller.
  constexpr Leave lower = withA ? Leave::kNone : Leave::kLower, upper = withA ? Leave::kNone : Leave::kUpper;
  if (adx >= ady) {
    if (dx > 0)
      MajorLine(pa, adx, dy, 1, stride, colour, lower);
    else
      MajorLine(pb(), adx, -dy, 1, stride, colour, upper);
  } else {
    if (dy > 0)
      MajorLine(pa, ady, dx, stride, 1, colour, lower);
    else
      MajorLine(pb(), ady, -dx, stride, 1, colour, upper);
  }
}

// Short lines inside the image, up to kShort pixels along each axis, are
// drawn from a table: a path's segments are mostly a few pixels long, and
// the branches of the walk (the direction, the length of the run) are taken
// at random from one segment to the next. A polyline takes the table after
// its first drawn line, when the pixel a line starts on is always set
// already, so an entry holds the pixels of the line from (0, 0) to (dx, dy)
// but its first, the last of them repeated to fill kShortPixels places (the
// first for a line from a pixel to itself), and then the step to the end
// pixel. The pixels are found once by drawing each line as InsideLine does.
constexpr int kShort = 7;
constexpr int kShortSide = 2 * kShort + 1;
constexpr int kShortPixels = kShort;  // a line has at most kShort + 1 pixels
using ShortLine = std::array<int32_t, kShortPixels + 1>;
// Lines up to this many pixels each way.
constexpr int kMostPixels = 4;

struct ShortLineShapes {
  std::array<std::array<int8_t, kShortPixels + 1>, kShortSide * kShortSide> x{}, y{};
};

const ShortLineShapes& Shapes() {
  static const ShortLineShapes shapes = [] {
    ShortLineShapes s;
    for (int dy = -kShort; dy <= kShort; ++dy)
      for (int dx = -kShort; dx <= kShort; ++dx) {
        const int entry = (dy + kShort) * kShortSide + dx + kShort;
        std::array<uint32_t, kShortSide * kShortSide> scratch{};
        if (dx != 0 || dy != 0) InsideLine<true>(&scratch[kShort * kShortSide + kShort], dx, dy, kShortSide, 1);
        scratch[kShort * kShortSide + kShort] = 0;
        int n = 0;
        for (int y = 0; y < kShortSide; ++y)
          for (int x = 0; x < kShortSide; ++x)
            if (scratch[y * kShortSide + x]) {
              s.x[entry][n] = static_cast<int8_t>(x - kShort);
              s.y[entry][n] = static_cast<int8_t>(y - kShort);
              ++n;
            }
        for (int k = n; k < kShortPixels; ++k) {
          s.x[entry][k] = n > 0 ? s.x[entry][n - 1] : 0;
          s.y[entry][k] = n > 0 ? s.y[entry][n - 1] : 0;
        }
        s.x[entry][kShortPixels] = static_cast<int8_t>(dx);
        s.y[entry][kShortPixels] = static_cast<int8_t>(dy);
      }
    return s;
  }();
  return shapes;
}

// The table as pixel offsets in an image of rows `stride` pixels apart,
// kept per thread for the stride it was last made for.
const ShortLine* ShortLineOffsets(ptrdiff_t stride) {
  struct Offsets {
    ptrdiff_t stride = 0;
    std::array<ShortLine, kShortSide * kShortSide> at;
  };
  thread_local Offsets offsets;
  if (offsets.stride != stride) {
    const ShortLineShapes& shapes = Shapes();
    for (size_t e = 0; e < offsets.at.size(); ++e)
      for (size_t k = 0; k < offsets.at[e].size(); ++k)
        offsets.at[e][k] = static_cast<int32_t>(shapes.y[e][k] * stride + shapes.x[e][k]);
    offsets.stride = stride;
  }
  return offsets.at.data();
}

}  // namespace

void RasterLine(const PixelTarget& t, ScreenPoint a, ScreenPoint b) {
  if (!t.bits || t.width <= 0 || t.height <= 0) return;
  int64_t x0 = std::clamp<int64_t>(a.x, -kRasterLimit, kRasterLimit);
  int64_t y0 = std::clamp<int64_t>(a.y, -kRasterLimit, kRasterLimit);
  int64_t x1 = std::clamp<int64_t>(b.x, -kRasterLimit, kRasterLimit);
  int64_t y1 = std::clamp<int64_t>(b.y, -kRasterLimit, kRasterLimit);
  if (std::max(x0, x1) < 0 || std::min(x0, x1) >= t.width || std::max(y0, y1) < 0 || std::min(y0, y1) >= t.height)
    return;
  const int64_t adx = x1 > x0 ? x1 - x0 : x0 - x1;
  const int64_t ady = y1 > y0 ? y1 - y0 : y0 - y1;
  if (adx == 0 && ady == 0) return;
  // The same pixels from either end: always walk the major axis upwards.
  if (adx >= ady) {
    if (x1 < x0) std::swap(x0, x1), std::swap(y0, y1);
    Walk(t, x0, y0, x1 - x0, y1 - y0, t.width, t.height, 1, t.stride);
  } else {
    if (y1 < y0) std::swap(x0, x1), std::swap(y0, y1);
    Walk(t, y0, x0, y1 - y0, x1 - x0, t.height, t.width, t.stride, 1);
  }
}

void RasterPolyline(const PixelTarget& t, const ScreenPoint* points, int n) {
  if (!t.bits || t.width <= 0 || t.height <= 0 || n < 2) return;
  // Kept apart from the target: the pixels written might alias its fields
  // for all the compiler knows.
  uint32_t* const bits = t.bits;
  const ptrdiff_t stride = t.stride;
  const uint32_t colour = t.colour;
  const auto w = static_cast<uint32_t>(t.width), h = static_cast<uint32_t>(t.height);
  int ax = points[0].x, ay = points[0].y;
  bool aInside = static_cast<uint32_t>(ax) < w && static_cast<uint32_t>(ay) < h;
  // The line to point i; true when it drew (a line from a pixel to itself
  // draws nothing and moves nothing).
  auto line = [&]<bool withA>(int i) {
    const int bx = points[i].x, by = points[i].y;
    const bool bInside = static_cast<uint32_t>(bx) < w && static_cast<uint32_t>(by) < h;
    const int dx = bx - ax, dy = by - ay;
    const bool drawn = (dx | dy) != 0;
    if (drawn) {
      if (aInside && bInside)
        InsideLine<withA>(bits + ay * stride + ax, dx, dy, stride, colour);
      else
        RasterLine(t, {ax, ay}, {bx, by});
    }
    ax = bx;
    ay = by;
    aInside = bInside;
    return drawn;
  };
  // Once a line is drawn, the pixel at the start of the next is the end
  // pixel of the one before: the lines after the first drawn one inside the
  // image leave it out.
  int i = 1;
  while (i < n && !line.template operator()<true>(i)) ++i;
  if (i >= n) return;
  // After it, lines inside the image from a pixel that is set already:
  // the short ones from the table, one after another from the pixel `at`.
  const ShortLine* const shortLines = ShortLineOffsets(stride);
  for (++i; i < n; ++i) {
    if (aInside) {
      uint32_t* at = bits + ay * stride + ax;
      for (; i < n; ++i) {
        const int bx = points[i].x, by = points[i].y;
        const uint32_t ux = static_cast<uint32_t>(bx) - static_cast<uint32_t>(ax) + kShort;
        const uint32_t uy = static_cast<uint32_t>(by) - static_cast<uint32_t>(ay) + kShort;
        if (!(static_cast<uint32_t>(bx) < w && static_cast<uint32_t>(by) < h && ux < kShortSide && uy < kShortSide))
          break;
        const ShortLine& pixels = shortLines[uy * kShortSide + ux];
        // Most lines of a path have at most kMostPixels pixels after the
        // first, and the rest of the table's places repeat the last: the
        // stores beyond are made only for the longer lines.
        for (int k = 0; k < kMostPixels; ++k) at[pixels[k]] = colour;
        if (ux - (kShort - kMostPixels) > 2u * kMostPixels || uy - (kShort - kMostPixels) > 2u * kMostPixels)
          for (int k = kMostPixels; k < kShortPixels; ++k) at[pixels[k]] = colour;
        at += pixels[kShortPixels];
        ax = bx;
        ay = by;
      }
      if (i >= n) break;
    }
    line.template operator()<false>(i);
  }
}

}  // namespace view
