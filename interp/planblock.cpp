// Block planning: groups the path points after the read position into a
// block long enough to reach the speed allowed at its end, plans its speed
// profile and hands out its end points.

#include <cmath>

#include "interp/planmath.h"
#include "interp/planner.h"

using plan::kSixth;
using plan::kThird;

// Highest speed segment k allows, starting from `start`. A direction
// component is at most 1 and the limits are not negative, so a limit not
// below the cap so far cannot lower it (its quotient is at least the limit):
// its division is skipped, which leaves the result unchanged.
[[gnu::always_inline]] inline double CPathPlanner::SegmentCap(int k, double start, bool rapid) {
  const Vec3& d = D(k);
  double cap = start;
  auto lower = [&cap](double limit, double component) {
    if (limit < cap) cap = std::min(cap, limit / component);
  };
  for (int i = 0; i < 2; ++i)
    if (axisMax_[i] < cap && std::abs(d[i]) > 0.001) lower(axisMax_[i], std::abs(d[i]));
  if (std::abs(d[2]) > 0.001) {
    if (!rapid) lower(d[2] >= -0.001 ? liftSpeed_ : plungeSpeed_, std::abs(d[2]));
    lower(axisMax_[2], std::abs(d[2]));
  }
  return cap;
}

namespace {

struct Limits {
  double A, J, vj;  // acceleration, jerk, speed gained while the acceleration ramps to A
};

// c(v): distance of a jerk ramp from rest to the speed v; C = c(vj).
double RampFromRest(const Limits& k, double v) {
  double t = plan::ClampedSqrt(2 * v / k.J);
  return k.J * t * t * t * kSixth;
}

// Acceleration reached on a jerk ramp from rest at the speed v (below vj).
double RampAccel(const Limits& k, double v) { return k.J * plan::ClampedSqrt(2 * v / k.J); }

}  // namespace

// Jerk-limited distance from v0 (acceleration a0, remaining ramp dr) up to j.
[[gnu::always_inline]] inline double CPathPlanner::RaiseDistance(int mode, double v0, double j, double vj, double a0,
                                                                 double dr) const {
  const double A = blockAccel_, J = blockJerk_;
  if (j <= vj) {
    double t = (plan::ClampedSqrt(a0 * a0 - 2 * J * (v0 - j)) - a0) / J;
    return ((J * t * kSixth + a0 * 0.5) * t + v0) * t;
  }
  if (mode == 2) {
    if (v0 <= vj) return (j - vj) * (vj + j) / (2 * A) + dr;
    return (j - v0) * (j + v0) / (2 * A);
  }
  const double tA = A / J;
  if (v0 <= vj) {
    if (j > 2 * vj) {
      double x = j - vj;
      return (A * tA * kThird + x) * tA + (x - vj) * (x + vj) / (2 * A) + dr;
    }
    double t = 2 * (j - vj) / A;
    return (A * t * kThird + vj) * t + dr;
  }
  if (j <= v0 + vj) {
    double t = 2 * (j - v0) / A;
    return (A * t * kThird + v0) * t;
  }
  double x = j - vj;
  return (A * tA * kThird + x) * tA + (x + v0) * (x - v0) / (2 * A);
}

// Jerk-limited distance from v1 down to vk.
double CPathPlanner::LowerDistance(int mode, double v1, double vk, double vj) const {
  const Limits k{blockAccel_, blockJerk_, vj};
  const double A = k.A;
  if (vk <= vj && v1 <= vj) return RampFromRest(k, v1) - RampFromRest(k, vk);
  if (vk <= vj) {
    const double ramp = RampFromRest(k, vj) - RampFromRest(k, vk);
    if (mode == 2) return ramp + (v1 - vj) * (vj + v1) / (2 * A);
    if (v1 <= 2 * vj) {
      double t = 2 * (v1 - vj) / A;
      return ramp + t * (A * t * kThird + vj);
    }
    double x = v1 - vj, tA = A / k.J;
    return ramp + (x - vj) * (x + vj) / (2 * A) + (A * tA * kThird + x) * tA;
  }
  if (mode == 2) return (v1 * v1 - vk * vk) / (2 * A);
  if (v1 <= vj + vk) {
    double t = 2 * (v1 - vk) / A;
    return t * (A * t * kThird + vk);
  }
  double x = v1 - vj, tA = A / k.J;
  return (A * tA * kThird + x) * tA + (x + vk) * (x - vk) / (2 * A);
}

