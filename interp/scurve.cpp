#include "interp/scurve.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "interp/speedsearch.h"

namespace {

using plan::ClampedSqrt;
using plan::kFourThirds;
using plan::kHigh;
using plan::kLow;
using plan::kSixth;
using plan::kThird;
using plan::RampDistance;
using plan::RampSpeed;

constexpr double kEps = 0.001;

// Works on one profile record: the inner routines of the seven-phase planner.
class SCurveBuilder {
 public:
  SCurveBuilder(SCurveProfile& p, double L, double vmax) : p_(p), L_(L), vmax_(vmax) {}

  // `ramps`, when given, receives the length of the ramps beside the cruise
  // of a block long enough to cruise, and stays negative for any other.
  double Plan(double vs, double ve, double* ramps = nullptr);

 private:
  void SlowDown(double vs, double ve);
  void AccelerationSide(double vs, int& kA);
  void BrakingSide(double ve, int& kB);
  void SingleRamp(double vs, double dv);
  void SingleBrakeRamp(double ve, double dv);

  // Side shapes shared by the fitting routines.
  void AccTriangle(double vTo, double minA = 0);  // phases 1 and 3 from V0 to vTo, T2 := 0
  void BrakeTriangle(double vFrom);               // phases 5 and 7 from vFrom to V7, T6 := 0
  void AccFallingRampFromA0();                    // only phase 3, from a0 at V0
  void BrakeRampToA1();                           // only phase 5, ending at a1 on V7
  void ClosedForm(double A, double T, double Va, double Vb, double Sa, double Sb);

  void FitAcc4();
  void FitAcc3();
  void FitAcc2();
  void FitAcc1();
  void FitDec4();
  void FitDec3();
  void FitDec2();
  void FitDec1();

  void SolveAccTriangular(double lo, double hi);
  void SolveDecTriangular(double lo, double hi);
  void SolveBothTriangular(double lo, double hi);
  void SolveAccJerk(double lo, double hi);
  void SolveDecJerk(double lo, double hi);

  bool BrakeOnly();
  bool AccelerateOnly();
  void ForceAcc();
  void ForceDec();

  void Close();
  double Ramps() const { return p_.S1 + p_.S2 + p_.S3 + p_.S5 + p_.S6 + p_.S7; }

