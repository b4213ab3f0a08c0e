/*
 * Turns the driver's status block into positions, run state and screen output, one monitor pass at
 * a time. ReadStatus copies the block into the shared frame data, and later steps work from that
 * copy: its input word drives the tool-change, spindle, emergency-stop and run-end handling.
 * Several steps compare the new bits with flags kept in the frame data, so a change is acted on
 * once although the pass repeats. A finished run frees the machine and may leave a next cycle
 * pending for StartPendingCycle. Stops found by the stop inputs' reader reach the screen through
 * FinishStops.
 */
#include "control/machinemonitor.h"

#include <cstdio>
#include <cstring>

#include "common/langstr.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/machinegate.h"
#include "control/machinestart.h"
#include "control/motionframe.h"
#include "control/movewait.h"
#include "control/runcontrol.h"
#include "control/runlayout.h"
#include "control/runstartrecords.h"
#include "control/startupstate.h"
#include "driver/drv.h"
#include "interp/progerror.h"
#include "platform/system/codepage.h"

namespace {

// strnlen bounds the length by the field's size, so a text that fills the field without a
// terminator is not read past its end.
std::string EntryText(const ToolIndexEntry& e) {
  return plat::AnsiToUtf8(std::string_view(e.text, strnlen(e.text, sizeof e.text)));
}

// The shared count is read once and clamped to 0..kMaxToolEntries, so callers can use it as a loop
// end or an index limit; a count of -1 gives 0.
int ToolEntries() {
  const int n = g_toolEntryCount;
  return n < 0 ? 0 : n > kMaxToolEntries ? kMaxToolEntries : n;
}

}  // namespace

// The stop inputs' reader is built on the same frame and run control; both are held by reference
// and must outlive the monitor.
CMachineMonitor::CMachineMonitor(IMotionFrame& frame, CRunControl& run)
    : m_frame(frame), m_run(run), m_stopInputs(frame, run) {}

void CMachineMonitor::ReadStatus() {
  FrameData& f = m_frame.Data();
  // The ticket is drawn before the driver is read, so it is never younger than the block.
  // CheckStopInputs hands it on together with the emergency-stop bit of that block.
  m_statusTicket = m_stopInputs.Ticket();
  DrvReadStatusBlock(&f.m_driverStatus);
  for (int i = 0; i < 10; ++i) f.m_axisPos[i] = f.m_driverStatus.machinePos[i];
  f.m_nDriverLine = static_cast<int>(f.m_driverStatus.currentLine);
  f.m_wInputs = f.m_driverStatus.inputWord;
  f.m_fActualFeed = f.m_driverStatus.actualFeed;
  f.m_nToolNo = f.m_driverStatus.toolNumber;
  g_currentTool = f.m_nToolNo;
  f.m_nMotionCode = f.m_driverStatus.motionCode;

  // A failed read gives 0, which is no coordinate system.
  const int wcs = static_cast<int>(f.m_driverStatus.activeWcs);
  // The offsets are refreshed only when the number changes, and a 0 leaves the last known system
  // in force. Only 54 to 59 have a record here: 56 takes records[2], while any other number leaves
  // m_activeOffset as it stands after ApplyWorkOffset.
  if (wcs != 0 && wcs != g_activeWcs) {
    m_run.ApplyWorkOffset(wcs);
    if (wcs >= 54 && wcs <= 59) {
      const DrvWorkOffsetRecord& r = f.m_wcsTable.records[wcs - 54];
      f.m_activeOffset[0] = static_cast<float>(r.x);
      f.m_activeOffset[1] = static_cast<float>(r.y);
      f.m_activeOffset[2] = static_cast<float>(r.z);
    }
    g_activeWcs = wcs;
  }

  for (int i = 0; i < 10; ++i) g_machinePos[i] = f.m_axisPos[i];
  // A machine position of 120 with a work origin of 100 and an active offset of 5 gives 15. This
  // comes after the change above, so a new coordinate system counts in the same pass.
  g_workPos[0] = f.m_axisPos[0] - f.m_workOrigin[0] - f.m_activeOffset[0];
  g_workPos[1] = f.m_axisPos[1] - f.m_workOrigin[1] - f.m_activeOffset[1];
  g_workPos[2] = f.m_axisPos[2] - f.m_workOrigin[2] - f.m_activeOffset[2];
  // Positions 3 to 9 share the Z work origin but take their own head offset in place of the active
  // one: n = 2 fills g_workPos[3] from m_zHeadOffset[0], n = 8 fills g_workPos[9] from
  // m_zHeadOffset[6].
  for (int n = 2; n <= 8; ++n) g_workPos[n + 1] = f.m_axisPos[n + 1] - f.m_workOrigin[2] - f.m_zHeadOffset[n - 2];
}

