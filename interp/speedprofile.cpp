#include "interp/speedprofile.h"

#include <algorithm>
#include <cmath>

#include "interp/scurve.h"
#include "interp/speedsearch.h"

namespace {

using plan::ClampedSqrt;
using plan::RampDistance;
using plan::RampSpeed;
using plan::RampTimeTo;

constexpr double kEps = 0.001;

// Distance a side needs to bring the speed from `from` (acceleration `a`) to
// v: none when v is not above `from`, a jerk ramp up to `vRamp` (reached after
// `sRamp`), a constant acceleration `A` beyond it.
double SideDistance(double v, double from, double a, double J, double vRamp, double sRamp, double A) {
  if (v <= from) return 0;
  if (v <= vRamp) return RampDistance(from, a, J, RampTimeTo(from, a, J, v));
  return (v - vRamp) * (vRamp + v) / (2 * A) + sRamp;
}

// The jerk ramp at one end of a block, seen from that end: from the end's
// acceleration `a` at speed `v` up to the limit, or to less when the ramp
// alone reaches the target speed. None when `a` is at the limit already.
struct SideRamp {
  double T = 0;  // duration
  double S = 0;  // length
  double V;      // speed at its inner end
  double A;      // acceleration level it reaches
};

SideRamp RampOfSide(double v, double a, double vmax, double Amax, double J) {
  SideRamp r{0, 0, v, Amax};
  if (a < Amax - kEps) {
    r.T = (Amax - a) / J;
    r.S = RampDistance(v, a, J, r.T);
    r.V = RampSpeed(v, a, J, r.T);
    if (vmax < r.V) {
      r.V = vmax;
      r.T = RampTimeTo(v, a, J, vmax);
      r.S = RampDistance(v, a, J, r.T);
      r.A = J * r.T + a;
    }
  }
  return r;
}

// One side of a block too short to cruise, seen from its end: the end's
// speed and acceleration, where its ramp ends, and the values of the
// profile that belong to the side.
struct BlockSide {
  double v, a;          // speed and acceleration at the end
  double vRamp, sRamp;  // speed at the ramp's inner end, the ramp's length
  double& level;        // Aa or Ad
  double& tRamp;        // T1 or T5
  double& tConst;       // T2 or T4
};

// A block whose speed only changes from `from`'s end towards `to`'s: true
// when a peak between the ramps fits, else (false) one constant
// acceleration over the whole block on `from`'s side.
bool PeakFits(const BlockSide& from, const BlockSide& to, double J, double L) {
  const double need = to.v <= from.vRamp ? RampDistance(from.v, from.a, J, RampTimeTo(from.v, from.a, J, to.v))
                                         : from.sRamp + (from.vRamp + to.v) * (to.v - from.vRamp) / (2 * from.level);
  if (need < L + kEps) return true;
  to.tConst = 0;
  from.level = std::max((from.v + to.v) * (to.v - from.v) / (2 * std::max(L, 0.001)), 0.001);
  from.tConst = (to.v - from.v) / from.level;
  from.tRamp = to.tRamp = 0;
  return false;
}

// A side from its end up to the peak speed vp: a shorter ramp when the peak
// is within it, else the whole ramp and a constant phase at the limit.
void RiseToPeak(const BlockSide& side, double vp, double J, double Amax) {
  if (vp <= side.vRamp) {
    side.tConst = 0;
    side.tRamp = std::max(RampTimeTo(side.v, side.a, J, vp), 0.0);
    side.level = J * side.tRamp + side.a;
  } else {
    side.tConst = (vp - side.vRamp) / Amax;
  }
}

void FivePhaseSlowDown(FivePhaseProfile& p, double vs, double ve, double vmax, double Amax, double L) {
  p.Aa = -Amax;
  p.T1 = p.T5 = 0;
  p.T2 = (vs - vmax) / Amax;
  double s2 = (vs + vmax) * (vs - vmax) / (2 * Amax);
  p.T4 = (vmax - ve) / Amax;
  double s4 = (ve + vmax) * (vmax - ve) / (2 * Amax);
  if (L <= s2 + s4) {
    p.T2 = 0;
    p.T3 = 0;
    p.Ad = (vs * vs - ve * ve) / (2 * L);
    if (std::abs(p.Ad) < kEps) {
      // No braking to speak of: the block runs at its start speed.
      p.T4 = 0;
      p.T3 = L / std::max(vs, 0.001);
    } else {
      p.T4 = (vs - ve) / p.Ad;
    }
  } else {
    p.T3 = (L - s2 - s4) / std::max(vmax, 0.001);
  }
}

// The peak speed of a block too short for its target; the distance left
// over at that peak goes to `rest` (0 when negative).
double SolveFivePhasePeak(double lowerBase, double upperBase, double vs, double ve, double V1, double V4,
                          double Amax, double J, double a0, double a1, double S1, double S5, double L,
                          double& rest) {
  if (std::abs(L) < 0.002) {
    rest = L;
    return 0.5;
  }
  double r = 0;
  double v = plan::BisectPeak(
      plan::kLow * lowerBase, plan::kHigh * upperBase, 0.002,
      [&](double x) {
        return L - SideDistance(x, vs, a0, J, V1, S1, Amax) - SideDistance(x, ve, a1, J, V4, S5, Amax);
      },
      16, &r);
  rest = std::max(r, 0.0);
  return v;
}

void Close(FivePhaseProfile& p) {
  p.S1 = RampDistance(p.V0, p.a0, p.Ja5, p.T1);
  p.V1 = RampSpeed(p.V0, p.a0, p.Ja5, p.T1);
  p.S2 = p.S1 + (p.V1 + p.Aa * p.T2 * 0.5) * p.T2;
  p.V2 = p.V1 + p.Aa * p.T2;
  p.S3 = p.S2 + p.V2 * p.T3;
  p.V3 = p.V2;
  p.S4 = p.S3 + (p.V3 - p.Ad * p.T4 * 0.5) * p.T4;
  p.V4 = p.V3 - p.Ad * p.T4;
  p.S5 = p.S4 + RampDistance(p.V4, -p.Ad, p.Jd5, p.T5);
  p.V5 = RampSpeed(p.V4, -p.Ad, p.Jd5, p.T5);
}

double PlanFivePhase(FivePhaseProfile& p, FivePhaseMemo* memo, double vs, double ve, double a0, double a1,
                     double vmax, double Amax, double J, double L) {
  p = FivePhaseProfile{};
  p.V0 = vs;
  p.a0 = a0;
  p.Ja5 = p.Jd5 = J;
  p.Aa = p.Ad = Amax;
  if (L < kEps) {
    p.T3 = plan::kPeriod;
  } else if (vmax < vs) {
    FivePhaseSlowDown(p, vs, ve, vmax, Amax, L);
  } else {
    // Start ramp: a0 up to Aa. End ramp, the same seen from the end: from
    // -Ad down to -a1. Each side keeps its own level, so that the ramps join
    // the constant phases.
    const SideRamp start = RampOfSide(vs, a0, vmax, Amax, J);
    const SideRamp end = RampOfSide(ve, a1, vmax, Amax, J);
    p.T1 = start.T, p.Aa = start.A;
    p.T5 = end.T, p.Ad = end.A;
    const double S1 = start.S, V1 = start.V;
    const double S5 = end.S, V4 = end.V;
    const double Aa = p.Aa, Ad = p.Ad;
    p.T2 = (vmax - V1) / Aa;
    p.T4 = (vmax - V4) / Ad;
    const double rise = (V1 + vmax) * (vmax - V1) / (2 * Aa);
    const double fall = (V4 + vmax) * (vmax - V4) / (2 * Ad);
    double rest = L - S1 - rise - fall - S5;
    if (rest > 0) {
      p.T3 = rest / vmax;
      if (memo) {
        // (p is memo->profile.)
        Close(p);
        FivePhaseMemo& m = *memo;
        m.valid = true;
        m.in = ProfileInputs{vs, ve, a0, a1, vmax, Amax, J};
        m.S1 = S1, m.rise = rise, m.fall = fall, m.S5 = S5;
        m.braking = (p.V3 - p.Ad * p.T4 * 0.5) * p.T4;
        m.endRamp = RampDistance(p.V4, -p.Ad, p.Jd5, p.T5);
        m.T12 = p.T1 + p.T2;
        return p.T1 + p.T2 + p.T3 + p.T4 + p.T5;
      }
    } else {
      p.T3 = 0;
      const double d = L - S1;
      const bool rising = vs <= ve;
      const BlockSide first{vs, a0, V1, S1, p.Aa, p.T1, p.T2};
      const BlockSide last{ve, a1, V4, S5, p.Ad, p.T5, p.T4};
      // Speed change between the ramps, and whether it leaves room for a peak.
      double change = rising ? (V4 - V1) * (V4 + V1) / (2 * Aa) : (V4 + V1) * (V1 - V4) / (2 * Ad);
      const bool fullRamps = Aa == Amax && Ad == Amax;
      bool peakSearch = false;
      double upper = 0;
      if (d - change - S5 > 0) {
        if (fullRamps) {
          p.T2 = (std::sqrt(std::max((d - S5) * Amax + (V1 * V1 + V4 * V4) * 0.5, 0.0)) - V1) / Amax;
          if (p.T2 > 0.0000001) {
            p.T4 = (V1 - V4) / Amax + p.T2;
          } else {
            p.T2 = 0;
            p.T4 = 2 * (d - S5) / (V1 + V4);
          }
        } else {
          peakSearch = true;
          upper = std::max(V1, V4);
        }
      } else {
        // Rising, the search goes up to the end's ramp; falling, the start's.
        peakSearch = rising ? PeakFits(first, last, J, L) : PeakFits(last, first, J, L);
        upper = rising ? V4 : V1;
      }
      if (peakSearch) {
        double left = 0;
        double vp = SolveFivePhasePeak(0, upper, vs, ve, V1, V4, Amax, J, a0, a1, S1, S5, L, left);
        vp = std::max(vp, 1.0);
        p.T3 = left / vp;
        RiseToPeak(first, vp, J, Amax);
        RiseToPeak(last, vp, J, Amax);
      }
    }
  }
  Close(p);
  return p.T1 + p.T2 + p.T3 + p.T4 + p.T5;
}

}  // namespace

