// The simulated machine's readers of the binary .eng programs: the
// project's Eng518, Eng519 and Eng550 readers and the Eng520 segment
// stream, each move handed on as a step.

#include <cstring>
#include <memory>
#include <string>

#include "interp/eng518reader.h"
#include "interp/eng519reader.h"
#include "interp/eng550reader.h"
#include "interp/engsegmentstream.h"
#include "simmachine/simsource.h"

namespace {

EngPassword PasswordOf(const SimRunRequest& run) {
  EngPassword pw{};
  std::memcpy(pw.data(), run.password, pw.size());
  return pw;
}

// What the ENG readers share here: opening through the protection gate,
// the tool of the blocks and the moves.
class CEngSimReaderBase : public CQueuedSimReader {
 protected:
  // Opens the program, passes the protection gate and reads the header; a
  // failure is queued (a password that differs as 305).
  template <class Reader>
  bool OpenProgram(Reader& reader, const SimRunRequest& run) {
    reader.ResetState();
    if (!reader.Open(RunBlockPath(run.block))) {
      Finish(SimStep::kError, kEngErrOpen, 0);
      return false;
    }
    if (!reader.CheckProtection(PasswordOf(run))) {
      Finish(SimStep::kError, kEngErrPassword, 0);
      return false;
    }
    if (!reader.ReadHeader()) {
      Finish(SimStep::kError, reader.GetError(), 0);
      return false;
    }
    return true;
  }
  void Tool(int tool, int line) {
    if (tool == m_tool) return;
    m_tool = tool;
    SimStep s;
    s.type = SimStep::kToolChange;
    s.tool = tool;
    s.line = line;
    Push(s);
  }
  void Move(int32_t kind, double x, double y, double z, double cx, double cy, double cz, double feed, int line) {
    SimStep s;
    s.kind = kind;
    s.end[0] = x;
    s.end[1] = y;
    s.end[2] = z;
    s.centre[0] = cx;
    s.centre[1] = cy;
    s.centre[2] = cz;
    s.feed = feed;
    s.line = line;
    Push(s);
  }

  int m_tool = 0;
};

// Eng518 and Eng519: blocks of points and coded moves, each move counted.
template <class Reader>
class CEng51xSimReader final : public CEngSimReaderBase {
 public:
  explicit CEng51xSimReader(const SimRunRequest& run) { OpenProgram(m_reader, run); }
  ~CEng51xSimReader() override { m_reader.Close(); }

 private:
  void Read() override {
    if (m_reader.IsFinished()) {
      m_reader.Close();
      Finish(SimStep::kEnd, 0, m_moves);
      return;
    }
    if (m_reader.NeedsBlock() && !m_reader.ReadBlock()) {
      m_reader.Close();
      Finish(SimStep::kError, m_reader.GetError(), m_moves + 1);
      return;
    }
    Tool(m_reader.GetBlockTool(), m_moves + 1);
    EngMove move;
    m_reader.NextMove(&move);
    if (m_reader.GetError() != kEngNoError) {
      m_reader.Close();
      Finish(SimStep::kError, m_reader.GetError(), m_moves + 1);
      return;
    }
    ++m_moves;
    Move(move.kind, move.x, move.y, move.z, move.cx, move.cy, move.cz, 0, m_moves);
  }

