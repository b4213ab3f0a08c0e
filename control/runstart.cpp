// The run start: the refusals, the command set that hands a machining job
// to the motion driver, the resume of a paused run, the command execution,
// the next cycle of a repeated run, the modal-state records of the start
// line and the safe height of a changed work coordinate system.

#include <cstdio>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "control/globals.h"
#include "control/handwheel.h"
#include "control/interlock.h"
#include "control/machinegate.h"
#include "control/motionframe.h"
#include "control/movewait.h"
#include "control/paramsettings.h"
#include "control/runcontrol.h"
#include "control/runstartrecords.h"
#include "driver/drv.h"
#include "driver/drvcodes.h"
#include "interp/progerror.h"
#include "interp/simulation.h"
#include "platform/system/files.h"

namespace {

// The driver opens the program by the run block's path as the run starts.
// A file that has gone (or cannot be read) since it was loaded is refused
// before anything is sent, with the text of the driver's own failure,
// rather than after the spindle has started.
bool ProgramOpens(const std::string& cePath) {
  std::vector<uint8_t> head;
  if (plat::FileExists(cePath) && plat::ReadFileHead(cePath, 1, &head)) return true;
  ReportProgramError(kProgErrOpen, 0);
  return false;
}

const DrvWorkOffsetRecord& WcsRecord(const FrameData& f, int gcode) {
  return f.m_wcsTable.records[(gcode >= 55 && gcode <= 59) ? gcode - 54 : 0];
}

}  // namespace

void CRunControl::ShowStartTime() {
  std::time_t now = m_now();
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  m_frame.SetInfoBarText(1036, text);
  m_frame.Data().m_runStartTime[0] = MonthSeconds(now);
}

bool CRunControl::ConfirmOrientation() {
  const int orientation = m_frame.Data().m_wOrientation;
  if (orientation < 1 || orientation > 5) return true;
  return m_frame.AskConfirmation(27 + orientation);
}

void CRunControl::SendToolOutputs(bool nextCycle) {
  const int selection = g_toolSelection;
  const int toolCount = m_frame.Data().m_params.GetInt(31003);
  for (const OutputCommand& c :
       nextCycle ? ToolOutputsForNextCycle(selection, toolCount) : ToolOutputsForStart(selection, toolCount))
    DrvSetOutput(c.index, c.on ? 1 : 0);
}

bool CRunControl::StartAutoRun(bool fromBreakpoint) {
  // A command execution holds the machine from before its start set went
  // out; whatever refuses it below gives the machine back and leaves idle.
  struct CommandHold {
    CRunControl& run;
    bool fresh;
    bool started = false;
    ~CommandHold() {
      if (started || !fresh) return;
      MachineInterlock().ReleaseAction(MachineAction::CommandRun);
      run.SetRunState(RunState::Idle);
    }
  } commandHold{*this, m_nRunState == RunState::CommandExecution};
  commandHold.started = StartAutoRunHeld(fromBreakpoint);
  return commandHold.started;
}