double PlanFivePhaseProfile(FivePhaseProfile& p, double vs, double ve, double a0, double a1, double vmax,
                            double Amax, double J, double L) {
  return PlanFivePhase(p, nullptr, vs, ve, a0, a1, vmax, Amax, J, L);
}

double PlanFivePhaseAfresh(FivePhaseMemo& memo, double vs, double ve, double a0, double a1, double vmax, double Amax,
                           double J, double L) {
  // The profile no longer goes with the memo unless the block has room to
  // cruise, which fills the memo again.
  memo.valid = false;
  return PlanFivePhase(memo.profile, &memo, vs, ve, a0, a1, vmax, Amax, J, L);
}

double PlanFivePhaseProfile(FivePhaseProfile& p, FivePhaseMemo& memo, double vs, double ve, double a0, double a1,
                            double vmax, double Amax, double J, double L) {
  const double duration = PlanFivePhaseProfile(memo, vs, ve, a0, a1, vmax, Amax, J, L);
  p = memo.profile;
  return duration;
}

double MaxSpeedWithinDistance(double lowerBase, double upperBase, double vs, double vj, double A, double J,
                              double a0, double sj, double d) {
  if (std::abs(d) < 0.003) return 0.5;
  return plan::BisectPeak(
      plan::kLow * lowerBase, plan::kHigh * upperBase, 0.003,
      [&](double v) { return d - SideDistance(v, vs, a0, J, vj, sj, A); }, 16);
}

