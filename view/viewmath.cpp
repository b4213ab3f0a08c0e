/*
 * Projects world points for the path and the overlays, moves and scales the viewport, and lays out
 * the rulers. An overlay point is projected by mode, scaled to canvas units, then taken through
 * the viewport's origin and divisor to window pixels. The origin is derived from the centre and
 * the divisor, so pan and zoom end in UpdateOrigin before anything is mapped. ComputeRulers reads
 * the same viewport, and ThinRulerLabels then works on its result.
 */
#include "view/viewmath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace view {

int64_t TruncToInt64(double v) {
  // Far beyond anything the view draws; keeps the sums below from overflowing.
  constexpr double kLimit = 9.0e15;
  // Tested first because clamp passes NaN through, and casting NaN to an integer is undefined.
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

const IsoConstants& Iso() {
  static const IsoConstants iso{static_cast<float>(std::cos(-0.9554)), static_cast<float>(std::sin(-0.9554)),
                                static_cast<float>(std::cos(-0.7854)), static_cast<float>(std::sin(-0.7854))};
  return iso;
}

void ProjectPath(int mode, float x, float y, float z, int32_t* u, int32_t* v) {
  double pu = 0, pv = 0;
  WithProjection(mode, [&]<int Mode>() { ProjectPathUnits<Mode>(x, y, z, &pu, &pv); });
  *u = TruncToInt32(pu);
  *v = TruncToInt32(pv);
}

void ProjectOverlay(int mode, float x, float y, float z, double* h, double* w) {
  const IsoConstants& k = Iso();
  float fh = 0, fw = 0;
  switch (mode) {
    case 0:
      fh = x;
      fw = y;
      break;
    case 1:
      fh = x;
      fw = -y;
      break;
    case 2:
      fh = x;
      fw = z;
      break;
    case 3:
      fh = -x;
      fw = z;
      break;
    case 4:
      fh = -y;
      fw = z;
      break;
    case 5:
      fh = y;
      fw = z;
      break;
    case 6:
      // sinA and sinB are negative, so the subtractions here add. In mode 6 the point (1, 0, 0)
      // gives h = 0.707 and w = 0.408, the path's 181 / 256 and 104.5 / 256; the two projections
      // must agree or overlays drift off the path.
      fh = k.sinB * y - k.sinB * x;
      fw = (k.cosB * x - k.sinB * y) * k.cosA - k.sinA * z;
      break;
    case 7:
      fh = k.cosB * x - k.sinB * y;
      fw = (k.sinB * x + k.cosB * y) * k.cosA - k.sinA * z;
      break;
    case 8:
      fh = k.cosB * y - k.sinB * x;
      fw = (k.cosB * x + k.sinB * y) * k.cosA - k.sinA * z;
      break;
    case 9:
      fh = k.cosB * x + k.sinB * y;
      fw = (k.sinB * x - k.cosB * y) * k.cosA - k.sinA * z;
      break;
    default: break;
  }
  *h = fh;
  *w = fw;
}

// Needed after each change of cx, cy or d. With the default centre and d = 256, ox = 1,536,000 -
// 123,648 = 1,412,352 and oy = 1,536,000 - 59,520 = 1,476,480.
void Viewport::UpdateOrigin() {
  cx = std::clamp(cx, -kCentreLimit, kCentreLimit);
  cy = std::clamp(cy, -kCentreLimit, kCentreLimit);
  ox = cx - (int64_t{kAreaWidth} * d) / 2;
  oy = cy - (int64_t{kAreaHeight} * d) / 2;
}

CanvasPoint Viewport::ToCanvas(int64_t sx, int64_t sy) const { return {sx * d + ox, sy * d + oy}; }

int32_t Viewport::ToWindowX(int mode, float x, float y, float z) const {
  double h, w;
  ProjectOverlay(mode, x, y, z, &h, &w);
  // World 0 in mode 0 is canvas 1,536,000; in the default view that is (1,536,000 - 1,412,352) /
  // 256 = 483, plus the ruler 513.
  const int64_t canvas = TruncToInt64((h + kWorldWindow) * kCanvasScale);
  return static_cast<int32_t>(ClampCanvas((canvas - ox) / d + kRuler));
}

int32_t Viewport::ToWindowY(int mode, float x, float y, float z) const {
  double h, w;
  ProjectOverlay(mode, x, y, z, &h, &w);
  // Subtracted from the canvas size because w grows upwards and canvas y downwards.
  const int64_t canvas = TruncToInt64(static_cast<double>(kCanvasSize) - (w + kWorldWindow) * kCanvasScale);
  return static_cast<int32_t>(ClampCanvas((canvas - oy) / d + kRuler));
}

CanvasRect Viewport::VisibleRect(bool enlarged) const {
  const int64_t w = enlarged ? kAreaWidth : kVisibleWidth;
  const int64_t h = enlarged ? kAreaHeight : kVisibleHeight;
  return {ox, oy, ox + w * d, oy + h * d};
}

void Viewport::MoveCentreBy(int64_t dxPixels, int64_t dyPixels) {
  cx += dxPixels * d;
  cy += dyPixels * d;
  UpdateOrigin();
}

bool Viewport::Zoom(bool in, bool aboutPoint, int x, int y) {
  if (in ? d <= kMinDivisor : d >= kMaxDivisor) return false;
  // 513, 262: the middle of the drawing area in window coordinates.
  const bool inside = aboutPoint && x >= kRuler && x < kViewWidth && y >= kRuler && y < kViewHeight;
  // Puts the pointer's canvas point at the centre using the old d; the opposite move below uses
  // the new d, so the point returns under the pointer. At 100 pixels right of the middle, going
  // from d = 256 to 128 moves the centre by 25,600 and back by 12,800.
  if (inside) MoveCentreBy(x - 513, y - 262);
  const double next = in ? std::min(s * 2.0, 512.0) : std::max(s / 2.0, 1.0 / 32.0);
  const int32_t step = NextRulerStep(rulerStep, !in);
  // The new step is taken only if its ticks stand at most 5 pixels apart. Zooming out from s = 64
  // to 32, step 2 would give 6.4 pixels, so step 1 stays.
  if (step * next * 0.1 <= 5.0) rulerStep = step;
  s = next;
  d = std::clamp(static_cast<int32_t>(512.0 / s), kMinDivisor, kMaxDivisor);
  UpdateOrigin();
  if (inside) MoveCentreBy(-(x - 513), -(y - 262));
  return true;
}

int32_t NextRulerStep(int32_t step, bool zoomOut) {
  if (step < 1) return 1;
  // Splits the step into its leading digit q and a power of ten p: 20 gives q = 2 and p = 10, so
  // zooming out makes it 50 and zooming in 10.
  int32_t p = 1;
  while (step / p >= 10) p *= 10;
  const int32_t q = step / p;
  if (zoomOut) {
    if (step >= 400000000) return step;  // far beyond any scale the view reaches
    return (q == 1 || q == 5) ? 2 * step : static_cast<int32_t>(2.5 * step);
  }
  if (step == 1) return 1;
  return (q == 1 || q == 2) ? step / 2 : static_cast<int32_t>(0.4 * step);
}

namespace {

// The ticks of one ruler: from the labelled position back to 0 without
// labels, and on to `limit` with a label every tenth tick.
void RulerTicks(int first, int64_t firstValue, int64_t valueStep, double spacing, int limit, bool labelsUp,
                std::vector<RulerTick>* ticks, std::vector<RulerLabel>* labels) {
  ticks->push_back({first + kRuler, 0});
  labels->push_back(
      {first + kRuler + kRulerLabelGap, static_cast<int>(std::clamp<int64_t>(firstValue, INT32_MIN, INT32_MAX))});
  // A step below half a pixel would put hundreds of ticks on one pixel; the
  // zoom keeps the spacing at 1.6 pixels or more, this only bounds the loops.
  constexpr int kMaxTicks = 4000;
  for (int i = 1; i < kMaxTicks; ++i) {
    // Computed from i each time, not summed up, so truncation errors do not accumulate along the
    // ruler.
    const int32_t x = TruncToInt32(first - spacing * i);
    if (x < 0) break;
    ticks->push_back({x + kRuler, i % 5 == 0 ? 15 : 23});
  }
  for (int i = 1; i < kMaxTicks; ++i) {
    const int32_t x = TruncToInt32(first + spacing * i);
    if (x > limit) break;
    if (i % 10 == 0) {
      ticks->push_back({x + kRuler, 0});
      // Multiplying before dividing keeps this exact, as i is a multiple of 10 here.
      const int64_t value = labelsUp ? firstValue + valueStep * i / 10 : firstValue - valueStep * i / 10;
      labels->push_back(
          {x + kRuler + kRulerLabelGap, static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX))});
    } else {
      ticks->push_back({x + kRuler, i % 5 == 0 ? 15 : 23});
    }
  }
}

}  // namespace

