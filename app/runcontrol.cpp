/*
 * Carries out stops, pauses and simulation starts, and keeps run state, driver, screen layout and
 * event log in step. A command reads the state, acts on the driver, stores the new state with
 * SetRunState and then applies the layout through ShowRunState or ApplyIdleLayout. A simulation
 * runs on a worker thread and is followed through g_simThread and g_simRunning; a start that fails
 * ends in AbandonSimulation, while OnSimulationStopped restores the idle screen afterwards.
 * One-shot flags such as m_bLogStop and m_bQuietIdle steer what the next idle display shows or
 * logs, so the order in which they are set matters.
 */
#include "app/runcontrol.h"

#include <cmath>

#include "app/controlgroups.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/motionframe.h"
#include "control/runlayout.h"
#include "control/runstartrecords.h"
#include "control/stopmachine.h"
#include "app/mainframe.h"
#include "app/returnmoves.h"
#include "app/simulationhost.h"
#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/ui/afxmsgbox.h"
#include "driver/drv.h"
#include "interp/simulation.h"
#include "platform/ui/msgtarget.h"
#include "screens/bars.h"

std::atomic<bool> g_clearTrackOnStart{true};
std::atomic<bool> g_toolOutputOn{false};
// The simulation thread clears this as its last step, so false means that the planner and the view
// are no longer in use by it.
WorkerSlot g_simThread{false};

namespace {

// How long a new simulation waits for the previous one's thread to end.
constexpr int kSimulationEndWaitMs = 5000;

using lang::Text;

// Only the answer 1 counts as busy; with another value the wait in StopRun ends.
bool AnyOfXyzBusy() { return DrvIsAxisBusy(1) == 1 || DrvIsAxisBusy(2) == 1 || DrvIsAxisBusy(3) == 1; }

}  // namespace

// The thread flags are globals and do not start afresh with a new controller, so they are reset
// here. The message box and the clock are callbacks and can be replaced; users of m_messageBox
// test it before calling.
CRunControl::CRunControl(CMainFrame& frame) : m_frame(frame) {
  g_simRunning = false;
  g_simProgramEnd = false;
  g_workOriginThread = false;
  g_fixedPointThread = false;
  g_toolChangeThread = false;
  g_fixToolMode = 0;
  g_clearTrackOnStart = true;
  m_messageBox = [this](int id) {
    CAfxMsgBox box(Text(id), &m_frame);
    box.DoModal();
  };
  m_now = [] { return std::time(nullptr); };
}

std::string CRunControl::GetProgramPath() const { return m_strSimPath; }

int CRunControl::NowMonthSeconds() const { return MonthSeconds(m_now()); }

void CRunControl::LogEvent(int code, int detail) {
  m_frame.m_log.AddEvent(code, detail);
  m_frame.m_log.AppendToLogFile(code, detail);
}

void CRunControl::ResetRange() {
  m_frame.m_nRangeStart = 0;
  // The largest 32-bit signed value, so no int line number lies beyond the range.
  m_frame.m_nRangeEnd = 0x7FFFFFFF;
}

// --- Layouts ---------------------------------------------------------------------

bool CRunControl::ShowJogModeIfManualPage() {
  if (m_frame.m_wndOperBar->Tabs()->GetCurSel() != 1) return false;
  const std::string text = JogModeText(g_jogMode);
  if (!text.empty()) ShowJogModeText(QString::fromStdString(text), &m_frame);
  // True means that the manual page is shown, even if there was no text for the jog mode.
  return true;
}

void CRunControl::ShowIdleTexts() {
  ShowMachineStateText(Text(40269), &m_frame);
  ShowJogModeIfManualPage();
  // "Stopped" names the loaded program: it is logged only for a run that
  // was stopped, not for every idle screen (a go-to, a search, an alarm).
  if (m_bLogStop) LogEvent(3);
  // Cleared after use, so that the next idle display does not log the same stop again.
  m_bLogStop = false;
}

