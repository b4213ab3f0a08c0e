// Drilling cycles and reference returns, taken apart into single moves.

#include "interp/gcodecycles.h"

#include <algorithm>

bool CGCodeCycles::Expands(int32_t kind) {
  return kind == kGCodeDrill || kind == kGCodeDrillDwell || kind == kGCodeDrillPeck || kind == kGCodeHome ||
         kind == kGCodeFromHome;
}

int CGCodeCycles::DrillAxis(int plane) { return plane == kGCodePlaneZX ? 1 : plane == kGCodePlaneYZ ? 0 : 2; }

void CGCodeCycles::Reset() { *this = CGCodeCycles{}; }

void CGCodeCycles::HoldAfterCycle(const CGCodeParser& parser, const GCodeBlock& block, const GCodeSegment& seg,
                                  const double at[3], double end[3]) {
  const bool named[3] = {block.hasX, block.hasY, block.hasZ};
  const bool straight = seg.kind == kGCodeRapid || seg.kind == kGCodeLine || seg.kind == kGCodeDrill ||
                        seg.kind == kGCodeDrillDwell || seg.kind == kGCodeDrillPeck;
  for (int i = 0; i < 3; ++i) {
    if (named[i]) m_heldAfterCycle[i] = false;
    if (m_heldAfterCycle[i] && straight && parser.State().absolute) end[i] = at[i];
  }
}

// A drilling cycle: over the hole at the level it starts from, quickly down
// to the R level, fed to the depth (in pecks for G83, with a dwell for G82),
// and back up to the starting level. R level and depth stay in force for
// the holes of the following blocks that do not give them again.
int CGCodeCycles::Begin(const CGCodeParser& parser, const GCodeBlock& block, const GCodeSegment& seg,
                        const double at[3], const double end[3], const double shift[3]) {
  m_step = Step::kDone;
  if (seg.kind == kGCodeHome) {
    // Through the intermediate point to the reference point.
    std::copy(end, end + 3, m_via);
    m_afterVia = Step::kReference;
    m_step = Step::kVia;
    return 0;
  }
  if (seg.kind == kGCodeFromHome) {
    // Back through the intermediate point of the last G28 to the target.
    const double* mid = parser.State().g28;
    for (int i = 0; i < 3; ++i) {
      m_via[i] = mid[i] + shift[i];
      m_target[i] = end[i];
    }
    m_afterVia = Step::kTarget;
    m_step = Step::kVia;
    return 0;
  }
  if (!Expands(seg.kind)) return 0;

  const int axis = DrillAxis(parser.State().plane);
  const bool hasDepth = axis == 2 ? block.hasZ : axis == 1 ? block.hasY : block.hasX;
  const bool absolute = parser.State().absolute;
  if (hasDepth || !absolute) {
    m_depth = end[axis];
    m_depthSet = true;
  }
  if (block.hasR || !absolute) {
    m_r = seg.r;
    m_rSet = true;
  }
  if (!m_depthSet || !m_rSet) return 127;  // no depth or no R level

  m_axis = axis;
  m_level = at[axis];
  std::copy(end, end + 3, m_hole);
  m_hole[axis] = m_level;
  m_bottom = m_depth;
  std::copy(end, end + 3, m_bottomPoint);
  m_bottomPoint[axis] = m_bottom;
  m_peck = seg.kind == kGCodeDrillPeck && seg.q > 0 && m_bottom < m_r ? seg.q : 0.0;
  m_dwell = seg.kind == kGCodeDrillDwell && seg.p > 0 ? seg.p : 0.0;
  m_reached = m_r;
  m_peckPart = 0;
  m_step = Step::kOver;
  for (bool& held : m_heldAfterCycle) held = true;
  return 0;
}

void CGCodeCycles::Emit(GCodeCycleMove* move, GCodeCycleMove::Type type, double along) const {
  *move = GCodeCycleMove{};
  move->type = type;
  std::copy(m_hole, m_hole + 3, move->end);
  move->end[m_axis] = along;
}

bool CGCodeCycles::Next(GCodeCycleMove* move) {
  switch (m_step) {
    case Step::kDone: return false;
    case Step::kOver:
      Emit(move, GCodeCycleMove::kRapid, m_level);
      m_step = Step::kToR;
      return true;
    case Step::kToR:
      Emit(move, GCodeCycleMove::kRapid, m_r);
      m_step = Step::kDrill;
      return true;
    case Step::kDrill:
      if (m_peck <= 0) {
        Emit(move, GCodeCycleMove::kFeed, m_bottom);
        m_step = m_dwell > 0 ? Step::kDwell : Step::kUp;
        return true;
      }
      if (m_peckPart == 0) {
        m_peckPart = 1;
        if (m_reached < m_r) {
          Emit(move, GCodeCycleMove::kRapid, m_reached);  // back down to the last depth
          return true;
        }
      }
      if (m_peckPart == 1) {
        double next = std::max(m_bottom, m_reached - m_peck);
        // A peck too small to change the depth in this precision would
        // never reach the bottom: the last one goes all the way.
        if (!(next < m_reached)) next = m_bottom;
        Emit(move, GCodeCycleMove::kFeed, next);
        m_reached = next;
        if (m_reached > m_bottom) {
          m_peckPart = 2;
        } else {
          m_step = m_dwell > 0 ? Step::kDwell : Step::kUp;
        }
        return true;
      }
      Emit(move, GCodeCycleMove::kRapid, m_r);  // clear the chips
      m_peckPart = 0;
      return true;
    case Step::kDwell:
      *move = GCodeCycleMove{};
      move->type = GCodeCycleMove::kDwell;
      move->seconds = m_dwell;
      m_step = Step::kUp;
      return true;
    case Step::kUp:
      Emit(move, GCodeCycleMove::kRapid, m_level);
      m_step = Step::kDone;
      return true;
    case Step::kVia:
      *move = GCodeCycleMove{};
      move->type = GCodeCycleMove::kRapid;
      std::copy(m_via, m_via + 3, move->end);
      m_step = m_afterVia;
      return true;
    case Step::kReference:
      *move = GCodeCycleMove{};
      move->type = GCodeCycleMove::kReference;
      m_step = Step::kDone;
      return true;
    case Step::kTarget:
      *move = GCodeCycleMove{};
      move->type = GCodeCycleMove::kRapid;
      std::copy(m_target, m_target + 3, move->end);
      m_step = Step::kDone;
      return true;
  }
  return false;
}
