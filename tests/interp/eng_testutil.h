#pragma once
// Helpers of the .eng reader tests: a program file below a temporary CE
// root, and whole passes over a program with each reader, driven in the
// calling order the readers' callers use.

#include <string>
#include <vector>

#include "interp/eng518reader.h"
#include "interp/eng519reader.h"
#include "interp/eng520reader.h"
#include "interp/eng550reader.h"
#include "interp/engsegmentstream.h"
#include "tests/interp/eng_writer.h"
#include "tests/testsupport/tempcefs.h"

namespace engt {

inline const EngPassword kPassword = {'1', '2', '3', '4', '5', '6', '7', '8'};
// Guards every pass: a reader that loops would fail the test, not hang it.
inline constexpr size_t kStepLimit = 10'000'000;

// Writes the bytes as a program below the root; the CE path.
inline std::string PutProgram(const TempCeRoot& root, const engw::Bytes& b, const std::string& name = "prog.eng") {
  engw::WriteHostFile(root.host("\\" + name), b);
  return "\\" + name;
}

// ResetState, Open, the gate, ReadHeader; kEngNoError or the failure.
template <class Reader>
int OpenProgram(Reader& r, const std::string& cePath, const EngPassword& pw = kPassword) {
  r.ResetState();
  if (!r.Open(cePath) || !r.CheckProtection(pw) || !r.ReadHeader()) return r.GetError();
  return kEngNoError;
}

struct MovePass {
  std::vector<EngMove> moves;
  int error = kEngNoError;
};

// A whole pass of an Eng518 or Eng519 reader, as the simulation drives it.
template <class Reader>
MovePass WalkMoves(const std::string& cePath, const EngPassword& pw = kPassword) {
  Reader r;
  MovePass p;
  if ((p.error = OpenProgram(r, cePath, pw)) != kEngNoError) return p;
  for (size_t step = 0; !r.IsFinished() && step < kStepLimit; ++step) {
    if (r.NeedsBlock() && !r.ReadBlock()) break;
    EngMove m;
    r.NextMove(&m);
    if (r.GetError() != kEngNoError) break;
    p.moves.push_back(m);
  }
  p.error = r.GetError();
  r.Close();
  return p;
}

struct Point3 {
  float x, y, z;
};
struct RecordPass {
  std::vector<Point3> positions;  // after each record
  int error = kEngNoError;
};
// A pass of the Eng520 reader's block walk with ParseRecord.
inline RecordPass Walk520(const std::string& cePath, const EngPassword& pw = kPassword) {
  CEng520Reader r;
  RecordPass p;
  if ((p.error = OpenProgram(r, cePath, pw)) != kEngNoError) return p;
  for (size_t step = 0; r.GetBlockCount() != 0 && step < kStepLimit; ++step) {
    if (!r.IsBlockLoaded()) {
      int64_t size = 0;
      if (!r.ReadBlock(&size) || !r.Descramble()) break;
      if (size == 0) r.EndBlock();
      continue;
    }
    if (!r.ParseRecord(r.GetRecordOffset())) break;
    float pos[3];
    r.GetPosition(pos);
    p.positions.push_back({pos[0], pos[1], pos[2]});
    r.AdvanceRecord();
  }
  p.error = r.GetError();
  r.Close();
  return p;
}

struct SegmentPass {
  std::vector<EngSegment> segments;
  int error = kEngNoError;
  bool gateFailed = false;
};
inline SegmentPass WalkStream(const std::string& cePath, const EngRunSettings& run = {},
                              const EngResumePoint& resume = {}, int angle = 0, int sense = 1, int mirror = 0,
                              const EngPassword& pw = kPassword) {
  CProgSegmentStream s;
  SegmentPass p;
  if (!s.Init(run, cePath, pw, resume)) {
    p.error = s.GetError();
    p.gateFailed = s.GateFailed();
    return p;
  }
  s.SetTransform(angle, sense, mirror);
  EngSegment seg;
  for (size_t step = 0; step < kStepLimit && s.NextTransformedSegment(&seg); ++step) p.segments.push_back(seg);
  p.error = s.GetError();
  s.Close();
  return p;
}

struct LinePass {
  std::vector<std::string> lines;
  std::vector<int32_t> kinds;
  int error = kEngNoError;
};
// A pass of the Eng550 reader, as the simulation (parse) or the pre-scan
// drives it.
inline LinePass Walk550(CEng550Reader& r, const std::string& cePath, bool parse, const EngPassword& pw = kPassword) {
  LinePass p;
  if ((p.error = OpenProgram(r, cePath, pw)) != kEngNoError) return p;
  for (size_t step = 0; step < kStepLimit; ++step) {
    if (r.GetLinePosition() >= r.GetTextSize()) {
      if (!r.ReadBlock()) break;
      continue;
    }
    if (!r.IsBlockDecoded() && r.NeedsMore() && !r.ResumeDecode()) break;
    std::string line;
    if (!r.NextLine(&line, parse)) break;
    p.lines.push_back(line);
    p.kinds.push_back(r.GetKind());
  }
  p.error = r.GetError();
  return p;
}
inline LinePass Walk550(const std::string& cePath, bool parse, const EngPassword& pw = kPassword) {
  CEng550Reader r;
  LinePass p = Walk550(r, cePath, parse, pw);
  r.Close();
  return p;
}

}  // namespace engt