void CMachineMonitor::FollowRun() {
  FrameData& f = m_frame.Data();
  const RunState state = m_run.m_nRunState;
  // Outside an automatic run the line is not touched here, so the last one stays for the restart
  // values.
  if (state == RunState::AutoRun) g_currentLine = f.m_nDriverLine;
  if (state == RunState::CommandExecution) f.m_nProgramType = 2;
}

void CMachineMonitor::FollowHandwheelSwitch() {
  FrameData& f = m_frame.Data();
  if (m_run.m_nRunState != RunState::Idle) return;
  // m_bHandWheel holds the last state acted on, 1 for on and 2 for off. The mode button is
  // therefore selected only when the switch changes, and a mode chosen in between is left alone;
  // switching off goes back to the button in g_modeButton.
  if (DrvReadHandwheelSwitch() != 0) {
    if (f.m_bHandWheel != 1) {
      f.m_bHandWheel = 1;
      m_frame.SelectModeButton(1072);
      g_handWheelActive = 1;
    }
  } else if (f.m_bHandWheel != 2) {
    f.m_bHandWheel = 2;
    m_frame.SelectModeButton(g_modeButton);
    g_handWheelActive = 0;
  }
}

void CMachineMonitor::WatchJogEnd() {
  if (!g_waitAxesIdle) return;
  const bool busy = AnyXyzBusy();
  if (!busy) {
    // Cleared at the first pass that finds the axes at rest, so that pass is the last to write the
    // state field. A single-axis move still in its run state keeps its hold, which
    // EndSingleAxisMove releases.
    g_waitAxesIdle = 0;
    // The operator's jog or step has ended: the machine is free again.
    if (!(g_singleAxisMove && m_run.m_nRunState == RunState::SingleAxisMove))
      MachineInterlock().ReleaseAction(MachineAction::Jog);
  }
  m_frame.ShowMachineState(LangStr(busy ? 40267 : 40269));
}

void CMachineMonitor::AnswerDriverRequests() {
  FrameData& f = m_frame.Data();
  if (f.m_wInputs & DRV_IN_TOOL_CHANGE_REQUEST) {
    // The pause matters for a prompt that is put off: UpdateSpindle shows it at the end of the
    // spindle's stop, and only in a paused state.
    m_run.PauseRun();
    if (f.m_params.GetInt(31001) == 0) {
      ShowToolChangePrompt();
      f.m_bToolChangePrompt = false;
    } else {
      f.m_bToolChangePrompt = true;  // shown once the spindle has stopped
    }
    // The request is acknowledged in this pass either way, even when the prompt is still to come.
    DrvAckToolChange();
  }
  if (f.m_wInputs & DRV_IN_EXTERNAL_PAUSE) m_run.PauseRun();
}

void CMachineMonitor::ShowInputA0() { m_frame.SetIoLamp(7, DrvReadInputA0() != 0); }

