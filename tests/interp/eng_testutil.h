#pragma once
// Helpers of the .eng reader tests: a program file below a temporary CE
// root, and whole passes over a program with each reader, driven in the
// calling order the readers' callers use.

#include <algorithm>
#include <cmath>
#include <initializer_list>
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
  float extent[6] = {};
};

inline bool AllFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}
// Whether every value a pass was handed is a number.
inline bool Finite(const MovePass& p) {
  for (const EngMove& m : p.moves)
    if (!AllFinite({m.x, m.y, m.z, m.cx, m.cy, m.cz})) return false;
  for (float e : p.extent)
    if (!std::isfinite(e)) return false;
  return true;
}

// A whole pass of an Eng518 or Eng519 reader, as the simulation drives it.
// With relative set (Eng519 only), centres as the array converter takes
// them.
template <class Reader>
MovePass WalkMoves(const std::string& cePath, const EngPassword& pw = kPassword, bool relative = false) {
  Reader r;
  MovePass p;
  if ((p.error = OpenProgram(r, cePath, pw)) != kEngNoError) return p;
  r.GetExtent(p.extent);
  for (size_t step = 0; !r.IsFinished() && step < kStepLimit; ++step) {
    if (r.NeedsBlock() && !r.ReadBlock()) break;
    EngMove m;
    if constexpr (requires { r.NextMoveRelative(&m); }) {
      if (relative)
        r.NextMoveRelative(&m);
      else
        r.NextMove(&m);
    } else {
      r.NextMove(&m);
    }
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
  float extent[6] = {};
  std::vector<float> starts;  // every block's start point
};
inline bool Finite(const RecordPass& p) {
  for (const Point3& q : p.positions)
    if (!AllFinite({q.x, q.y, q.z})) return false;
  for (float v : p.extent)
    if (!std::isfinite(v)) return false;
  for (float v : p.starts)
    if (!std::isfinite(v)) return false;
  return true;
}
// A pass of the Eng520 reader's block walk with ParseRecord.
inline RecordPass Walk520(const std::string& cePath, const EngPassword& pw = kPassword) {
  CEng520Reader r;
  RecordPass p;
  if ((p.error = OpenProgram(r, cePath, pw)) != kEngNoError) return p;
  r.GetExtent(p.extent);
  for (size_t step = 0; r.GetBlockCount() != 0 && step < kStepLimit; ++step) {
    if (!r.IsBlockLoaded()) {
      int64_t size = 0;
      if (!r.ReadBlock(&size) || !r.Descramble()) break;
      float start[3];
      r.GetBlockStart(start);
      p.starts.insert(p.starts.end(), start, start + 3);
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
  float extent[6] = {};
};
inline bool Finite(const SegmentPass& p) {
  for (const EngSegment& s : p.segments)
    if (!AllFinite({s.x, s.y, s.z, s.cx, s.cy, s.cz, s.feed, s.spindle})) return false;
  for (float v : p.extent)
    if (!std::isfinite(v)) return false;
  return true;
}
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
  s.GetExtent(p.extent);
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
  bool finite = true;  // every parsed move and feed a number
  bool within = true;  // every parsed end point, and every place an arc goes, within travel
};
// A pass of the Eng550 reader, as the simulation (parse) or the pre-scan
// drives it.
inline LinePass Walk550(CEng550Reader& r, const std::string& cePath, bool parse, const EngPassword& pw = kPassword) {
  LinePass p;
  if ((p.error = OpenProgram(r, cePath, pw)) != kEngNoError) return p;
  double from[3] = {r.GetX(), r.GetY(), r.GetZ()};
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
    if (parse &&
        !AllFinite({r.GetX(), r.GetY(), r.GetZ(), r.GetCentreX(), r.GetCentreY(), r.GetCentreZ(), r.GetF()}))
      p.finite = false;
    if (parse) {
      const double to[3] = {r.GetX(), r.GetY(), r.GetZ()};
      const double centre[3] = {r.GetCentreX(), r.GetCentreY(), r.GetCentreZ()};
      if (!eng::AreUsableCoordinates(to) ||
          (IsArcKind(r.GetKind()) && !eng::ArcStaysWithin(r.GetKind(), from, to, centre)))
        p.within = false;
      std::copy(to, to + 3, from);
    }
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
