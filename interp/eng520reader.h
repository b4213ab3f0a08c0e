#pragma once
// Reader of the "Eng520" programs for the pre-scan, the statistics and the
// conversion to G-code text: header, tool table, and the path blocks of
// compact records (a code byte and float32 operands), scrambled per block.
//
// Block walk: while GetBlockCount() is not 0: with no block loaded,
// ReadBlock and Descramble; an empty block is passed with EndBlock. With a
// block loaded: ParseRecord (or DecodeRecord and WriteGCode) at
// GetRecordOffset(), then AdvanceRecord, which ends the block after its last
// record. WalkEng520Blocks (eng520walk.h) is that walk.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "interp/engfile.h"
#include "interp/engformat.h"
#include "interp/engheader.h"

class CEng520Reader : public CEngPathReader {
 public:
  CEng520Reader() = default;
  virtual ~CEng520Reader() = default;
  CEng520Reader(const CEng520Reader&) = delete;
  CEng520Reader& operator=(const CEng520Reader&) = delete;

  void ResetState();
  bool ReadHeader();

  // Reads the next block head and data; size receives the data length. A
  // start point beyond the coordinate limit or a feed that is not a number
  // is refused with kEngErrData.
  bool ReadBlock(int64_t* size);
  bool Descramble();
  // Decodes the record at the offset and moves the position to its end.
  // Like DecodeRecord, false with kEngErrData for a code without meaning or
  // an operand that is not a usable coordinate.
  bool ParseRecord(size_t offset);
  // Decodes the record at the offset into the code and operand fields, Z
  // operands negated; the position does not move.
  bool DecodeRecord(size_t offset);
  // The last decoded record as G-code text (lines end in CR LF); moves the
  // position. kind receives the record's move kind.
  bool WriteGCode(int32_t* kind, std::string* text);
  // Moves past the record just decoded; true when that ended the block.
  bool AdvanceRecord();
  // Frees the block and counts it down (after its last record, an empty
  // block, or a record that cannot be decoded).
  void EndBlock();
  void FreeBlock();

  // Whether the last record failed for an operand that is not a usable
  // coordinate rather than for its code: a walk may pass over a code
  // without meaning, never over a coordinate it cannot take.
  bool RefusedCoordinate() const { return m_badCoordinate; }
  bool IsBlockLoaded() const { return m_blockLoaded; }
  size_t GetRecordOffset() const { return m_offset; }
  size_t GetBlockLength() const { return m_data.size(); }
  int GetOperandCount() const { return m_opCount; }
  uint8_t GetCode() const { return m_code; }
  const std::array<float, 4>& GetOperands() const { return m_ops; }
  int GetBlockTool() const { return m_head.toolIndex + 1; }
  int32_t GetBlockSpindle() const { return m_head.spindle; }
  float GetBlockFeed() const { return m_head.feed; }
  // Start point of the block, Z negated.
  void GetBlockStart(float out[3]) const;
  void GetPosition(float out[3]) const;
  // The centre offsets I, J, K of the last arc or circle WriteGCode wrote
  // (0 after any other record).
  void GetArcOffsets(float out[3]) const;
  // Moves the position without a record: where the moves between blocks
  // (lift, traverse, plunge) have taken the tool. They end in a feed move,
  // so the next arc's text names its G code again.
  void SetPosition(const float pos[3]);
  bool Close();

 private:
  bool LoadRecord(size_t offset);

  Eng520BlockHead m_head;
  std::vector<uint8_t> m_data;
  bool m_blockLoaded = false;
  size_t m_offset = 0;
  uint8_t m_code = 0;
  int m_opCount = 0;
  std::array<float, 4> m_ops{};
  float m_x = 0, m_y = 0, m_z = static_cast<float>(eng::kSafeHeight);
  int32_t m_lastKind = 0;
  int32_t m_lastPlane = kPlaneXY;
  bool m_badCoordinate = false;
  std::array<float, 3> m_arcOffset{};
};
