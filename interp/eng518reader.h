#pragma once
// Reader of the "Eng518" programs: path blocks of 3-D points, handed on one
// move at a time, with a lift, a rapid traverse and a plunge inserted between
// blocks that do not join.
//
// Use: ResetState and Open, CheckProtection, ReadHeader, then per move: stop
// when IsFinished; ReadBlock when NeedsBlock (false: stop, GetError says
// why: kEngErrData for a block holding a point that is not a usable
// coordinate); NextMove. Close at the end.

#include <cstdint>
#include <vector>

#include "interp/engfile.h"
#include "interp/engformat.h"
#include "interp/engheader.h"

class CEng518Reader : public CEngPathReader {
 public:
  CEng518Reader() = default;
  virtual ~CEng518Reader() = default;
  CEng518Reader(const CEng518Reader&) = delete;
  CEng518Reader& operator=(const CEng518Reader&) = delete;

  void ResetState();
  bool ReadHeader();

  bool IsFinished() const { return m_header.blockCount == 0; }
  bool NeedsBlock() const { return !m_blockLoaded; }
  bool ReadBlock();
  // True while the block has more to give; false when the move handed on was
  // the block's last. A block without points gives one move that stays at
  // the current point, so every block is counted down.
  bool NextMove(EngMove* out);

  int GetBlockTool() const { return m_blockTool; }
  bool Close();

 private:
  void EmitTransition(EngMove* out);
  void EndBlock();

  uint8_t m_blockType = 0;
  int m_blockTool = 0;
  std::vector<uint8_t> m_points;
  size_t m_offset = 0;
  bool m_blockLoaded = false;
  bool m_newBlock = false;
  float m_x = 0, m_y = 0, m_z = static_cast<float>(eng::kSafeHeight);
  float m_prevX = 0, m_prevY = 0;
  int m_transition = 0;  // 0 none, -1 plunge only, 3 lift, 2 traverse, 1 plunge
};