void CMachineMonitor::ShowToolChangePrompt() {
  // The prompt names the tool by its tool-list entry; a number the list
  // does not hold is named by itself.
  const int tool = m_frame.Data().m_nToolNo;
  std::string name;
  // Tool numbers start at 1 and list entries at 0, so tool 3 reads entry 2. With 8 entries tool 12
  // is not looked up and becomes T12, as it would with an empty entry text.
  if (tool >= 1 && tool <= ToolEntries()) name = EntryText(m_frame.ToolEntry(tool - 1));
  if (name.empty()) name = "T" + std::to_string(tool);
  m_frame.ShowStatusMessage(LangStr(40414) + name + LangStr(40415), 0);
}

void CMachineMonitor::UpdateSpindle() {
  FrameData& f = m_frame.Data();
  const uint16_t w = f.m_wInputs;
  const RunState state = m_run.m_nRunState;
  if (DrvIsSpindleAlarm() == 1) {
    m_frame.ShowStatusMessage(LangStr(40574), 1);
    m_frame.SetIoLamp(8, true);
    // Bit 0 of the latch marks an alarm already handled: message and lamp are repeated on every
    // pass, but the run is stopped and event 260 logged only on the first.
    if (!(f.m_wSpindleAlarmLatch & 1u)) {
      if (state != RunState::Idle) {
        m_run.StopRun();
        m_run.ShowRunState(RunState::Idle, true);
        m_run.SetRunState(RunState::Idle);
      }
      m_frame.LogEvent(260);
    }
    f.m_wSpindleAlarmLatch |= 1u;
  } else if (f.m_wSpindleAlarmLatch & 1u) {
    // Done only on the pass that drops the latch; clearing the line on every pass without an alarm
    // would wipe the messages of the other steps.
    m_frame.ShowStatusMessage(std::string(), 0);
    m_frame.SetIoLamp(8, false);
    f.m_wSpindleAlarmLatch &= static_cast<uint16_t>(~1u);
  }

  // The end of a spindle sequence may clear the emergency-stop mark only
  // once the emergency-stop input is released.
  const bool eStopReleased = !(w & DRV_IN_EMERGENCY_STOP);
  // m_bSpindleStarting mirrors the bit of the last pass, so each branch runs once per edge. The
  // spindle counts as on from the beginning of the start sequence, but as running only from its
  // end. Resetting the message count lets UpdateRunProgress show the tool text again afterwards.
  if (!f.m_bSpindleStarting && (w & DRV_IN_SPINDLE_STARTING)) {
    f.m_nToolMessageCount = 0;
    f.m_bSpindleStarting = true;
    f.m_bSpindleOn = true;
    m_frame.ShowStatusMessage(LangStr(40276), 0);
    m_frame.SetSpindleButton(LangStr(40821), true);
    g_spindleOn = 1;
    m_frame.SetIoLamp(12, true);
    m_frame.SetToolSelectEnable(false);
  } else if (f.m_bSpindleStarting && !(w & DRV_IN_SPINDLE_STARTING)) {
    if (eStopReleased) f.m_bEStopActive = false;
    f.m_bSpindleStarting = false;
    f.m_bSpindleRunning = true;
    // A stop sequence already under way showed its text on its own edge and would not show it
    // again, so the line is not cleared then.
    if (!(w & DRV_IN_SPINDLE_STOPPING)) m_frame.ShowStatusMessage(std::string(), 0);
    if (state == RunState::AutoRun || state == RunState::CommandExecution)
      m_run.ShowRunState(RunState::AutoRun, true);
  }

  if (!f.m_bSpindleStopping && (w & DRV_IN_SPINDLE_STOPPING)) {
    f.m_nToolMessageCount = 0;
    f.m_bSpindleStopping = true;
    f.m_bSpindleOn = false;
    m_frame.ShowStatusMessage(LangStr(40285), 0);
    m_frame.SetSpindleButton(LangStr(40820), false);
    g_spindleOn = 0;
    m_frame.SetIoLamp(12, false);
  } else if (f.m_bSpindleStopping && !(w & DRV_IN_SPINDLE_STOPPING)) {
    if (state == RunState::Idle) m_frame.SetToolSelectEnable(true);
    if (eStopReleased) f.m_bEStopActive = false;
    f.m_bSpindleStopping = false;
    f.m_bSpindleRunning = false;
    // The message of a finished run stays on the line, and so does that of a start already under
    // way.
    if (!f.m_bRunFinished && !(w & DRV_IN_SPINDLE_STARTING)) m_frame.ShowStatusMessage(std::string(), 0);
    // CountFinishedRun sets m_bHeadOutputsOn, so with parameter 91001 at 1 the outputs 1 to 4 go
    // off when the next spindle stop ends; dropping the flag keeps later stops from repeating it.
    if (f.m_bHeadOutputsOn && f.m_params.GetInt(91001) == 1) {
      for (int output = 1; output <= 4; ++output) DrvSetOutput(output, 0);
      f.m_bHeadOutputsOn = false;
    }
    if (state == RunState::AutoRunPaused || state == RunState::CommandExecutionPaused) {
      m_run.ShowRunState(RunState::AutoRunPaused, true);
      if (f.m_bToolChangePrompt) {
        ShowToolChangePrompt();
        f.m_bToolChangePrompt = false;
      }
    }
  }
}

