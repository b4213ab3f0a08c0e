#pragma once
// Jerk-limited speed profiles for one planned block.
//
// Units throughout: mm, s, mm/s, mm/s², mm/s³, all in double precision.
// The rounded factors the controller has always used (1/6 as 0.1667, 1/3 as
// 0.3333, 4/3 as 1.3333, the 4 ms sampling period) are kept so that planned
// machining times stay as operators know them.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace plan {

// The single-precision values of the controller's constants.
inline constexpr double kSixth = 0.16670000553131104;     // 1/6
inline constexpr double kThird = 0.33329999446868896;     // 1/3
inline constexpr double kFourThirds = 1.333299994468689;  // 4/3
inline constexpr double kPeriod = 0.004000000189989805;   // one sampling period, s
inline constexpr double kLow = 0.8999999761581421;        // 0.9, lower bisection bracket
inline constexpr double kHigh = 1.100000023841858;        // 1.1, upper bisection bracket

// Square root with a negative argument taken as 0 and a floor: a root below
// 1e-7 is returned as 1e-6, so that callers may divide by it.
inline double ClampedSqrt(double x) {
  double r = std::sqrt(std::max(x, 0.0));
  return r < 0.0000001 ? 0.000001 : r;
}

}  // namespace plan

// The seven-phase profile: 1 acceleration rises with the jerk, 2 constant
// acceleration, 3 acceleration falls to zero, 4 cruise, 5 braking rises with
// the jerk, 6 constant braking, 7 braking falls to its end value.
// After PlanSCurveProfile S1..S7 are cumulative (S7 is the distance covered)
// and V1..V6 the speeds at the ends of phases 1..6.
struct SCurveProfile {
  double V0 = 0, V7 = 0;   // start and end speed
  double a0 = 0, a1 = 0;   // start acceleration, end braking value
  double Amax = 0, J = 0;  // acceleration limit, reference jerk
  double Ja = 0, Jd = 0;   // jerk of the acceleration and the braking side
  double A2 = 0, A3 = 0;   // acceleration of phase 2, at the start of phase 3
  double A6 = 0, A7 = 0;   // braking of phase 6, at the start of phase 7
  double T1 = 0, T2 = 0, T3 = 0, T4 = 0, T5 = 0, T6 = 0, T7 = 0;
  double S1 = 0, S2 = 0, S3 = 0, S4 = 0, S5 = 0, S6 = 0, S7 = 0;
  double V1 = 0, V2 = 0, V3 = 0, V4 = 0, V5 = 0, V6 = 0;
};

// Plans a block of length L from speed vs (acceleration a0) to speed ve
// (braking a1) with target speed vmax, acceleration limit Amax and jerk J into
// `p`; returns the block's duration in seconds. Requires J, Amax, vmax > 0.
double PlanSCurveProfile(SCurveProfile& p, double vs, double ve, double a0, double a1, double vmax, double Amax,
                         double J, double L);

// A profile's inputs other than its length, as a memo of a profile keeps them.
struct ProfileInputs {
  double vs = 0, ve = 0, a0 = 0, a1 = 0, vmax = 0, Amax = 0, J = 0;
  // Bit for bit these inputs.
  bool Are(double s, double e, double a, double b, double v, double A, double j) const {
    auto same = [](double x, double y) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y); };
    return same(vs, s) && same(ve, e) && same(a0, a) && same(a1, b) && same(vmax, v) && same(Amax, A) && same(J, j);
  }
};

// What a profile's inputs other than its length give when the block has room
// to cruise, kept from one block to the next (the chords of an arc are mostly
// planned with the same speeds and differ only in length), with the profile
// planned last with it, of which a block with the same speeds writes only the
// values its length changes.
struct SCurveMemo {
  bool valid = false;  // the inputs and values below hold, and `profile` is
                       // their profile but for the cruise's own values
  ProfileInputs in;
  double ramps = 0;                        // length of the phases beside the cruise
  double T123 = 0;                         // T1 + T2 + T3, the first terms of the duration
  double rise5 = 0, rise6 = 0, rise7 = 0;  // distances of phases 5, 6 and 7
  SCurveProfile profile{};                 // the profile planned last with this memo
};

// The same profile, to the same bits, into memo.profile; work the last call
// with the same speeds left in `memo` is not done again.
inline double PlanSCurveProfile(SCurveMemo& memo, double vs, double ve, double a0, double a1, double vmax,
                                double Amax, double J, double L);
// The same, with the profile copied to `p`.
double PlanSCurveProfile(SCurveProfile& p, SCurveMemo& memo, double vs, double ve, double a0, double a1, double vmax,
                         double Amax, double J, double L);
// The part of PlanSCurveProfile(memo, ...) that plans the profile afresh.
double PlanSCurveAfresh(SCurveMemo& memo, double vs, double ve, double a0, double a1, double vmax, double Amax,
                        double J, double L);

// Inline, so that a block with the speeds of the one before compares them
// where they are at hand.
inline double PlanSCurveProfile(SCurveMemo& memo, double vs, double ve, double a0, double a1, double vmax,
                                double Amax, double J, double L) {
  // The block cruises with the speeds of the last one: only the cruise
  // follows from the length (the same steps as the full planning takes).
  if (memo.valid && !(L < 0.001) && memo.in.Are(vs, ve, a0, a1, vmax, Amax, J)) {
    const double rest = L - memo.ramps;
    if (rest > 0) {
      // The closing sums with only the cruise's own values new; the others
      // are still those of the profile the memo was filled with.
      SCurveProfile& p = memo.profile;
      p.T4 = rest / vmax;
      p.S4 = p.S3 + p.V3 * p.T4;
      p.S5 = p.S4 + memo.rise5;
      p.S6 = p.S5 + memo.rise6;
      p.S7 = p.S6 + memo.rise7;
      return memo.T123 + p.T4 + p.T5 + p.T6 + p.T7;
    }
  }
  return PlanSCurveAfresh(memo, vs, ve, a0, a1, vmax, Amax, J, L);
}
