#pragma once
// Small vector helpers of the path planner (internal).

#include <algorithm>
#include <array>
#include <cmath>

namespace plan {

using Vec3 = std::array<double, 3>;

// The single-precision values the look-ahead compares with.
inline constexpr double kSmoothCos = 0.30000001192092896;     // 0.3
inline constexpr double kShortLength = 0.009999999776482582;  // 0.01
inline constexpr double kMinStep = 0.0010000000474974513;     // 0.001
inline constexpr double kTwoPi = 6.283185005187988;

inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 Scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// Divides by the length, the length floored at 0.001.
inline Vec3 NormalizeVector(const Vec3& v) { return Scale(v, 1.0 / std::max(Length(v), 0.001)); }

// A chord direction into `out`: the difference divided by its length, each
// component clamped to [-1, 1]. (Written in place: a returned array is put
// together on the stack in halves and read back whole, which stalls.)
inline void SetChordDirection(Vec3& out, const Vec3& diff, double length) {
  const double inv = 1.0 / length;
  const double x = diff[0] * inv, y = diff[1] * inv, z = diff[2] * inv;
  // Mostly every component is within range: one test for all three. (A
  // clamp gives a NaN back as it is, so either path writes it the same.)
  const double m = std::max(std::max(std::abs(x), std::abs(y)), std::abs(z));
  if (m <= 1.0) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return;
  }
  out[0] = std::clamp(x, -1.0, 1.0);
  out[1] = std::clamp(y, -1.0, 1.0);
  out[2] = std::clamp(z, -1.0, 1.0);
}

// 2 (c·t) c - t: the end tangent of a circular arc with start tangent t and
// chord direction c.
inline Vec3 ReflectTangent(const Vec3& t, const Vec3& c) { return Sub(Scale(c, 2 * Dot(c, t)), t); }

}  // namespace plan
