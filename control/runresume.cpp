// Around the run start: the resume from the breakpoint line, the
// simulation mode switch, the tool in force at the start line and the tool
// selection by hand.

#include "common/datapaths.h"
#include "common/langstr.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/machinegate.h"
#include "control/motionframe.h"
#include "control/runcontrol.h"
#include "control/runlayout.h"
#include "control/runstartrecords.h"
#include "driver/drv.h"
#include "interp/progrecords.h"
#include "interp/simulation.h"

void CRunControl::ResumeFromBreakpoint() {
  FrameData& f = m_frame.Data();
  if (g_importAndLoadPending == 0) {
    if (m_messageBox) m_messageBox(40577);
    return;
  }
  if (!MachineIdleNow(m_frame, true)) return;
  if (m_nBreakLine == 0) {
    if (m_messageBox) m_messageBox(40296);
    return;
  }
  if (!m_frame.AskConfirmation(9)) return;
  // The answer may come after something else took the machine.
  if (MayStartNow(m_frame, MachineAction::ProgramRun) != StartVerdict::Allowed) return;
  f.m_nRangeStart = m_nBreakLine;
  f.m_nRangeEnd = 0x7FFFFFFF;
  const int selection = g_toolSelection;
  const bool multiTool = f.m_params.GetInt(91001) == 1 && selection != 0;
  DrvSetToolSelection(static_cast<uint16_t>((multiTool ? selection : m_nBreakTool) & 0xFFFF));
  g_clearTrackOnStart = false;
  if (!SelectToolForStartLine()) StartAutoRun(true);
}

void CRunControl::StartSimulation() {
  FrameData& f = m_frame.Data();
  if (!MaySwitchSimulationNow()) return;
  if (g_importAndLoadPending == 0) {
    if (m_messageBox) m_messageBox(40577);
    return;
  }
  if (f.m_strProgramPath.empty()) {
    if (m_messageBox) m_messageBox(40271);
    return;
  }
  if (IsMotionAlarm()) return;
  for (int axis = 1; axis <= 3; ++axis)
    if (DrvGetSoftLimitState(axis) != 0) return;
  if (m_bSimulationMode) {
    m_bSimulationMode = false;
  } else {
    // Switching it on is a start like any other: the stop keys then act on
    // the simulation, so nothing may drive the machine meanwhile. Asked
    // again after the orientation question, which a stop may have answered.
    auto refused = [this] {
      const StartVerdict verdict = MayStartNow(m_frame, MachineAction::SimulationMode);
      if (verdict == StartVerdict::Allowed) return false;
      if (const int text = RefusalText(MachineAction::SimulationMode, verdict))
        m_frame.ShowStatusMessage(LangStr(text), 1);
      return true;
    };
    if (refused() || CheckToolNumbers()) return;
    if (!ConfirmOrientation() || refused()) return;
    m_bSimulationMode = true;
  }
  m_frame.ShowSimulationMode(m_bSimulationMode);
  if (m_bSimulationMode) {
    m_bSimulationScreen = true;
    ApplyLayout(SimulationModeLayout());
    if (!g_simRunning) StartSimulationThread(f.m_strProgramPath);
  } else {
    SetRunState(RunState::Idle);
    g_simRunning = false;
    g_rapidMove = 1;
    m_frame.PostSimulationEnd(false);
  }
}

bool CRunControl::SelectToolForStartLine() {
  if (HasAxisFault(false) && DrvIsMotionStopped() == 1 && DrvReadStatus89() == 1) return true;
  // Another action drives the machine: the start it prepares will be
  // refused, and no tool selection goes out under that action.
  if (MachineInterlock().HeldBesideARun()) return false;
  // Stopped since the command was given: no start. Under an emergency stop
  // or an alarm nothing is sent for one; the start refuses it itself (and
  // ends a repeated run).
  const StartVerdict verdict = MayStartNow(m_frame, MachineAction::ProgramRun);
  if (verdict == StartVerdict::Stopped) return true;
  if (verdict == StartVerdict::Alarm) return false;
  const int current = g_toolSelection;
  int storedCount = 0;
  std::vector<ToolIndexEntry> entries;
  ReadToolIndexFile(GetToolIndexPath(), &storedCount, &entries);  // damaged: deleted, none
  const int selection = ToolSelectionForStartLine(entries, m_frame.Data().m_nRangeStart, g_programSize, current);
  if (selection != current) DrvSetToolSelection(static_cast<uint16_t>(selection & 0xFFFF));
  return false;
}

void CRunControl::SelectTool(int tool) {
  const int selection = g_toolSelection;
  if (HasAxisFault(true)) {
    if (selection >= 1 && selection <= 4)
      for (int k = 1; k <= 4; ++k) m_frame.ShowToolSelected(k, k == selection);
    return;
  }
  if (tool != selection) {
    g_toolChangeTarget = tool;
    g_toolChangeFrom = selection;
    // A change refused because something else drives the machine switched
    // no output on: the next click on the current tool must not send "off".
    if (StartToolChange()) g_toolOutputOn = true;
    return;
  }
  const bool on = !g_toolOutputOn;
  if (on && !MaySwitchOnNow(false)) return;
  m_frame.ShowToolSelected(tool, on);
  DrvSetOutput(tool, on ? 1 : 0);
  g_toolOutputOn = on;
}

bool CRunControl::StartToolChange() {
  switch (StartHeldWorker(g_toolChangeThread, MachineAction::ToolChange, ToolChangeThread)) {
    case HeldStart::Started: return true;
    case HeldStart::NoThread:
      if (m_messageBox) m_messageBox(40246);
      return true;  // the selection counts as made, as with a change that ran
    case HeldStart::Held: m_frame.ShowStatusMessage(LangStr(40356), 1); return false;
    case HeldStart::Busy: break;
  }
  return false;
}
