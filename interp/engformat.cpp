/*
 * Holds the format rules that the readers share: telling the variants apart, sizing, checking and
 * applying Eng520 records, measuring arcs against the travel limit, and undoing block scrambles. A
 * record's code gives its operand count, and from that its length, both for interpreting it and
 * for the descrambling walk. IsUsableEng520Record tries an arc on a copy of the position with
 * ApplyEng520Record and has ArcStaysWithin judge the result. No function keeps state between
 * calls.
 */
#include "interp/engformat.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace eng {

EngVariant TellVariant(const uint8_t* h, size_t size) {
  // 0x18 bytes are enough for the highest index read, 0x17.
  if (h == nullptr || size < 0x18) return kEngUnknown;
  EngVariant v = kEngUnknown;
  const bool bothZero = h[0x16] == 0 && h[0x17] == 0;
  // A later test overrides an earlier one.
  if (h[0x10] == 5 && h[0x11] == 0 && h[0x12] == 0) {
    v = kEng519;
  } else if (h[0x15] == 4) {
    if (!bothZero) return kEngUnknown;
    v = kEng519;
  }
  if (h[0x15] == 3) {
    // Here v is still kEng519 if the first test matched, otherwise kEngUnknown.
    if (!bothZero) return v;
    v = kEng518;
  }
  // This test ignores bytes 0x16 and 0x17. With 5 at 0x15, a 4 at 0x14 gives Eng520 and a 5 gives
  // Eng550.
  if (h[0x15] == 5) v = h[0x14] < 5 ? kEng520 : kEng550;
  return v;
}

int Eng520OperandCount(uint8_t code) {
  // Codes 1 to 7 are a set of axes, bit 0 for X, bit 1 for Y and bit 2 for Z, with one operand
  // each: 5 has two, X and Z.
  if (code >= 1 && code <= 7) return std::popcount(static_cast<unsigned>(code));
  if (code >= 0x10 && code <= 0x15) return 4;
  if (code >= 0x20 && code <= 0x25) return 2;
  if (code == 0x50) return 2;
  if (code == 0xB0) return 1;
  return -1;
}

// The caller must supply as many operands as Eng520OperandCount gives. Axes the code does not name
// keep their value, and an arc's centre takes the old value on the axis outside its plane. For
// example, 0x12 from (1, 2, 3) with operands 10, 20, 4, 5 ends at (10, 2, -20) round the centre
// (4, 2, -5).
int32_t ApplyEng520Record(uint8_t code, const float* o, float pos[3], double c[3]) {
  float& x = pos[0];
  float& y = pos[1];
  float& z = pos[2];
  const float x0 = x, y0 = y, z0 = z;
  c[0] = c[1] = c[2] = 0;
  switch (code) {
    case 0x01: x = o[0]; break;
    case 0x02: y = o[0]; break;
    case 0x03:
      x = o[0];
      y = o[1];
      break;
    case 0x04: z = -o[0]; break;
    case 0x05:
      x = o[0];
      z = -o[1];
      break;
    case 0x06:
      y = o[0];
      z = -o[1];
      break;
    case 0x07:
      x = o[0];
      y = o[1];
      z = -o[2];
      break;
    case 0x50: z = -o[0]; break;
    case 0x10:
    case 0x11:
      x = o[0];
      y = o[1];
      c[0] = o[2];
      c[1] = o[3];
      c[2] = z0;
      return code == 0x10 ? kMoveArcCwXY : kMoveArcCcwXY;
    case 0x12:
    case 0x13:
      x = o[0];
      z = -o[1];
      c[0] = o[2];
      c[1] = y0;
      c[2] = -o[3];
      return code == 0x12 ? kMoveArcCwZX : kMoveArcCcwZX;
    case 0x14:
    case 0x15:
      y = o[0];
      z = -o[1];
      c[0] = x0;
      c[1] = o[2];
      c[2] = -o[3];
      return code == 0x14 ? kMoveArcCwYZ : kMoveArcCcwYZ;
    // Full circles start and end at the current point.
    case 0x20:
    case 0x21:
      c[0] = o[0];
      c[1] = o[1];
      c[2] = z0;
      return code == 0x20 ? kMoveArcCwXY : kMoveArcCcwXY;
    case 0x22:
    case 0x23:
      c[0] = o[0];
      c[1] = y0;
      c[2] = -o[1];
      return code == 0x22 ? kMoveArcCwZX : kMoveArcCcwZX;
    case 0x24:
    case 0x25:
      c[0] = x0;
      c[1] = o[0];
      c[2] = -o[1];
      return code == 0x24 ? kMoveArcCwYZ : kMoveArcCcwYZ;
    default: break;  // 0xB0: no motion
  }
  return kMoveLine;
}

