#include "simmachine/simprogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "driver/drvcodes.h"
#include "interp/planner.h"
#include "simmachine/simspindle.h"

namespace {

template <class T>
T Get(const uint8_t* in) {
  T value;
  std::memcpy(&value, in, sizeof value);
  return value;
}

// Machine time of a run moment, for the spindle (which counts whole ms).
uint64_t Ms(double t) { return t <= 0 ? 0 : static_cast<uint64_t>(std::ceil(t)); }

bool Positive(double v) { return v > 0 && std::isfinite(v); }
double Or(double v, double fallback) { return Positive(v) ? v : fallback; }

// Motion values a machine that was never given any starts with.
constexpr double kFallbackSpeed = 6000;  // mm/min
constexpr double kFallbackAccel = 500;   // mm/s^2
constexpr double kFallbackZSpeed = 2500;
// A planned block that claims this long (or no number) was planned from
// values that make no sense; it is timed at the rapid speed instead.
constexpr double kLongestBlock = 1e6;

class PointCollector final : public IPlannedPointSink {
 public:
  explicit PointCollector(std::vector<std::array<double, 3>>& points) : m_points(points) {}
  void AddPlannedPoint(const PlannedPoint& p) override { m_points.push_back({p.x, p.y, p.z}); }

 private:
  std::vector<std::array<double, 3>>& m_points;
};

// The plane axes of an arc kind: (first, second) of XY, ZX, YZ.
void PlaneAxes(int32_t kind, int* a, int* b) {
  switch ((kind >> 8) & 0xFF) {
    case kSimPlaneZX: *a = 2, *b = 0; break;
    case kSimPlaneYZ: *a = 1, *b = 2; break;
    default: *a = 0, *b = 1; break;
  }
}

// The axis an arc's plane leaves out is 3 minus the sum of the plane's axes.
int PlaneAxisSum(int32_t kind) {
  int a, b;
  PlaneAxes(kind, &a, &b);
  return a + b;
}

}  // namespace

SimProgram::SimProgram(SimAxes& axes, SimSpindle& spindle)
    : m_axes(axes),
      m_spindle(spindle),
      m_planner(std::make_unique<CPathPlanner>()),
      m_lastSegment(std::make_unique<PlannerSegment>()) {
  for (int i = 0; i < 6; ++i) m_offsets[i].system = static_cast<uint32_t>(i + 1);
}

SimProgram::~SimProgram() = default;

// --- Commands ----------------------------------------------------------------------

