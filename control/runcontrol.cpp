#include "control/runcontrol.h"

#include <cmath>
#include <cstdio>

#include "common/langstr.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/motionframe.h"
#include "control/movewait.h"
#include "control/returnmoves.h"
#include "control/runlayout.h"
#include "control/runstartrecords.h"
#include "control/stopmachine.h"
#include "driver/drv.h"
#include "interp/simulation.h"
#include "platform/system/timing.h"

std::atomic<bool> g_clearTrackOnStart{true};
std::atomic<bool> g_toolOutputOn{false};
WorkerSlot g_simThread{false};

namespace {

// How long a new simulation waits for the previous one's thread to end.
constexpr int kSimulationEndWaitMs = 5000;

}  // namespace

CRunControl::CRunControl(IMotionFrame& frame) : m_frame(frame) {
  g_simRunning = false;
  g_simProgramEnd = false;
  g_workOriginThread = false;
  g_fixedPointThread = false;
  g_toolChangeThread = false;
  g_fixToolMode = 0;
  g_clearTrackOnStart = true;
  m_messageBox = [this](int id) { m_frame.ShowNotice(id); };
  m_now = [] { return std::time(nullptr); };
  MachineInterlock().SetSimulationModeSource(&m_bSimulationMode);
}

CRunControl::~CRunControl() {
  if (MachineInterlock().SimulationModeSource() == &m_bSimulationMode)
    MachineInterlock().SetSimulationModeSource(nullptr);
}

std::string CRunControl::GetProgramPath() const { return m_strSimPath; }

int CRunControl::NowMonthSeconds() const { return MonthSeconds(m_now()); }

void CRunControl::LogEvent(int code, int detail) { m_frame.LogEvent(code, detail); }

void CRunControl::ResetRange() {
  FrameData& f = m_frame.Data();
  f.m_nRangeStart = 0;
  f.m_nRangeEnd = 0x7FFFFFFF;
}

// --- Layouts ---------------------------------------------------------------------

bool CRunControl::ShowJogModeIfManualPage() {
  if (!m_frame.ManualPageShown()) return false;
  const std::string text = JogModeText(g_jogMode);
  if (!text.empty()) m_frame.ShowModeText(text);
  return true;
}

void CRunControl::ShowIdleTexts() {
  m_frame.ShowMachineState(LangStr(40269));
  ShowJogModeIfManualPage();
  // "Stopped" names the loaded program: it is logged only for a run that
  // was stopped, not for every idle screen (a go-to, a search, an alarm).
  if (m_bLogStop) LogEvent(3);
  m_bLogStop = false;
}

void CRunControl::ApplyLayout(const RunStateLayout& l) {
  if (l.known) m_frame.ShowLayout(l);
}

void CRunControl::ApplyIdleLayout() {
  ApplyLayout(LayoutOfRunState(RunState::Idle, true, g_breakpointAvailable != 0));
}

void CRunControl::ShowRunState(RunState state, bool full) {
  // A worker's call waits for the UI thread to show it.
  m_frame.RunOnUiThread([this, state, full] { ShowRunStateHere(state, full); });
}

void CRunControl::ShowRunStateHere(RunState state, bool full) {
  FrameData& f = m_frame.Data();
  RunStateLayout layout = LayoutOfRunState(state, full, g_breakpointAvailable != 0);
  if (!layout.known) return;
  switch (state) {
    case RunState::AutoRun:
      m_frame.ShowModeText(LangStr(40423));
      m_frame.ShowMachineState(LangStr(40267));
      if (f.m_bSpindleRunning && m_bLogRunStart) {
        LogEvent(1);
        m_bLogRunStart = false;
      }
      break;
    case RunState::AutoRunPaused:
      m_frame.ShowMachineState(LangStr(40268));
      LogEvent(2);
      break;
    case RunState::Idle:
      if (!full) break;
      if (f.m_bQuietIdle) {
        f.m_bQuietIdle = false;
      } else if (!f.m_bRunFinished) {
        ShowIdleTexts();
      }
      break;
    default: break;
  }
  ApplyLayout(layout);
  if (state == RunState::Idle && full) m_frame.FocusManualPage();
}