bool ArcStaysWithin(int32_t kind, const double start[3], const double end[3], const double centre[3]) {
  for (int i = 0; i < 3; ++i)
    if (!IsUsableCoordinate(end[i]) || !IsUsableCentre(centre[i])) return false;
  int a = 0, b = 1;  // the plane's axes, seen with a to the right and b upwards
  switch ((kind >> 8) & 0xFF) {
    case kPlaneXY: break;
    // Z counts as right and X as up here, so that the signs of the angles and of the cross product
    // below hold in this plane too.
    case kPlaneZX: a = 2, b = 0; break;
    case kPlaneYZ: a = 1, b = 2; break;
    default: return false;
  }
  const double sa = start[a] - centre[a], sb = start[b] - centre[b];
  const double fa = end[a] - centre[a], fb = end[b] - centre[b];
  const double rs = std::hypot(sa, sb);
  // The larger of the start and end radii is used, so an arc whose ends lie at different distances
  // is measured at its widest.
  const double r = std::max(rs, std::hypot(fa, fb));
  // This also keeps the division by rs * rs below away from zero. The end point has already passed
  // its check.
  if (rs < 0.001) return true;  // no circle: the planner follows it as a straight move
  constexpr double kTurn = 2 * 3.14159265358979323846;
  // acos gives only the shorter angle, 0 to 180 degrees; the clamp keeps rounding or unequal radii
  // from producing NaN.
  double sweep = std::acos(std::clamp((sa * fa + sb * fb) / (rs * rs), -1.0, 1.0));
  const bool cw = (kind & 0xFF) == kMoveArcCw;
  if (std::fabs(sa - fa) < 1e-5 && std::fabs(sb - fb) < 1e-5) {
    sweep = kTurn;
  } else {
    const double cross = sa * fb - sb * fa;
    // The sign of the cross product tells which way the shorter angle runs. From (1, 0) to (0, 1)
    // it is positive: counterclockwise keeps 90 degrees, clockwise takes 270.
    if (cw ? cross > 0 : cross < 0) sweep = kTurn - sweep;
  }
  const double from = std::atan2(sb, sa);
  // The four points furthest out, at 0, 90, 180 and 270 degrees.
  const double out[4][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}};
  for (int q = 0; q < 4; ++q) {
    // The angle travelled from the start to this point in the arc's direction. Clockwise from 30
    // degrees with a sweep of 60, the point at 0 degrees comes after 30 and is tested, while the
    // one at 90 comes after 300 and is skipped.
    double turn = std::fmod(cw ? from - q * kTurn / 4 : q * kTurn / 4 - from, kTurn);
    if (turn < 0) turn += kTurn;
    if (turn > sweep) continue;
    if (!IsUsableCoordinate(centre[a] + out[q][0]) || !IsUsableCoordinate(centre[b] + out[q][1])) return false;
  }
  return true;
}

// Judges operands, not the code: a code without meaning counts -1, skips the loop and gives true.
bool IsUsableEng520Record(uint8_t code, const float* ops, float x, float y, float z) {
  const bool arc = code >= 0x10 && code <= 0x15, circle = code >= 0x20 && code <= 0x25;
  const int count = Eng520OperandCount(code);
  const int used = code == 0x50 ? 1 : code == 0xB0 ? 0 : count;
  for (int i = 0; i < used; ++i) {
    // An arc's first two operands are its end point and the last two its centre; a circle has only
    // a centre.
    const bool centre = circle || (arc && i >= 2);
    if (!(centre ? IsUsableCentre(ops[i]) : IsUsableCoordinate(ops[i]))) return false;
  }
  if (!arc && !circle) return true;
  float pos[3] = {x, y, z};
  double centre[3];
  const int32_t kind = ApplyEng520Record(code, ops, pos, centre);
  const double from[3] = {x, y, z}, to[3] = {pos[0], pos[1], pos[2]};
  return ArcStaysWithin(kind, from, to, centre);
}

int Eng520WalkCount(uint8_t code) {
  // Unlike Eng520OperandCount, code 0 is accepted here, as a record of one byte without operands.
  if (code < 8) return std::popcount(static_cast<unsigned>(code & 7));
  return Eng520OperandCount(code);
}

