#include "interp/simulation.h"

#include <cmath>
#include <memory>

#include "interp/eng518reader.h"
#include "interp/eng519reader.h"
#include "interp/eng550reader.h"
#include "interp/gcodecycles.h"
#include "interp/hpglparser.h"
#include "interp/programstats.h"
#include "interp/progerror.h"
#include "interp/simpointfeed.h"
#include "interp/vectorstate.h"
#include "platform/system/timing.h"

std::atomic<bool> g_simRunning{false};
std::atomic<bool> g_simProgramEnd{false};
std::atomic<int> g_simStepsShort{500};
std::atomic<int> g_simStepsLong{1000};
std::atomic<int> g_simTextProgram{0};

namespace {

// Status texts and log events of the simulation.
constexpr int kTextStopped = 40266;
constexpr int kTextFinished = 40460;
constexpr int kTextNotSupported = 40467;
constexpr int kTextBadPlannerSettings = 42440;
constexpr int kLimitTexts[7] = {40283, 40281, 40279, 0, 40278, 40280, 40282};  // codes -3..+3
constexpr int kEventStopped = 6;
constexpr int kEventFinished = 20;

// Segments handed to the planner in one pass at most.
constexpr int kSegmentsPerPass = 1024;
// Planned blocks this long or longer are not counted into the planned time.
constexpr double kLongestBlock = 1000000.0;

bool IsGCodeType(int type) { return type == 0 || type == 1 || type == 5 || type == 9 || type == 13; }

int Motion(int32_t kind) { return kind & 0xFF; }
int PlaneOf(int32_t kind) { return (kind >> 8) & 0xFF; }
int32_t Reversed(int32_t kind) {
  const int m = Motion(kind);
  if (m != kMoveArcCw && m != kMoveArcCcw) return kind;
  return (kind & ~0xFF) | (m == kMoveArcCw ? kMoveArcCcw : kMoveArcCw);
}
int32_t WithPlane(int32_t kind, int plane) { return (kind & ~0xFF00) | (plane << 8); }

// The host as the simulation thread sees it: whatever it shows or does
// besides the position comes after the points planned before it have
// reached the view (the pause shows the path up to where it stands, the end
// message the whole path, the pen's restart falls between the right
// points). The position and the planned time, shown after every batch, do
// not wait: the view is at most a few thousand points behind them.
class CPointsFirstHost final : public ISimulationHost {
 public:
  CPointsFirstHost(ISimulationHost& host, CSimPointFeed& feed) : m_host(host), m_feed(feed) {}
  RunState GetRunState() override { return m_host.GetRunState(); }
  void SetRunState(RunState state) override {
    m_feed.Drain();
    m_host.SetRunState(state);
  }
  bool SimMode() override { return m_host.SimMode(); }
  void LeaveSimMode() override {
    m_feed.Drain();
    m_host.LeaveSimMode();
  }
  bool IsMotionAlarm() override { return m_host.IsMotionAlarm(); }
  void LogEvent(int code) override {
    m_feed.Drain();
    m_host.LogEvent(code);
  }
  void ShowStatus(int textId, int kind, int level) override {
    m_feed.Drain();
    m_host.ShowStatus(textId, kind, level);
  }
  void RestartPen() override {
    m_feed.Drain();
    m_host.RestartPen();
  }
  void AddPoint(const SimViewPoint& point, bool flush) override {
    m_feed.Drain();
    m_host.AddPoint(point, flush);
  }
  void AddPoints(const SimViewPoint* points, int n) override {
    m_feed.Drain();
    m_host.AddPoints(points, n);
  }
  void ShowPosition(int line, const float machine[3], const float work[3]) override {
    m_host.ShowPosition(line, machine, work);
  }
  void ShowPlannedTime(const std::string& text) override { m_host.ShowPlannedTime(text); }
  void ShowIdlePosition(int line) override {
    m_feed.Drain();
    m_host.ShowIdlePosition(line);
  }
  void ShowStoppedLayout(bool programEnded) override {
    m_feed.Drain();
    m_host.ShowStoppedLayout(programEnded);
  }
  void PostSimulationEnd() override {
    m_feed.Drain();
    m_host.PostSimulationEnd();
  }
  void AbandonStart() override {
    m_feed.Drain();
    m_host.AbandonStart();
  }
  void SetCurrentLine(int line) override {
    m_feed.Drain();
    m_host.SetCurrentLine(line);
  }
  void WaitBeforePoll() override {
    m_feed.Drain();
    m_host.WaitBeforePoll();
  }

