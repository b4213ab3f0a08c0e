#pragma once
// What the speed profiles share: jerk-ramp kinematics and the bisection on
// a peak speed.

#include <cmath>

#include "interp/scurve.h"

namespace plan {

// Distance and end speed of a phase whose acceleration starts at `a` and
// changes with `jerk` over the time `t`, from the speed `v`.
inline double RampDistance(double v, double a, double jerk, double t) {
  return ((jerk * t * kSixth + a * 0.5) * t + v) * t;
}
inline double RampSpeed(double v, double a, double jerk, double t) { return (jerk * t * 0.5 + a) * t + v; }
// Time a jerk ramp from the speed `from` with the acceleration `a` needs to
// reach the speed `to`.
inline double RampTimeTo(double from, double a, double jerk, double to) {
  return (ClampedSqrt(a * a - 2 * (from - to) * jerk) - a) / jerk;
}

// Searches the speed v in [lo, hi] at which `remainder(v)` (the distance a
// profile peaking at v leaves over: positive when v fits) comes within `tol`
// of zero. A positive remainder moves the lower bound up, any other the upper
// bound down. The search also ends when the bracket no longer shrinks (the
// arithmetic's precision limit), and, when `positiveAfter` is above 0, at the
// first positive remainder after that many midpoints. Returns the last
// midpoint; its remainder goes to `*last` when given.
template <class Remainder>
double BisectPeak(double lo, double hi, double tol, Remainder&& remainder, int positiveAfter = 0,
                  double* last = nullptr) {
  double v = (lo + hi) * 0.5;
  double r = 0;
  // 200 halvings are far more than a double's bracket can shrink through; the
  // cap only guards against a remainder that is not a number.
  for (int i = 1; i <= 200; ++i) {
    v = (lo + hi) * 0.5;
    r = remainder(v);
    if (std::abs(r) < tol) break;
    if (positiveAfter > 0 && i > positiveAfter && r > 0) break;
    if (r > 0) {
      if (v <= lo) break;
      lo = v;
    } else {
      if (v >= hi) break;
      hi = v;
    }
  }
  if (last) *last = r;
  return v;
}

}  // namespace plan