bool SimProgram::Command(uint16_t cmd, uint16_t high, const uint8_t* in, uint32_t inSize, uint64_t nowMs) {
  const double t = static_cast<double>(nowMs);
  auto f32 = [&] { return static_cast<double>(Get<float>(in)); };
  switch (cmd) {
    case DRV_RUN_BLOCK: m_runBlock = Get<DrvRunBlock>(in); return true;
    case DRV_BREAKPOINT_RECORD_85:
      // 0x85 starts a new set of records; 0x8b and 0x8c follow it.
      m_brk85 = Get<DrvBreakpointRecord>(in);
      m_brk8b.reset();
      m_brk8c.reset();
      return true;
    case DRV_BREAKPOINT_RECORD_8B: m_brk8b = Get<DrvBreakpointRecord>(in); return true;
    case DRV_BREAKPOINT_RECORD_8C: m_brk8c = Get<DrvBreakpointRecord>(in); return true;
    case DRV_RUN_STATE:
      m_runState = Get<uint16_t>(in);
      switch (m_runState) {
        case 1:
          if (m_hold == Hold::Lifting || m_hold == Hold::Paused)
            Resume();
          else if (m_phase == Phase::None || m_phase == Phase::Ended)
            Start(t);
          break;
        case 2: Pause(t); break;
        case 3: Stop(); break;
        case 4:
          // The controller counts the run as complete: the report is taken,
          // and a run it no longer follows does not go on by itself.
          m_runEnded = false;
          if (m_phase != Phase::None && m_phase != Phase::Ended) Abort();
          break;
        default: break;
      }
      return true;
    case DRV_RESET_PROGRAM:
      // The program is forgotten; what the run start sends stays.
      Abort();
      m_runEnded = false;
      return true;
    case DRV_ORIENTATION: m_orientation = Get<DrvOrientationRecord>(in); return true;
    case DRV_PATTERN_TYPE:
      m_patternType = Get<uint16_t>(in);
      std::memset(m_pattern, 0, sizeof m_pattern);
      return true;
    case DRV_PATTERN_RECORD:
      std::memset(m_pattern, 0, sizeof m_pattern);
      std::memcpy(m_pattern, in, std::min<size_t>(inSize, sizeof m_pattern));
      return true;
    case DRV_TOOL_SELECTION: m_tool = Get<uint16_t>(in); return true;
    case DRV_TOOL_CHANGE_ACK: m_toolRequest = false; return true;
    case DRV_TOOL_CHANGE_PROMPT: m_toolPrompt = Get<uint32_t>(in) != 0; return true;
    case DRV_ACTIVE_WCS: m_activeWcs = static_cast<int32_t>(Get<uint32_t>(in)); return true;
    case DRV_WORK_OFFSET: {
      const auto rec = Get<DrvWorkOffsetRecord>(in);
      if (rec.system >= 1 && rec.system <= 6) m_offsets[rec.system - 1] = rec;
      return true;
    }
    case DRV_AXIS_WORK_ORIGIN:
      for (int a = 0; a < SimAxes::kAxes; ++a)
        if (high & (1u << a)) m_workOrigin[a] = std::isfinite(f32()) ? f32() : 0.0;
      return true;
    case DRV_SAFE_HEIGHT: m_safeHeight = std::isfinite(f32()) ? f32() : m_safeHeight; return true;
    case DRV_LIFT_AMOUNT:
      if (high == 1 || high == 2) m_liftAmount[high - 1] = f32();
      return true;
    case DRV_STOP_ACTION:
      if (high == 1 || high == 2) m_stopAction[high - 1] = static_cast<int>(Get<uint32_t>(in));
      return true;
    case DRV_SPINDLE_STOP_FLAGS: m_spindleStopFlags = Get<uint16_t>(in); return true;
    case DRV_USER_PASSWORD: std::memcpy(m_password, in, sizeof m_password); return true;
    case DRV_G00_FIXED_SPEED: m_rapidFixed = Get<uint32_t>(in) != 0; return true;
    case DRV_INTERP_MODE: m_interpMode = Get<uint16_t>(in); return true;
    case DRV_JERK: m_jerk = f32(); return true;
    case DRV_CORNER_TOLERANCE: m_cornerTolerance = f32(); return true;
    case DRV_CORNER_ACCEL: m_cornerAccel = f32(); return true;
    case DRV_REF_CIRCLE_RADIUS: m_refRadius = f32(); return true;
    case DRV_REF_CIRCLE_SPEED: m_refSpeed = f32(); return true;
    case DRV_ARC_MIN_SPEED: m_arcMinSpeed = f32(); return true;
    case DRV_ARC_RADIUS_TOL: m_arcTolerance = f32(); return true;
    default: return false;
  }
}

// --- Run states --------------------------------------------------------------------

