// Corner look-ahead: junction speed, smooth-joint flag and path tangents of
// the joint before each new path point, and the treatment of very short feed
// moves; an arc's chord points, taken together with their look-ahead.

#include <cmath>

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

// The chords from arc_.index on (as many as are left, kAhead at most), as
// AddArcChord would work them out one by one after a kept chord: `from` is
// the point the first of them starts at, `fromDir` the direction of the
// chord that ends there. The same operations in the same order, so the
// same bits; only a chord dropped as too short (which leaves the point
// where it was) makes the ones after it differ, and they are then dropped.
void CPathPlanner::ChordsAhead(const Vec3& from, const Vec3& fromDir) {
  ArcState& a = arc_;
  const int ia = a.a, ib = a.b, normal = a.normal;
  const int n = std::min(ArcState::kAhead, a.chords - a.index);
  // The rotation: each radius vector from the one before, a short chain of
  // multiplications and additions.
  double ca = a.curA, cb = a.curB;
  const double c = a.cosStep, s = a.sinStep;
  const bool cw = a.kind == kMoveArcCw;
  for (int j = 0; j < n; ++j) {
    ArcState::Chord& h = a.ahead[j];
    h.end[normal] = from[normal];
    if (a.index + j == a.chords - 1) {
      h.end[ia] = a.centre[ia] + a.endA;
      h.end[ib] = a.centre[ib] + a.endB;
    } else {
      const double na = cw ? ca * c + cb * s : ca * c - cb * s;
      const double nb = cw ? -ca * s + cb * c : ca * s + cb * c;
      ca = na;
      cb = nb;
      h.end[ia] = a.centre[ia] + ca;
      h.end[ib] = a.centre[ib] + cb;
    }
    h.curA = ca;
    h.curB = cb;
  }
  // Lengths and directions: each chord on its own.
  for (int j = 0; j < n; ++j) {
    ArcState::Chord& h = a.ahead[j];
    const Vec3 diff = plan::Sub(h.end, j == 0 ? from : a.ahead[j - 1].end);
    h.length = plan::Length(diff);
    plan::SetChordDirection(h.dir, diff, h.length);
  }
  // The joints: each from two neighbouring directions.
  for (int j = 0; j < n; ++j) {
    ArcState::Chord& h = a.ahead[j];
    const Vec3& da = j == 0 ? fromDir : a.ahead[j - 1].dir;
    const Vec3& db = h.dir;
    const double s0 = da[0] + db[0], s1 = da[1] + db[1], s2 = da[2] + db[2];
    const double inv = 1.0 / std::max(std::sqrt(s0 * s0 + s1 * s1 + s2 * s2), 0.001);
    const double t0 = s0 * inv, t1 = s1 * inv, t2 = s2 * inv;
    const double k = 2 * (da[0] * t0 + da[1] * t1 + da[2] * t2);
    h.tangent = {t0, t1, t2};
    h.bent = {da[0] * k - t0, da[1] * k - t1, da[2] * k - t2};
  }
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
  const ArcState::Chord& h = a.ahead[a.index - a.aheadFrom];
  e.end = h.end;
  a.curA = h.curA;
  a.curB = h.curB;
  if (++a.index == a.chords) wantSegment_ = true;

  // The short-segment check of a chord after a chord.
  const double len = h.length;
  here.segLength = len;
  if (len <= 0.005) {
    AbsorbInto(w);
    // The point stays where it was: the chords after this one start there.
    a.aheadTo = a.index;
    return false;
  }
  here.chordDir = h.dir;
  pendingShort_ = false;
  const double vLen = len * sampleRate_;  // covers the new segment in one period
  if (vLen < currentFeed_) here.junctionSpeed = vLen;

  // The joint at w: its tangent halves the two chords' directions; the chord
  // before is bent to end along it.
  here.departTangent = here.arriveTangent = h.tangent;
  before.departTangent = h.bent;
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