 private:
  ISimulationHost& m_host;
  CSimPointFeed& m_feed;
};

// One simulation: the readers, the planner and the state of the passes.
// Everything is made once at the start; the passes allocate nothing.
class CSimulation {
 public:
  CSimulation(const SimulationSettings& s, ISimulationHost& host)
      : m_s(s),
        m_planner(std::make_unique<CPathPlanner>()),
        m_feed(host, *m_planner, plat::UsableCores() > 1),
        m_shown(host, m_feed) {}

  void Run();

 private:
  enum class Read { kHanded, kSkip, kStopFeeding };
  enum class Open { kOpen, kFailed };

  bool SetUpPlanner();
  Open OpenProgram();
  bool OpenFailed(int error);
  void CloseProgram();
  bool TextProgram() const { return IsGCodeType(m_s.programType) || m_s.programType == 6; }

  // A batch of passes; false when the simulation is to finish.
  bool RunBatch();
  bool LimitStop(int countdown);
  // Hands moves to the planner; false when the run state became 3.
  bool Feed(CPathPlanner& planner);
  Read ReadMove();
  Read ReadGCode();
  Read NextCycleMove();
  Read ReadEng520();
  Read ReadHpgl();
  Read ReadEng550();
  template <class Reader>
  Read ReadEng51x(Reader& reader, bool countBlocks);
  Read Hand(const SimMove& move, int tool, double feedMmMin, bool orient = true);
  void ErrorStop(int error, int line = 0);

  void ShowFrame(bool withTime);
  void NormalEnd();
  void Finish();

  const SimulationSettings& m_s;
  std::unique_ptr<CPathPlanner> m_planner;
  // Every planned point goes to the view through the feed; everything else
  // through m_host, after the points before it.
  CSimPointFeed m_feed;
  CPointsFirstHost m_shown;
  ISimulationHost& m_host = m_shown;
  CProgramExtent m_extent;

  CGCodeParser m_gcode;
  CGCodeCycles m_cycles;
  double m_toolAt[3] = {0, 0, 0};  // the end of the last G-code move handed (program coordinates)
  int m_cycleTool = 0;
  CProgSegmentStream m_eng520;
  CHpglParser m_hpgl;
  CEng550Reader m_eng550;
  CEng518Reader m_eng518;
  CEng519Reader m_eng519;