void SimProgram::Start(double t) {
  m_t = t;
  m_hold = Hold::None;
  m_runEnded = false;
  m_endCode = m_errorLine = 0;
  m_toolRequest = false;
  m_motionCode = 0;
  if (m_axes.Blocked(m_axes.PathGroup())) return;  // nothing moves under an emergency stop or alarm
  if (!m_runBlock) {
    Finish(t, 301, 0);  // nothing was named to run
    return;
  }
  const DrvRunBlock& b = *m_runBlock;
  SimRunRequest run;
  run.block = b;
  // The modal state of the start line comes with record 0x85.
  if (m_brk85) run.resume = *m_brk85;
  run.orientation = m_orientation;
  std::memcpy(run.password, m_password, sizeof run.password);
  run.patternType = m_patternType;
  std::memcpy(run.pattern, m_pattern, sizeof run.pattern);
  run.safeHeight_mm = m_safeHeight;

  m_runWcs = b.activeWcs >= 54 && b.activeWcs <= 59 ? b.activeWcs : m_activeWcs;
  m_activeWcs = m_runWcs;
  m_rapidSpeed = Or(b.rapidSpeed_mm_min, Or(m_axes.AxisSettings(1).speed, kFallbackSpeed));
  m_defaultFeed = Or(b.defaultFeed_mm_min, m_rapidSpeed);
  m_defaultFeedOnly = b.useDefaultFeed != 0;
  m_defaultSpindleOnly = b.useDefaultSpindleSpeed != 0;
  m_defaultSpindle =
      std::isfinite(b.defaultSpindleSpeed_rpm) ? std::clamp<double>(b.defaultSpindleSpeed_rpm, 0, 65535) : 0;
  m_pathGroup = m_axes.PathGroup();
  m_leadZ = 2;
  for (int a = 2; a < SimAxes::kAxes; ++a)
    if (m_pathGroup & (1u << a)) {
      m_leadZ = a;
      break;
    }
  m_line = std::max(b.startLine, 0);
  m_source = std::make_unique<CSimProgramSource>(run);
  m_sourceDone = false;
  m_event.reset();
  m_blockActive = false;
  RestartPlanner();

  // The spindle comes up to speed before the first move.
  if (m_defaultSpindleOnly || m_spindle.Speed() == 0) m_spindle.SetSpeed(static_cast<uint16_t>(m_defaultSpindle));
  m_spindleWanted = true;
  m_spindle.On(Ms(t));
  m_phase = Phase::Spinning;
}

void SimProgram::RestartPlanner() {
  const SimAxes::Settings& x = m_axes.AxisSettings(1);
  const SimAxes::Settings& z = m_axes.AxisSettings(3);
  const double fastest = std::max({m_rapidSpeed, m_defaultFeed, kFallbackSpeed});
  PlannerSettings s;
  s.mode = m_interpMode;
  s.idleSpeed_mm_min = m_rapidSpeed;
  s.plungeSpeed_mm_min = Or(z.plungeSpeed, kFallbackZSpeed);
  s.liftSpeed_mm_min = Or(z.liftSpeed, kFallbackZSpeed);
  s.startSpeed_mm_min = std::isfinite(x.startSpeed) ? std::max(0.0, x.startSpeed) : 0;
  // The run start sends the path acceleration with its working factor, as
  // the planner applies it again.
  s.linearAccel_mm_s2 = Or(x.accel / 1.1, kFallbackAccel);
  s.turningAccel_mm_s2 = Or(m_cornerAccel / 1.2, 800);
  s.jerk_mm_s3 = Or(m_jerk, 12000);
  for (int i = 0; i < 3; ++i) s.axisMaxSpeed_mm_min[i] = Or(m_axes.AxisSettings(i + 1).maxSpeed, fastest);
  s.arcMinSpeed_mm_min = std::isfinite(m_arcMinSpeed) ? std::max(0.0, m_arcMinSpeed) : 0;
  s.refCircleRadius_mm = std::isfinite(m_refRadius) ? std::max(0.0, m_refRadius) : 0;
  s.refCircleSpeed_mm_min = std::isfinite(m_refSpeed) ? std::max(0.0, m_refSpeed) : 0;
  s.angularTolerance_mm = std::isfinite(m_cornerTolerance) ? std::max(0.0, m_cornerTolerance) : 0.02;
  m_pos = ProgramPosition();
  s.machinePos_mm = m_pos;
  s.workOffset_mm = {0, 0, 0};
  s.tool = m_tool > 0 ? m_tool : 1;
  if (!m_planner->Configure(s)) {
    s.mode = 2;  // an interpolation mode the planner does not know
    m_planner->Configure(s);
  }
  m_planner->InitPlanner();
  m_planner->ResetPlanner();
  m_fedTo = m_pos;
  *m_lastSegment = PlannerSegment{};
  m_helixRest.reset();
}