void CRunControl::ApplyLayout(const RunStateLayout& l) {
  // A state without a known layout leaves the controls as they are, and GroupSwitch::Unchanged
  // does the same for the manual and multi-Z groups alone.
  if (!l.known) return;
  CMainFrame* f = &m_frame;
  if (l.manual != GroupSwitch::Unchanged) {
    EnableManualControls(f, l.manual == GroupSwitch::On);
    EnableMultiZControls(f, l.manual == GroupSwitch::On);
  }
  const ToolBarLooks& t = l.toolbar;
  EnableToolBarButtons(f, t.origin, t.measure, t.simulate, t.start, t.pause, t.resume, t.stop);
  ApplyRunStateWords(*f, l);
  SetToolSelectEnable(f, l.toolSelect);
}

// Sets the controls only. Texts, log entries and focus are left to the caller, which is why
// StopRun writes its own texts before using this.
void CRunControl::ApplyIdleLayout() {
  ApplyLayout(LayoutOfRunState(RunState::Idle, true, g_breakpointAvailable != 0));
}

void CRunControl::ShowRunState(RunState state, bool full) {
  // A worker's call is passed on to the UI thread with copies of its arguments; there the test
  // succeeds and the function runs through.
  if (!plat::IsUiThread()) {
    m_frame.Msg().Ref().Call([this, state, full] { ShowRunState(state, full); });
    return;
  }
  RunStateLayout layout = LayoutOfRunState(state, full, g_breakpointAvailable != 0);
  if (!layout.known) return;
  switch (state) {
    case RunState::AutoRun:
      ShowJogModeText(Text(40423), &m_frame);
      ShowMachineStateText(Text(40267), &m_frame);
      // If the spindle is not running yet, the flag stays set and a later display of the same
      // state logs the start. Clearing it keeps the entry to one per run.
      if (m_frame.m_bSpindleRunning && m_bLogRunStart) {
        LogEvent(1);
        m_bLogRunStart = false;
      }
      break;
    case RunState::AutoRunPaused:
      ShowMachineStateText(Text(40268), &m_frame);
      LogEvent(2);
      break;
    case RunState::Idle:
      if (!full) break;
      // m_bQuietIdle holds for one idle display and is then cleared. After a finished run the idle
      // texts are skipped too, but the layout below is applied in both cases.
      if (m_frame.m_bQuietIdle) {
        m_frame.m_bQuietIdle = false;
      } else if (!m_frame.m_bRunFinished) {
        ShowIdleTexts();
      }
      break;
    default: break;
  }
  ApplyLayout(layout);
  if (state == RunState::Idle && full) m_frame.m_dlgManual->setFocus();
}

void EnableIdleControls() {
  CMainFrame* f = AfxGetMainFrame();
  if (!f) return;
  if (!plat::IsUiThread()) {
    f->Msg().Ref().Call([] { EnableIdleControls(); });
    return;
  }
  f->m_runCtl.ApplyIdleLayout();
}

// --- Stop and pause ----------------------------------------------------------------

// The simulation thread follows the run state by itself; without one only
// the layout changes.
void CRunControl::SignalSimulation(RunState state, int textId, int logCode, bool full) {
  if (g_simRunning) {
    SetRunState(state);
    ShowStatusMessage(Text(textId), 0, 1, &m_frame);
    LogEvent(logCode);
  }
  ShowRunState(state, full);
}

void CRunControl::EndRepetition() {
  m_frame.m_nCyclesDone = 0;
  g_cycleCount = 1;
  m_frame.m_bNextCyclePending = false;
}

