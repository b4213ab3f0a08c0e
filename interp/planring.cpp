// The planner ring: settings, start of a run and the intake of one move
// (rapid split, rapid entries, stop entries, the start of an arc; its chord
// points are taken with their look-ahead, in planlookahead.cpp).

#include <cmath>
#include <limits>

#include "interp/planmath.h"
#include "interp/planner.h"

using plan::Vec3;

namespace {

// A speed the profiles divide by must be a positive number.
bool Positive(double v) { return v > 0 && std::isfinite(v); }

}  // namespace

CPathPlanner::CPathPlanner() {
  SetBlockLimits();
  ResetPlanner();
}

void CPathPlanner::BlockLimits::Set(double accel, double jerk) {
  A = accel;
  J = jerk;
  vj = A * A / (2 * J);
  const double T = A / J;
  stopVj = J * T * T * 0.5;
  stopRamp = J * T * T * T * plan::kSixth;
  haveStop = false;
}

void CPathPlanner::SetBlockLimits() {
  limits_[0].Set(pathAccel_ * 1.1, jerk_);
  limits_[1].Set(kRapidAccel * 1.1, kRapidJerk);
}

bool CPathPlanner::SetPlannerMode(int mode) {
  if (mode < 0 || mode > 2) return false;
  mode_ = mode;
  return true;
}

bool CPathPlanner::Configure(const PlannerSettings& s) {
  if (s.mode < 0 || s.mode > 2) return false;
  if (!Positive(s.linearAccel_mm_s2) || !Positive(s.jerk_mm_s3) || !Positive(s.liftSpeed_mm_min) ||
      !Positive(s.plungeSpeed_mm_min))
    return false;
  for (double v : s.axisMaxSpeed_mm_min)
    if (!Positive(v)) return false;
  mode_ = s.mode;
  startSpeed_ = s.startSpeed_mm_min / 60;
  pathAccel_ = s.linearAccel_mm_s2 * 1.1;
  jerk_ = s.jerk_mm_s3;
  idleSpeed_ = s.idleSpeed_mm_min / 60;
  for (int i = 0; i < 3; ++i) axisMax_[i] = s.axisMaxSpeed_mm_min[i] / 60;
  liftSpeed_ = s.liftSpeed_mm_min / 60;
  plungeSpeed_ = s.plungeSpeed_mm_min / 60;
  cornerAccel_ = s.turningAccel_mm_s2 * 1.2;
  cornerTolerance_ = s.angularTolerance_mm;
  refRadius_ = s.refCircleRadius_mm;
  refSpeed_ = s.refCircleSpeed_mm_min / 60;
  arcMinSpeed_ = s.arcMinSpeed_mm_min / 60;
  machinePos_ = s.machinePos_mm;
  workOffset_ = s.workOffset_mm;
  kindTool_ = (kindTool_ & 0xFFFF0000u) | (static_cast<uint32_t>(s.tool) & 0xFFFFu);
  SetBlockLimits();
  return true;
}

void CPathPlanner::InitPlanner() {
  sampleRate_ = 249.99998812563774;
  cornerStep_ = cornerAccel_ * plan::kPeriod;
  // The centripetal acceleration of the reference circle; without a circle
  // there is no arc limit of its own.
  arcAccel_ = refRadius_ > 0 ? refSpeed_ * refSpeed_ / refRadius_ : std::numeric_limits<double>::infinity();
  if (startSpeed_ < 1.0) startSpeed_ = 1.0;
  if (arcMinSpeed_ < startSpeed_) arcMinSpeed_ = startSpeed_ * 1.100000023841858;
  arcRadiusError_ = false;
  pendingShort_ = false;
  pendingDist_ = 0;
  blockEnd_ = readPos_;
  carriedSpeed_ = 0;
  endAccel_ = 0;
  blockDuration_ = 0;
  blockEndSpeed_ = 0;
}

void CPathPlanner::ResetPlanner() {
  Vec3 start = plan::Sub(machinePos_, workOffset_);
  for (RingEntry& e : ring_) {
    e.junctionSpeed = idleSpeed_;
    e.segLength = 0;
    e.chordDir = e.departTangent = e.arriveTangent = Vec3{};
    e.smoothJoint = 0;
    e.seg.reserved = -1;
  }
  ring_[0].junctionSpeed = 0;
  PlannerSegment& first = ring_[0].seg;
  first = PlannerSegment{};
  first.kind = kMoveRapid;
  first.end = start;
  first.line = -1;
  first.positionTag = -1;
  first.tool = static_cast<int32_t>(kindTool_ & 0xFFFF);
  first.spindleSpeed = 24000.0f;
  PlannerSegment& second = ring_[1].seg;
  second.line = -1;
  second.feed = 100.0;
  second.spindleSpeed = 24000.0f;
  second.tool = first.tool;
  readPos_ = writePos_ = 0;
  blockEnd_ = 0;
  holding_ = false;
  wantSegment_ = true;
  straightClose_ = true;
  pendingShort_ = false;
}