void SimProgram::Pause(double t) {
  if (!Moving()) return;
  if (m_hold == Hold::Lifting || m_hold == Hold::Paused || m_hold == Hold::Stopping) return;
  const std::array<double, 3> now = ProgramPosition();
  if (m_hold == Hold::None) {
    // Where the program goes on from, and whether the spindle was to turn.
    m_holdPoint = m_pos;
    m_spindleWasOn =
        m_spindle.GetState() == SimSpindle::State::Running || m_spindle.GetState() == SimSpindle::State::Starting;
    if (m_phase == Phase::Dwell) m_dwellLeft = std::max(0.0, m_waitUntil - t);
  }
  m_hold = Hold::Lifting;
  StartStraight({now[0], now[1], LiftTarget(0, now[2])}, Or(m_axes.AxisSettings(3).liftSpeed, m_rapidSpeed));
}

void SimProgram::Resume() { m_hold = Hold::Restarting; }

void SimProgram::Stop() {
  if (m_phase == Phase::None || m_phase == Phase::Ended || m_hold == Hold::Stopping) return;
  m_source.reset();
  m_event.reset();
  m_toolRequest = false;
  const std::array<double, 3> now = ProgramPosition();
  m_hold = Hold::Stopping;
  StartStraight({now[0], now[1], LiftTarget(1, now[2])}, Or(m_axes.AxisSettings(3).liftSpeed, m_rapidSpeed));
}

void SimProgram::Abort() {
  m_source.reset();
  m_event.reset();
  m_blockActive = false;
  m_toolRequest = false;
  m_phase = Phase::None;
  m_hold = Hold::None;
  m_axes.HoldPath();
}

// The emergency stop or an axis alarm has stopped the axes where they
// are: the run is over, without a lift and without an end report (the
// controller sees the alarm itself).
void SimProgram::Halt() { Abort(); }

void SimProgram::Finish(double t, uint32_t code, int32_t line) {
  m_axes.HoldPath();
  if (m_spindleWanted || m_spindle.Turning()) m_spindle.Off(Ms(t));
  m_spindleWanted = false;
  m_runEnded = true;
  m_endCode = code;
  m_errorLine = static_cast<uint32_t>(std::max(line, 0));
  m_phase = Phase::Ended;
  m_hold = Hold::None;
  m_source.reset();
  m_event.reset();
  m_blockActive = false;
  m_toolRequest = false;
}

bool SimProgram::Moving() const {
  return m_phase == Phase::Spinning || m_phase == Phase::Path || m_phase == Phase::Dwell ||
         m_phase == Phase::ToolWait;
}

// --- The run in time ------------------------------------------------------------------

void SimProgram::Advance(uint64_t nowMs) {
  const double tEnd = static_cast<double>(nowMs);
  if (m_phase == Phase::None || m_phase == Phase::Ended) {
    m_t = std::max(m_t, tEnd);
    return;
  }
  while (m_t < tEnd) {
    if (Moving() && m_hold != Hold::Paused && m_axes.Blocked(m_pathGroup)) {
      Halt();
      m_t = tEnd;
      return;
    }
    if (m_hold != Hold::None) {
      AdvanceHold(tEnd);
      continue;
    }
    switch (m_phase) {
      case Phase::Spinning: {
        m_spindle.Advance(Ms(m_t));
        const SimSpindle::State state = m_spindle.GetState();
        if (m_spindleWanted ? state == SimSpindle::State::Running : state == SimSpindle::State::Off) {
          m_phase = Phase::Path;
          break;
        }
        // Stopped or started from outside meanwhile: as the program wants it.
        if (m_spindleWanted && (state == SimSpindle::State::Off || state == SimSpindle::State::Stopping))
          m_spindle.On(Ms(m_t));
        if (!m_spindleWanted && (state == SimSpindle::State::Running || state == SimSpindle::State::Starting))
          m_spindle.Off(Ms(m_t));
        const double settles = static_cast<double>(m_spindle.SettlesAt());
        m_t = settles <= tEnd ? std::max(m_t, settles) : tEnd;
        if (settles <= tEnd) m_spindle.Advance(Ms(m_t));
        break;
      }
      case Phase::Dwell:
        if (m_waitUntil <= tEnd) {
          m_t = std::max(m_t, m_waitUntil);
          m_phase = Phase::Path;
        } else {
          m_t = tEnd;
        }
        break;
      case Phase::ToolWait:
        // The tool is changed once the controller has taken up the request.
        if (m_toolRequest) {
          m_t = tEnd;
        } else {
          m_tool = static_cast<uint16_t>(m_pendingTool);
          m_phase = Phase::Path;
        }
        break;
      case Phase::Path: AdvancePath(tEnd); break;
      default: m_t = tEnd; break;
    }
  }
}