bool CRunControl::StartAutoRunHeld(bool fromBreakpoint) {
  FrameData& f = m_frame.Data();
  const CSysParam& p = f.m_params;
  const RunState state = m_nRunState;
  const bool commandExecution = state == RunState::CommandExecution || state == RunState::CommandExecutionPaused;

  auto Refuse = [this] {
    ResetRange();
    return false;
  };
  if (AnyOfFourAxesBusy()) return false;
  if (DrvIsSpindleAlarm() == 1) return Refuse();
  if (!commandExecution && !plat::FindFirstSucceeds(GetDataRoot())) {
    m_frame.ShowStatusMessage(LangStr(40457), 1);
    return Refuse();
  }
  if (g_importAndLoadPending == 0) {
    m_frame.ShowStatusMessage(LangStr(40577), 1);
    return false;
  }
  // A path the run block cannot hold would reach the driver empty: it is
  // refused like a missing program.
  if (!commandExecution && state != RunState::ReturnToWorkOrigin && state != RunState::ReturnToWorkOriginPaused &&
      (f.m_strProgramPath.empty() || !FitsRunBlockPath(f.m_strProgramPath))) {
    m_frame.ShowStatusMessage(LangStr(40271), 1);
    return Refuse();
  }
  if (m_bSimulationMode) {
    // A stop or an emergency stop while the question was up answers it.
    if (!ConfirmOrientation() || MachineInterlock().StoppedSinceCommand() || ReadStandingAlarms().eStop)
      return false;
    // After a stop the thread may still be ending: a start then begins a
    // fresh simulation (which lets that thread end first), never a resume
    // of it. Only a paused or running simulation goes on.
    if (!g_simRunning || state == RunState::Idle) {
      StartSimulationThread(f.m_strProgramPath);
      ShowRunState(RunState::Simulation, true);
    } else {
      SetRunState(RunState::Simulation);
      m_frame.ShowStatusMessage(LangStr(40264), 0);
      LogEvent(4);
      ShowRunState(RunState::Simulation, true);
    }
    return true;
  }
  if (HasAxisFault(false)) {
    CheckDriveAlarms();
    return Refuse();
  }
  if (f.m_bEStopActive) return Refuse();
  m_frame.ShowStatusMessage(std::string(), 0);
  // A paused return goes on: its hold is still the return's.
  if (state == RunState::ReturnToWorkOriginPaused) {
    const bool resumed = StartReturnToWorkOrigin(true);
    ResetRange();
    return resumed;
  }
  if (state == RunState::ReturnToFixedPointPaused) {
    const bool resumed = StartReturnToFixedPoint(true);
    ResetRange();
    return resumed;
  }
  if (state == RunState::AutoRun) return Refuse();
  if (!commandExecution && state != RunState::AutoRunPaused && !ProgramOpens(f.m_strProgramPath)) return Refuse();
  f.m_bRunFinished = false;
  if (!HomedEnoughFor(p, kAxesXyz)) {
    if (m_messageBox) m_messageBox(kMsgHomeFirst);
    return Refuse();
  }

  // Before anything goes to the driver the run takes the machine: a
  // command execution took it before its start set, a paused run still
  // holds it, a fresh start takes it after the operator's answer or is
  // refused.
  const bool freshStart = !commandExecution && state != RunState::AutoRunPaused;
  if (freshStart && !ConfirmOrientation()) return Refuse();
  CMachineInterlock& interlock = MachineInterlock();
  const MachineAction action = commandExecution ? MachineAction::CommandRun : MachineAction::ProgramRun;
  if (!(freshStart ? interlock.Take(action) : interlock.Adopt(action))) return Refuse();

  DrvSetToolChangePrompt(static_cast<uint32_t>(p.GetInt(12013)));
  if (g_handwheelGuide) DrvSetHandwheelReverse(static_cast<uint32_t>(p.GetInt(71008)));
  if (p.GetInt(91001) == 1) SendPointListToDriver(p);
  SendToolOutputs(false);

  if (commandExecution) {
    f.m_bRunFinished = false;
    if (state == RunState::CommandExecution) g_rapidMove = 1;
    SetRunState(RunState::CommandExecution);
    DrvResetProgram();
    ShowRunState(RunState::AutoRun, true);
    m_frame.ResetProgramView(f.m_nRangeStart);
    ShowStartTime();
    f.m_strProgramPath.clear();
    m_frame.ClearProgramName();
    m_runBlock.programPath[0] = u'\0';
    m_frame.ClearRunTrack();
    DrvSetRunState(DrvRunPhase::Running);
    ResetRange();
    return true;
  }

  if (state == RunState::AutoRunPaused) {
    if (f.m_bSpindleRunning) ShowRunState(RunState::AutoRun, true);
    f.m_runStartTime[1] += MonthSecondsSince(f.m_runStartTime[2], m_now());
  } else if (!SendFreshStartSet(fromBreakpoint, false)) {
    interlock.ReleaseAction(MachineAction::ProgramRun);
    return false;
  }

  g_toolOutputOn = false;
  ShowCycles();
  if (fromBreakpoint) {
    m_nBreakLine = 0;
    m_nBreakTool = 0;
    g_breakpointAvailable = 0;
  }
  ResetRange();
  SetRunState(RunState::AutoRun);
  DrvSetRunState(DrvRunPhase::Running);
  return true;
}

bool CRunControl::SendFreshStartSet(bool fromBreakpoint, bool nextCycle) {
  FrameData& f = m_frame.Data();
  const CSysParam& p = f.m_params;

  if (g_clearTrackOnStart) m_frame.ClearRunTrack();
  g_clearTrackOnStart = true;
  DrvSetOrientation(f.m_wOrientation);
  DrvResetProgram();
  g_rapidMove = 1;
  m_bLogRunStart = true;
  ShowRunState(RunState::AutoRun, true);
  m_frame.ResetProgramView(f.m_nRangeStart);
  ShowStartTime();

  RunBlockSource source;
  source.programPath = f.m_strProgramPath;
  source.programType = f.m_nProgramType;
  source.rangeStart = f.m_nRangeStart;
  source.rangeEnd = f.m_nRangeEnd;
  source.engToolChosen = g_engToolChosen;
  source.engTool = g_engTool;
  source.activeWcs = g_activeWcs;
  const float accel = g_handwheelGuide ? p.GetFloat(71002) : p.GetFloat(12501) * 1.1f;
  DrvSetAxisProfile(1, p.GetFloat(12500), p.GetFloat(12006), accel);
  DrvSetJerk(p.GetFloat(12503));
  DrvSetCornerTolerance(p.GetFloat(12515));
  FillRunBlock(m_runBlock, p, source);
  DrvSendRunBlock(m_runBlock);

  SendArcAndApproachSettings(p);
  if (p.GetInt(91500) == 1) {
    DrvSetParam49(p.GetFloat(22503));
    DrvSetParam50(p.GetFloat(22502));
  }
  DrvSetSpindleStartDelay(p.GetFloat(31502));
  DrvSetSpindleStopDelay(p.GetFloat(31503));
  SendStartRecords(f.m_nRangeStart);
  if (!fromBreakpoint && !nextCycle) {
    const int code = g_toolEntryCount != 0 ? m_frame.ToolEntry(0).tool : g_toolSelection.load();
    DrvSetToolSelection(static_cast<uint16_t>(code & 0xFFFF));
  }
  for (int axis = 1; axis <= 2; ++axis) DrvSetAxisWorkOrigin(axis, g_machinePos[axis - 1] - g_workPos[axis - 1]);
  if (!CheckZHeadPlane()) return false;
  for (int axis = 3; axis <= 10; ++axis) DrvSetAxisWorkOrigin(axis, g_machinePos[axis - 1] - g_workPos[axis - 1]);
  SendZAndStopSettings(p);
  return true;
}

