// Corner look-ahead: junction speed, smooth-joint flag and path tangents of
// the joint before each new path point, and the treatment of very short feed
// moves; an arc's chord points, taken together with their look-ahead.

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "interp/planmath.h"
#include "interp/planner.h"

using plan::Vec3;

// Closes the arrival tangent at w when the path leaves w without blending.
void CPathPlanner::CloseArrival(int w) {
  const int m = Motion(E(w).kind);
  if (m == kMoveLine || m == kMoveArcCw || m == kMoveArcCcw) {
    if (!straightClose_) {
      Arrive(w) = plan::ReflectTangent(Depart(w - 1), D(w - 1));
    } else {
      straightClose_ = false;
      Depart(w - 1) = D(w - 1);
      Arrive(w) = D(w - 1);
    }
  } else if (m == kMoveRapid) {
    Arrive(w) = D(w - 1);
    Depart(w - 1) = D(w - 1);
  }
}

void CPathPlanner::SetChord(int i) {
  Vec3 diff = plan::Sub(P(i + 1), P(i));
  L(i) = plan::Length(diff);
  if (L(i) > 0)
    plan::SetChordDirection(D(i), diff, L(i));
  else
    D(i) = Vec3{};
}

double CPathPlanner::CornerSpeed(int i) {
  const Vec3& a = D(i - 1);
  const Vec3& b = D(i);
  double m = plan::kMinStep;
  for (int k = 0; k < 3; ++k) m = std::max(m, std::abs(b[k] - a[k]));
  double v = cornerStep_ / m;
  for (int k = 0; k < 2; ++k) {
    if (std::abs(b[k]) > 0.001 || std::abs(a[k]) > 0.001) {
      double n = std::max({std::abs(b[k]), std::abs(a[k]), 0.01});
      v = std::min(v, axisMax_[k] / n);
    }
  }
  if (std::abs(b[2]) > 0.001 || std::abs(a[2]) > 0.001) {
    double z = std::abs(b[2]) >= std::abs(a[2]) ? b[2] : a[2];
    double n = std::max(std::abs(z), 0.01);
    v = std::min(v, (z >= -0.001 ? liftSpeed_ : plungeSpeed_) / n);
  }
  return v;
}

// The speed a bend whose tangents meet at the cosine c allows: none for a
// reversal.
double CPathPlanner::BendSpeed(double c) const {
  return c < 0.01 ? 0.0 : cornerStep_ / plan::ClampedSqrt(2 * (1 - c));
}

// Tangents at the joint w-1 after a merge or shift.
void CPathPlanner::TangentRule(double q) {
  const int w = writePos_;
  const double r = L(w - 2) / L(w - 1);
  auto inRange = [](double len) { return len >= plan::kShortLength && len <= 1.0; };
  if (!straightClose_ && plan::Dot(D(w - 1), D(w - 2)) >= 0.94 && inRange(L(w - 1)) && inRange(L(w - 2)) && q < r &&
      r < 3.0) {
    Vec3 t = plan::NormalizeVector(plan::Add(plan::Scale(D(w - 1), 1 / r), plan::Scale(D(w - 2), r)));
    Depart(w - 1) = t;
    Arrive(w - 1) = t;
  } else {
    Arrive(w) = D(w - 1);
    Depart(w - 1) = D(w - 1);
  }
}