RulerLayout ComputeRulers(const Viewport& vp) {
  RulerLayout out;
  const int64_t step = std::max<int32_t>(vp.rulerStep, 1);
  // World values at the drawing area's left and top edges (integer division first).
  const double left = static_cast<double>(vp.ox / vp.d) / vp.s - kWorldWindow;
  const double top = kWorldWindow - static_cast<double>(vp.oy / vp.d) / vp.s;
  const int64_t x0 = TruncToInt32(std::ceil(left));
  const int64_t y0 = TruncToInt32(std::floor(top));
  int64_t fx = x0, fy = y0;
  // Finds the first multiple of the step inside the edge, in at most step rounds. The default view
  // has left = -241.5, so x0 = -241, fx = -240 and px = 1.5 * 2 = 3.
  for (int64_t i = 0; i < step; ++i)
    if ((x0 + i) % step == 0) {
      fx = x0 + i;
      break;
    }
  for (int64_t i = 0; i < step; ++i)
    if ((y0 - i) % step == 0) {
      fy = y0 - i;
      break;
    }
  const int px = TruncToInt32((static_cast<double>(fx) - left) * vp.s);
  const int py = TruncToInt32((top - static_cast<double>(fy)) * vp.s);
  // Ten ticks to a labelled step: step 10 at s = 2 gives 2 pixels per tick and 20 per label.
  const double spacing = static_cast<double>(step) * vp.s * 0.1;
  RulerTicks(px, fx, step, spacing, kAreaWidth, true, &out.top, &out.topLabels);
  RulerTicks(py, fy, step, spacing, kAreaHeight, false, &out.left, &out.leftLabels);
  out.step = step;
  out.labelSpacing = spacing * 10.0;
  return out;
}