void SimProgram::AdvanceHold(double tEnd) {
  switch (m_hold) {
    case Hold::Lifting:
      if (AdvanceStraight(tEnd, m_straight)) {
        if ((m_spindleStopFlags & 1) && m_spindle.Turning()) m_spindle.Off(Ms(m_t));
        m_axes.HoldPath();
        m_hold = Hold::Paused;
      }
      break;
    case Hold::Paused: m_t = tEnd; break;
    case Hold::Restarting: {
      m_spindle.Advance(Ms(m_t));
      const SimSpindle::State state = m_spindle.GetState();
      if (!m_spindleWasOn || state == SimSpindle::State::Running) {
        m_hold = Hold::Lowering;
        StartStraight(m_holdPoint, Or(m_axes.AxisSettings(3).plungeSpeed, m_defaultFeed));
        break;
      }
      if (state == SimSpindle::State::Off || state == SimSpindle::State::Stopping) m_spindle.On(Ms(m_t));
      const double settles = static_cast<double>(m_spindle.SettlesAt());
      m_t = settles <= tEnd ? std::max(m_t, settles) : tEnd;
      break;
    }
    case Hold::Lowering:
      if (AdvanceStraight(tEnd, m_straight)) {
        m_hold = Hold::None;
        if (m_phase == Phase::Dwell) m_waitUntil = m_t + m_dwellLeft;
      }
      break;
    case Hold::Stopping:
      if (AdvanceStraight(tEnd, m_straight)) {
        if ((m_spindleStopFlags & 2) && m_spindle.Turning()) m_spindle.Off(Ms(m_t));
        m_spindleWanted = false;
        Abort();
      }
      break;
    case Hold::None: break;
  }
}

void SimProgram::AdvancePath(double tEnd) {
  while (m_t < tEnd && m_phase == Phase::Path && m_hold == Hold::None) {
    if (!m_blockActive) {
      if (NextBlock()) continue;
      // The planned path has run out: what it stopped for comes now.
      if (m_event) {
        const SimStep event = *m_event;
        m_event.reset();
        HandleEvent(event, m_t);
      } else {
        Finish(m_t, 100, m_line);
      }
      continue;
    }
    const double rate = m_blockRapid && m_rapidFixed ? 1.0 : m_axes.FeedOverride();
    if (!(rate > 0)) {
      PlaceAxes(m_pos, 0);  // held by an override of 0
      m_t = tEnd;
      return;
    }
    const double remaining = m_blockDuration - m_blockElapsed;
    const double available = (tEnd - m_t) / 1000.0 * rate;
    if (available >= remaining) {
      m_t += remaining / rate * 1000.0;
      m_blockElapsed = m_blockDuration;
    } else {
      m_blockElapsed += available;
      m_t = tEnd;
    }
    const std::array<double, 3> p = BlockPoint(m_blockDuration > 0 ? m_blockElapsed / m_blockDuration : 1.0);
    const double speed = m_blockDuration > 0 ? m_blockAt.back() / m_blockDuration * rate : 0.0;
    if (!PlaceAxes(p, speed)) {
      LimitHit(m_t);
      return;
    }
    m_pos = p;
    if (m_blockElapsed >= m_blockDuration) m_blockActive = false;
  }
}

bool SimProgram::NextBlock() {
  Feed();
  m_planned.clear();
  PointCollector sink(m_planned);
  int32_t info = 0, count = 0;
  double duration = 0;
  if (m_planner->GetPlannedPoints(info, duration, count, sink) == 0) return false;
  m_block.clear();
  m_blockAt.clear();
  m_block.push_back(m_pos);
  m_blockAt.push_back(0);
  for (const auto& p : m_planned) {
    const auto& q = m_block.back();
    const double d =
        std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    m_block.push_back(p);
    m_blockAt.push_back(m_blockAt.back() + (std::isfinite(d) ? d : 0));
  }
  if (!(duration >= 0) || !(duration < kLongestBlock)) duration = m_blockAt.back() / (m_rapidSpeed / 60.0);
  m_blockDuration = duration;
  m_blockElapsed = 0;
  m_blockActive = true;
  const int32_t line = m_planner->GetPlannerLine();
  if (line > 0) m_line = line;
  const int motion = static_cast<int>((m_planner->GetPlannerKindTool() >> 16) & 0xFF);
  m_motionCode = static_cast<uint16_t>(motion <= 3 ? motion : 1);
  m_blockRapid = motion == 0;
  return true;
}