bool CPathPlanner::CheckShortSegment() {
  const int w = writePos_;
  const double feed = currentFeed_;
  {
    Vec3 diff = plan::Sub(P(w + 1), P(w));
    L(w) = plan::Length(diff);
    if (L(w) <= 0.005) {
      AbsorbInto(w);
      return true;
    }
    plan::SetChordDirection(D(w), diff, L(w));
  }
  const double c = plan::Dot(D(w - 1), D(w));
  // A point block planning has already handed out stays where it was drawn.
  if (pendingShort_ && c > 0.8 && Motion(E(w).kind) == kMoveLine && readPos_ != w) {
    // The corner at w-1 is passed so fast that the point at distance e after
    // it lies beyond w: move the joint w along the new segment to that point.
    pendingShort_ = false;
    const double d = L(w - 1);
    const double e = pendingDist_;
    const double t = plan::ClampedSqrt(e * e - d * d * (1 - c * c)) - d * c;
    if (L(w) < 0.005 + t) {
      // Merge: the new point replaces w.
      const int32_t tag = E(w).positionTag;
      const float spindle = E(w).spindleSpeed;
      E(w) = E(w + 1);
      E(w).positionTag = tag;
      if (spindle > 0) E(w).spindleSpeed = std::trunc(spindle);
      SetChord(w - 1);
      const double c2 = plan::Dot(D(w - 2), D(w - 1));
      Smooth(w - 1) = c2 >= plan::kSmoothCos ? 1 : 0;
      double v1 = c2 < 0.01 ? 0.0 : std::min(L(w - 1) * sampleRate_, feed);
      double v2 = std::min(CornerSpeed(w - 1), feed);
      Js(w - 1) = std::min(v1, v2);
      if (v1 < v2) {
        pendingShort_ = true;
        pendingDist_ = v2 * plan::kPeriod;
      }
      TangentRule(0.333);
      return true;
    }
    // Shift.
    Vec3 along = plan::Scale(plan::Sub(P(w + 1), P(w)), t / L(w));
    E(w).end = plan::Add(P(w), along);
    SetChord(w - 1);
    const double c2 = plan::Dot(D(w - 2), D(w - 1));
    Smooth(w - 1) = c2 >= plan::kSmoothCos ? 1 : 0;
    Js(w - 1) = std::min({L(w - 1) * sampleRate_, feed, CornerSpeed(w - 1)});
    TangentRule(0.33);
    L(w) = plan::Length(plan::Sub(P(w + 1), P(w)));
    if (L(w) < 0.001) {
      AbsorbInto(w);
      return true;
    }
  }
  pendingShort_ = false;
  const double vLen = L(w) * sampleRate_;  // covers the new segment in one period
  if (vLen < feed) Js(w) = vLen;
  // A short segment after a corner is only ever moved along a feed line: an
  // arc chord's own point is never a line's end, so nothing reads what its
  // corner would give (the next segment clears the mark first).
  if (c >= 0.001 && !IsArc(E(w + 1).kind)) {
    double v2 = std::min(CornerSpeed(w), feed);
    if (v2 > vLen) {
      pendingShort_ = true;
      pendingDist_ = v2 * plan::kPeriod;
    }
  }
  return false;
}

bool CPathPlanner::AddLineEntry() {
  if (CheckShortSegment()) return false;
  const int w = writePos_;
  if (E(w + 1).tool != E(w).tool) {
    Smooth(w) = 0;
    Js(w) = 0;
    CloseArrival(w);
    straightClose_ = true;
    return true;
  }
  switch (Motion(E(w).kind)) {
    case kMoveArcCw:
    case kMoveArcCcw: {
      const double c = plan::Dot(D(w - 1), D(w));
      if (c >= 0.94) {
        Smooth(w) = 1;
        const double r = L(w - 1) / L(w);
        Vec3 t = plan::NormalizeVector(plan::Add(plan::Scale(D(w - 1), r), plan::Scale(D(w), 1 / r)));
        Arrive(w) = t;
        Depart(w) = t;
      } else {
        Smooth(w) = c >= plan::kSmoothCos ? 1 : 0;
        Arrive(w) = plan::ReflectTangent(Depart(w - 1), D(w - 1));
        straightClose_ = true;
      }
      double v = std::min(BendSpeed(plan::Dot(Arrive(w), D(w))), E(w).feed);
      if (v < Js(w)) Js(w) = v;
      return true;
    }
    case kMoveLine:
      // A point block planning has consumed keeps its junction.
      if (readPos_ != writePos_) LineJunction();
      return true;
    case kMoveRapid:
      Js(w) = 0;
      Smooth(w) = 0;
      Depart(w - 1) = D(w - 1);
      Arrive(w) = D(w - 1);
      Depart(w) = D(w);
      straightClose_ = true;
      return true;
    default: return true;
  }
}

void CPathPlanner::LineJunction() {
  const int w = writePos_;
  const double r = L(w - 1) / L(w);
  const double c = plan::Dot(D(w - 1), D(w));
  double v = c >= 0.01 ? CornerSpeed(w) : 0.0;
  v = std::min(v, E(w).feed);
  if (v < currentFeed_ && v < Js(w)) Js(w) = v;
  auto even = [](double len) { return len >= plan::kShortLength && len <= 3.0; };
  const bool shortEven = even(L(w - 1)) && even(L(w)) && r > 0.2 && r < 5.0;
  if (shortEven || c <= 0.65) {
    if (c >= 0.94) {
      SmoothJunction();
      return;
    }
    Smooth(w) = c > plan::kSmoothCos ? 1 : 0;
    CloseArrival(w);
    Depart(w) = D(w);
    straightClose_ = true;
    return;
  }
  // Long or uneven segments meeting at a mild angle.
  Arrive(w) = D(w - 1);
  Depart(w) = D(w);
  if (straightClose_) {
    straightClose_ = false;
    Depart(w - 1) = D(w - 1);
  }
  if (c < 0.94) straightClose_ = true;
  Smooth(w) = c > plan::kSmoothCos ? 1 : 0;
}