  PlannerSegment m_record;
  SimMove m_move;
  int m_linesRead = 0;
  int m_displayedLine = 0;
  int m_limitCode = 0;
  bool m_errorStop = false;
  bool m_stopFeeding = false;
  double m_plannedTime = 0;
  bool m_eng550TextEnded = false;
  bool m_pointsAdded = false;
  HpglMove m_hpglMove;
};

void CSimulation::Run() {
  m_host.ShowStatus(kSimulatingTextId, 0, 1);
  ClearVectorState();
  m_extent.Reset();
  if (!SetUpPlanner()) {
    m_host.ShowStatus(kTextBadPlannerSettings, 1, 1);
    g_simRunning = false;
    m_host.AbandonStart();
    return;
  }
  for (auto& e : g_progExtent) e = 0.0f;
  for (int i = 0; i < 3; ++i) m_toolAt[i] = m_s.planner.machinePos_mm[i] - m_s.planner.workOffset_mm[i];
  m_host.RestartPen();
  // Until the first point the simulated point is where the machine stands.
  SimViewPoint start;
  start.x = static_cast<float>(m_s.planner.machinePos_mm[0]);
  start.y = static_cast<float>(m_s.planner.machinePos_mm[1]);
  start.z = static_cast<float>(m_s.planner.machinePos_mm[2]);
  m_feed.SetLast(start);
  if (OpenProgram() == Open::kFailed) return;

  for (;;) {
    const RunState state = m_host.GetRunState();
    if (state == RunState::Idle) break;
    if (state != RunState::Simulation) {
      m_host.WaitBeforePoll();  // paused
      continue;
    }
    if (!RunBatch()) break;
    ShowFrame(true);
    ClearVectorState();
    // A program that gives nothing (type 4, an override of 0) is polled,
    // not spun on.
    if (m_s.programType == 4 || (TextProgram() ? g_simStepsShort : g_simStepsLong) <= 0) m_host.WaitBeforePoll();
  }
  Finish();
}

bool CSimulation::SetUpPlanner() {
  if (!m_planner->Configure(m_s.planner)) return false;
  m_planner->InitPlanner();
  m_planner->ResetPlanner();
  return true;
}

bool CSimulation::OpenFailed(int error) {
  ReportProgramError(error, 0);
  return false;
}

CSimulation::Open CSimulation::OpenProgram() {
  const int type = m_s.programType;
  const std::string& path = m_s.path;
  bool open = true;
  g_simTextProgram = TextProgram() ? 1 : 0;
  if (IsGCodeType(type)) {
    m_gcode.SetSettings(m_s.gcode);
    m_gcode.Reset();
    open = m_gcode.Open(path) == 1 || OpenFailed(kProgErrOpen);
  } else if (type == 2) {
    const EngResumePoint start{};
    if (!m_eng520.Init(m_s.engRun, path, m_s.password, start)) {
      open = OpenFailed(m_eng520.GateFailed() ? kProgErrPassword : kProgErrOpen);
    } else {
      float e[6];
      m_eng520.GetExtent(e);
      for (int i = 0; i < 6; ++i) g_progExtent[i] = e[i];
      static constexpr int kTransform[6][3] = {{0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {90, 1, 0}, {180, 1, 0}, {90, 0, 0}};
      const int o = m_s.orientation >= 0 && m_s.orientation <= 5 ? m_s.orientation : 0;
      m_eng520.SetTransform(kTransform[o][0], kTransform[o][1], kTransform[o][2]);
    }
  } else if (type == 3) {
    open = m_hpgl.Open(path) || OpenFailed(kProgErrOpen);
    if (open) m_hpgl.Init();
  } else if (type == 4) {
    // Nothing is read: the simulation waits for the stop.
  } else if (type == 6) {
    if (!m_eng550.Open(path)) {
      open = OpenFailed(kProgErrOpen);
    } else {
      m_eng550.ResetState();
      if (!m_eng550.CheckProtection(m_s.password)) open = OpenFailed(kProgErrPassword);
      // A header that cannot be read leaves no block to read: the program
      // simply ends.
      if (open) m_eng550.ReadHeader();
    }
  } else if (type == 7 || type == 8) {
    auto openPath = [&](auto& reader) {
      if (!reader.Open(path)) return OpenFailed(kProgErrOpen);
      if (!reader.CheckProtection(m_s.password)) return OpenFailed(kProgErrPassword);
      reader.ReadHeader();
      float e[6];
      reader.GetExtent(e);
      for (int i = 0; i < 6; ++i) g_progExtent[i] = e[i];
      return true;
    };
    if (type == 7) {
      m_eng518.ResetState();
      open = openPath(m_eng518);
    } else {
      m_eng519.ResetState();
      open = openPath(m_eng519);
    }
  } else {
    m_host.ShowStatus(kTextNotSupported, 1, 1);
    open = false;
  }
  if (open) return Open::kOpen;
  CloseProgram();
  g_simRunning = false;
  m_host.AbandonStart();
  return Open::kFailed;
}

void CSimulation::CloseProgram() {
  const int type = m_s.programType;
  if (IsGCodeType(type)) m_gcode.Close();
  if (type == 2) m_eng520.Close();
  if (type == 3 || type == 4) m_hpgl.Close();
  if (type == 6) m_eng550.Close();
  if (type == 7) m_eng518.Close();
  if (type == 8) m_eng519.Close();
}

// --- Passes ----------------------------------------------------------------------------

bool CSimulation::LimitStop(int countdown) {
  if (!m_s.limitDetection) return false;
  bool fault = countdown % 100 == 0 && m_host.IsMotionAlarm();
  const SimViewPoint& p = m_feed.Last();
  const float point[3] = {p.x, p.y, p.z};
  const int code = TravelLimitCode(m_s, point);
  if (code != 0) {
    m_limitCode = code;
    fault = true;
  }
  if (!fault) return false;
  m_feed.Flush();
  m_host.SetRunState(RunState::Idle);
  m_host.LeaveSimMode();
  return true;
}

bool CSimulation::RunBatch() {
  if (m_s.programType == 4) return true;  // nothing to read
  std::atomic<int>& steps = TextProgram() ? g_simStepsShort : g_simStepsLong;
  int countdown = steps;
  if (countdown <= 0) return true;
  // Held here: through the member the planner would be looked up again after
  // every call the loop makes.
  CPathPlanner& planner = *m_planner;
  for (;;) {
    // A lowered override cuts the batch short at once.
    const int size = steps;
    if (size < countdown) countdown = size;
    if (m_host.GetRunState() == RunState::Idle || LimitStop(countdown) || !Feed(planner)) {
      m_feed.Flush();
      return false;
    }

    --countdown;
    int32_t info = 0, count = 0;
    double duration = 0;
    const bool planned = planner.GetPlannedPoints(info, duration, count, m_feed) != 0;
    if (planned) {
      m_pointsAdded = true;
      if (duration < kLongestBlock) m_plannedTime += duration;
      // The line of the block's points, the last of them included.
      m_displayedLine = planner.GetPlannerLine();
    }
    if (!planned && g_simProgramEnd) {
      m_feed.Flush();
      NormalEnd();
      return false;
    }
    if (countdown <= 0) {
      m_feed.Flush();
      return true;
    }
  }
}

bool CSimulation::Feed(CPathPlanner& planner) {
  int handed = 0;
  m_stopFeeding = false;
  // The pass has read the run state just before it feeds.
  bool stateRead = true;
  while (!planner.IsPlannerRingFull()) {
    if (handed >= kSegmentsPerPass) break;
    if (!stateRead && m_host.GetRunState() == RunState::Idle) return false;
    stateRead = false;
    if (planner.PlannerWantsSegment()) {
      const Read r = ReadMove();
      if (r == Read::kStopFeeding) break;
      if (r == Read::kSkip) continue;
    }
    planner.AddPlannerSegment(m_record, g_simProgramEnd);
    ++handed;
    if (m_stopFeeding) break;
  }
  return true;
}

CSimulation::Read CSimulation::ReadMove() {
  switch (m_s.programType) {
    case 2: return ReadEng520();
    case 3: return ReadHpgl();
    case 6: return ReadEng550();
    case 7: return ReadEng51x(m_eng518, true);
    case 8: return ReadEng51x(m_eng519, false);
    default: return ReadGCode();
  }
}

CSimulation::Read CSimulation::Hand(const SimMove& move, int tool, double feedMmMin, bool orient) {
  m_move = move;
  if (orient) ApplyMirrorRotate(m_s.orientation, &m_move);
  m_record.kind = m_move.kind;
  for (int i = 0; i < 3; ++i) {
    m_record.end[i] = m_move.end[i];
    m_record.centre[i] = m_move.centre[i];
  }
  m_record.line = m_linesRead;
  m_record.feed = feedMmMin / 60.0;
  m_record.tool = tool < 0 ? 1 : tool;
  return Read::kHanded;
}

void CSimulation::ErrorStop(int error, int line) {
  if (error != 0) ReportProgramError(error, line);
  m_host.SetRunState(RunState::Idle);
  m_host.LogEvent(kEventStopped);
  m_errorStop = true;
}

CSimulation::Read CSimulation::ReadGCode() {
  if (m_cycles.Active()) return NextCycleMove();
  if (m_gcode.EndOfFile()) {
    g_simProgramEnd = true;
    return Read::kStopFeeding;
  }
  int length = 0, skipped = 0, eof = 0;
  char(&text)[CGCodeParser::kLineBufferSize] = m_gcode.LineBuffer();
  if (!m_gcode.ReadLine(text, &length, &skipped, &eof)) {
    ErrorStop(kProgErrLineRead);
    return Read::kStopFeeding;
  }
  ++m_linesRead;
  // A line end counts as CR LF whatever the file uses, so that a file with
  // bare line feeds reads as its CR LF twin: lines shorter than 4 with it
  // hold no move.
  int content = length;
  while (content > 0 && (text[content - 1] == '\n' || text[content - 1] == '\r')) --content;
  if (content + 2 < 4) return m_gcode.EndOfFile() ? Read::kStopFeeding : Read::kSkip;

  m_gcode.SetLineNumber(m_linesRead);
  m_gcode.ClearLastError();
  GCodeBlock* block = m_gcode.Block();
  GCodeSegment* seg = m_gcode.Segment();
  const bool parsed = m_gcode.ParseBlock(text, length, block);
  if (!parsed && m_gcode.Garbled()) {
    // A garbled number is no move: what the block read before it (or made
    // of its digits) must not become one. The syntax check still decides
    // whether the simulation stops; without it the error is shown and the
    // block skipped whole.
    if (m_s.gcode.checkSyntax) {
      ErrorStop(0);  // the parser has shown the error
      return Read::kStopFeeding;
    }
    ReportProgramError(m_gcode.LastError(), m_linesRead);
    return m_gcode.EndOfFile() ? Read::kStopFeeding : Read::kSkip;
  }
  m_gcode.ApplyBlock(block, seg);
  if (!parsed && m_s.gcode.checkSyntax) {
    // The parser has shown the error.
    ErrorStop(0);
    return Read::kStopFeeding;
  }
  const float* sums = m_gcode.G992Sums();
  const double shift[3] = {sums[0], sums[1], sums[2]};
  double end[3] = {seg->endX + shift[0], seg->endY + shift[1], seg->endZ + shift[2]};
  const unsigned named = (block->hasX ? 1u : 0u) | (block->hasY ? 2u : 0u) | (block->hasZ ? 4u : 0u);
  // A block without motion (M, S, G92 ...) or a dwell leaves no end point.
  const bool moves = seg->kind != kGCodeNoMove && seg->kind != kGCodeDwell;
  m_cycles.HoldAfterCycle(m_gcode, *block, *seg, m_toolAt, end);

  if (CGCodeCycles::Expands(seg->kind)) {
    // Drilling cycles and reference returns are handed as the rapid and
    // fed moves the machine makes for them, all with the block's line.
    const int error = m_cycles.Begin(m_gcode, *block, *seg, m_toolAt, end, shift);
    if (error != 0) {
      // The machine refuses such a hole; so does its simulation.
      ErrorStop(error, m_linesRead);
      return Read::kStopFeeding;
    }
    if (seg->kind == kGCodeHome || seg->kind == kGCodeFromHome) {
      m_extent.Update(seg->endX, seg->endY, seg->endZ, named);
    } else {
      // The hole's bottom, which the depth in force gives also to a block
      // that names no depth.
      const int axis = CGCodeCycles::DrillAxis(m_gcode.State().plane);
      const double* bottom = m_cycles.HoleBottom();
      m_extent.Update(static_cast<float>(bottom[0] - shift[0]), static_cast<float>(bottom[1] - shift[1]),
                      static_cast<float>(bottom[2] - shift[2]), named | (1u << axis));
    }
    m_cycleTool = seg->t;
    return NextCycleMove();
  }
  if (moves) m_extent.Update(seg->endX, seg->endY, seg->endZ, named);
  SimMove move;
  move.kind = seg->kind;
  move.centre[0] = seg->centreX + shift[0];
  move.centre[1] = seg->centreY + shift[1];
  move.centre[2] = seg->centreZ + shift[2];
  for (int i = 0; i < 3; ++i) {
    move.end[i] = static_cast<float>(end[i]);
    if (moves) m_toolAt[i] = move.end[i];
  }
  Hand(move, seg->t, m_s.defaultFeed_mm_min);
  // The line just handed was the file's last.
  if (m_gcode.EndOfFile()) m_stopFeeding = true;
  return Read::kHanded;
}

// The next move of the drilling cycle or reference return under way. The
// dwell at the bottom of a G82 hole is not timed, as G4 is not.
CSimulation::Read CSimulation::NextCycleMove() {
  GCodeCycleMove next;
  bool handed = false;
  while (!handed && m_cycles.Next(&next)) {
    if (next.type == GCodeCycleMove::kDwell) continue;
    SimMove move;
    move.kind = next.type == GCodeCycleMove::kFeed ? kMoveLine : kMoveRapid;
    // The reference point is the machine's own zero, which neither the
    // work offset nor the operator's mirror or rotation moves.
    const bool reference = next.type == GCodeCycleMove::kReference;
    for (int i = 0; i < 3; ++i) {
      move.end[i] = static_cast<float>(reference ? -m_s.planner.workOffset_mm[i] : next.end[i]);
      m_toolAt[i] = move.end[i];
    }
    Hand(move, m_cycleTool, m_s.defaultFeed_mm_min, !reference);
    handed = true;
  }
  // The block just finished was the file's last.
  if (!m_cycles.Active() && m_gcode.EndOfFile()) {
    if (!handed) return Read::kStopFeeding;
    m_stopFeeding = true;
  }
  return handed ? Read::kHanded : Read::kSkip;
}

CSimulation::Read CSimulation::ReadEng520() {
  EngSegment seg;
  if (!m_eng520.NextTransformedSegment(&seg)) {
    // A damaged file is not a finished program.
    if (m_eng520.GetError() != kEngNoError) {
      ErrorStop(m_eng520.GetError());
    } else {
      g_simProgramEnd = true;
    }
    return Read::kStopFeeding;
  }
  // The stream turns the program itself.
  m_record.kind = seg.kind;
  m_record.end = {seg.x, seg.y, seg.z};
  m_record.centre = {seg.cx, seg.cy, seg.cz};
  m_record.line = seg.line;
  m_record.spindleSpeed = seg.spindle;
  m_record.tool = 1;
  m_record.feed = m_s.idleSpeed_mm_min / 60.0;
  return Read::kHanded;
}

CSimulation::Read CSimulation::ReadHpgl() {
  if (m_hpgl.ParseStatement(&m_hpglMove)) {
    ++m_linesRead;
  } else if (m_hpgl.EndOfFile()) {
    g_simProgramEnd = true;
    return Read::kStopFeeding;
  } else if (m_hpgl.LastError() == kProgErrRead) {
    // The file could not be read on: the reader has closed it.
    ErrorStop(kProgErrRead);
    return Read::kStopFeeding;
  } else if (!m_hpgl.NumberValid()) {
    ++m_displayedLine;
    return Read::kSkip;
  } else if (m_hpgl.StatementLength() >= 3) {
    ++m_linesRead;
  } else {
    if (m_hpgl.StatementLength() > 0) ++m_displayedLine;
    return Read::kSkip;
  }
  const HpglMove& last = m_hpgl.LastMove();
  SimMove move;
  move.kind = last.kind;
  move.end[0] = last.x;
  move.end[1] = last.y;
  move.end[2] = last.z;
  // The centre fields keep what they held.
  for (int i = 0; i < 3; ++i) move.centre[i] = static_cast<float>(m_record.centre[i]);
  return Hand(move, m_hpgl.PenNumber(), m_s.defaultFeed_mm_min);
}

CSimulation::Read CSimulation::ReadEng550() {
  if (m_eng550TextEnded || m_eng550.GetLinePosition() >= m_eng550.GetTextSize()) {
    m_eng550TextEnded = false;
    if (!m_eng550.ReadBlock()) {
      if (m_eng550.GetError() != kEngNoError) {
        ErrorStop(m_eng550.GetError());
      } else {
        g_simProgramEnd = true;
      }
      return Read::kStopFeeding;
    }
  } else if (!m_eng550.IsBlockDecoded() && m_eng550.NeedsMore()) {
    m_eng550.ResumeDecode();
  }
  const size_t before = m_eng550.GetLinePosition();
  if (!m_eng550.NextLine(nullptr, true)) {
    const int error = m_eng550.GetError();
    if (error == kEngErrData || error == kEngErrRead || error == kEngErrMemory) {
      ErrorStop(error);
    } else if (m_eng550.GetLinePosition() == before) {
      // The block's text ended short of its stated size.
      m_eng550TextEnded = true;
    }
    return Read::kStopFeeding;
  }
  m_extent.Update(static_cast<float>(m_eng550.GetX()), static_cast<float>(m_eng550.GetY()),
                  static_cast<float>(m_eng550.GetZ()), m_eng550.GetNamedAxes());
  ++m_linesRead;
  SimMove move;
  move.kind = m_eng550.GetKind();
  move.end[0] = static_cast<float>(m_eng550.GetX());
  move.end[1] = static_cast<float>(m_eng550.GetY());
  move.end[2] = static_cast<float>(m_eng550.GetZ());
  move.centre[0] = static_cast<float>(m_eng550.GetCentreX());
  move.centre[1] = static_cast<float>(m_eng550.GetCentreY());
  move.centre[2] = static_cast<float>(m_eng550.GetCentreZ());
  return Hand(move, m_eng550.GetT(), m_s.defaultFeed_mm_min);
}

template <class Reader>
CSimulation::Read CSimulation::ReadEng51x(Reader& reader, bool countBlocks) {
  if ((countBlocks && reader.GetBlockCount() == 0) || reader.IsFinished()) {
    g_simProgramEnd = true;
    return Read::kStopFeeding;
  }
  // A damaged block or record stops the simulation with the reader's
  // error, and nothing of it is drawn. A false result alone only ends a
  // block: its last move is handed on.
  if (reader.NeedsBlock() && !reader.ReadBlock()) {
    ErrorStop(reader.GetError());
    return Read::kStopFeeding;
  }
  EngMove out;
  reader.NextMove(&out);
  if (reader.GetError() != kEngNoError) {
    ErrorStop(reader.GetError());
    return Read::kStopFeeding;
  }
  ++m_linesRead;
  SimMove move;
  move.kind = out.kind;
  move.end[0] = out.x;
  move.end[1] = out.y;
  move.end[2] = out.z;
  move.centre[0] = out.cx;
  move.centre[1] = out.cy;
  move.centre[2] = out.cz;
  return Hand(move, reader.GetBlockTool(), m_s.defaultFeed_mm_min);
}

// --- Display and finish -----------------------------------------------------------------

void CSimulation::ShowFrame(bool withTime) {
  const SimViewPoint& p = m_feed.Last();
  const float machine[3] = {p.x, p.y, p.z};
  float work[3];
  for (int i = 0; i < 3; ++i) work[i] = static_cast<float>(machine[i] - m_s.planner.workOffset_mm[i]);
  m_host.ShowPosition(m_displayedLine, machine, work);
  if (withTime) m_host.ShowPlannedTime(FormatPlannedTime(m_plannedTime));
}

void CSimulation::NormalEnd() {
  g_simProgramEnd = true;
  m_host.SetRunState(RunState::Idle);
  m_host.ShowStatus(kTextFinished, 0, 1);
  m_host.LogEvent(kEventFinished);
  ShowFrame(true);
}

void CSimulation::Finish() {
  if (m_pointsAdded) m_host.AddPoint(m_feed.Last(), true);
  if (m_host.SimMode()) {
    ShowFrame(false);
    m_host.ShowStoppedLayout(g_simProgramEnd);
    if (!g_simProgramEnd && !m_errorStop) m_host.ShowStatus(kTextStopped, 0, 1);
  } else {
    m_host.ShowIdlePosition(m_displayedLine);
    m_host.PostSimulationEnd();
  }
  if (m_limitCode != 0) m_host.ShowStatus(kLimitTexts[m_limitCode + 3], 1, 2);
  CloseProgram();
  m_host.SetCurrentLine(m_displayedLine);
  g_simProgramEnd = false;
  g_simRunning = false;
}

}  // namespace

void SimulationThread(const SimulationSettings& settings, ISimulationHost& host) {
  plat::SetThreadName("simulation");
  auto simulation = std::make_unique<CSimulation>(settings, host);
  simulation->Run();
  g_simRunning = false;
}

// --- Helpers ---------------------------------------------------------------------------

void ApplyMirrorRotate(int orientation, SimMove* m) {
  if (orientation < 1 || orientation > 5) return;
  const int32_t kind = m->kind;
  const bool arc = Motion(kind) == kMoveArcCw || Motion(kind) == kMoveArcCcw;
  const int plane = PlaneOf(kind);
  float c[3] = {m->centre[0], m->centre[1], m->centre[2]};
  int32_t out = kind;
  auto turn = [&](float* v, float sx, float sy, bool swap) {
    const float x = v[0], y = v[1];
    v[0] = sx * (swap ? y : x);
    v[1] = sy * (swap ? x : y);
  };
  switch (orientation) {
    case 1:
      turn(m->end, 1, -1, false);
      turn(c, 1, -1, false);
      if (plane != kPlaneZX) out = Reversed(kind);
      break;
    case 2:
      turn(m->end, -1, 1, false);
      turn(c, -1, 1, false);
      if (plane != kPlaneYZ) out = Reversed(kind);
      break;
    case 3:  // (x, y) -> (y, -x)
    case 5:  // (x, y) -> (-y, x)
      turn(m->end, orientation == 3 ? 1 : -1, orientation == 3 ? -1 : 1, true);
      turn(c, orientation == 3 ? 1 : -1, orientation == 3 ? -1 : 1, true);
      if (arc) {
        if ((orientation == 3 && plane == kPlaneYZ) || (orientation == 5 && plane == kPlaneZX)) out = Reversed(out);
        if (plane == kPlaneZX) out = WithPlane(out, kPlaneYZ);
        if (plane == kPlaneYZ) out = WithPlane(out, kPlaneZX);
      }
      break;
    case 4:
      turn(m->end, -1, -1, false);
      turn(c, -1, -1, false);
      if (plane != kPlaneXY) out = Reversed(kind);
      break;
    default: break;
  }
  m->kind = out;
  if (arc) {
    m->centre[0] = c[0];
    m->centre[1] = c[1];
  }
}

void CProgramExtent::Reset() {
  for (bool& started : m_started) started = false;
}

void CProgramExtent::Update(float x, float y, float z, unsigned named) {
  const float v[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    std::atomic<float>& lo = g_progExtent[a];
    std::atomic<float>& hi = g_progExtent[a + 3];
    if (!m_started[a]) {
      if (!(named & (1u << a))) continue;
      lo = v[a];
      hi = v[a];
      m_started[a] = true;
    }
    if (v[a] < lo) lo = v[a];
    if (v[a] > hi) hi = v[a];
  }
}

std::string FormatPlannedTime(double seconds) {
  const auto t = seconds > 0 ? static_cast<uint64_t>(seconds) : uint64_t{0};
  auto part = [](uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return part(t / 3600) + ":" + part(t % 3600 / 60) + ":" + part(t % 60);
}

int TravelLimitCode(const SimulationSettings& s, const float point[3]) {
  for (int a = 0; a < 3; ++a) {
    const SimulationSettings::AxisLimit& l = s.limits[a];
    if (!l.check) continue;
    if (point[a] < l.lower) return -(a + 1);
    if (point[a] > l.upper) return a + 1;
  }
  return 0;
}