bool CMachineMonitor::CheckStopInputs() {
  FrameData& f = m_frame.Data();
  const bool eStopDown = (f.m_wInputs & DRV_IN_EMERGENCY_STOP) != 0;
  const PanelReading panel = m_stopInputs.ReadInPass(eStopDown, m_statusTicket);
  // Shown on every check while the emergency stop is down.
  if (m_stopInputs.EStopLatched()) {
    m_frame.ShowStatusMessage(LangStr(40301), 1);
    m_frame.SetIoLamp(0, true);
  }
  FinishStops();
  m_frame.SetIoLamp(9, panel.startDown);
  m_frame.SetIoLamp(10, panel.stopDown);
  return panel.startActs;
}

void CMachineMonitor::FinishStops() {
  // The common stop below waits for the axes with monitor passes, which
  // come back here: the edges they find wait for this call's end.
  if (m_finishingStops) return;
  // Set before the edges are taken and dropped only at the end, so a nested call returns early and
  // leaves new edges with the reader. A plain bool is enough because the calls come on the
  // screen's thread.
  m_finishingStops = true;
  FrameData& f = m_frame.Data();
  const StopEdges edges = m_stopInputs.TakeEdges();
  if (edges.eStopPressed) {
    m_frame.ShowStatusMessage(LangStr(40301), 1);
    m_frame.SetIoLamp(0, true);
    // The reader's thread has latched, logged and stopped the machine
    // already; the screen and the run state follow here.
    if (!edges.eStopActedOn)
      for (int axis = 0; axis < 3; ++axis) g_axisHomed[axis] = 0;
    for (int axis = 1; axis <= 3; ++axis) m_frame.ShowHomedMark(axis, false);
    m_run.StopRun();
    f.m_bEStopActive = true;
    if (!edges.eStopActedOn) m_frame.LogEvent(22);
    // In the simulation mode the stop has ended the simulation; its end
    // puts the idle screen back.
    if (!m_run.m_bSimulationMode) {
      m_run.ShowRunState(RunState::Idle, true);
      m_run.SetRunState(RunState::Idle);
    }
    f.m_wAlarmLatch |= 8u;
  }
  // On whatever drives the machine; with nothing to stop the press still
  // called off a start whose question is up (it was counted as a stop).
  if (edges.panelStop && (edges.stoppedSomething || m_run.SomethingToStop())) m_run.StopRun();
  // Handled after the press, so when one batch holds both edges the stop is still carried out and
  // the mark, the lamp and the latch bit end up cleared.
  if (edges.eStopReleased) {
    f.m_bEStopActive = false;
    m_frame.ShowStatusMessage(std::string(), 0);
    m_frame.SetIoLamp(0, false);
    f.m_wAlarmLatch &= static_cast<uint16_t>(~8u);
  }
  m_finishingStops = false;
}