  Reader m_reader;
  int m_moves = 0;
};

// Eng520: the segment stream, which keeps the range, the resume point and
// the orientation of the run itself.
class CEng520SimReader final : public CEngSimReaderBase {
 public:
  explicit CEng520SimReader(const SimRunRequest& run) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&run.block);
    const EngRunSettings settings = EngRunSettings::FromRunBlock(bytes, sizeof run.block);
    const EngResumePoint resume{run.resume.index, run.resume.line, run.resume.fileOffset};
    if (!m_stream.Init(settings, RunBlockPath(run.block), PasswordOf(run), resume)) {
      Finish(SimStep::kError, m_stream.GateFailed() ? kEngErrPassword : m_stream.GetError(), 0);
      return;
    }
    m_stream.SetTransform(run.orientation.angle, run.orientation.clockwise, run.orientation.mirror);
  }
  ~CEng520SimReader() override { m_stream.Close(); }
  bool KeepsRangeAndOrientation() const override { return true; }

 private:
  void Read() override {
    EngSegment seg;
    if (!m_stream.NextTransformedSegment(&seg)) {
      m_stream.Close();
      if (m_stream.GetError() == kEngNoError)
        Finish(SimStep::kEnd, 0, m_line);
      else
        Finish(SimStep::kError, m_stream.GetError(), m_stream.GetErrorLine());
      return;
    }
    m_line = seg.line;
    Tool(seg.tool, seg.line);
    if (seg.spindle > 0 && seg.spindle != m_spindle) {
      m_spindle = seg.spindle;
      SimStep s;
      s.type = SimStep::kSpindleSpeed;
      s.speed = seg.spindle;
      s.line = seg.line;
      Push(s);
    }
    Move(seg.kind, seg.x, seg.y, seg.z, seg.cx, seg.cy, seg.cz, seg.feed * 60.0, seg.line);
  }

  CProgSegmentStream m_stream;
  int m_line = 0;
  float m_spindle = 0;
};

// Eng550: G-code text in compressed blocks, one step a line.
class CEng550SimReader final : public CEngSimReaderBase {
 public:
  explicit CEng550SimReader(const SimRunRequest& run) { OpenProgram(m_reader, run); }
  ~CEng550SimReader() override { m_reader.Close(); }

 private:
  void Read() override {
    if (m_reader.GetLinePosition() >= m_reader.GetTextSize()) {
      if (!m_reader.ReadBlock()) {
        Stop(m_reader.GetError() == kEngNoError ? SimStep::kEnd : SimStep::kError, m_lines);
        return;
      }
      return;
    }
    if (!m_reader.IsBlockDecoded() && m_reader.NeedsMore() && !m_reader.ResumeDecode()) {
      Stop(SimStep::kError, m_lines + 1);
      return;
    }
    std::string text;
    if (!m_reader.NextLine(&text, true)) {
      if (m_reader.GetError() != kEngNoError) Stop(SimStep::kError, m_lines + 1);
      // Otherwise the block's text has ended: the next block follows.
      return;
    }
    ++m_lines;
    bool hasT = false, hasM = false, hasS = false;
    for (char c : text) {
      if (c == '(') break;  // a comment to the end of the line names nothing
      hasT |= c == 'T' || c == 't';
      hasM |= c == 'M' || c == 'm';
      hasS |= c == 'S' || c == 's';
    }
    if (hasT) Tool(m_reader.GetT(), m_lines);
    const int m = hasM ? m_reader.GetM() : -1;
    if (m == 3 || m == 4 || hasS) {
      SimStep s;
      s.type = m == 3 || m == 4 ? SimStep::kSpindleOn : SimStep::kSpindleSpeed;
      s.speed = m_reader.GetS();
      s.line = m_lines;
      Push(s);
    }
    const int32_t kind = m_reader.GetKind();
    if (kind >= 0)
      Move(kind, m_reader.GetX(), m_reader.GetY(), m_reader.GetZ(), m_reader.GetCentreX(), m_reader.GetCentreY(),
           m_reader.GetCentreZ(), m_reader.GetF(), m_lines);
    if (m == 5) {
      SimStep s;
      s.type = SimStep::kSpindleOff;
      s.line = m_lines;
      Push(s);
    }
    if (m == 2 || m == 30) Stop(SimStep::kEnd, m_lines);
  }

  void Stop(SimStep::Type type, int line) {
    const int error = m_reader.GetError() == kEngNoError ? kEngErrData : m_reader.GetError();
    m_reader.Close();
    Finish(type, type == SimStep::kError ? error : 0, line);
  }

  CEng550Reader m_reader;
  int m_lines = 0;
};

}  // namespace

std::unique_ptr<ISimReader> MakeEngReader(const SimRunRequest& run, int programType) {
  switch (programType) {
    case kEng518: return std::make_unique<CEng51xSimReader<CEng518Reader>>(run);
    case kEng519: return std::make_unique<CEng51xSimReader<CEng519Reader>>(run);
    case kEng520: return std::make_unique<CEng520SimReader>(run);
    default: return std::make_unique<CEng550SimReader>(run);
  }
}
