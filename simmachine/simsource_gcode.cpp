// The simulated machine's reader of G-code programs: the project's G-code
// parser, line by line, each block turned into the machine's steps.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "interp/gcodecycles.h"
#include "interp/gcodeparser.h"
#include "interp/progerror.h"
#include "platform/system/cefs.h"
#include "platform/system/files.h"
#include "platform/system/msgqueue.h"
#include "simmachine/simsource.h"

namespace {

void AppendNumber(std::string& text, char letter, double value) {
  char digits[48];
  auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 5);
  if (r.ec != std::errc()) return;
  text += letter;
  text.append(digits, r.ptr);
}

class CGCodeSimReader final : public CQueuedSimReader {
 public:
  explicit CGCodeSimReader(const SimRunRequest& run)
      : m_parser(std::make_unique<CGCodeParser>()), m_checkSyntax(run.block.checkSyntax != 0) {
    // The parser stays quiet about what it finds: the machine reports the
    // errors that end a run itself, through its status.
    GCodeReaderSettings settings;
    settings.checkSyntax = false;
    settings.arcIjkIncremental = run.block.arcIjkIncremental != 0;
    m_parser->SetSettings(settings);
    m_parser->Reset();
    // The program text page reads the lines the machine takes, from the
    // one after the run's start line on.
    m_lineQueue.Open("CODESTR", {false, 0, kLineMessageBytes});
    m_queueAfter = std::max(run.block.startLine, 0);
    m_queueTo = run.block.endLine > 0 ? run.block.endLine : INT32_MAX;
    const std::string path = RunBlockPath(run.block);
    m_rawLines.open(plat::HostPath(path), std::ios::binary);
    if (!plat::FileExists(path)) {
      Error(kProgErrOpen, 0);
      return;
    }
    if (!m_parser->Open(path)) {
      // Not to be opened, or empty: the file holds no program.
      Error(m_parser->LastError() == kProgErrOpen ? kProgErrOpen : 102, 0);
      return;
    }
    const DrvBreakpointRecord& r = run.resume;
    // A stored modal state spares reading the program up to it; one in
    // incremental coordinates does not say where the program stands.
    if (r.line > 0 && r.line < run.block.startLine && r.incremental == 0) Resume(r);
    for (int i = 0; i < 3; ++i) m_sumsAtStart[i] = m_parser->G992Sums()[i];
  }

  SimStartState StartState() const override { return m_start; }

 private:
  SimStep Step(SimStep::Type type) const {
    SimStep s;
    s.type = type;
    s.line = m_lines;
    return s;
  }
  void Error(int error, int line) {
    Finish(SimStep::kError, error, line);
    m_parser->Close();
  }
  void End() {
    Finish(SimStep::kEnd, 0, m_lines);
    m_parser->Close();
  }
  void Move(int32_t kind, const double end[3], const double* centre, double feed) {
    SimStep s = Step(SimStep::kMove);
    s.kind = kind;
    s.feed = feed;
    for (int i = 0; i < 3; ++i) {
      s.end[i] = end[i];
      if (centre) s.centre[i] = centre[i];
      m_pos[i] = end[i];
    }
    Push(s);
  }

