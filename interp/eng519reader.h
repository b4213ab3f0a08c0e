#pragma once
// Reader of the "Eng519" programs: coded blocks (lines, arcs and full
// circles marked by letters) and point blocks, handed on one move at a time
// with lift, traverse and plunge moves between blocks.
//
// Use as the Eng518 reader. A coded record that cannot be read (an unknown
// code, values running past the block, or a value that is not a usable
// coordinate) ends its block with kEngErrData;
// callers check GetError when NextMove returns false.

#include <cstdint>
#include <vector>

#include "interp/engfile.h"
#include "interp/engformat.h"
#include "interp/engheader.h"

class CEng519Reader : public CEngPathReader {
 public:
  CEng519Reader() = default;
  virtual ~CEng519Reader() = default;
  CEng519Reader(const CEng519Reader&) = delete;
  CEng519Reader& operator=(const CEng519Reader&) = delete;

  void ResetState();
  bool ReadHeader();

  bool IsFinished() const { return m_header.blockCount == 0; }
  bool NeedsBlock() const { return !m_blockLoaded; }
  bool ReadBlock();
  // Arc and circle centres as absolute points.
  bool NextMove(EngMove* out);
  // Arc and circle centres as offsets from the move's start point.
  bool NextMoveRelative(EngMove* out);

  int GetBlockTool() const { return m_blockTool; }
  bool Close();

 private:
  bool ReadCode(int* count, int32_t* kind);
  bool Move(EngMove* out, bool relative);
  void EmitTransition(EngMove* out);
  void EndBlock();
  bool StartIsUsable() const;

  uint8_t m_blockType = 0;
  int m_blockTool = 0;
  std::vector<uint8_t> m_data;
  size_t m_offset = 0;
  bool m_blockLoaded = false;
  float m_x = 0, m_y = 0, m_z = 0;
  float m_startX = 0, m_startY = 0, m_startZ = 0;
  int m_transition = 0;
};