std::array<double, 3> SimProgram::BlockPoint(double fraction) const {
  const double total = m_blockAt.back();
  if (fraction >= 1.0 || total <= 0) return m_block.back();
  const double s = std::max(0.0, fraction) * total;
  const size_t i = static_cast<size_t>(std::upper_bound(m_blockAt.begin(), m_blockAt.end(), s) - m_blockAt.begin());
  if (i >= m_block.size()) return m_block.back();
  const double len = m_blockAt[i] - m_blockAt[i - 1];
  const double u = len > 0 ? (s - m_blockAt[i - 1]) / len : 1.0;
  std::array<double, 3> p;
  for (int k = 0; k < 3; ++k) p[k] = m_block[i - 1][k] + (m_block[i][k] - m_block[i - 1][k]) * u;
  return p;
}

// Hands the planner moves until its ring is full or the program comes to a
// step the path has to stop for.
void SimProgram::Feed() {
  while (!m_event && !m_sourceDone && m_source && !m_planner->IsPlannerRingFull()) {
    if (m_planner->PlannerWantsSegment() && m_helixRest) {
      // The planner follows an arc in its plane only: the rest of a helix
      // goes straight on to the arc's end.
      *m_lastSegment = *m_helixRest;
      m_helixRest.reset();
    } else if (m_planner->PlannerWantsSegment()) {
      SimStep s;
      if (!m_source->Next(&s)) {
        m_sourceDone = true;
        break;
      }
      if (s.type == SimStep::kHome) {
        // The reference point: machine coordinates 0 of X, Y and Z.
        std::array<double, 3> home{};
        for (int i = 0; i < 3; ++i) home[i] = -m_workOrigin[i < 2 ? i : m_leadZ] - Shift(i);
        s.type = SimStep::kMove;
        s.kind = kSimRapid;
        for (int i = 0; i < 3; ++i) s.end[i] = home[i];
      }
      if (s.type != SimStep::kMove) {
        m_event = s;
        break;
      }
      if (!ToSegment(s, m_lastSegment.get())) {
        SimStep error;
        error.type = SimStep::kError;
        error.error = 307;  // arc radius out of tolerance
        error.line = s.line;
        m_event = error;
        break;
      }
      if (SimIsArc(s.kind)) {
        const int normal = 3 - PlaneAxisSum(s.kind);
        if (std::fabs(s.end[normal] - m_fedTo[normal]) > 1e-6) {
          m_helixRest = std::make_unique<PlannerSegment>(*m_lastSegment);
          m_helixRest->kind = kSimFeed;
        }
      }
      for (int i = 0; i < 3; ++i) m_fedTo[i] = s.end[i];
    }
    m_planner->AddPlannerSegment(*m_lastSegment, false);
  }
}

bool SimProgram::ToSegment(const SimStep& s, PlannerSegment* r) {
  *r = PlannerSegment{};
  r->kind = s.kind;
  for (int i = 0; i < 3; ++i) {
    r->end[i] = s.end[i];
    r->centre[i] = s.centre[i];
  }
  r->line = s.line;
  r->tool = m_tool > 0 ? m_tool : 1;
  r->spindleSpeed = m_spindle.Speed();
  double feed =
      s.kind == kSimRapid ? m_rapidSpeed : (m_defaultFeedOnly || !Positive(s.feed) ? m_defaultFeed : s.feed);
  r->feed = feed / 60.0;
  if (!SimIsArc(s.kind)) return true;
  // The arc's start and end must lie on one circle about its centre.
  int a, b;
  PlaneAxes(s.kind, &a, &b);
  const double rs = std::hypot(m_fedTo[a] - s.centre[a], m_fedTo[b] - s.centre[b]);
  const double re = std::hypot(s.end[a] - s.centre[a], s.end[b] - s.centre[b]);
  const double tolerance = std::max(std::isfinite(m_arcTolerance) ? m_arcTolerance : 1.0, 0.001);
  return std::fabs(rs - re) <= tolerance;
}