void CMachineMonitor::ShowRunTimes() {
  const FrameData& f = m_frame.Data();
  const int* t = f.m_runStartTime;
  // The start is kept as two numbers: t[0] is the base for MonthSecondsSince and t[1] the seconds
  // to take off. An elapsed 3725 shows as 01:02:05.
  const int elapsed = MonthSecondsSince(t[0], m_run.m_now()) - t[1];
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", elapsed / 3600, elapsed / 60 % 60, elapsed % 60);
  m_frame.SetInfoBarText(1037, text);
  const int percent =
      f.m_nProgramLines > 0 ? static_cast<int>(static_cast<double>(g_currentLine) / f.m_nProgramLines * 100.0) : 0;
  std::snprintf(text, sizeof text, "%d%%", percent);
  m_frame.SetInfoBarText(1534, text);
}

void CMachineMonitor::UpdateRunProgress() {
  FrameData& f = m_frame.Data();
  const RunState state = m_run.m_nRunState;
  if (state == RunState::AutoRun || state == RunState::CommandExecution) {
    ShowRunTimes();

    const bool eng = IsEngProgramType(f.m_nProgramType);
    std::string text;
    const int entries = ToolEntries();
    // The loop does not end at a match, so the last entry with the tool's number decides the text.
    // An entry without text gives the number instead.
    for (int i = 0; i < entries; ++i) {
      const ToolIndexEntry e = m_frame.ToolEntry(i);
      if (e.tool != f.m_nToolNo) continue;
      text = eng ? EntryText(e) : std::string();
      if (text.empty()) text = std::to_string(e.tool);
    }
    if (text.empty()) text = eng ? EntryText(m_frame.ToolEntry(0)) : std::to_string(f.m_nToolNo);
    f.m_strToolText = text;

    // The count limits the tool text to ten passes after a spindle sequence, then leaves the
    // status line to other messages.
    if (!f.m_bSpindleStarting && !f.m_bSpindleStopping && f.m_nToolMessageCount < 10) {
      ++f.m_nToolMessageCount;
      const std::string tool = JoinWords(JoinWords(LangStr(40621), text, g_language), LangStr(40620), g_language);
      m_frame.ShowStatusMessage(tool, 0);
    }
    if (f.m_wInputs & DRV_IN_RUN_ENDED) CountFinishedRun();
  }
  // Counts down in every run state. A value of 3 sends on the third pass, and the -1 set
  // afterwards fails the first test, so it is sent once.
  if (g_returnDoneCountdown > 0 && --g_returnDoneCountdown == 0) {
    DrvSetValueC1(0);
    g_returnDoneCountdown = -1;
  }
}