// --- Stop and pause ----------------------------------------------------------------

// The simulation thread follows the run state by itself; without one only
// the layout changes.
void CRunControl::SignalSimulation(RunState state, int textId, int logCode, bool full) {
  if (g_simRunning) {
    SetRunState(state);
    m_frame.ShowStatusMessage(LangStr(textId), 0);
    LogEvent(logCode);
  }
  ShowRunState(state, full);
}

void CRunControl::EndRepetition() {
  FrameData& f = m_frame.Data();
  f.m_nCyclesDone = 0;
  g_cycleCount = 1;
  f.m_bNextCyclePending = false;
}

void CRunControl::StopRun() {
  FrameData& f = m_frame.Data();
  const RunState state = m_nRunState;

  // Every stop ends a repeated run, whatever holds the machine now (the
  // return after machining, a tool change between cycles, a paused
  // return): no cycle starts by itself once the operator has stopped.
  EndRepetition();
  const MachineAction holder = TakeMachineBackForStop(state, m_bSimulationMode);
  if (m_bSimulationMode) {
    StopIdleMovers(holder, true);
    return SignalSimulation(RunState::Idle, 40266, 6, false);
  }
  m_bLogStop = state == RunState::AutoRun || state == RunState::AutoRunPaused;
  if (state == RunState::SingleAxisMove || state == RunState::ZHeadChange) {
    m_frame.ShowMachineState(LangStr(40269));
    DrvStopAxes(1, 2, 3);
    // The monitor ends a step only while the state is still 22: a step
    // stopped here would otherwise count as moving from now on and keep
    // the go-to, the simulation mode and the loads off.
    g_singleAxisMove = 0;
    SetRunState(RunState::Idle);
    ApplyIdleLayout();
    return;
  }
  if (state == RunState::ReturnToWorkOrigin || state == RunState::ReturnToFixedPoint) {
    m_frame.ShowMachineState(LangStr(40269));
    ShowJogModeIfManualPage();
    DrvStopAxes(1, 2, 3);
    m_frame.ShowStatusMessage(LangStr(state == RunState::ReturnToWorkOrigin ? 40419 : 40426), 0);
    SetRunState(RunState::Idle);
    ApplyIdleLayout();
    return;
  }
  if (state == RunState::CommandExecution || state == RunState::CommandExecutionPaused) {
    SetRunState(RunState::Idle);
    ShowRunState(RunState::Idle, true);
    for (int& t : f.m_runStartTime) t = 0;
    DrvSetRunState(DrvRunPhase::Stopped);
    return;
  }
  if (state == RunState::FixedToolSetting || state == RunState::FloatingToolSetting) {
    DrvStopAxes(1, 2, 3);
    SetRunState(RunState::Idle);
    ApplyIdleLayout();
  }

  StopIdleMovers(holder, false);
  if (state == RunState::AutoRun || state == RunState::AutoRunPaused)
    SetStartLine(g_currentLine, g_currentTool, true);
  for (int& t : f.m_runStartTime) t = 0;
  SetRunState(RunState::Idle);
  DrvSetRunState(DrvRunPhase::Stopped);
  DrvSendRestartValues(g_piecesDone, g_language, g_programSize, g_currentLine);
  while (AnyXyzBusy()) {
    if (m_onAxesWait) m_onAxesWait();
    m_frame.RunMonitorPass();
  }
  ShowRunState(RunState::Idle, true);
  m_bLogStop = false;
  if (g_jogMode == 0) DrvHandwheelModeOn();
}