  SCurveProfile& p_;
  double L_;
  double vmax_;
};

double SCurveBuilder::Plan(double vs, double ve, double* ramps) {
  SCurveProfile& p = p_;
  if (L_ < kEps) {
    p.T4 = plan::kPeriod;
  } else if (vmax_ + kEps < vs) {
    SlowDown(vs, ve);
  } else {
    int kA = 4, kB = 4;
    AccelerationSide(vs, kA);
    p.A2 = p.A3;
    BrakingSide(ve, kB);
    const double sides = Ramps();
    double rest = L_ - sides;
    if (rest > 0) {
      p.T4 = rest / vmax_;
      if (ramps) *ramps = sides;
    } else {
      p.T4 = 0;
      p.S4 = 0;
      if (p.V0 <= ve) {
        switch (kB) {
          case 4: FitDec4(); break;
          case 3: FitDec3(); break;
          case 2: FitDec2(); break;
          default: FitDec1(); break;
        }
      } else {
        switch (kA) {
          case 4: FitAcc4(); break;
          case 3: FitAcc3(); break;
          case 2: FitAcc2(); break;
          default: FitAcc1(); break;
        }
      }
    }
  }
  Close();
  return p.T1 + p.T2 + p.T3 + p.T4 + p.T5 + p.T6 + p.T7;
}

void SCurveBuilder::SlowDown(double vs, double ve) {
  SCurveProfile& p = p_;
  const double Amax = p.Amax;
  p.A2 = p.A3 = -Amax;
  p.T1 = p.T3 = p.T5 = p.T7 = 0;
  p.T4 = 0;
  p.T2 = (vs - vmax_) / Amax;
  p.S2 = (vs + vmax_) * (vs - vmax_) / (2 * Amax);
  p.T6 = (vmax_ - ve) / Amax;
  p.S6 = (ve + vmax_) * (vmax_ - ve) / (2 * Amax);
  if (L_ <= p.S2 + p.S6) {
    p.T2 = 0;
    p.A7 = (vs * vs - ve * ve) / (2 * L_);
    if (p.A7 <= 1.0) {
      p.T6 = 0;
      p.T4 = L_ / std::max(vs, 0.001);
    } else {
      p.T6 = (vs - ve) / p.A7;
    }
  } else {
    p.T4 = (L_ - p.S2 - p.S6) / std::max(vmax_, 0.001);
  }
  p.A6 = p.A7;
}

void SCurveBuilder::SingleRamp(double vs, double dv) {
  SCurveProfile& p = p_;
  p.Ja = p.a0 * p.a0 / (2 * dv);
  p.T3 = p.a0 / p.Ja;
  p.S3 = (p.a0 * p.T3 * kThird + vs) * p.T3;
  p.V3 = vmax_;
  p.V2 = vs;
  p.A2 = p.A3 = p.a0;
  p.T1 = p.T2 = 0;
  p.S1 = p.S2 = 0;
}

void SCurveBuilder::AccelerationSide(double vs, int& kA) {
  SCurveProfile& p = p_;
  const double J = p.J, a0 = p.a0, Amax = p.Amax;
  const double dv = vmax_ - vs;
  if (dv <= 0.005) {
    p.T1 = p.T2 = p.T3 = 0;
    p.S1 = p.S2 = p.S3 = 0;
    p.V0 = p.V1 = p.V2 = p.V3 = vmax_;
  } else if (a0 >= Amax - kEps) {
    p.T1 = 0;
    p.S1 = 0;
    p.V1 = vs;
    p.T3 = a0 / J;
    double vr = vs + a0 * p.T3 * 0.5;
    if (vr < vmax_) {
      kA = 3;
      p.T2 = (vmax_ - vr) / a0;
      p.S2 = (a0 * p.T2 * 0.5 + vs) * p.T2;
      p.V2 = a0 * p.T2 + vs;
      p.S3 = (a0 * p.T3 * kThird + p.V2) * p.T3;
      p.A3 = a0;
    } else {
      SingleRamp(vs, dv);
      kA = 1;
    }
  } else {
    p.T1 = (Amax - a0) / J;
    p.T3 = Amax / J;
    p.V1 = RampSpeed(vs, a0, J, p.T1);
    double vt = Amax * p.T3 * 0.5 + p.V1;
    if (vmax_ <= vt) {
      p.T2 = 0;
      p.S2 = 0;
      if (vmax_ <= vs + a0 * a0 / (2 * J)) {
        SingleRamp(vs, dv);
        kA = 1;
      } else {
        kA = 2;
        double ap = ClampedSqrt(a0 * a0 * 0.5 + dv * J);
        p.A3 = ap;
        p.T1 = (ap - a0) / J;
        p.S1 = RampDistance(vs, a0, J, p.T1);
        p.V1 = p.V2 = RampSpeed(vs, a0, J, p.T1);
        p.T3 = ap / J;
        p.S3 = (ap * p.T3 * kThird + p.V2) * p.T3;
      }
    } else {
      p.T2 = (vmax_ - vt) / Amax;
      p.S1 = RampDistance(vs, a0, J, p.T1);
      p.S2 = (Amax * p.T2 * 0.5 + p.V1) * p.T2;
      p.V2 = Amax * p.T2 + p.V1;
      p.S3 = (Amax * p.T3 * kThird + p.V2) * p.T3;
    }
  }
}

void SCurveBuilder::SingleBrakeRamp(double ve, double dv) {
  SCurveProfile& p = p_;
  p.Jd = p.a1 * p.a1 / (2 * dv);
  p.T5 = p.a1 / p.Jd;
  p.S5 = (p.a1 * p.T5 * kThird + ve) * p.T5;
  p.V5 = ve;
  p.A6 = p.A7 = p.a1;
  p.T6 = p.T7 = 0;
  p.S6 = p.S7 = 0;
  p.V4 = vmax_;
}

void SCurveBuilder::BrakingSide(double ve, int& kB) {
  SCurveProfile& p = p_;
  const double J = p.J, a1 = p.a1, Amax = p.Amax;
  const double dv = vmax_ - ve;
  if (dv <= 0.005) {
    p.T5 = p.T6 = p.T7 = 0;
    p.S5 = p.S6 = p.S7 = 0;
    p.V4 = p.V5 = p.V6 = vmax_;
    p.V7 = vmax_;
  } else if (a1 >= Amax - kEps) {
    p.A6 = p.A7 = a1;
    p.T7 = 0;
    p.S7 = 0;
    p.T5 = a1 / J;
    p.V4 = a1 * p.T5 * 0.5 + ve;
    p.V6 = ve;
    if (vmax_ <= p.V4) {
      SingleBrakeRamp(ve, dv);
      kB = 1;
    } else {
      kB = 3;
      p.T6 = (vmax_ - p.V4) / a1;
      p.S6 = (a1 * p.T6 * 0.5 + ve) * p.T6;
      p.V5 = a1 * p.T6 + ve;
      p.S5 = (p.V5 + a1 * p.T5 * kThird) * p.T5;
    }
  } else {
    p.T7 = (Amax - a1) / J;
    p.T5 = Amax / J;
    p.V6 = RampSpeed(ve, a1, J, p.T7);
    p.V4 = Amax * p.T5 * 0.5 + p.V6;
    if (vmax_ <= p.V4) {
      p.T6 = 0;
      p.S6 = 0;
      if (vmax_ <= ve + a1 * a1 / (2 * J)) {
        SingleBrakeRamp(ve, dv);
        kB = 1;
      } else {
        kB = 2;
        double ap = ClampedSqrt(a1 * a1 * 0.5 + dv * J);
        p.A6 = p.A7 = ap;
        p.T7 = (ap - a1) / J;
        p.S7 = RampDistance(ve, a1, J, p.T7);
        p.V5 = p.V6 = RampSpeed(ve, a1, J, p.T7);
        p.T5 = ap / J;
        p.S5 = (ap * p.T5 * kThird + p.V5) * p.T5;
      }
    } else {
      p.T6 = (vmax_ - p.V4) / Amax;
      p.S7 = RampDistance(ve, a1, J, p.T7);
      p.S6 = (Amax * p.T6 * 0.5 + p.V6) * p.T6;
      p.V5 = p.V6 + Amax * p.T6;
      p.S5 = (p.V5 + Amax * p.T5 * kThird) * p.T5;
    }
  }
}

// ---- side shapes ----------------------------------------------------------

void SCurveBuilder::AccTriangle(double vTo, double minA) {
  SCurveProfile& p = p_;
  p.A3 = std::max(ClampedSqrt(p.a0 * p.a0 * 0.5 + (vTo - p.V0) * p.Ja), minA);
  p.A2 = p.A3;
  p.T1 = std::max((p.A3 - p.a0) / p.Ja, 0.0);
  p.T2 = 0;
  p.S2 = 0;
  p.T3 = p.A3 / p.Ja;
  p.S1 = RampDistance(p.V0, p.a0, p.Ja, p.T1);
  p.V1 = p.V2 = RampSpeed(p.V0, p.a0, p.Ja, p.T1);
  p.S3 = (p.A3 * p.T3 * kThird + p.V1) * p.T3;
}

void SCurveBuilder::BrakeTriangle(double vFrom) {
  SCurveProfile& p = p_;
  p.A7 = std::max(ClampedSqrt(p.a1 * p.a1 * 0.5 + (vFrom - p.V7) * p.Jd), 0.001);
  p.A6 = p.A7;
  p.T7 = std::max((p.A7 - p.a1) / p.Jd, 0.0);
  p.T6 = 0;
  p.S6 = 0;
  p.T5 = p.A7 / p.Jd;
  p.S7 = RampDistance(p.V7, p.a1, p.Jd, p.T7);
  p.V5 = p.V6 = RampSpeed(p.V7, p.a1, p.Jd, p.T7);
  p.S5 = (p.A7 * p.T5 * kThird + p.V6) * p.T5;
}

void SCurveBuilder::AccFallingRampFromA0() {
  SCurveProfile& p = p_;
  p.A2 = p.A3 = p.a0;
  p.T1 = p.T2 = 0;
  p.S1 = p.S2 = 0;
  p.V1 = p.V2 = p.V0;
  p.T3 = p.a0 / p.Ja;
  p.S3 = (p.a0 * p.T3 * kThird + p.V0) * p.T3;
  p.V3 = p.V0 + p.a0 * p.T3 * 0.5;
}

void SCurveBuilder::BrakeRampToA1() {
  SCurveProfile& p = p_;
  p.A6 = p.A7 = p.a1;
  p.T6 = p.T7 = 0;
  p.S6 = p.S7 = 0;
  p.V5 = p.V6 = p.V7;
  p.T5 = p.a1 / p.Jd;
  p.S5 = (p.a1 * p.T5 * kThird + p.V7) * p.T5;
  p.V3 = p.V4 = p.a1 * p.T5 * 0.5 + p.V7;
}

// Peak speed of a profile with constant phases on both sides and no cruise.
void SCurveBuilder::ClosedForm(double A, double T, double Va, double Vb, double Sa, double Sb) {
  SCurveProfile& p = p_;
  double at = A * T;
  double vp = (ClampedSqrt(kFourThirds * at * at + 2 * (Va * Va + Vb * Vb + 2 * A * (L_ - Sa - Sb))) - at) * 0.5;
  p.V2 = vp - p.A3 * p.T3 * 0.5;
  p.T2 = std::max((p.V2 - p.V1) / p.A3, 0.0);  // within the rounding of the fit
  p.V5 = vp - p.A7 * p.T5 * 0.5;
  p.T6 = std::max((p.V5 - p.V6) / p.A7, 0.0);
}

// ---- fitting routines -----------------------------------------------------

void SCurveBuilder::FitAcc4() {
  SCurveProfile& p = p_;
  const double Amax = p.Amax;
  // (a) no constant acceleration, no cruise: braking straight from the peak.
  p.T2 = 0;
  p.S2 = 0;
  p.V2 = p.V1;
  p.S3 = (p.A3 * p.T3 * kThird + p.V1) * p.T3;
  p.V3 = p.V1 + p.A3 * p.T3 * 0.5;
  p.V4 = p.V3;
  p.S5 = (p.V3 - p.A7 * p.T5 * kSixth) * p.T5;
  p.V5 = p.V3 - p.A7 * p.T5 * 0.5;
  p.S6 = (p.V6 + p.V5) * (p.V5 - p.V6) / (2 * p.A7);
  if (L_ - p.S1 - p.S3 - p.S5 - p.S6 - p.S7 > 0 && p.S6 > -kEps) {
    ClosedForm(p.A3, p.T3, p.V1, p.V6, p.S1, p.S7);
    return;
  }
  // (b) no constant phase on either side.
  p.T6 = 0;
  p.S6 = 0;
  p.V5 = p.V6;
  p.S5 = (p.A7 * p.T5 * kThird + p.V6) * p.T5;
  p.V3 = p.V4 = p.V6 + p.A7 * p.T5 * 0.5;
  const bool rises = p.V3 > p.V0;  // else there is no triangle to speak of
  AccTriangle(p.V3);
  if (p.A3 <= Amax + kEps) {
    if (rises && p.A3 > p.a0 && L_ - p.S1 - p.S3 - p.S5 - p.S7 > 0) {
      SolveAccTriangular(p.V3, vmax_);
      return;
    }
    // (c) a single falling ramp from a0, then a braking triangle.
    AccFallingRampFromA0();
    BrakeTriangle(p.V3);
    if (p.A7 <= Amax + kEps && L_ - p.S3 - p.S5 - p.S7 > 0) {
      SolveBothTriangular(p.V3, vmax_);
      return;
    }
  }
  ForceAcc();
}

void SCurveBuilder::FitAcc3() {
  SCurveProfile& p = p_;
  // (a) constant acceleration from the start, no cruise.
  p.V1 = p.V2 = p.V0;
  p.S3 = (p.A3 * p.T3 * kThird + p.V0) * p.T3;
  p.V4 = p.A3 * p.T3 * 0.5 + p.V0;
  p.S5 = (p.V4 - p.A7 * p.T5 * kSixth) * p.T5;
  p.V5 = p.V4 - p.A7 * p.T5 * 0.5;
  p.S6 = (p.V6 + p.V5) * (p.V5 - p.V6) / (2 * p.A7);
  if (L_ - p.S3 - p.S5 - p.S6 - p.S7 > 0) {
    p.V3 = p.V4;
    p.S1 = 0;
    ClosedForm(p.A3, p.T3, p.V0, p.V6, 0, p.S7);
    return;
  }
  // (b) a single falling ramp with a softer jerk, no constant braking.
  p.T2 = 0;
  p.S2 = 0;
  p.V5 = p.V6;
  p.V3 = p.V4 = p.Jd * p.T5 * p.T5 * 0.5 + p.V6;
  p.S5 = (p.A7 * p.T5 * kThird + p.V6) * p.T5;
  if (p.V0 <= p.V4) {
    p.T6 = 0;
    p.S6 = 0;
    p.Ja = p.A3 * p.A3 / (2 * std::max(p.V4 - p.V0, 0.001));
    p.T3 = p.A3 / p.Ja;
    p.S3 = (p.A3 * p.T3 * kThird + p.V0) * p.T3;
    if (L_ - p.S3 - p.S5 - p.S7 > 0) {
      SolveAccJerk(p.V4, vmax_);
      return;
    }
  }
  ForceAcc();
}

void SCurveBuilder::FitAcc2() {
  SCurveProfile& p = p_;
  AccFallingRampFromA0();
  BrakeTriangle(p.V3);
  if (p.V7 <= p.V3 && p.A7 <= p.Amax + kEps && L_ - p.S3 - p.S5 - p.S7 > 0) {
    SolveBothTriangular(p.V3, vmax_);
    return;
  }
  ForceAcc();
}

void SCurveBuilder::FitAcc1() {
  SCurveProfile& p = p_;
  p.T6 = 0;
  p.S6 = 0;
  BrakeTriangle(p.V3);
  p.V5 = p.V3 - p.A7 * p.T5 * 0.5;
  if (p.a1 <= p.A7 && p.A7 <= p.Amax + kEps) {
    if (p.V5 - p.V6 > kEps) {
      p.T6 = (p.V5 - p.V6) / p.A7;
      p.S6 = (p.V6 + p.V5) * (p.V5 - p.V6) / (2 * p.A7);
    }
    double rest = L_ - p.S3 - p.S5 - p.S6 - p.S7;
    if (rest > 0) {
      p.T4 = rest / p.V3;
      return;
    }
  }
  ForceAcc();
}

void SCurveBuilder::FitDec4() {
  SCurveProfile& p = p_;
  const double Amax = p.Amax;
  // (a) no constant braking, no cruise: accelerating straight to the peak.
  p.T6 = 0;
  p.S6 = 0;
  p.V5 = p.V6;
  p.S5 = (p.A7 * p.T5 * kThird + p.V6) * p.T5;
  p.V4 = p.V6 + p.A7 * p.T5 * 0.5;
  p.V3 = p.V4;
  p.S3 = (p.V4 - p.A3 * p.T3 * kSixth) * p.T3;
  p.V2 = p.V4 - p.A3 * p.T3 * 0.5;
  p.S2 = (p.V2 - p.V1) * (p.V1 + p.V2) / (2 * p.A3);
  if (L_ - p.S1 - p.S2 - p.S3 - p.S5 - p.S7 > 0 && p.S2 > -kEps) {
    ClosedForm(p.A3, p.T3, p.V1, p.V6, p.S1, p.S7);
    return;
  }
  // (b) no constant phase on either side.
  p.T2 = 0;
  p.S2 = 0;
  p.V2 = p.V1;
  p.S3 = (p.A3 * p.T3 * kThird + p.V1) * p.T3;
  p.V3 = p.V4 = p.A3 * p.T3 * 0.5 + p.V1;
  BrakeTriangle(p.V4);
  const bool brakeBelowA1 = p.A7 <= p.a1 - kEps;
  if (p.A7 <= Amax + kEps) {
    if (!brakeBelowA1 && L_ - p.S1 - p.S3 - p.S5 - p.S7 > 0) {
      SolveDecTriangular(p.V4, vmax_);
      return;
    }
    // (c) a single braking ramp to a1, then an acceleration triangle.
    BrakeRampToA1();
    AccTriangle(p.V3, brakeBelowA1 ? 0.001 : 0.0);
    if (p.A3 <= Amax + kEps && L_ - p.S1 - p.S3 - p.S5 > 0) {
      SolveBothTriangular(p.V3, vmax_);
      return;
    }
  }
  ForceDec();
}

void SCurveBuilder::FitDec3() {
  SCurveProfile& p = p_;
  // (a) constant braking to the end, no cruise.
  p.V5 = p.V6 = p.V7;
  p.S5 = (p.A7 * p.T5 * kThird + p.V7) * p.T5;
  p.V4 = p.A7 * p.T5 * 0.5 + p.V7;
  p.S3 = (p.V4 - p.A3 * p.T3 * kSixth) * p.T3;
  p.V2 = p.V4 - p.A3 * p.T3 * 0.5;
  p.S2 = (p.V2 - p.V1) * (p.V1 + p.V2) / (2 * p.A3);
  if (L_ - p.S1 - p.S2 - p.S3 - p.S5 > 0) {
    p.V3 = p.V4;
    p.S7 = 0;
    ClosedForm(p.A7, p.T5, p.V1, p.V7, p.S1, 0);
    return;
  }
  // (b) a single braking ramp with a softer jerk, no constant acceleration.
  p.V2 = p.V1;
  p.T2 = 0;
  p.S2 = 0;
  p.T6 = 0;
  p.S6 = 0;
  p.V3 = p.V4 = p.A3 * p.T3 * 0.5 + p.V1;
  p.S3 = (p.A3 * p.T3 * kThird + p.V1) * p.T3;
  if (p.V7 <= p.V4) {
    p.Jd = p.A7 * p.A7 / (2 * std::max(p.V4 - p.V7, 0.001));
    p.T5 = p.A7 / p.Jd;
    p.S5 = (p.A7 * p.T5 * kThird + p.V7) * p.T5;
    if (L_ - p.S1 - p.S3 - p.S5 > 0) {
      SolveDecJerk(p.V4, vmax_);
      return;
    }
  }
  ForceDec();
}

void SCurveBuilder::FitDec2() {
  SCurveProfile& p = p_;
  BrakeRampToA1();
  AccTriangle(p.V3);
  if (p.V0 <= p.V3 && p.A3 <= p.Amax + kEps && L_ - p.S1 - p.S3 - p.S5 > 0) {
    SolveBothTriangular(p.V3, vmax_);
    return;
  }
  ForceDec();
}

void SCurveBuilder::FitDec1() {
  SCurveProfile& p = p_;
  p.T2 = 0;
  p.S2 = 0;
  p.V3 = p.V4;
  AccTriangle(p.V3);
  if (p.A3 <= p.Amax + kEps && p.a0 < p.A3) {
    double rest = L_ - p.S1 - p.S3 - p.S5;
    if (p.V3 < 1.0) p.V3 = 1.0;
    if (rest > 0) {
      p.T4 = rest / p.V3;
      return;
    }
  }
  ForceDec();
}

// ---- bisection solvers ----------------------------------------------------
// Each searches the peak speed between 0.9 x its first and 1.1 x its second
// argument; the profile of the last speed tried stays in the record.

void SCurveBuilder::SolveAccTriangular(double lo, double hi) {
  SCurveProfile& p = p_;
  if (std::abs(L_ - p.S7) < kEps) return;
  const double t5 = p.T5, a7 = p.A7;
  plan::BisectPeak(kLow * lo, kHigh * hi, kEps, [&](double v) {
    AccTriangle(v);
    p.T5 = t5;
    p.A7 = a7;
    p.V5 = v - a7 * t5 * 0.5;
    p.S5 = (v - a7 * t5 * kSixth) * t5;
    p.T6 = std::max((p.V5 - p.V6) / a7, 0.0);  // never a phase of negative length
    p.S6 = (p.V5 - a7 * p.T6 * 0.5) * p.T6;
    return L_ - p.S1 - p.S3 - p.S5 - p.S6 - p.S7;
  });
}

void SCurveBuilder::SolveDecTriangular(double lo, double hi) {
  SCurveProfile& p = p_;
  if (std::abs(L_ - p.S1) < kEps) return;
  const double t3 = p.T3, a3 = p.A3;
  plan::BisectPeak(kLow * lo, kHigh * hi, kEps, [&](double v) {
    p.V2 = v - a3 * t3 * 0.5;
    p.T2 = std::max((p.V2 - p.V1) / a3, 0.0);  // never a phase of negative length
    p.S2 = (p.V1 + a3 * p.T2 * 0.5) * p.T2;
    p.S3 = (v - a3 * t3 * kSixth) * t3;
    BrakeTriangle(v);
    return L_ - p.S1 - p.S2 - p.S3 - p.S5 - p.S7;
  });
}

void SCurveBuilder::SolveBothTriangular(double lo, double hi) {
  SCurveProfile& p = p_;
  if (std::abs(L_) < 0.002) return;
  plan::BisectPeak(kLow * lo, kHigh * hi, 0.002, [&](double v) {
    AccTriangle(v, 0.001);
    double v2 = v - p.A3 * p.T3 * 0.5;
    if (v2 - p.V1 > kEps) {
      p.T2 = (v2 - p.V1) / p.A3;
      p.S2 = (p.V1 + v2) * (v2 - p.V1) / (2 * p.A3);
    }
    BrakeTriangle(v);
    double v5 = v - p.A7 * p.T5 * 0.5;
    if (v5 - p.V6 > kEps) {
      p.T6 = (v5 - p.V6) / p.A7;
      p.S6 = (p.V6 + v5) * (v5 - p.V6) / (2 * p.A7);
    }
    return L_ - Ramps();
  });
}

void SCurveBuilder::SolveAccJerk(double lo, double hi) {
  SCurveProfile& p = p_;
  if (std::abs(L_ - p.S7) < kEps) return;
  const double t5 = p.T5, a7 = p.A7;
  plan::BisectPeak(kLow * lo, kHigh * hi, kEps, [&](double v) {
    p.Ja = p.A3 * p.A3 / (2 * std::max(v - p.V1, 0.001));
    p.T3 = p.A3 / p.Ja;
    p.S3 = (p.A3 * p.T3 * kThird + p.V1) * p.T3;
    p.V5 = v - a7 * t5 * 0.5;
    p.S5 = (v - a7 * t5 * kSixth) * t5;
    p.T6 = std::max((p.V5 - p.V6) / a7, 0.0);  // never a phase of negative length
    p.S6 = (p.V5 - a7 * p.T6 * 0.5) * p.T6;
    return L_ - p.S3 - p.S5 - p.S6 - p.S7;
  });
}

void SCurveBuilder::SolveDecJerk(double lo, double hi) {
  SCurveProfile& p = p_;
  if (std::abs(L_ - p.S1) < kEps) return;
  const double t3 = p.T3, a3 = p.A3;
  plan::BisectPeak(kLow * lo, kHigh * hi, kEps, [&](double v) {
    p.V2 = v - a3 * t3 * 0.5;
    p.T2 = std::max((p.V2 - p.V1) / a3, 0.0);  // never a phase of negative length
    p.S2 = (p.V1 + a3 * p.T2 * 0.5) * p.T2;
    p.S3 = (v - a3 * t3 * kSixth) * t3;
    p.Jd = p.A7 * p.A7 / (2 * std::max(v - p.V7, 0.001));
    p.T5 = p.A7 / p.Jd;
    p.S5 = (p.A7 * p.T5 * kThird + p.V7) * p.T5;
    return L_ - p.S1 - p.S2 - p.S3 - p.S5;
  });
}

// ---- forced profiles: the last resort, bending the limits -----------------

// Ends the acceleration at once (a falling ramp from a0) and brakes from the
// speed reached to the end speed within the limits, cruising for the rest;
// false, with the profile to be replaced, when the braking does not fit.
bool SCurveBuilder::BrakeOnly() {
  SCurveProfile& p = p_;
  p.Ja = p.Jd = p.J;
  AccFallingRampFromA0();
  p.A2 = p.A3;
  const double peak = p.V3;
  if (peak < 0.001) return false;
  SCurveBuilder brake(p, L_, peak);
  int kB = 4;
  p.A6 = p.A7 = p.Amax;
  brake.BrakingSide(p.V7, kB);
  double rest = L_ - p.S3 - p.S5 - p.S6 - p.S7;
  if (rest < 0) return false;
  p.T4 = rest / peak;
  return true;
}

// The profile run backwards: phase k becomes phase 8 - k and the start the
// end, so that what is planned for the braking side serves the acceleration
// side on the mirrored record. Mirroring only swaps values: a profile
// planned that way is the same to the bit as one planned for its own side.
SCurveProfile Mirrored(const SCurveProfile& p) {
  SCurveProfile m = p;
  std::swap(m.V0, m.V7);
  std::swap(m.a0, m.a1);
  std::swap(m.Ja, m.Jd);
  std::swap(m.A2, m.A6);
  std::swap(m.A3, m.A7);
  std::swap(m.T1, m.T7);
  std::swap(m.T2, m.T6);
  std::swap(m.T3, m.T5);
  std::swap(m.S1, m.S7);
  std::swap(m.S2, m.S6);
  std::swap(m.S3, m.S5);
  std::swap(m.V1, m.V6);
  std::swap(m.V2, m.V5);
  std::swap(m.V3, m.V4);
  return m;
}

// Bends the limits so that a block of length L fits when the braking to its
// end speed does not: the braking keeps one ramp from a0 down to a1 ending on
// V7, and the speed at the block's start follows from what is left. The
// speeds it leaves at both ends are those its phases give, so that it serves
// the start as well, on the mirrored profile.
void BendBrakingSide(SCurveProfile& p, double L) {
  const double J = p.J, Amax = p.Amax, a0 = p.a0, a1 = p.a1;
  p.T2 = p.T3 = p.T4 = p.T5 = 0;
  p.Ja = p.Jd = J;
  p.A3 = Amax;
  p.A6 = p.A7 = a0;
  p.T1 = 0;
  p.T7 = std::max((a0 - a1) / J, 0.0);
  p.S7 = RampDistance(p.V7, a1, J, p.T7);
  const double rest = L - p.S7;
  if (rest <= kEps) {
    p.T6 = 0;
    p.T7 = (std::sqrt(p.V7 * p.V7 + 4 * L * (0.1667 * a0 + 0.333 * a1)) - p.V7) /
           std::max(0.666 * a1 + 0.3333 * a0, 0.001);
    p.T7 = std::max(p.T7, 0.001);
    p.Jd = (a0 - a1) / p.T7;
    p.V0 = p.V7 + p.T7 * (p.Jd * p.T7 * 0.5 + a1);
    return;
  }
  p.V6 = RampSpeed(p.V7, a1, J, p.T7);
  const double w = p.V0 - p.V6;
  if (w <= 1.0) {
    // The block cruises from its start at the speed the ramp starts from,
    // at least 1; without a ramp it ends at that speed too.
    if (p.V6 < 0.001) {
      p.V6 = 1.0;
      if (p.T7 <= 0) p.V7 = p.V6;
    }
    p.V0 = p.V6;
    p.Ja = p.Jd = J;
    p.A6 = p.A7 = a0;
    p.A3 = Amax;
    p.T1 = p.T2 = p.T3 = p.T5 = p.T6 = 0;
    p.T4 = rest / p.V0;
  } else {
    p.A6 = std::max((p.V0 + p.V6) * w / (2 * rest), 0.001);
    p.T6 = w / p.A6;
    p.A7 = a0;
  }
}

void SCurveBuilder::ForceAcc() {
  SCurveProfile& p = p_;
  // Braking straight away is the sound shape when it fits: ramping up to full
  // acceleration first would only carry the block above its target speed.
  const double v7 = p.V7;
  if (BrakeOnly()) return;
  p.V7 = v7;
  // The braking does not fit within the limits: bend them.
  BendBrakingSide(p, L_);
}

// Accelerates from the start speed to the speed from which the end ramp to
// a1 reaches the end speed, within the limits, cruising for the rest; false,
// with the profile to be replaced, when that does not fit.
bool SCurveBuilder::AccelerateOnly() {
  SCurveProfile& p = p_;
  p.Ja = p.Jd = p.J;
  BrakeRampToA1();
  const double peak = p.V4;
  if (peak < 0.001 || peak < p.V0) return false;
  SCurveBuilder acc(p, L_, peak);
  int kA = 4;
  p.A2 = p.A3 = p.Amax;
  acc.AccelerationSide(p.V0, kA);
  p.A2 = p.A3;
  double rest = L_ - p.S1 - p.S2 - p.S3 - p.S5;
  if (rest < 0) return false;
  p.T4 = rest / peak;
  return true;
}

void SCurveBuilder::ForceDec() {
  SCurveProfile& p = p_;
  // Ramping to full acceleration and braking again at the end would carry the
  // block above its end speed; accelerating only is the sound shape when it fits.
  const double v0 = p.V0;
  if (AccelerateOnly()) return;
  p.V0 = v0;
  // The block is too short to reach its end speed within the limits: bend
  // them, as ForceAcc does at the end, seen from the start.
  SCurveProfile backwards = Mirrored(p);
  BendBrakingSide(backwards, L_);
  p = Mirrored(backwards);
}

// Closing computation: distances and speeds phase by phase from the durations.
void SCurveBuilder::Close() {
  SCurveProfile& p = p_;
  p.S1 = RampDistance(p.V0, p.a0, p.Ja, p.T1);
  p.V1 = RampSpeed(p.V0, p.a0, p.Ja, p.T1);
  p.S2 = p.S1 + (p.V1 + p.A2 * p.T2 * 0.5) * p.T2;
  p.V2 = p.V1 + p.A2 * p.T2;
  p.S3 = p.S2 + RampDistance(p.V2, p.A3, -p.Ja, p.T3);
  p.V3 = RampSpeed(p.V2, p.A3, -p.Ja, p.T3);
  p.S4 = p.S3 + p.V3 * p.T4;
  p.V4 = p.V3;
  p.S5 = p.S4 + RampDistance(p.V4, 0, -p.Jd, p.T5);
  p.V5 = RampSpeed(p.V4, 0, -p.Jd, p.T5);
  p.S6 = p.S5 + (p.V5 - p.A6 * p.T6 * 0.5) * p.T6;
  p.V6 = p.V5 - p.A6 * p.T6;
  p.S7 = p.S6 + RampDistance(p.V6, -p.A7, p.Jd, p.T7);
  p.V7 = RampSpeed(p.V6, -p.A7, p.Jd, p.T7);
}

}  // namespace