void CPathPlanner::SmoothJunction() {
  const int w = writePos_;
  Smooth(w) = 1;
  const double r = L(w - 1) / L(w);
  Vec3 t = plan::NormalizeVector(plan::Add(plan::Scale(D(w), 1 / r), plan::Scale(D(w - 1), r)));
  Arrive(w) = t;
  Depart(w) = t;
  if (straightClose_) {
    // Bend the previous segment so that it ends tangentially to t.
    straightClose_ = false;
    Depart(w - 1) = plan::ReflectTangent(t, D(w - 1));
  }
  const double c = std::max(plan::Dot(t, D(w)), 0.001);
  Js(w) = std::min(E(w).feed, 1.4 * cornerStep_ / plan::ClampedSqrt(2 * (1 - c)));
}

void CPathPlanner::ArcStartJunction() {
  const int w = writePos_;
  Depart(w) = D(w);
  if (E(w + 1).tool != E(w).tool) {
    Smooth(w) = 0;
    Js(w) = 0;
    CloseArrival(w);
    straightClose_ = true;
    return;
  }
  switch (Motion(E(w).kind)) {
    case kMoveArcCw:
    case kMoveArcCcw: {
      const double c = plan::Dot(D(w), D(w - 1));
      if (c >= 0.94) {
        const double r = L(w - 1) / L(w);
        Vec3 t = plan::NormalizeVector(plan::Add(plan::Scale(D(w - 1), r), plan::Scale(D(w), 1 / r)));
        Arrive(w) = t;
        Depart(w) = t;
      } else {
        Arrive(w) = plan::ReflectTangent(Depart(w - 1), D(w - 1));
        straightClose_ = true;
      }
      Smooth(w) = c >= plan::kSmoothCos ? 1 : 0;
      break;
    }
    case kMoveLine: {
      const double c = plan::Dot(D(w - 1), D(w));
      CloseArrival(w);
      straightClose_ = true;
      Smooth(w) = c >= plan::kSmoothCos ? 1 : 0;
      break;
    }
    case kMoveRapid:
      Js(w) = 0;
      Smooth(w) = 0;
      Depart(w - 1) = D(w - 1);
      Arrive(w) = D(w - 1);
      straightClose_ = true;
      break;
    default: break;
  }
}

namespace {

// What ChordsAhead works out of one chord: its length and direction (the
// ones of SetChord), and the joint at its start with the direction before
// it (the tangent halving the two directions, and the chord before bent to
// end along it: NormalizeVector and ReflectTangent).
inline void ChordOf(const double* x, const double* y, const double* z, int j, double* length, double* dx, double* dy,
                    double* dz) {
  const Vec3 diff{x[j] - x[j - 1], y[j] - y[j - 1], z[j] - z[j - 1]};
  length[j] = plan::Length(diff);
  Vec3 d;
  plan::SetChordDirection(d, diff, length[j]);
  dx[j] = d[0];
  dy[j] = d[1];
  dz[j] = d[2];
}

}  // namespace