bool CRunControl::SomethingToStop() {
  if (m_nRunState != RunState::Idle || !MachineInterlock().IsFree() || m_frame.Data().m_bNextCyclePending)
    return true;
  // The hand wheel's own moves are the operator's hand on the machine.
  if (g_handWheelActive) return false;
  return AnyXyzBusy();
}

void CRunControl::PauseRun() {
  FrameData& f = m_frame.Data();
  if (m_bSimulationMode) return SignalSimulation(RunState::SimulationPaused, 40265, 5, true);
  const RunState state = m_nRunState;
  if (state == RunState::Idle || state == RunState::AutoRunPaused) return;
  if (HasAxisFault(true)) {
    CheckSoftLimits();
    CheckDriveAlarms();
    return;
  }
  if (state == RunState::ReturnToWorkOrigin || state == RunState::ReturnToFixedPoint) {
    m_frame.ShowModeText(LangStr(40423));
    m_frame.ShowMachineState(LangStr(40268));
    DrvStopAxes(1, 2, 3);
    const RunState paused = state == RunState::ReturnToWorkOrigin ? RunState::ReturnToWorkOriginPaused
                                                                  : RunState::ReturnToFixedPointPaused;
    SetRunState(paused);
    ShowRunState(paused, true);
    m_frame.ShowStatusMessage(std::string(), 0);
    return;
  }
  f.m_runStartTime[2] = NowMonthSeconds();
  if (state == RunState::CommandExecution) {
    SetRunState(RunState::CommandExecutionPaused);
    ShowRunState(RunState::AutoRunPaused, true);
    DrvSetRunState(DrvRunPhase::Paused);
    return;
  }
  // With the spindle stopping on pause, the monitor shows the paused layout
  // once the spindle has stopped.
  if (!(f.m_bSpindleRunning && f.m_params.GetInt(31001) != 0)) ShowRunState(RunState::AutoRunPaused, true);
  SetRunState(RunState::AutoRunPaused);
  DrvSetRunState(DrvRunPhase::Paused);
}

// --- Breakpoint marks and queries ------------------------------------------------------

void CRunControl::SetStartLine(int line, int tool, bool persist) {
  m_nBreakLine = line;
  m_nBreakTool = tool;
  if (persist) g_currentLine = line;
  g_breakpointAvailable = line != 0 ? 1 : 0;
}

bool CRunControl::IsMotionAlarm() {
  DrvStatusBlock status{};
  DrvReadStatusBlock(&status);
  if (status.inputWord >= 0x1000) return true;
  for (int axis = 1; axis <= 3; ++axis)
    if (DrvGetDriveAlarmState(axis) != 0) return true;
  return false;
}

bool CRunControl::HasAxisFault(bool softLimitsOnly) {
  if (softLimitsOnly) {
    for (int axis = 1; axis <= 3; ++axis)
      if (DrvGetSoftLimitState(axis) != 0) return true;
    return false;
  }
  for (int axis = 1; axis <= 3; ++axis)
    if (DrvGetDriveAlarmState(axis) != 0) return true;
  for (int axis = 1; axis <= 3; ++axis)
    if (DrvGetOriginSwitch(axis) != 0) return true;
  return false;
}

bool CRunControl::CheckToolNumbers() {
  const CSysParam& p = m_frame.Data().m_params;
  if (p.GetInt(91001) != 1) return false;
  const int toolCount = p.GetInt(31003);
  const int entries = g_toolEntryCount;
  bool over = toolCount < entries;
  for (int i = 0; i < entries && i < kMaxToolEntries && !over; ++i) over = toolCount < m_frame.ToolEntry(i).tool;
  if (over) m_frame.ShowStatusMessage(LangStr(40369), 1);
  return over;
}

void CRunControl::ShowCycles() {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", m_frame.Data().m_nCyclesDone, g_cycleCount.load());
  m_frame.SetInfoBarText(32926, text);
}

// --- Simulation ----------------------------------------------------------------------

