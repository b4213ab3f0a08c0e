// The canned cycles of a command execution: the moves of a rectangle or
// circle pocket or frame, made from the pattern record the advanced
// machining page sends, layer by layer down to the carving depth.
//
// The record's values are work coordinates: the surface is Z 0, the tool
// goes down to -depth. Moves are made one at a time, so a cycle of any size
// costs no memory.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "interp/progerror.h"
#include "simmachine/simsource.h"

namespace {

constexpr uint16_t kRectPocket = 0x80, kRectFrame = 0x81, kCirclePocket = 0x82, kCircleFrame = 0x83;
constexpr int32_t kFullCircleCcw = (kSimPlaneXY << 8) | 3;
constexpr double kMaxPasses = 1e7;  // passes of a pocket, layers of a cycle

uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
float F32At(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// The tool centre's range along one side of a rectangle: inside or outside
// by the tool radius; a side narrower than the tool leaves its middle.
void Span(double start, double size, double offset, double* lo, double* hi) {
  *lo = start + offset;
  *hi = start + size - offset;
  if (*hi < *lo) *lo = *hi = start + size / 2;
}

class CCycleSimReader final : public ISimReader {
 public:
  explicit CCycleSimReader(const SimRunRequest& run) : m_type(run.patternType), m_safe(run.safeHeight_mm) {
    const uint8_t* record = run.pattern;
    m_selectA = U16At(record);
    m_selectB = U16At(record + 2);
    float v[8];
    for (int i = 0; i < 8; ++i) v[i] = F32At(record + 4 + 4 * i);
    const double depth = v[0], perLayer = v[1], diameter = v[2], step = v[3];
    bool ok = depth >= 0 && diameter > 0 && std::isfinite(perLayer);
    for (float x : v) ok = ok && std::isfinite(x);
    const bool pocket = m_type == kRectPocket || m_type == kCirclePocket;
    if (pocket) ok = ok && step > 0;
    const double r = diameter / 2;
    if (m_type == kRectPocket || m_type == kRectFrame) {
      ok = ok && v[4] > 0 && v[5] > 0;
      const double offset = m_type == kRectFrame && m_selectB == 2 ? -r : r;
      Span(v[6], v[4], offset, &m_x0, &m_x1);
      Span(v[7], v[5], offset, &m_y0, &m_y1);
      m_vertical = m_type == kRectPocket && m_selectA != 1;
    } else {
      ok = ok && v[6] > 0;
      m_cx = v[4];
      m_cy = v[5];
      m_radius = m_type == kCircleFrame && m_selectA == 2 ? v[6] + r : v[6] - r;
      if (m_radius < 0) m_radius = 0;
    }
    m_step = step;
    // Counts no machine could ever work through mark a damaged record.
    if (ok && pocket) {
      const double across = m_type == kCirclePocket ? m_radius : m_vertical ? m_x1 - m_x0 : m_y1 - m_y0;
      ok = across / step < kMaxPasses;
    }
    if (ok && depth > 0) ok = depth / (perLayer > 0.001 ? perLayer : depth) < kMaxPasses;
    if (!ok) {
      m_error = kProgErrPltBadValue;  // illegal data or data missing
      return;
    }
    m_depth = depth;
    m_perLayer = perLayer > 0.001 ? perLayer : depth;
    m_layers = depth > 0 && m_perLayer > 0 ? static_cast<int64_t>(std::ceil(depth / m_perLayer - 1e-9)) : 1;
    m_layers = std::max<int64_t>(m_layers, 1);
    m_count = BodyCount();
  }

  bool Next(SimStep* step) override {
    if (m_done) return false;
    *step = SimStep{};
    ++m_moves;
    step->line = static_cast<int32_t>(std::min<int64_t>(m_moves, INT32_MAX));
    if (m_error != kProgErrNone) {
      step->type = SimStep::kError;
      step->error = m_error;
      step->line = 0;
      m_done = true;
      return true;
    }
    const double z = -std::min(m_depth, m_perLayer * static_cast<double>(m_layer + 1));
    double p[3] = {0, 0, z};
    switch (m_phase) {
      case Phase::Over:  // over the start at the safe height
        Start(p);
        p[2] = std::max(m_safe, 0.0);
        Set(step, kSimRapid, p);
        m_phase = Phase::Down;
        return true;
      case Phase::Down:  // into the work
        Start(p);
        Set(step, kSimFeed, p);
        m_phase = Phase::Body;
        m_index = 0;
        return true;
      case Phase::Body:
        Body(m_index, z, step);
        if (++m_index >= m_count) {
          m_phase = Phase::Up;
          if (m_layer + 1 < m_layers && !IsPocket()) m_phase = Phase::Down;  // a frame goes on down
          if (m_phase == Phase::Down) ++m_layer;
        }
        return true;
      case Phase::Up:
        for (int i = 0; i < 2; ++i) p[i] = m_last[i];
        p[2] = std::max(m_safe, 0.0);
        Set(step, kSimRapid, p);
        if (++m_layer < m_layers) {
          m_phase = Phase::Over;
        } else {
          m_phase = Phase::End;
        }
        return true;
      case Phase::End:
        step->type = SimStep::kEnd;
        step->line = static_cast<int32_t>(std::min<int64_t>(m_moves - 1, INT32_MAX));
        m_done = true;
        return true;
    }
    return false;
  }

 private:
  enum class Phase { Over, Down, Body, Up, End };

  bool IsPocket() const { return m_type == kRectPocket || m_type == kCirclePocket; }

  // Passes of a pocket: rows a step-over apart, the last on the far edge.
  int64_t Passes(double from, double to, double step) const {
    return static_cast<int64_t>(std::ceil((to - from) / step - 1e-9)) + 1;
  }
  double PassAt(int64_t k, double from, double to, double step) const {
    return std::min(to, from + step * static_cast<double>(k));
  }
  int64_t Rings() const { return m_radius > 0 ? Passes(0, m_radius, m_step) - 1 : 0; }

  int64_t BodyCount() const {
    switch (m_type) {
      case kRectPocket: {
        const int64_t rows = m_vertical ? Passes(m_x0, m_x1, m_step) : Passes(m_y0, m_y1, m_step);
        return 2 * rows - 1;
      }
      case kRectFrame: return 4;
      case kCirclePocket: return std::max<int64_t>(2 * Rings(), 1);
      default: return 1;
    }
  }

  void Start(double p[3]) const {
    if (m_type == kCirclePocket) {
      p[0] = m_cx;
      p[1] = m_cy;
    } else if (m_type == kCircleFrame) {
      p[0] = m_cx + m_radius;
      p[1] = m_cy;
    } else {
      p[0] = m_x0;
      p[1] = m_y0;
    }
  }

  void Set(SimStep* step, int32_t kind, const double p[3]) {
    step->type = SimStep::kMove;
    step->kind = kind;
    for (int i = 0; i < 3; ++i) step->end[i] = p[i];
    m_last[0] = p[0];
    m_last[1] = p[1];
  }

  void Arc(SimStep* step, double radius, double z) {
    const double p[3] = {m_cx + radius, m_cy, z};
    Set(step, kFullCircleCcw, p);
    step->centre[0] = m_cx;
    step->centre[1] = m_cy;
    step->centre[2] = z;
  }

  void Body(int64_t j, double z, SimStep* step) {
    double p[3] = {0, 0, z};
    switch (m_type) {
      case kRectPocket: {
        // Rows along X (horizontal passes) or along Y, back and forth.
        const int64_t k = j / 2;
        double along0 = m_x0, along1 = m_x1, across0 = m_y0, across1 = m_y1;
        if (m_vertical) {
          std::swap(along0, across0);
          std::swap(along1, across1);
        }
        const double at = (k % 2 == 0) ? along1 : along0;
        const double row = PassAt(k + (j % 2), across0, across1, m_step);
        p[m_vertical ? 1 : 0] = at;
        p[m_vertical ? 0 : 1] = row;
        Set(step, kSimFeed, p);
        return;
      }
      case kRectFrame: {
        const double corners[4][2] = {{m_x1, m_y0}, {m_x1, m_y1}, {m_x0, m_y1}, {m_x0, m_y0}};
        p[0] = corners[j][0];
        p[1] = corners[j][1];
        Set(step, kSimFeed, p);
        return;
      }
      case kCirclePocket: {
        if (Rings() == 0) {  // a tool as wide as the circle: one hole
          p[0] = m_cx;
          p[1] = m_cy;
          Set(step, kSimFeed, p);
          return;
        }
        // Rings from the middle out, the last on the edge.
        const double radius = PassAt(j / 2 + 1, 0, m_radius, m_step);
        if (j % 2 == 0) {
          p[0] = m_cx + radius;
          p[1] = m_cy;
          Set(step, kSimFeed, p);
        } else {
          Arc(step, radius, z);
        }
        return;
      }
      default:
        if (m_radius > 0) {
          Arc(step, m_radius, z);
        } else {
          p[0] = m_cx;
          p[1] = m_cy;
          Set(step, kSimFeed, p);
        }
        return;
    }
  }

  uint16_t m_type = 0;
  double m_safe = 10;
  uint16_t m_selectA = 0, m_selectB = 0;
  int m_error = kProgErrNone;
  bool m_done = false;
  bool m_vertical = false;
  double m_x0 = 0, m_x1 = 0, m_y0 = 0, m_y1 = 0;
  double m_cx = 0, m_cy = 0, m_radius = 0;
  double m_step = 1;
  double m_depth = 0, m_perLayer = 0;
  int64_t m_layers = 1;
  int64_t m_layer = 0;
  int64_t m_count = 1;
  int64_t m_index = 0;
  int64_t m_moves = 0;
  double m_last[2] = {0, 0};
  Phase m_phase = Phase::Over;
};

}  // namespace

std::unique_ptr<ISimReader> MakeCycleReader(const SimRunRequest& run) {
  return std::make_unique<CCycleSimReader>(run);
}