void SimProgram::HandleEvent(const SimStep& s, double t) {
  if (s.line > 0 && s.type != SimStep::kError) m_line = s.line;  // the machine has come to it
  switch (s.type) {
    case SimStep::kSpindleOn: {
      double speed = m_defaultSpindleOnly ? m_defaultSpindle : s.speed;
      if (!Positive(speed)) {
        if (m_spindle.Speed() == 0) {
          Finish(t, 124, s.line);  // no speed given and the default not in use
          return;
        }
        speed = m_spindle.Speed();
      }
      m_spindle.SetSpeed(static_cast<uint16_t>(std::min(speed, 65535.0)));
      m_spindleWanted = true;
      m_spindle.On(Ms(t));
      m_phase = Phase::Spinning;
      break;
    }
    case SimStep::kSpindleOff:
      m_spindleWanted = false;
      m_spindle.Off(Ms(t));
      m_phase = Phase::Spinning;
      break;
    case SimStep::kSpindleSpeed:
      if (!m_defaultSpindleOnly && Positive(s.speed))
        m_spindle.SetSpeed(static_cast<uint16_t>(std::min(s.speed, 65535.0)));
      break;
    case SimStep::kToolChange:
      if (s.tool == m_tool || s.tool < 0 || s.tool > 0xFFFF) break;
      if (m_toolPrompt) {
        m_toolRequest = true;
        m_pendingTool = s.tool;
        m_phase = Phase::ToolWait;
      } else {
        m_tool = static_cast<uint16_t>(s.tool);
      }
      break;
    case SimStep::kDwell:
      m_waitUntil = t + std::clamp(s.seconds, 0.0, 1e6) * 1000.0;
      m_phase = Phase::Dwell;
      break;
    case SimStep::kWorkSystem:
      if (s.wcs >= 54 && s.wcs <= 59 && s.wcs != m_activeWcs) {
        m_activeWcs = s.wcs;
        // The same spot has other program coordinates now; the path goes on from there.
        RestartPlanner();
      }
      break;
    case SimStep::kEnd: Finish(t, 100, m_line); break;
    case SimStep::kError: Finish(t, static_cast<uint32_t>(s.error), s.line); break;
    default: break;
  }
}

void SimProgram::StartStraight(const std::array<double, 3>& to, double speedMmMin) {
  m_straight.from = ProgramPosition();
  m_straight.to = to;
  m_straight.speed = Or(speedMmMin, kFallbackZSpeed) / 60.0;
  double sq = 0;
  for (int i = 0; i < 3; ++i) sq += (to[i] - m_straight.from[i]) * (to[i] - m_straight.from[i]);
  m_straight.length = std::isfinite(sq) ? std::sqrt(sq) : 0;
  m_straight.done = 0;
}

// A straight move at constant speed (the lifts and the return of a pause
// or a stop). True when it has arrived, or a limit has ended it.
bool SimProgram::AdvanceStraight(double tEnd, Straight& m) {
  const double left = m.length - m.done;
  if (left <= 0) {
    m_axes.HoldPath();
    return true;
  }
  const double needMs = left / m.speed * 1000.0;
  const double dt = std::min(tEnd - m_t, needMs);
  m.done = dt >= needMs ? m.length : m.done + m.speed * dt / 1000.0;
  m_t += dt;
  std::array<double, 3> p;
  for (int i = 0; i < 3; ++i) p[i] = m.from[i] + (m.to[i] - m.from[i]) * (m.done / m.length);
  if (!PlaceAxes(p, m.speed)) return true;
  if (m.done < m.length) return false;
  m_axes.HoldPath();
  return true;
}

void SimProgram::LimitHit(double t) {
  // Which travel limit ended the path: X, Y, then Z, + before -.
  const int axes[3] = {1, 2, m_leadZ + 1};
  for (int i = 0; i < 3; ++i)
    for (int dir : {1, -1})
      if (m_axes.LimitPassed(axes[i], dir)) {
        Finish(t, static_cast<uint32_t>(308 + 2 * i + (dir < 0 ? 1 : 0)), m_line);
        return;
      }
  Halt();
}