void CRunControl::StartSimulationThread(const std::string& path) {
  const int generation = ++m_simGeneration;
  // One planner and one view serve one simulation at a time: a simulation
  // switched off a moment ago is let end first (it ends within a pass once
  // it sees the idle state and never waits for this thread).
  if (g_simThread) {
    SetRunState(RunState::Idle);
    for (int waited = 0; g_simThread && waited < kSimulationEndWaitMs; ++waited) plat::Sleep(1);
    if (g_simThread) {
      if (m_messageBox) m_messageBox(40246);
      AbandonSimulation();
      return;
    }
  }
  m_strSimPath = path;
  m_bSimulationScreen = true;
  m_frame.BeginSimulationView();
  SetRunState(RunState::Simulation);
  LogEvent(4);
  auto settings = std::make_shared<const SimulationSettings>(m_frame.MakeSimulationSettings(path));
  std::shared_ptr<ISimulationHost> host = m_frame.MakeSimulationHost(generation);
  // Set before the thread runs, so that a simulation that ends at once
  // leaves it clear.
  g_simRunning = true;
  const bool started = StartWorkerThread(g_simThread, [settings, host] {
    SimulationThread(*settings, *host);
    g_simThread = false;
  });
  if (!started) {
    g_simRunning = false;
    if (m_messageBox) m_messageBox(40246);
    AbandonSimulation();
    return;
  }
  // Only once the thread runs does the monitor stop; the emergency stop and
  // the panel's stop are still read meanwhile (CStopInputReader).
  m_frame.RestMonitorForSimulation();
}

void CRunControl::AbandonSimulation() {
  m_bSimulationMode = false;
  m_frame.ShowSimulationMode(false);
  SetRunState(RunState::Idle);
  g_rapidMove = 1;
  m_frame.PostSimulationEnd(true);
}

void CRunControl::ShowIdleSimulationPosition(int line) {
  const CSysParam& p = m_frame.Data().m_params;
  m_frame.SetInfoBarInt(1019, line);
  m_frame.SetInfoBarFloat(1006, g_machinePos[0]);
  m_frame.SetInfoBarFloat(1007, g_machinePos[1]);
  m_frame.SetInfoBarFloat(1008, g_machinePos[2]);
  // Values within a pulse of 0 (of the safe height for Z) show as 0 (the
  // safe height).
  const float x = g_workPos[0], y = g_workPos[1], z = g_workPos[2];
  const float safe = p.GetFloat(12005);
  m_frame.SetInfoBarFloat(1005, std::fabs(x) < p.GetFloat(21500, 0) ? 0.0f : x);
  m_frame.SetInfoBarFloat(1010, std::fabs(y) < p.GetFloat(21500, 1) ? 0.0f : y);
  m_frame.SetInfoBarFloat(1011, std::fabs(z - safe) < p.GetFloat(21500, 2) ? safe : z);
}

void CRunControl::OnSimulationStopped(bool keepMessage) {
  m_bSimulationMode = false;
  m_frame.ShowSimulationMode(false);
  SetRunState(RunState::Idle);
  if (!keepMessage) m_frame.ShowStatusMessage(LangStr(40266), 0);
  LogEvent(6);
  m_frame.Data().m_bQuietIdle = true;
  ShowRunState(RunState::Idle, true);
  m_frame.ShowMachineState(LangStr(40269));
  ShowIdleSimulationPosition(g_currentLine);
}

// --- Return moves ----------------------------------------------------------------------

namespace {

// Something else driving the machine refuses the return as during a run;
// only a thread that could not be made is worth a notice.
bool Started(CRunControl& run, HeldStart start) {
  if (start == HeldStart::NoThread && run.m_messageBox) run.m_messageBox(40246);
  return start == HeldStart::Started;
}

}  // namespace

bool CRunControl::StartReturnToWorkOrigin(bool resume) { return Started(*this, StartWorkOriginReturn(resume)); }

bool CRunControl::StartReturnToFixedPoint(bool resume) { return Started(*this, StartFixedPointReturn(resume)); }
