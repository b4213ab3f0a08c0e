/*
 * Packs the lowest bit of parameter values into words at fixed positions, except for the jog mask,
 * which compares each value with 1.
 */
#include "params/download.h"

#include "params/sysparam.h"

namespace {

uint16_t Bit(int32_t value, int bit) { return static_cast<uint16_t>((value & 1) << bit); }

}  // namespace

uint16_t AxisInputLevels(const CSysParam& p, int axis) {
  // Axis 2 gives i = 1: records 81501 and 81504, but value 1 within record 81506.
  const int i = axis - 1;
  return Bit(p.GetInt(81500 + i), 2) | Bit(p.GetInt(81506, i), 1) | Bit(p.GetInt(81503 + i), 0);
}

uint16_t SingleInputLevels(const CSysParam& p) {
  // Bit 4 stays 0.
  return Bit(p.GetInt(81510), 0) | Bit(p.GetInt(81512), 1) | Bit(p.GetInt(81513), 2) | Bit(p.GetInt(81509), 3) |
         Bit(p.GetInt(81511), 5);
}

uint32_t FurtherInputLevels(const CSysParam& p) {
  uint32_t bits = 0;
  for (int i = 0; i < 3; ++i) bits |= static_cast<uint32_t>(p.GetInt(81515, i) & 1) << i;
  bits |= static_cast<uint32_t>(p.GetInt(81518) & 1) << 5;
  bits |= static_cast<uint32_t>(p.GetInt(81519) & 1) << 6;
  bits |= static_cast<uint32_t>(p.GetInt(81520) & 1) << 7;
  bits |= static_cast<uint32_t>(p.GetInt(81514) & 1) << 8;
  // These fill bits 10 to 13; bits 3, 4 and 9 stay 0.
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(p.GetInt(81529, i) & 1) << (10 + i);
  return bits;
}

uint16_t JogDirMask(const CSysParam& p) {
  uint16_t mask = 0;
  // Any value but 1, 0 included, sets the axis's bits.
  if (p.GetInt(11500) != 1) mask |= 0x01;
  if (p.GetInt(11501) != 1) mask |= 0x02;
  if (p.GetInt(11502) != 1) mask |= 0x1C;
  return mask;
}