void CRunControl::StopRun() {
  CMainFrame& f = m_frame;
  // Read once, because the branches below change the run state while later tests still need the
  // state from before the stop.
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
  // ShowIdleTexts reads this flag, so it must be set before the idle state is displayed.
  m_bLogStop = state == RunState::AutoRun || state == RunState::AutoRunPaused;
  if (state == RunState::SingleAxisMove || state == RunState::ZHeadChange) {
    ShowMachineStateText(Text(40269), &f);
    DrvStopAxes(1, 2, 3);
    SetRunState(RunState::Idle);
    ApplyIdleLayout();
    return;
  }
  if (state == RunState::ReturnToWorkOrigin || state == RunState::ReturnToFixedPoint) {
    ShowMachineStateText(Text(40269), &f);
    ShowJogModeIfManualPage();
    DrvStopAxes(1, 2, 3);
    ShowStatusMessage(Text(state == RunState::ReturnToWorkOrigin ? 40419 : 40426), 0, 1, &f);
    SetRunState(RunState::Idle);
    ApplyIdleLayout();
    return;
  }
  // Ends without storing a start line, unlike the stop of an automatic run.
  if (state == RunState::CommandExecution || state == RunState::CommandExecutionPaused) {
    SetRunState(RunState::Idle);
    ShowRunState(RunState::Idle, true);
    for (int& t : f.m_runStartTime) t = 0;
    DrvSetRunState(DrvRunPhase::Stopped);
    return;
  }
  // There is no return here: the common ending below follows, with the driver's stopped phase and
  // the wait for the axes.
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
  // The idle layout waits until axes 1 to 3 have come to rest. The machine tick is called by hand
  // because this loop holds up the function meanwhile.
  while (AnyOfXyzBusy()) {
    if (m_onAxesWait) m_onAxesWait();
    f.OnMachineTick();
  }
  ShowRunState(RunState::Idle, true);
  // ShowRunState can skip ShowIdleTexts, for instance after a finished run; without this line the
  // flag would then survive and log a stop at some later idle display.
  m_bLogStop = false;
  if (g_jogMode == 0) DrvHandwheelModeOn();
}