namespace {

void Start(SCurveProfile& p, double vs, double ve, double a0, double a1, double Amax, double J) {
  p = SCurveProfile{};
  p.V0 = vs;
  p.V7 = ve;
  p.a0 = a0;
  p.a1 = a1;
  p.Amax = Amax;
  p.J = J;
  p.Ja = p.Jd = J;
  p.A2 = p.A3 = p.A6 = p.A7 = Amax;
}

}  // namespace

double PlanSCurveProfile(SCurveProfile& p, double vs, double ve, double a0, double a1, double vmax, double Amax,
                         double J, double L) {
  Start(p, vs, ve, a0, a1, Amax, J);
  SCurveBuilder builder(p, L, vmax);
  return builder.Plan(vs, ve);
}

double PlanSCurveAfresh(SCurveMemo& memo, double vs, double ve, double a0, double a1, double vmax, double Amax,
                        double J, double L) {
  SCurveProfile& p = memo.profile;
  Start(p, vs, ve, a0, a1, Amax, J);
  SCurveBuilder builder(p, L, vmax);
  double ramps = -1;
  const double duration = builder.Plan(vs, ve, &ramps);
  // Only a block with room to cruise leaves what the next one may keep.
  memo.valid = ramps >= 0;
  if (memo.valid) {
    memo.in = ProfileInputs{vs, ve, a0, a1, vmax, Amax, J};
    memo.ramps = ramps;
    // The closing sums' terms after the cruise (as Close() adds them).
    memo.T123 = p.T1 + p.T2 + p.T3;
    memo.rise5 = RampDistance(p.V4, 0, -p.Jd, p.T5);
    memo.rise6 = (p.V5 - p.A6 * p.T6 * 0.5) * p.T6;
    memo.rise7 = RampDistance(p.V6, -p.A7, p.Jd, p.T7);
  }
  return duration;
}

double PlanSCurveProfile(SCurveProfile& p, SCurveMemo& memo, double vs, double ve, double a0, double a1, double vmax,
                         double Amax, double J, double L) {
  const double duration = PlanSCurveProfile(memo, vs, ve, a0, a1, vmax, Amax, J, L);
  p = memo.profile;
  return duration;
}