// The chords from arc_.index on (as many as are left, kAhead at most), as
// AddArcChord would work them out one by one after a kept chord: `from` is
// the point the first of them starts at, `fromDir` the direction of the
// chord that ends there. The same operations in the same order, so the
// same bits (two chords at a time in the halves of one register on
// processors with SSE2, whose square root and division round as the
// scalar ones do); only a chord dropped as too short (which leaves the
// point where it was) makes the ones after it differ, and they are then
// dropped.
void CPathPlanner::ChordsAhead(const Vec3& from, const Vec3& fromDir) {
  ArcState& a = arc_;
  const int ia = a.a, ib = a.b, normal = a.normal;
  const int n = std::min(ArcState::kAhead, a.chords - a.index);
  double* const end[3] = {a.x, a.y, a.z};
  for (int k = 0; k < 3; ++k) end[k][0] = from[k];
  a.dx[0] = fromDir[0];
  a.dy[0] = fromDir[1];
  a.dz[0] = fromDir[2];
  // The rotation: each radius vector from the one before, a short chain of
  // multiplications and additions.
  double ca = a.curA, cb = a.curB;
  const double c = a.cosStep, s = a.sinStep;
  const bool cw = a.kind == kMoveArcCw;
  for (int j = 1; j <= n; ++j) {
    end[normal][j] = from[normal];
    if (a.index + j == a.chords) {
      end[ia][j] = a.centre[ia] + a.endA;
      end[ib][j] = a.centre[ib] + a.endB;
    } else {
      const double na = cw ? ca * c + cb * s : ca * c - cb * s;
      const double nb = cw ? -ca * s + cb * c : ca * s + cb * c;
      ca = na;
      cb = nb;
      end[ia][j] = a.centre[ia] + ca;
      end[ib][j] = a.centre[ib] + cb;
    }
    a.radA[j] = ca;
    a.radB[j] = cb;
  }
#if defined(__SSE2__)
  // Two chords a step; past the last chord a lane works on whatever its
  // entries hold, and nothing reads what it gives.
  const __m128d one = _mm_set1_pd(1.0), floor = _mm_set1_pd(0.001);
  const __m128d sign = _mm_set1_pd(-0.0);
  for (int j = 1; j <= n; j += 2) {
    const __m128d ex = _mm_sub_pd(_mm_loadu_pd(a.x + j), _mm_loadu_pd(a.x + j - 1));
    const __m128d ey = _mm_sub_pd(_mm_loadu_pd(a.y + j), _mm_loadu_pd(a.y + j - 1));
    const __m128d ez = _mm_sub_pd(_mm_loadu_pd(a.z + j), _mm_loadu_pd(a.z + j - 1));
    const __m128d len =
        _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(ex, ex), _mm_mul_pd(ey, ey)), _mm_mul_pd(ez, ez)));
    const __m128d inv = _mm_div_pd(one, len);
    const __m128d ux = _mm_mul_pd(ex, inv), uy = _mm_mul_pd(ey, inv), uz = _mm_mul_pd(ez, inv);
    _mm_storeu_pd(a.length + j, len);
    _mm_storeu_pd(a.dx + j, ux);
    _mm_storeu_pd(a.dy + j, uy);
    _mm_storeu_pd(a.dz + j, uz);
    // A component outside [-1, 1] (or not a number) is clamped as
    // SetChordDirection does it.
    const __m128d inside = _mm_and_pd(
        _mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(sign, ux), one), _mm_cmple_pd(_mm_andnot_pd(sign, uy), one)),
        _mm_cmple_pd(_mm_andnot_pd(sign, uz), one));
    const int mask = _mm_movemask_pd(inside);
    for (int lane = 0; lane < 2 && j + lane <= n; ++lane)
      if (!(mask & (1 << lane))) ChordOf(a.x, a.y, a.z, j + lane, a.length, a.dx, a.dy, a.dz);
  }
  for (int j = 1; j <= n; j += 2) {
    const __m128d ax = _mm_loadu_pd(a.dx + j - 1), ay = _mm_loadu_pd(a.dy + j - 1), az = _mm_loadu_pd(a.dz + j - 1);
    const __m128d s0 = _mm_add_pd(ax, _mm_loadu_pd(a.dx + j));
    const __m128d s1 = _mm_add_pd(ay, _mm_loadu_pd(a.dy + j));
    const __m128d s2 = _mm_add_pd(az, _mm_loadu_pd(a.dz + j));
    const __m128d norm =
        _mm_sqrt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(s0, s0), _mm_mul_pd(s1, s1)), _mm_mul_pd(s2, s2)));
    // std::max(norm, 0.001): the floor only where it is greater (a NaN stays).
    const __m128d inv = _mm_div_pd(one, _mm_max_pd(floor, norm));
    const __m128d t0 = _mm_mul_pd(s0, inv), t1 = _mm_mul_pd(s1, inv), t2 = _mm_mul_pd(s2, inv);
    const __m128d dot = _mm_add_pd(_mm_add_pd(_mm_mul_pd(ax, t0), _mm_mul_pd(ay, t1)), _mm_mul_pd(az, t2));
    const __m128d k = _mm_mul_pd(_mm_set1_pd(2.0), dot);
    _mm_storeu_pd(a.tx + j, t0);
    _mm_storeu_pd(a.ty + j, t1);
    _mm_storeu_pd(a.tz + j, t2);
    _mm_storeu_pd(a.bx + j, _mm_sub_pd(_mm_mul_pd(ax, k), t0));
    _mm_storeu_pd(a.by + j, _mm_sub_pd(_mm_mul_pd(ay, k), t1));
    _mm_storeu_pd(a.bz + j, _mm_sub_pd(_mm_mul_pd(az, k), t2));
  }