  // Reads on to the line after the stored state and puts the parser into
  // that state by blocks of its own.
  void Resume(const DrvBreakpointRecord& r) {
    int length = 0, skipped = 0, eof = 0;
    while (m_lines < r.line) {
      if (m_parser->EndOfFile() || !m_parser->ReadLine(m_parser->LineBuffer(), &length, &skipped, &eof)) {
        // The program is shorter than its breakpoint index says.
        Error(304, m_lines);
        return;
      }
      ++m_lines;
      QueueLine();
    }
    const int plane = r.plane >= 17 && r.plane <= 19 ? r.plane : 17;
    const int wcs = r.wcs >= 54 && r.wcs <= 59 ? r.wcs : 54;
    std::string position = "G92";
    AppendNumber(position, 'X', r.x);
    AppendNumber(position, 'Y', r.y);
    AppendNumber(position, 'Z', r.z);
    std::string modal = "G";
    modal += std::to_string(plane);
    modal += 'G';
    modal += std::to_string(wcs);
    std::string feed;
    if (r.f > 0) AppendNumber(feed, 'F', r.f);
    if (r.s > 0) AppendNumber(feed, 'S', r.s);
    const int motion = r.motionCode >= 0 && r.motionCode <= 3 ? r.motionCode : 0;
    // An arc code alone needs a centre; a zero offset one moves nothing.
    std::string code = "G";
    code += std::to_string(motion);
    if (motion >= 2) code += "I0J0K0";
    for (std::string line : {modal, position, feed, code}) {
      if (line.empty()) continue;
      line += "\r\n";
      GCodeBlock* block = m_parser->Block();
      m_parser->ParseBlock(line.c_str(), static_cast<int>(line.size()), block);
      m_parser->ApplyBlock(block, m_parser->Segment());
    }
    m_parser->ClearLastError();
    if (wcs != 54) {
      // The program had chosen its coordinate system before the record.
      SimStep s = Step(SimStep::kWorkSystem);
      s.wcs = wcs;
      Push(s);
    }
    m_start.pos[0] = r.x;
    m_start.pos[1] = r.y;
    m_start.pos[2] = r.z;
    m_start.feed = r.f;
    m_start.speed = r.s;
    m_start.wcs = wcs;
    for (int i = 0; i < 3; ++i) {
      m_pos[i] = m_start.pos[i];
      m_resumeSums[i] = (i == 0 ? r.i : i == 1 ? r.j : r.k);
    }
  }

  // Writes the line just taken, as the file has it, when it lies in the range.
  void QueueLine() {
    std::string raw;
    if (!std::getline(m_rawLines, raw)) return;
    if (m_lines <= m_queueAfter || m_lines > m_queueTo) return;
    raw += '\n';
    m_lineQueue.Write(raw.data(), static_cast<uint32_t>(std::min<size_t>(raw.size(), kLineMessageBytes)));
  }

  // One program line, or one move of the block taken last.
  void Read() override {
    if (m_cycles.Active()) {
      NextCycleMove();
      return;
    }
    if (m_parser->EndOfFile()) {
      End();
      return;
    }
    int length = 0, skipped = 0, eof = 0;
    char(&text)[CGCodeParser::kLineBufferSize] = m_parser->LineBuffer();
    if (!m_parser->ReadLine(text, &length, &skipped, &eof)) {
      Error(kProgErrRead, m_lines + 1);
      return;
    }
    ++m_lines;
    QueueLine();
    int content = length;
    while (content > 0 && (text[content - 1] == '\n' || text[content - 1] == '\r')) --content;
    if (content == 0) return;  // an empty line

    m_parser->SetLineNumber(m_lines);
    m_parser->ClearLastError();
    GCodeBlock* block = m_parser->Block();
    GCodeSegment* seg = m_parser->Segment();
    const bool parsed = m_parser->ParseBlock(text, length, block);
    if (!parsed && m_checkSyntax) {
      Error(m_parser->LastError(), m_lines);
      return;
    }
    // A block with a garbled number is passed over whole: neither what it
    // read before that number nor its codes and feed take effect.
    if (!parsed && m_parser->Garbled()) return;
    m_parser->ApplyBlock(block, seg);
    if (m_checkSyntax && m_parser->LastError() != kProgErrNone) {
      Error(m_parser->LastError(), m_lines);
      return;
    }
    Translate(*block, *seg);
  }