namespace {

uint8_t IndexIn(const std::array<uint8_t, 256>& table, uint8_t value) {
  for (int i = 0; i < 256; ++i)
    if (table[i] == value) return static_cast<uint8_t>(i);
  return 0;  // unreachable: the table is a permutation
}

// Rearranges the bits of k: bit i of the result is set when k contains kMask8Bits[i]. So 0x12,
// made of entries 0 and 1, becomes 0x03.
uint8_t BitsBy(uint8_t k) {
  uint8_t m = 0;
  for (int i = 0; i < 8; ++i)
    if (k & kMask8Bits[i]) m = static_cast<uint8_t>(m | (1u << i));
  return m;
}

}  // namespace

bool DeriveMasks(int method, uint8_t k1, uint8_t k2, MaskPair* out) {
  MaskPair m;
  switch (method) {
    case 5:
      m.first = static_cast<uint8_t>((k1 ^ kMask5First) ^ 0x01);
      m.second = static_cast<uint8_t>((k2 ^ kMask5Second) ^ 0x02);
      break;
    case 6:
      m.first = static_cast<uint8_t>(k1 ^ kMask6First);
      // In effect k2 ^ kMask6Second rotated left by one, as the constant's top bit is set: 0x80
      // becomes 0x17 and then 0x2E.
      m.second = static_cast<uint8_t>(((k2 ^ kMask6Second) << 1) | ((k2 & 0x80) ? 0 : 1));
      break;
    case 7:
      // The cast wraps the difference to 0 to 255, so the index stays in the table: k1 = 0 looks
      // up entry 0xE3.
      m.first = kMask7Table[static_cast<uint8_t>(k1 - kMask7OffsetFirst)];
      m.second = kMask7Table[static_cast<uint8_t>(k2 - kMask7OffsetSecond)];
      break;
    case 8:
      m.first = BitsBy(k1);
      m.second = BitsBy(k2);
      break;
    case 9: {
      const unsigned i1 = IndexIn(kMask9Table, k1);
      const unsigned i2 = IndexIn(kMask9Table, k2);
      // Works on the keys' positions in the table, not their values. Positions i1 = 3 and i2 = 10
      // give 2 ^ 19 = 17 for both masks; higher bits are cut off.
      m.first = m.second = static_cast<uint8_t>((i2 % 8) ^ (16 * (i2 / 8) + i1));
      break;
    }
    default: return false;
  }
  *out = m;
  return true;
}

int Descramble(int method, uint8_t k1, uint8_t k2, uint8_t* data, size_t size) {
  if (method == 1) {
    for (size_t i = 0; i < size; ++i) data[i] ^= k1;
    return kEngNoError;
  }
  if (method == 4) {
    const unsigned r = k1 % 8u;
    // Rotates each byte right by r bits: with r = 1, 0x01 becomes 0x80.
    if (r != 0)
      for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>((data[i] >> r) | (data[i] << (8 - r)));
    return kEngNoError;
  }
  if (method < 2 || method > 9) return kEngNoError;  // 0 and above 9: stored plain

  MaskPair masks;
  if (method >= 5) DeriveMasks(method, k1, k2, &masks);
  size_t at = 0;
  while (at < size) {
    // The code must be restored before use, because both the record's length and the operand mask
    // of method 2 come from the plain code.
    if (method == 2) data[at] ^= k1;
    const uint8_t code = data[at];
    const int count = Eng520WalkCount(code);
    // Records before a bad one have already been changed in place, so after an error the buffer is
    // partly descrambled.
    if (count < 0) return kEngErrData;
    const size_t bytes = 4 * static_cast<size_t>(count);
    if (size - at - 1 < bytes) return kEngErrData;  // record cut off by the end of the data
    uint8_t* op = data + at + 1;
    if (method == 2) {
      for (size_t j = 0; j < bytes; ++j) op[j] ^= code;
    } else if (method == 3) {
      // k1 picks two neighbouring bytes to swap in every operand, wrapping round: 3 swaps bytes 3
      // and 0. Above 3 the operands stay as they are.
      if (k1 <= 3)
        for (size_t j = 0; j < bytes; j += 4) {
          const size_t a = k1, b = (k1 + 1) % 4;
          const uint8_t t = op[j + a];
          op[j + a] = op[j + b];
          op[j + b] = t;
        }
    } else {
      // Counting down from the record's operand bytes, an odd remainder
      // takes the first mask and an even one the second.
      for (size_t j = 0; j < bytes; ++j) op[j] ^= (j % 2 == 0) ? masks.first : masks.second;
    }
    at += 1 + bytes;
  }
  return kEngNoError;
}

}  // namespace eng
