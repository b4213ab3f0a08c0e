#include "view/pathraster.h"

#include <algorithm>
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
// whenever the error e (counting up by inc) reaches D.
inline void Run(uint32_t* p, int64_t steps, int64_t e, int64_t D, int64_t inc, ptrdiff_t uStep, ptrdiff_t vMove,
                uint32_t colour) {
  // Without a branch on the minor step: on a sloped line it is taken at
  // random, and mispredicting it cost more than the rest of the pixel.
  for (; steps > 0; --steps) {
    *p = colour;
    e += inc;
    const int64_t step = -static_cast<int64_t>(e >= D);  // all ones or 0
    e -= D & step;
    p += uStep + (vMove & step);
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
  // The error counts up towards the next minor step in either direction.
  const int64_t r = n0 - q * D;
  int64_t e = dv > 0 ? r : D - 1 - r;
  const int64_t inc = 2 * (dv < 0 ? -dv : dv);
  const int vDir = dv < 0 ? -1 : 1;
  int64_t steps = uLast - uFirst + 1;
  const int64_t vEnd = v0 + dv;  // the minor coordinate of the last pixel
  if (v >= 0 && v < vSize && vEnd >= 0 && vEnd < vSize) {
    // Inside along the minor axis from here to the end: no tests per pixel.
    Run(t.bits + uFirst * uStep + v * vStep, steps, e, D, inc, uStep, vDir * vStep, t.colour);
    return;
  }
  for (int64_t u = uFirst; steps > 0; --steps, ++u) {
    if (v >= 0 && v < vSize)
      t.bits[u * uStep + v * vStep] = t.colour;
    else if (vDir > 0 ? v >= vSize : v < 0)
      return;  // left the image for good
    e += inc;
    if (e >= D) {
      e -= D;
      v += vDir;
    }
  }
}

// A line with both ends inside the image (the common case): no clipping,
// and the short ones, which are most of a path, at once.
inline void InsideLine(const PixelTarget& t, ScreenPoint a, ScreenPoint b) {
  const int dx = b.x - a.x, dy = b.y - a.y;
  const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  if (adx <= 1 && ady <= 1) {
    if (adx | ady) t.bits[ptrdiff_t{a.y} * t.stride + a.x] = t.bits[ptrdiff_t{b.y} * t.stride + b.x] = t.colour;
    return;
  }
  if (adx >= ady) {
    if (dx < 0) std::swap(a, b);
    const int dv = b.y - a.y;
    const int64_t D = 2 * int64_t{adx};
    Run(t.bits + ptrdiff_t{a.y} * t.stride + a.x, adx + 1, dv > 0 ? dv - 1 : D - 1, D, 2 * int64_t{ady}, 1,
        dv < 0 ? -ptrdiff_t{t.stride} : t.stride, t.colour);
  } else {
    if (dy < 0) std::swap(a, b);
    const int dv = b.x - a.x;
    const int64_t D = 2 * int64_t{ady};
    Run(t.bits + ptrdiff_t{a.y} * t.stride + a.x, ady + 1, dv > 0 ? dv - 1 : D - 1, D, 2 * int64_t{adx}, t.stride,
        dv < 0 ? -1 : 1, t.colour);
  }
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
  if (!t.bits || t.width <= 0 || t.height <= 0) return;
  const auto w = static_cast<uint32_t>(t.width), h = static_cast<uint32_t>(t.height);
  auto inside = [w, h](ScreenPoint p) { return static_cast<uint32_t>(p.x) < w && static_cast<uint32_t>(p.y) < h; };
  for (int i = 1; i < n; ++i) {
    const ScreenPoint a = points[i - 1], b = points[i];
    if (inside(a) && inside(b))
      InsideLine(t, a, b);
    else
      RasterLine(t, a, b);
  }
}

}  // namespace view