  // The steps of one interpreted block, in the order a machine takes them.
  void Translate(const GCodeBlock& block, const GCodeSegment& seg) {
    bool motionCode = false, workSystem = false;
    for (int i = 0; i < block.gCount && i < kMaxGWords; ++i) {
      const int g = block.g[i];
      if (g >= 0 && g <= 3) motionCode = true;
      if (g >= 54 && g <= 59) {
        workSystem = true;
        SimStep s = Step(SimStep::kWorkSystem);
        s.wcs = g;
        Push(s);
      }
    }
    if (block.hasT && seg.t >= 0) {
      SimStep s = Step(SimStep::kToolChange);
      s.tool = seg.t;
      Push(s);
    }
    if (block.hasM && (block.m == 3 || block.m == 4)) {
      SimStep s = Step(SimStep::kSpindleOn);
      s.speed = seg.s;
      Push(s);
    } else if (block.hasS) {
      SimStep s = Step(SimStep::kSpindleSpeed);
      s.speed = seg.s;
      Push(s);
    }

    const float* sums = m_parser->G992Sums();
    double shift[3];
    for (int i = 0; i < 3; ++i) shift[i] = m_resumeSums[i] + (sums[i] - m_sumsAtStart[i]);
    double end[3] = {seg.endX + shift[0], seg.endY + shift[1], seg.endZ + shift[2]};
    double centre[3] = {seg.centreX + shift[0], seg.centreY + shift[1], seg.centreZ + shift[2]};
    m_cycles.HoldAfterCycle(*m_parser, block, seg, m_pos, end);
    m_afterCycle = AfterCycle{};
    if (CGCodeCycles::Expands(seg.kind)) {
      const int error = m_cycles.Begin(*m_parser, block, seg, m_pos, end, shift);
      if (error != 0) {
        Error(error, m_lines);
        return;
      }
      // The moves are taken one a read; what the block does besides comes
      // after the last of them.
      m_afterCycle = {seg.f, block.hasM && block.m == 5, block.hasM && (block.m == 2 || block.m == 30)};
      NextCycleMove();
      return;
    }
    switch (seg.kind) {
      case kGCodeRapid:
        // The set-up move of a work coordinate system alone goes nowhere:
        // its end is no point the program asked for.
        if (workSystem && !motionCode) break;
        Move(kSimRapid, end, nullptr, 0);
        break;
      case kGCodeLine: Move(kSimFeed, end, nullptr, seg.f); break;
      case kGCodeArcCwXY:
      case kGCodeArcCcwXY:
      case kGCodeArcCwZX:
      case kGCodeArcCcwZX:
      case kGCodeArcCwYZ:
      case kGCodeArcCcwYZ: Move(seg.kind, end, centre, seg.f); break;
      case kGCodeDwell: {
        if (!block.hasP) {
          Error(125, m_lines);  // a dwell without its time
          return;
        }
        SimStep s = Step(SimStep::kDwell);
        s.seconds = seg.p;
        Push(s);
        break;
      }
      default: break;
    }
    if (block.hasM && block.m == 5) Push(Step(SimStep::kSpindleOff));
    if (block.hasM && (block.m == 2 || block.m == 30)) End();
  }

  // The next move of a drilling cycle or a reference return, and after
  // the last one the rest of its block.
  void NextCycleMove() {
    GCodeCycleMove move;
    if (m_cycles.Next(&move)) {
      switch (move.type) {
        case GCodeCycleMove::kRapid: Move(kSimRapid, move.end, nullptr, 0); break;
        case GCodeCycleMove::kFeed: Move(kSimFeed, move.end, nullptr, m_afterCycle.feed); break;
        case GCodeCycleMove::kDwell: {
          SimStep s = Step(SimStep::kDwell);
          s.seconds = move.seconds;
          Push(s);
          break;
        }
        case GCodeCycleMove::kReference: Push(Step(SimStep::kHome)); break;
      }
    }
    if (m_cycles.Active()) return;
    if (m_afterCycle.spindleOff) Push(Step(SimStep::kSpindleOff));
    if (m_afterCycle.end) End();
  }

  std::unique_ptr<CGCodeParser> m_parser;
  bool m_checkSyntax = false;
  int32_t m_lines = 0;
  SimStartState m_start;
  static constexpr int kLineMessageBytes = 100;
  plat::MsgQueue m_lineQueue;  // "CODESTR": the lines as they are taken, in order
  int32_t m_queueAfter = 0;
  int32_t m_queueTo = INT32_MAX;
  std::ifstream m_rawLines;  // the program as the file has it (the parser's lines are compacted)
  double m_pos[3] = {0, 0, 0};
  double m_resumeSums[3] = {0, 0, 0};
  float m_sumsAtStart[3] = {0, 0, 0};
  CGCodeCycles m_cycles;
  struct AfterCycle {
    double feed = 0;
    bool spindleOff = false;
    bool end = false;
  } m_afterCycle;
};

}  // namespace

std::unique_ptr<ISimReader> MakeGCodeReader(const SimRunRequest& run) {
  return std::make_unique<CGCodeSimReader>(run);
}