// Any move but the next chord of an arc; the ring has room.
int CPathPlanner::AddMove(const PlannerSegment& record, bool endOfProgram) {
  const int w = writePos_;
  const int n = (w + 1) & kRingMask;
  PlannerSegment r = record;
  if (!wantSegment_) {
    if (holding_) {
      r = held_;
      holding_ = false;
    }
    r.reserved = -1;
  } else {
    // A rapid move that changes Z is split so that the tool never moves
    // sideways below its safe level: rising, Z goes first; descending, last.
    if (Motion(r.kind) == kMoveRapid && std::abs(r.end[2] - P(w)[2]) > 0.001) {
      held_ = r;
      holding_ = true;
      if (r.end[2] >= P(w)[2]) {
        r.end[0] = P(w)[0];
        r.end[1] = P(w)[1];
      } else {
        r.end[2] = P(w)[2];
      }
    }
    currentFeed_ = r.feed;
  }
  Js(w) = currentFeed_;
  if (endOfProgram) {
    Js(w) = 0;
    Smooth(w) = 0;
    CloseArrival(w);
    return arcRadiusError_ ? 0 : 1;
  }
  bool accepted = false;
  switch (Motion(r.kind)) {
    case kMoveRapid:
      E(n) = r;
      E(n).reserved = -1;
      accepted = AddRapidEntry();
      wantSegment_ = !holding_;
      break;
    case kMoveLine:
      E(n) = r;
      E(n).reserved = -1;
      accepted = AddLineEntry();
      wantSegment_ = true;
      break;
    case kMoveArcCw:
    case kMoveArcCcw: accepted = AddArcEntry(r); break;
    default:  // no motion the planner follows: the path comes to rest here
      Js(w) = 0;
      Smooth(w) = 0;
      CloseArrival(w);
      break;
  }
  if (accepted) writePos_ = n;
  return arcRadiusError_ ? 0 : 1;
}

// A dropped point hands its spindle speed to the point before it when that
// one has none.
void CPathPlanner::AbsorbInto(int w) {
  if (E(w).spindleSpeed == 0) E(w).spindleSpeed = E(w + 1).spindleSpeed;
}

bool CPathPlanner::AddRapidEntry() {
  const int w = writePos_;
  Vec3 diff = plan::Sub(P(w + 1), P(w));
  double len = plan::Length(diff);
  if (len < 0.001) {
    AbsorbInto(w);
    E(w).tool = E(w + 1).tool;
    return false;
  }
  L(w) = len;
  plan::SetChordDirection(D(w), diff, len);
  Js(w) = 0;  // a rapid move starts and ends at rest
  Js(w + 1) = 0;
  Depart(w) = D(w);
  Arrive(w + 1) = D(w);
  Smooth(w) = 0;
  CloseArrival(w);
  return true;
}

bool CPathPlanner::AddArcEntry(const PlannerSegment& r) {
  if (!wantSegment_) return AddArcChord(r);
  if (BeginArc(r)) {
    wantSegment_ = false;
    return false;
  }
  // An arc that cannot be followed (radius error, no radius, no plane) is
  // run as a straight feed move to its end, so that the path goes on from
  // the point the program reached.
  const int n = (writePos_ + 1) & kRingMask;
  E(n) = r;
  E(n).kind = kMoveLine;
  E(n).reserved = -1;
  wantSegment_ = true;
  return AddLineEntry();
}

bool CPathPlanner::BeginArc(const PlannerSegment& r) {
  ArcState& a = arc_;
  switch ((r.kind >> 8) & 0xFF) {
    case kPlaneXY: a.a = 0, a.b = 1, a.normal = 2; break;
    case kPlaneZX: a.a = 2, a.b = 0, a.normal = 1; break;
    case kPlaneYZ: a.a = 1, a.b = 2, a.normal = 0; break;
    default: return false;
  }
  const Vec3 s = plan::Sub(P(writePos_), r.centre);
  const Vec3 f = plan::Sub(r.end, r.centre);
  a.feed = r.feed;
  a.kind = r.kind & 0xFF;
  a.line = r.line;
  a.spindle = std::trunc(r.spindleSpeed);
  a.tool = r.tool;
  a.centre = r.centre;
  const double sa = s[a.a], sb = s[a.b], fa = f[a.a], fb = f[a.b];
  const double radius = plan::ClampedSqrt(sa * sa + sb * sb);
  const double limit = radius < 0.5 ? 5.0 : std::sqrt(arcAccel_ * radius);
  if (std::abs(radius - std::sqrt(fa * fa + fb * fb)) > 1.0) {
    arcRadiusError_ = true;
    return false;
  }
  a.feed = std::max(std::min(a.feed, limit), arcMinSpeed_);
  double theta = std::acos(std::clamp((sa * fa + sb * fb) / (radius * radius), -1.0, 1.0));
  if (std::abs(sa - fa) < 1e-5 && std::abs(sb - fb) < 1e-5) {
    theta = plan::kTwoPi;
  } else {
    // Seen with a to the right and b upwards, F lies counter-clockwise of S
    // (by less than half a turn) when the cross product is positive.
    const double cross = sa * fb - sb * fa;
    const bool longWay = a.kind == kMoveArcCw ? cross > 0 : cross < 0;
    if (longWay) theta = plan::kTwoPi - theta;
  }
  if (radius < 0.001) return false;
  // A chord tolerance of the radius or more allows a half-turn chord.
  const double halfStep = std::acos(std::clamp((radius - cornerTolerance_) / radius, -1.0, 1.0));
  const double maxStep = std::max(2 * halfStep, plan::kShortLength);
  a.chords = std::max(static_cast<int>(theta / maxStep), 3);
  const double step = theta / a.chords;
  a.cosStep = std::cos(step);
  a.sinStep = std::sin(step);
  a.index = 0;
  a.kept = 0;
  a.aheadFrom = a.aheadTo = 0;
  a.curA = sa;
  a.curB = sb;
  a.endA = fa;
  a.endB = fb;
  return true;
}