double JerkStopDistance(double v, double A, double J) {
  double T = A / J;
  double vj = J * T * T * 0.5;
  if (vj < v) return J * T * T * T * plan::kSixth + (vj + v) * (v - vj) / (2 * A);
  T = ClampedSqrt(2 * v / J);
  return J * T * T * T * plan::kSixth;
}

double PlanTrapezoidProfile(double v0, double v1, double vmax, double A, double s) {
  if (s < kEps) return plan::kPeriod;
  double ta = 0, tc = 0, td = 0;
  const double vp = std::max(vmax, v1);
  if (v0 <= vp) {
    double sc = s - (v0 + vp) * (vp - v0) / (2 * A) - (v1 + vp) * (vp - v1) / (2 * A);
    if (sc > 1e-7) {
      ta = (vp - v0) / A;
      tc = sc / vp;
      td = (vp - v1) / A;
    } else {
      ta = (std::sqrt(std::max(A * s + (v0 * v0 + v1 * v1) * 0.5, 0.0)) - v0) / A;
      if (ta <= 1e-7) {  // one constant deceleration from v0 to v1
        ta = 0;
        td = std::max(2 * s / (v0 + v1), 0.001);
      } else {
        td = (v0 - v1) / A + ta;
      }
    }
  } else {  // starting above the peak
    ta = (v0 - vp) / A;
    td = (vp - v1) / A;
    double sa = (v0 + vp) * (v0 - vp) / (2 * A);
    double sd = (v1 + vp) * (vp - v1) / (2 * A);
    if (s <= sa + sd) {
      ta = 0;
      tc = 0;
      double ad = (v0 * v0 - v1 * v1) / (2 * s);
      td = (v0 - v1) / ad;
    } else {
      tc = (s - sa - sd) / std::max(vp, 0.001);
    }
  }
  return ta + tc + td;
}