// Highest speed reachable from `from` over the distance d, jerk limited while
// `from` lies on the first ramp; `upper` bounds the search.
double CPathPlanner::ReachableSpeed(double from, double vj, double d, double upper) const {
  const Limits k{blockAccel_, blockJerk_, vj};
  if (from > vj) return std::sqrt(from * from + 2 * k.A * d);
  const double a = RampAccel(k, from);
  const double t = (k.A - a) / k.J;
  const double dr = ((k.J * t * kSixth + a * 0.5) * t + from) * t;
  return MaxSpeedWithinDistance(from, upper, from, vj, k.A, k.J, a, dr, d);
}

// Whether the stop look-ahead goes on past the distance s when stopping
// takes `stop`.
template <int mode>
static bool StopLooksFurther(double s, double stop) {
  return mode != 0 ? s + 0.001 <= stop : s <= 1.05 * stop;
}

// The stop look-ahead from point k on, where the speed vk is below the end
// speed v1 and the block's end lies s before it: lowers v1 to what the
// points up to the stop distance allow.
template <int mode>
[[gnu::noinline]] double CPathPlanner::LowerEndSpeed(int k, double vk, double s, double v1, double stop,
                                                     BlockLimits& lim) {
  const bool jerkLimited = mode != 0;
  const double A = lim.A, vj = lim.vj;
  for (;;) {
    if (vk < v1 && s < (jerkLimited ? LowerDistance(mode, v1, vk, vj) : (v1 * v1 - vk * vk) / (2 * A)) + 0.001) {
      double reach = jerkLimited && vk <= vj ? ReachableSpeed(vk, vj, s, v1) : std::sqrt(2 * A * s + vk * vk);
      v1 = std::min(v1, reach);
      stop = jerkLimited ? lim.StopDistance(v1) : v1 * v1 / (2 * A);
    }
    if (k == writePos_) break;
    s += L(k);
    if (!StopLooksFurther<mode>(s, stop)) break;
    k = (k + 1) & kRingMask;
    vk = Js(k);
    if (k == writePos_) vk = Js(k) = 0;
  }
  return v1;
}

