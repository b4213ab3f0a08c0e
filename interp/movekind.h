#pragma once
// The kinds of move every program reader hands on and the planner takes:
// the low byte is the motion (0 rapid, 1 feed, 2 clockwise, 3
// counter-clockwise), the second byte the plane of an arc. Any other kind
// (a block without motion, a dwell, a cycle) brings the path to rest at the
// current point.

#include <cstdint>

enum MoveKind : int32_t {
  kMoveNone = -1,
  kMoveRapid = 0,
  kMoveLine = 1,
  kMoveArcCw = 2,
  kMoveArcCcw = 3,
  kMoveArcCwXY = 0x1702,
  kMoveArcCcwXY = 0x1703,
  kMoveArcCwZX = 0x1802,
  kMoveArcCcwZX = 0x1803,
  kMoveArcCwYZ = 0x1902,
  kMoveArcCcwYZ = 0x1903,
};
inline constexpr int32_t kPlaneXY = 0x17, kPlaneZX = 0x18, kPlaneYZ = 0x19;
inline constexpr bool IsArcKind(int32_t kind) { return (kind & 0xFF) == 2 || (kind & 0xFF) == 3; }