void CMachineMonitor::CountFinishedRun() {
  FrameData& f = m_frame.Data();
  const uint32_t endCode = f.m_driverStatus.endCode;
  // A run the driver ended with an error made no piece: it is not counted,
  // not shown as complete, and a repeated run ends with it.
  const bool finished = endCode == DRV_END_CODE_NORMAL;
  if (!finished) {
    const int line = static_cast<int>(f.m_driverStatus.errorLine);
    ReportProgramError(static_cast<int>(endCode), line);
    m_frame.LogEvent(static_cast<int>(endCode), line);
  } else {
    m_frame.ShowStatusMessage(LangStr(40284), 0);
    m_frame.LogEvent(21);
  }
  m_frame.ShowMachineState(LangStr(40269));
  if (m_run.ShowJogModeIfManualPage()) m_frame.FocusManualPage();
  if (finished) m_frame.SetInfoBarText(1534, "100%");
  DrvSetRunState(DrvRunPhase::Completed);
  m_frame.SelectModeButton(1073);
  // UpdateSpindle reads both marks when the spindle's stop ends: the first lets it switch the
  // outputs off, the second keeps the end message on the status line.
  f.m_bHeadOutputsOn = true;
  f.m_bRunFinished = true;

  if (finished) g_piecesDone = g_piecesDone + 1;
  m_frame.SetInfoBarInt(1044, g_piecesDone);
  // Sent after the count is raised, so the driver keeps a total that includes this run.
  SendRestartValues(f);

  for (int& t : f.m_runStartTime) t = 0;
  // Leaving the running state also keeps UpdateRunProgress from counting the same run again while
  // the run-ended bit still stands.
  m_run.SetRunState(RunState::Idle);
  // The run gives the machine back; the action after machining below takes
  // it for the return, and a next cycle waits until that has ended.
  MachineInterlock().ReleaseAction(MachineAction::ProgramRun);
  MachineInterlock().ReleaseAction(MachineAction::CommandRun);
  g_rapidMove = 0;
  g_netRunFinished = 1;
  m_run.SetStartLine(0, 0, false);
  m_run.ApplyLayout(FinishedRunLayout());

  if (!finished) {
    m_run.EndRepetition();
  } else {
    // With g_cycleCount at 3, runs 1 and 2 each leave a cycle pending with its wait at zero; run 3
    // puts the done count back to 0 and the cycle count to 1.
    ++f.m_nCyclesDone;
    m_run.ShowCycles();
    if (g_cycleCount > f.m_nCyclesDone) {
      f.m_bNextCyclePending = true;
      f.m_nCycleWait = 0;
    } else if (g_cycleCount == f.m_nCyclesDone) {
      f.m_nCyclesDone = 0;
      g_cycleCount = 1;
    }
  }

  // Reached after either kind of ending; a value other than 1 or 2 starts no return.
  switch (f.m_params.GetInt(12000)) {
    case 1: m_run.StartReturnToFixedPoint(); break;
    case 2: m_run.StartReturnToWorkOrigin(); break;
    default: break;
  }
}

void CMachineMonitor::StartPendingCycle(int step) {
  FrameData& f = m_frame.Data();
  if (!f.m_bNextCyclePending || f.m_params.GetInt(12014) != 1) return;
  // A cycle never starts under another action (the return after
  // machining, a go-to, a jog): it waits until the machine is free.
  if (f.m_nCycleWait >= g_cycleInterval * 100 && MachineInterlock().IsFree()) {
    f.m_bNextCyclePending = false;
    // StartNextCycle is tried only when SelectToolForStartLine returns false. If both do, the
    // cycle is pending again and, its wait being over, is retried on the next call.
    if (!m_run.SelectToolForStartLine() && !m_run.StartNextCycle()) f.m_bNextCyclePending = true;
  }
  f.m_nCycleWait += step;
}

void CMachineMonitor::FollowSoftLimits() {
  const CSysParam& p = m_frame.Data().m_params;
  // The table's order is the order of g_softLimitCache, so the two must change together.
  static const int kLimits[6] = {21506, 21509, 21507, 21510, 21508, 21511};
  for (int i = 0; i < 6; ++i) {
    // One difference refreshes all six values, so the cache does not mix old and new limits after
    // a pass.
    if (p.GetFloat(kLimits[i]) != g_softLimitCache[i]) {
      for (int k = 0; k < 6; ++k) g_softLimitCache[k] = p.GetFloat(kLimits[k]);
      break;
    }
  }
}

void CMachineMonitor::EndSingleAxisMove() {
  // Any answer but 1 from the driver counts as the end of the move. The Jog hold released here is
  // the one WatchJogEnd leaves alone.
  if (g_singleAxisMove && m_run.m_nRunState == RunState::SingleAxisMove && DrvIsAxisBusy(g_singleMoveAxis) != 1) {
    m_frame.Data().m_bQuietIdle = true;
    m_run.SetRunState(RunState::Idle);
    m_run.ShowRunState(RunState::Idle, true);
    g_singleAxisMove = 0;
    MachineInterlock().ReleaseAction(MachineAction::Jog);
  }
}
