#pragma once
// The five-phase speed profile (jerk limited only where the block starts and
// where it ends), the constant-acceleration profile and the jerk-limited
// speed bounds of the block planner.
// Units as in scurve.h.

#include "interp/scurve.h"

// Phases: 1 acceleration rises with the jerk, 2 constant acceleration,
// 3 cruise, 4 constant braking, 5 braking falls to its end value with the jerk.
// After PlanFivePhaseProfile S1..S5 are cumulative (S5 is the distance
// covered) and V1..V5 the speeds at the ends of the phases (V5 the end speed).
struct FivePhaseProfile {
  double V0 = 0, a0 = 0;    // start speed and acceleration
  double Jd5 = 0, Ja5 = 0;  // jerk of phase 5 and of phase 1
  double Ad = 0, Aa = 0;    // braking of phase 4, acceleration of phase 2
  double T1 = 0, T2 = 0, T3 = 0, T4 = 0, T5 = 0;
  double S1 = 0, S2 = 0, S3 = 0, S4 = 0, S5 = 0;
  double V1 = 0, V2 = 0, V3 = 0, V4 = 0, V5 = 0;
};

// Plans a block of length L from vs (acceleration a0) to ve (braking a1) with
// target speed vmax, acceleration limit Amax and jerk J into `p`; returns the
// duration in seconds. Requires J, Amax, vmax > 0.
double PlanFivePhaseProfile(FivePhaseProfile& p, double vs, double ve, double a0, double a1, double vmax,
                            double Amax, double J, double L);

// What a profile's inputs other than its length give when the block has room
// to cruise, kept from one block to the next: the chords of an arc are
// mostly planned with the same speeds and differ only in length. The memo
// also holds the profile planned last with it, so that a block with the same
// speeds writes only the values its length changes.
struct FivePhaseMemo {
  bool valid = false;  // the inputs and distances below hold, and `profile` is
                       // their profile but for the cruise's own values
  ProfileInputs in;
  double S1 = 0, rise = 0, fall = 0, S5 = 0;  // the distances beside the cruise
  double braking = 0, endRamp = 0;            // distances of phases 4 and 5
  double T12 = 0;                             // T1 + T2, the first terms of the duration
  FivePhaseProfile profile{};                 // the profile planned last with this memo
};

// The same profile, to the same bits, into memo.profile; work the last call
// with the same speeds left in `memo` is not done again.
inline double PlanFivePhaseProfile(FivePhaseMemo& memo, double vs, double ve, double a0, double a1, double vmax,
                                   double Amax, double J, double L);
// The same, with the profile copied to `p`.
double PlanFivePhaseProfile(FivePhaseProfile& p, FivePhaseMemo& memo, double vs, double ve, double a0, double a1,
                            double vmax, double Amax, double J, double L);
// The part of PlanFivePhaseProfile(memo, ...) that plans the profile afresh.
double PlanFivePhaseAfresh(FivePhaseMemo& memo, double vs, double ve, double a0, double a1, double vmax, double Amax,
                           double J, double L);

// The highest speed reachable from vs (acceleration a0) within the distance d,
// when the ramp is jerk limited (J) up to the speed vj, reached after the
// distance sj, and goes on at the constant acceleration A. A bisection between
// 0.9 x lowerBase and 1.1 x upperBase; 0.5 when d is below 0.003.
double MaxSpeedWithinDistance(double lowerBase, double upperBase, double vs, double vj, double A, double J,
                              double a0, double sj, double d);

// The length a ramp needs to change the speed by v from zero acceleration,
// the acceleration rising at J up to A and then staying constant.
double JerkStopDistance(double v, double A, double J);

// The constant-acceleration profile: from v0 to the peak max(vmax, v1), cruise,
// down to v1, over the length s at the acceleration A; returns the duration.
// A block shorter than 0.001 takes one sampling period.
double PlanTrapezoidProfile(double v0, double v1, double vmax, double A, double s);

// Inline, so that a block with the speeds of the one before (the chords of an
// arc) compares them where they are at hand.
inline double PlanFivePhaseProfile(FivePhaseMemo& memo, double vs, double ve, double a0, double a1, double vmax,
                                   double Amax, double J, double L) {
  // The block cruises with the speeds of the last one: only the cruise
  // follows from the length (the same steps as the full planning takes).
  if (memo.valid && !(L < 0.001) && memo.in.Are(vs, ve, a0, a1, vmax, Amax, J)) {
    const double rest = L - memo.S1 - memo.rise - memo.fall - memo.S5;
    if (rest > 0) {
      // The closing sums with only the cruise's own values new; the others
      // are still those of the profile the memo was filled with.
      FivePhaseProfile& p = memo.profile;
      p.T3 = rest / vmax;
      p.S3 = p.S2 + p.V2 * p.T3;
      p.S4 = p.S3 + memo.braking;
      p.S5 = p.S4 + memo.endRamp;
      return memo.T12 + p.T3 + p.T4 + p.T5;
    }
  }
  return PlanFivePhaseAfresh(memo, vs, ve, a0, a1, vmax, Amax, J, L);
}
