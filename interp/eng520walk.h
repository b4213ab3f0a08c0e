#pragma once
// The walk over the path blocks and records of an "Eng520" program that
// the pre-scan (counting moves) and the conversion to text (writing them)
// share, so that both see the same blocks, the same joins between them and
// the same end of a block.

#include <cmath>
#include <cstdint>

#include "interp/eng520reader.h"
#include "interp/engformat.h"

// A path block just read and descrambled, against where the tool stands.
struct Eng520BlockStart {
  int64_t length = 0;    // bytes of record data; 0: an empty block, passed over
  float start[3] = {};   // the block's start point
  float at[3] = {};      // where the records before it left the tool
  bool apartXY = false;  // X or Y differs by more than the join tolerance
  bool apartZ = false;   // Z does
};

// How the walk decodes each record: ParseRecord moves the reader's position
// along; DecodeRecord leaves that to WriteGCode.
enum class Eng520Records { kMoves, kText };

enum class Eng520WalkEnd {
  kDone,           // every block walked
  kReadFailed,     // a block could not be read or descrambled
  kBadCoordinate,  // a record's operand is no usable coordinate
  kStopped,        // a hook of the visitor said stop
};

// Walks the blocks of a program whose header the reader has read. The
// visitor is told, in this order:
//   void BlockAhead()                      no block is loaded: the next is read now
//   bool BlockRead(const Eng520BlockStart&) that block is read (empty ones too)
//   bool Record()                          a record is decoded, before the walk moves past it
//   void BlockEnd(int64_t bytesRead)       a block ended: after its last record, or at a
//                                          record code without meaning (the rest of the
//                                          block is passed over); bytesRead counts the
//                                          data of every non-empty block read so far
// A hook that returns false stops the walk. The reader stays open whatever
// the end; it is the caller's to close.
template <class Visitor>
Eng520WalkEnd WalkEng520Blocks(CEng520Reader& reader, Eng520Records records, Visitor& visitor) {
  int64_t bytes = 0;
  while (reader.GetBlockCount() != 0) {
    if (!reader.IsBlockLoaded()) {
      visitor.BlockAhead();
      Eng520BlockStart block;
      if (!reader.ReadBlock(&block.length) || !reader.Descramble()) return Eng520WalkEnd::kReadFailed;
      reader.GetBlockStart(block.start);
      reader.GetPosition(block.at);
      const auto apart = [&](int axis) {
        return std::fabs(block.start[axis] - block.at[axis]) > eng::kEng520JoinTolerance;
      };
      block.apartXY = apart(0) || apart(1);
      block.apartZ = apart(2);
      bytes += block.length;
      if (!visitor.BlockRead(block)) return Eng520WalkEnd::kStopped;
      if (block.length == 0) reader.EndBlock();
      continue;
    }
    const size_t offset = reader.GetRecordOffset();
    const bool decoded = records == Eng520Records::kMoves ? reader.ParseRecord(offset) : reader.DecodeRecord(offset);
    bool ended = true;
    if (decoded) {
      if (!visitor.Record()) return Eng520WalkEnd::kStopped;
      ended = reader.AdvanceRecord();
    } else if (reader.RefusedCoordinate()) {
      return Eng520WalkEnd::kBadCoordinate;
    } else {
      reader.EndBlock();
    }
    if (ended) visitor.BlockEnd(bytes);
  }
  return Eng520WalkEnd::kDone;
}