void ThinRulerLabels(RulerLayout* rulers, int longestLabel) {
  // The tick positions are truncated: the whole pixels of the spacing are
  // what is sure to lie between two numbered ticks.
  if (longestLabel + 2 * kRulerLabelGap <= std::floor(rulers->labelSpacing)) return;
  // With labels 20 pixels apart, a 17-pixel label needs 21, so step 10 keeps only multiples of 20;
  // 0 and negative multiples stay too.
  const int64_t every = 2 * rulers->step;
  auto thin = [every](std::vector<RulerTick>& ticks, std::vector<RulerLabel>& labels) {
    std::vector<RulerLabel> kept;
    for (const RulerLabel& l : labels) {
      if (l.value % every == 0) {
        kept.push_back(l);
        continue;
      }
      // A label's tick is found by position, which relies on RulerTicks placing each label exactly
      // kRulerLabelGap past its tick.
      for (RulerTick& t : ticks)
        if (t.from == 0 && t.pos == l.pos - kRulerLabelGap) t.from = kRulerLabelBand;
    }
    labels = std::move(kept);
  };
  thin(rulers->top, rulers->topLabels);
  thin(rulers->left, rulers->leftLabels);
}

double SegmentDistance(const CanvasPoint& r, const CanvasPoint& q, const CanvasPoint& t) {
  const double dx = static_cast<double>(q.x - r.x), dy = static_cast<double>(q.y - r.y);
  const double len = std::sqrt(dx * dx + dy * dy);
  // Canvas points are whole numbers, so this means r equals q, and the division below would be by
  // zero.
  if (len < 1.0) {
    const double ex = static_cast<double>(t.x - q.x), ey = static_cast<double>(t.y - q.y);
    return std::sqrt(ex * ex + ey * ey);
  }
  // Cross product over length: the distance to the endless line, not the segment. For r = (0, 0),
  // q = (10, 0), t = (50, 3) it is 30 / 10 = 3, though t lies far past q.
  return std::fabs(dx * static_cast<double>(t.y - r.y) - static_cast<double>(t.x - r.x) * dy) / len;
}

}  // namespace view