// --- Coordinates ------------------------------------------------------------------

double SimProgram::Shift(int axis) const {
  auto offset = [&](int wcs, int i) {
    const DrvWorkOffsetRecord& r = m_offsets[static_cast<size_t>(std::clamp(wcs, 54, 59) - 54)];
    const double v = i == 0 ? r.x : i == 1 ? r.y : r.z;
    return std::isfinite(v) ? v : 0.0;
  };
  return offset(m_activeWcs, axis) - offset(m_runWcs, axis);
}

std::array<double, SimAxes::kAxes> SimProgram::MachineTarget(const std::array<double, 3>& p) const {
  std::array<double, SimAxes::kAxes> target;
  target.fill(std::numeric_limits<double>::quiet_NaN());
  target[0] = m_workOrigin[0] + Shift(0) + p[0];
  target[1] = m_workOrigin[1] + Shift(1) + p[1];
  for (int a = 2; a < SimAxes::kAxes; ++a)
    if (m_pathGroup & (1u << a)) target[a] = m_workOrigin[a] + Shift(2) + p[2];
  return target;
}

std::array<double, 3> SimProgram::ProgramPosition() const {
  return {m_axes.Coordinate(1) - m_workOrigin[0] - Shift(0), m_axes.Coordinate(2) - m_workOrigin[1] - Shift(1),
          m_axes.Coordinate(m_leadZ + 1) - m_workOrigin[m_leadZ] - Shift(2)};
}

bool SimProgram::PlaceAxes(const std::array<double, 3>& p, double speed) {
  return m_axes.FollowPath(m_pathGroup, MachineTarget(p), speed);
}

// Where Z goes when the run pauses (which 0) or stops (1): up by the lift
// amount (action 1) or up to the safe height (action 2), never down. A
// drive does not lift past its travel: the lift ends a hair below the
// lowest upper bound (soft limit, + switch, an origin switch at the top) of
// the Z heads the run moves, so it holds there instead of tripping a limit
// or an origin alarm that ends the run.
double SimProgram::LiftTarget(int which, double z) const {
  double target = z;
  if (m_stopAction[which] == 1 && std::isfinite(m_liftAmount[which])) target = z + m_liftAmount[which];
  if (m_stopAction[which] == 2) target = m_safeHeight;
  constexpr double kMargin = 1e-6;  // mm, far below a pulse: rounding never reaches the bound
  for (int a = 2; a < SimAxes::kAxes; ++a)
    if (m_pathGroup & (1u << a)) target = std::min(target, z + m_axes.RoomUp(a + 1) - kMargin);
  return std::max(z, target);
}

// --- Status --------------------------------------------------------------------------

uint16_t SimProgram::InputBits() const {
  uint16_t w = 0;
  if (m_toolRequest) w |= DRV_IN_TOOL_CHANGE_REQUEST;
  if (m_runEnded) w |= DRV_IN_RUN_ENDED;
  return w;
}

void SimProgram::FillStatus(DrvStatusBlock& s) const {
  s.currentLine = static_cast<uint32_t>(std::max(m_line, 0));
  s.motionCode = m_motionCode;
  s.endCode = m_runEnded ? m_endCode : 0;
  s.errorLine = m_runEnded ? m_errorLine : 0;
  s.toolNumber = m_tool;
  s.activeWcs = static_cast<uint32_t>(m_activeWcs);
  s.inputWord |= InputBits();
}

SimRunView SimProgram::View() const {
  SimRunView v;
  v.runBlock = m_runBlock;
  v.brk85 = m_brk85;
  v.brk8b = m_brk8b;
  v.brk8c = m_brk8c;
  v.runState = m_runState;
  v.running = m_phase != Phase::None && m_phase != Phase::Ended;
  v.paused = m_hold == Hold::Paused;
  v.ended = m_runEnded;
  v.endCode = m_endCode;
  v.errorLine = m_errorLine;
  v.line = m_line;
  return v;
}