void CRunControl::PauseRun() {
  CMainFrame& f = m_frame;
  if (m_bSimulationMode) return SignalSimulation(RunState::SimulationPaused, 40265, 5, true);
  const RunState state = m_nRunState;
  if (state == RunState::Idle || state == RunState::AutoRunPaused) return;
  // With true only the soft limits are looked at. If one has tripped, the two checks run and the
  // pause is not carried out.
  if (HasAxisFault(true)) {
    CheckSoftLimits();
    CheckDriveAlarms();
    return;
  }
  if (state == RunState::ReturnToWorkOrigin || state == RunState::ReturnToFixedPoint) {
    ShowJogModeText(Text(40423), &f);
    ShowMachineStateText(Text(40268), &f);
    DrvStopAxes(1, 2, 3);
    // Each return has a paused state of its own, so it remains known which of the two was
    // interrupted.
    const RunState paused = state == RunState::ReturnToWorkOrigin ? RunState::ReturnToWorkOriginPaused
                                                                  : RunState::ReturnToFixedPointPaused;
    SetRunState(paused);
    ShowRunState(paused, true);
    ShowStatusMessage(QString(), 0, 1, &f);
    return;
  }
  f.m_runStartTime[2] = NowMonthSeconds();
  if (state == RunState::CommandExecution) {
    SetRunState(RunState::CommandExecutionPaused);
    // The screen borrows the layout of a paused automatic run, including its log entry 2, while
    // the stored state stays CommandExecutionPaused.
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
  // Zeroed first, so fields the read does not fill raise no alarm.
  DrvStatusBlock status{};
  DrvReadStatusBlock(&status);
  // 0x1000 itself already counts as an alarm, 0x0FFF does not.
  if (status.inputWord >= 0x1000) return true;
  for (int axis = 1; axis <= 3; ++axis)
    if (DrvGetDriveAlarmState(axis) != 0) return true;
  return false;
}

// The argument chooses between two separate sets of checks: true asks for soft limits alone, false
// for drive alarms and then origin switches, without the soft limits.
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

// True means that the program needs more tools than parameter 31003 allows. With 8 tools allowed
// and three entries for tools 1, 4 and 9, the count passes (8 is not below 3) but tool 9 does not.
// The check applies only while parameter 91001 is 1, and the loop stays within kMaxToolEntries
// even if the entry count is larger.
bool CRunControl::CheckToolNumbers() {
  if (m_frame.m_params.GetInt(91001) != 1) return false;
  const int toolCount = m_frame.m_params.GetInt(31003);
  const int entries = g_toolEntryCount;
  bool over = toolCount < entries;
  for (int i = 0; i < entries && i < kMaxToolEntries && !over; ++i)
    over = toolCount < m_frame.m_progFiles.ToolEntry(i).tool;
  if (over) ShowStatusMessage(Text(40369), 1, 1, &m_frame);
  return over;
}

// --- Simulation ----------------------------------------------------------------------

void CRunControl::StartSimulationThread(const std::string& path) {
  CMainFrame& f = m_frame;
  // Each start takes a new number and gives it to its host, which sets it apart from the host of
  // an earlier simulation.
  const int generation = ++m_simGeneration;
  // One planner and one view serve one simulation at a time: a simulation
  // switched off a moment ago is let end first (it ends within a pass once
  // it sees the idle state and never waits for this thread).
  if (g_simThread) {
    SetRunState(RunState::Idle);
    // Waits in steps of one millisecond, 5000 at most, and holds up the caller meanwhile. If the
    // old thread is still there afterwards, the new simulation is given up.
    for (int waited = 0; g_simThread && waited < kSimulationEndWaitMs; ++waited) plat::Sleep(1);
    if (g_simThread) {
      if (m_messageBox) m_messageBox(40246);
      AbandonSimulation();
      return;
    }
  }
  // Stored only after the wait, so a start given up there leaves the previous path in
  // GetProgramPath.
  m_strSimPath = path;
  m_bSimulationScreen = true;
  f.m_trackView.Clear();
  f.m_trackView.m_nRunUnits = 0;
  f.m_trackView.CenterAndRedraw();
  SetRunState(RunState::Simulation);
  LogEvent(4);
  auto settings = std::make_shared<const SimulationSettings>(MakeSimulationSettings(f, path));
  std::shared_ptr<ISimulationHost> host = MakeSimulationHost(f, generation);
  // Set before the thread runs, so that a simulation that ends at once
  // leaves it clear.
  g_simRunning = true;
  // The thread receives shared ownership of settings and host, so both outlive this function.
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
  // the panel's stop are still read meanwhile.
  f.Msg().KillTimer(1);
  f.Msg().SetTimer(CMainFrame::kSimulationGuardTimer, CMainFrame::kSimulationGuardMs);
}

// Undoes the simulation mode when no thread could take it over. The end message is posted, so its
// handling comes after the failed start has unwound.
void CRunControl::AbandonSimulation() {
  CMainFrame& f = m_frame;
  m_bSimulationMode = false;
  f.m_wndMainToolBar->SetIndicatorState(false);
  f.m_trackView.m_bSimDisplay = 0;
  SetRunState(RunState::Idle);
  g_rapidMove = 1;
  f.Msg().PostMessage(WM_SIMULATION_END, 1);
}

void CRunControl::ShowIdleSimulationPosition(int line) {
  CMainFrame& f = m_frame;
  const CSysParam& p = f.m_params;
  SetInfoBarInt(1019, line, &f);
  SetInfoBarFloat(1006, g_machinePos[0], &f);
  SetInfoBarFloat(1007, g_machinePos[1], &f);
  SetInfoBarFloat(1008, g_machinePos[2], &f);
  // Values within a pulse of 0 (of the safe height for Z) show as 0 (the
  // safe height).
  const float x = g_workPos[0], y = g_workPos[1], z = g_workPos[2];
  const float safe = p.GetFloat(12005);
  SetInfoBarFloat(1005, std::fabs(x) < p.GetFloat(21500, 0) ? 0.0f : x, &f);
  SetInfoBarFloat(1010, std::fabs(y) < p.GetFloat(21500, 1) ? 0.0f : y, &f);
  // Z is compared with the safe height instead of 0. With a safe height of 50 and a pulse of 0.01,
  // 50.004 shows as 50, while 0.004 shows unchanged.
  SetInfoBarFloat(1011, std::fabs(z - safe) < p.GetFloat(21500, 2) ? safe : z, &f);
}

void CRunControl::OnSimulationStopped(bool keepMessage) {
  CMainFrame& f = m_frame;
  m_bSimulationMode = false;
  f.m_wndMainToolBar->SetIndicatorState(false);
  f.m_trackView.m_bSimDisplay = 0;
  SetRunState(RunState::Idle);
  if (!keepMessage) ShowStatusMessage(Text(40266), 0, 1, &f);
  LogEvent(6);
  // Must be set before the next call, which then skips the idle texts; the machine state text is
  // written separately below.
  f.m_bQuietIdle = true;
  ShowRunState(RunState::Idle, true);
  ShowMachineStateText(Text(40269), &f);
  ShowIdleSimulationPosition(g_currentLine);
}