void CRunControl::StartCommandExecution() {
  // A refused start gives the machine back and leaves the idle state.
  SetRunState(RunState::CommandExecution);
  StartAutoRun(false);
}

bool CRunControl::StartNextCycle() {
  FrameData& f = m_frame.Data();
  const CSysParam& p = f.m_params;
  if (g_importAndLoadPending == 0) {
    if (m_messageBox) m_messageBox(40577);
    return true;
  }
  // Whatever drives the machine now (the return after machining, a go-to,
  // the operator's jog) is let finish: the cycle waits and starts after it.
  // So does a cycle due in the simulation mode, which keeps the machine
  // for the simulation.
  if (AnyOfFourAxesBusy()) return false;
  const StartVerdict verdict = MayStartNextCycleNow(m_frame);
  if (verdict != StartVerdict::Allowed && verdict != StartVerdict::Alarm && verdict != StartVerdict::Stopped)
    return false;
  // The next cycle is a start like any other: an emergency stop, an alarm
  // or lost homing since the last cycle ends the repetition.
  bool refused = verdict != StartVerdict::Allowed || DrvIsSpindleAlarm() == 1 || f.m_bEStopActive ||
                 !ProgramOpens(f.m_strProgramPath);
  if (!refused && HasAxisFault(false)) {
    CheckDriveAlarms();
    refused = true;
  }
  if (!refused && !HomedEnoughFor(p, kAxesXyz)) {
    if (m_messageBox) m_messageBox(kMsgHomeFirst);
    refused = true;
  }
  if (refused) {
    EndRepetition();
    ResetRange();
    return true;
  }
  CMachineInterlock& interlock = MachineInterlock();
  if (!interlock.Take(MachineAction::ProgramRun)) return false;
  f.m_bRunFinished = false;

  if (p.GetInt(91001) == 1) SendPointListToDriver(p);
  DrvSetToolChangePrompt(static_cast<uint32_t>(p.GetInt(12013)));
  if (g_handwheelGuide) DrvSetHandwheelReverse(static_cast<uint32_t>(p.GetInt(71008)));
  SendToolOutputs(true);
  DrvWorkOffsetRecord offset{};
  offset.system = 1;
  offset.x = f.m_activeOffset[0];
  offset.y = f.m_activeOffset[1];
  offset.z = f.m_activeOffset[2];
  DrvSendWorkOffset(offset);
  if (!SendFreshStartSet(false, true)) {
    interlock.ReleaseAction(MachineAction::ProgramRun);
    return true;
  }
  ResetRange();
  SetRunState(RunState::AutoRun);
  DrvSetRunState(DrvRunPhase::Running);
  return true;
}

bool CRunControl::SendStartRecords(int startLine) {
  const BreakpointRecord def = DefaultBreakpointRecord(m_frame.Data().m_params);
  if (startLine == 0) {
    SendBreakpointRecord(def, DRV_BREAKPOINT_RECORD_85);
    return false;
  }
  std::vector<BreakpointRecord> records;
  ReadBreakFile(GetBreakFilePath(), &records);  // missing or damaged: none
  const StartRecords r = ChooseStartRecords(records, startLine, def);
  SendBreakpointRecord(r.r85, DRV_BREAKPOINT_RECORD_85);
  SendBreakpointRecord(r.r8b, DRV_BREAKPOINT_RECORD_8B);
  SendBreakpointRecord(r.r8c, DRV_BREAKPOINT_RECORD_8C);
  return true;
}

void CRunControl::ApplyWorkOffset(int gcode) {
  if (m_nRunState == RunState::Idle) return;
  const FrameData& f = m_frame.Data();
  const double z = WcsRecord(f, gcode).z - WcsRecord(f, m_runBlock.activeWcs).z;
  DrvSetSafeHeight(static_cast<float>(z + f.m_params.GetFloat(12005)));
}