template <int mode>
[[gnu::always_inline]] inline void CPathPlanner::PlanBlock() {
  const bool jerkLimited = mode != 0;
  const int u = readPos_;
  const int n = (u + 1) & kRingMask;
  int e = n;
  const double f = E(n).feed;
  const bool arcBlock = IsArc(E(n).kind);
  const bool smoothStart = Smooth(u) != 0;
  const bool rapid = Motion(E(n).kind) == kMoveRapid;
  BlockLimits& lim = limits_[rapid ? 1 : 0];
  const double A = lim.A;
  const double J = lim.J;
  blockAccel_ = A;
  blockJerk_ = J;
  const double vj = lim.vj;
  const double capStart = jerkLimited ? 100.0 : f;

  double blockCap = SegmentCap(u, capStart, rapid);
  double dist = L(u);

  double v0 = carriedSpeed_;
  if (Js(u) < v0) {
    v0 = (3 * Js(u) + v0) / 4;
    carriedSpeed_ = v0;
  }
  // Extend the block while its end can still be reached faster than it starts.
  double a0 = A;
  double fMax = f;
  double sAcc = 0;
  // Whether the rise to a point's speed fits before that point.
  const auto riseFits = [](double rise, double d) { return rise + 0.001 < d; };
  RiseMemo& rise = rise_[mode];
  if (jerkLimited && rise.Holds(A, J, v0, Js(n)) && riseFits(rise.sAcc, dist)) {
    // Along an arc: the chord before started at this speed and had the same
    // speed allowed at its end, and this chord is long enough for the rise:
    // the block ends at its first point, as the loop below finds on its first
    // pass (the feed of its one entry being the block's). Should that point
    // be the last one written, the loop would not run, with the same result.
    a0 = rise.a0;
    sAcc = rise.sAcc;
  } else if (Js(n) + 0.001 > v0) {
    double dr = 0;
    if (jerkLimited && v0 <= vj) {
      a0 = RampAccel(Limits{A, J, vj}, v0);
      double t = (A - a0) / J;
      dr = ((J * t * kSixth + a0 * 0.5) * t + v0) * t;
    }
    while (e != writePos_) {
      const double j = Js(e);
      if (e != n && (j + 0.001 - v0 <= 0 || IsArc(E(e).kind) != arcBlock)) {
        if (!jerkLimited || dist - L(e - 1) > 0.005) {
          e = (e - 1) & kRingMask;
          dist -= L(e);
          break;
        }
      }
      // The first segment's cap is the one the block started with.
      if (e != n) blockCap = std::max(blockCap, SegmentCap(e - 1, capStart, rapid));
      if (jerkLimited) {
        fMax = std::max(fMax, E(e).feed);
        sAcc = RaiseDistance(mode, v0, j, vj, a0, dr);
        if (e == n) rise = RiseMemo{true, A, J, v0, j, a0, sAcc};
        if (riseFits(sAcc, dist)) break;
      } else {
        sAcc = (j * j - v0 * v0) / (2 * A) * 1.1;
        if (sAcc - 0.001 < dist) break;
      }
      dist += L(e);
      e = (e + 1) & kRingMask;
    }
  } else if (jerkLimited && v0 <= vj) {
    a0 = RampAccel(Limits{A, J, vj}, v0);
  }
  const double vmax = std::min(jerkLimited ? fMax : f, blockCap);

  // End speed: what the block can reach ...
  double v1 = Js(e);
  if (v0 < v1 && dist < sAcc) {
    double reach = jerkLimited ? ReachableSpeed(v0, vj, dist, v1) : std::sqrt(2 * A * dist + v0 * v0);
    v1 = std::min(v1, reach);
  }
  // ... and what the points after it allow. The last point written is a stop
  // until more moves arrive.
  if (e == writePos_) {
    Js(e) = 0;
    v1 = 0;
  } else {
    // Along an arc the points after the block mostly allow the same speed:
    // this scan only looks for the first lower one and leaves the rest of
    // the look-ahead to LowerEndSpeed (kept out of line, so that the scan
    // holds its values in registers).
    double s = L(e);
    int k = e;
    const double stop = jerkLimited ? lim.StopDistance(v1) : v1 * v1 / (2 * A);
    while (StopLooksFurther<mode>(s, stop)) {
      k = (k + 1) & kRingMask;
      double vk = Js(k);
      if (k == writePos_) vk = Js(k) = 0;
      if (vk < v1) {
        v1 = LowerEndSpeed<mode>(k, vk, s, v1, stop, lim);
        break;
      }
      if (k == writePos_) break;
      s += L(k);
    }
  }
  if (vmax < v1) v1 = vmax;

  blockEnd_ = e;
  blockEndSpeed_ = v1;
  const bool smoothEnd = Smooth(e) != 0;
  if (!jerkLimited) {
    blockDuration_ = smoothEnd || smoothStart ? PlanTrapezoidProfile(v0, v1, vmax, A, dist)
                                              : PlanSCurveProfile(sCurveMemo_, v0, v1, 0, 0, vmax, A, J, dist);
    return;
  }
  endAccel_ = v1 <= vj ? RampAccel(Limits{A, J, vj}, v1) : A;
  if (mode == 2 && smoothEnd)
    blockDuration_ = PlanFivePhaseProfile(fivePhaseMemo_, v0, v1, a0, endAccel_, vmax, A, J, dist);
  else
    blockDuration_ = PlanSCurveProfile(sCurveMemo_, v0, v1, a0, endAccel_, vmax, A, J, dist);
}

bool CPathPlanner::PlanNextBlock(int32_t& info) {
  if (readPos_ == writePos_) return false;
  const int n = (readPos_ + 1) & kRingMask;
  info = 0;
  currentLine_ = E(n).line;
  kindTool_ = (static_cast<uint32_t>(E(n).kind) << 16) | (kindTool_ & 0xFFFFu);
  switch (mode_) {
    case 1: PlanBlock<1>(); break;
    case 2: PlanBlock<2>(); break;
    default: PlanBlock<0>(); break;
  }
  return true;
}