#else
  for (int j = 1; j <= n; ++j) ChordOf(a.x, a.y, a.z, j, a.length, a.dx, a.dy, a.dz);
  for (int j = 1; j <= n; ++j) {
    const double da[3] = {a.dx[j - 1], a.dy[j - 1], a.dz[j - 1]};
    const double s0 = da[0] + a.dx[j], s1 = da[1] + a.dy[j], s2 = da[2] + a.dz[j];
    const double inv = 1.0 / std::max(std::sqrt(s0 * s0 + s1 * s1 + s2 * s2), 0.001);
    const double t0 = s0 * inv, t1 = s1 * inv, t2 = s2 * inv;
    const double k = 2 * (da[0] * t0 + da[1] * t1 + da[2] * t2);
    a.tx[j] = t0;
    a.ty[j] = t1;
    a.tz[j] = t2;
    a.bx[j] = da[0] * k - t0;
    a.by[j] = da[1] * k - t1;
    a.bz[j] = da[2] * k - t2;
  }
#endif
  a.aheadFrom = a.index;
  a.aheadTo = a.index + n;
}

// The next chord point of the arc in progress, with its look-ahead. Once
// the arc has a kept chord, the point before the new one is a chord's end
// and the new point is one too: no shift or merge applies to a chord's end
// and no pending corner is read after one, so the short-segment check comes
// down to the chord's length, and the joint is the chord joint. Most points
// the planner takes are these; their geometry is worked out ahead, several
// chords at a time (ChordsAhead), and only written into the ring here.
bool CPathPlanner::AddArcChord(const PlannerSegment& r) {
  ArcState& a = arc_;
  const int w = writePos_;
  RingEntry& here = ring_[w & kRingMask];
  RingEntry& next = ring_[(w + 1) & kRingMask];
  const double feed = a.feed;
  // The record's fields the arc does not set itself.
  PlannerSegment& e = next.seg;
  e.centre = r.centre;
  e.dwell = r.dwell;
  e.spare = r.spare;
  e.positionTag = r.positionTag;
  e.kind = a.kind;
  e.feed = feed;
  e.line = a.line;
  e.spindleSpeed = a.spindle;
  e.tool = a.tool;
  e.reserved = -1;
  here.junctionSpeed = feed;
  if (a.kept == 0) {
    // A helical component of the move is not followed.
    e.end[a.normal] = here.seg.end[a.normal];
    if (a.index == a.chords - 1) {
      e.end[a.a] = a.centre[a.a] + a.endA;
      e.end[a.b] = a.centre[a.b] + a.endB;
      wantSegment_ = true;
    } else {
      const double c = a.cosStep, s = a.sinStep;
      const double ca = a.curA, cb = a.curB;
      if (a.kind == kMoveArcCw) {
        a.curA = ca * c + cb * s;
        a.curB = -ca * s + cb * c;
      } else {
        a.curA = ca * c - cb * s;
        a.curB = ca * s + cb * c;
      }
      e.end[a.a] = a.centre[a.a] + a.curA;
      e.end[a.b] = a.centre[a.b] + a.curB;
    }
    ++a.index;
    if (CheckShortSegment()) return false;
    a.kept = 1;
    ArcStartJunction();
    return true;
  }

  // A chord after a chord: from the chords worked out ahead.
  RingEntry& before = ring_[(w - 1) & kRingMask];
  if (a.index >= a.aheadTo) ChordsAhead(here.seg.end, before.chordDir);
  const int j = a.index - a.aheadFrom + 1;
  e.end = {a.x[j], a.y[j], a.z[j]};
  a.curA = a.radA[j];
  a.curB = a.radB[j];
  if (++a.index == a.chords) wantSegment_ = true;

  // The short-segment check of a chord after a chord.
  const double len = a.length[j];
  here.segLength = len;
  if (len <= 0.005) {
    AbsorbInto(w);
    // The point stays where it was: the chords after this one start there.
    a.aheadTo = a.index;
    return false;
  }
  here.chordDir = {a.dx[j], a.dy[j], a.dz[j]};
  pendingShort_ = false;
  const double vLen = len * sampleRate_;  // covers the new segment in one period
  if (vLen < currentFeed_) here.junctionSpeed = vLen;

  // The joint at w: its tangent halves the two chords' directions; the chord
  // before is bent to end along it.
  here.departTangent = here.arriveTangent = {a.tx[j], a.ty[j], a.tz[j]};
  before.departTangent = {a.bx[j], a.by[j], a.bz[j]};
  straightClose_ = false;
  here.smoothJoint = 1;
  if (++a.kept == 2) ArcStartCorner(w - 1);
  return true;
}

// The corner speed at the arc's start point s, once the second chord has
// bent the first one.
void CPathPlanner::ArcStartCorner(int s) {
  const double c = plan::Dot(Arrive(s), Depart(s));
  double v = E(s + 1).tool != E(s).tool ? 0.0 : BendSpeed(c);
  v = std::min({v, arc_.feed, E(s).feed});
  if (v < Js(s)) Js(s) = v;
}
