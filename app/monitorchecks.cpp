// The monitor's checks of every 5th run: the spindle's start, stop and
// alarm, the emergency stop and the panel buttons, the run's progress and
// its completion with the piece and cycle counts.

#include <cstring>

#include "app/controlgroups.h"
#include "control/globals.h"
#include "control/machinegate.h"
#include "control/runlayout.h"
#include "control/runstartrecords.h"
#include "control/startupstate.h"
#include "app/mainframe.h"
#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/ui/dlgcom.h"
#include "driver/drv.h"
#include "interp/progerror.h"
#include "platform/system/codepage.h"
#include "platform/ui/controls.h"

namespace {

using lang::Text;

QString EntryText(const ToolIndexEntry& e) {
  return QString::fromStdString(plat::AnsiToUtf8(std::string_view(e.text, strnlen(e.text, sizeof e.text))));
}

int ToolEntries() {
  const int n = g_toolEntryCount;
  return n < 0 ? 0 : n > kMaxToolEntries ? kMaxToolEntries : n;
}

}  // namespace

void CMainFrame::ShowToolChangePrompt() {
  // The prompt names the tool by its tool-list entry; a number the list
  // does not hold is named by itself.
  const int tool = m_nToolNo;
  QString name;
  if (tool >= 1 && tool <= ToolEntries()) name = EntryText(m_progFiles.ToolEntry(tool - 1));
  if (name.isEmpty()) name = QString("T%1").arg(tool);
  ShowStatusMessage(Text(40414) + name + Text(40415), 0, 1, this);
}

void CMainFrame::UpdateSpindle() {
  const uint16_t w = m_wInputs;
  const RunState state = m_runCtl.m_nRunState;
  if (DrvIsSpindleAlarm() == 1) {
    ShowStatusMessage(Text(40574), 1, 1, this);
    m_dlgIOPort->SetPortLamp(8, true);
    if (!(m_wSpindleAlarmLatch & 1u)) {
      if (state != RunState::Idle) {
        m_runCtl.StopRun();
        m_runCtl.ShowRunState(RunState::Idle, true);
        m_runCtl.SetRunState(RunState::Idle);
      }
      m_log.AddEvent(260, 0);
      m_log.AppendToLogFile(260, 0);
    }
    m_wSpindleAlarmLatch |= 1u;
  } else if (m_wSpindleAlarmLatch & 1u) {
    ShowStatusMessage(QString(), 0, 1, this);
    m_dlgIOPort->SetPortLamp(8, false);
    m_wSpindleAlarmLatch &= static_cast<uint16_t>(~1u);
  }

  // The end of a spindle sequence may clear the emergency-stop mark only
  // once the emergency-stop input is released.
  const bool eStopReleased = !(w & DRV_IN_EMERGENCY_STOP);
  if (!m_bSpindleStarting && (w & DRV_IN_SPINDLE_STARTING)) {
    m_nToolMessageCount = 0;
    m_bSpindleStarting = true;
    m_bSpindleOn = true;
    ShowStatusMessage(Text(40276), 0, 1, this);
    m_wndAutoInfoBar->SetSpindleButton(Text(40821), true);
    g_spindleOn = 1;
    m_dlgIOPort->SetPortLamp(12, true);
    SetToolSelectEnable(this, false);
  } else if (m_bSpindleStarting && !(w & DRV_IN_SPINDLE_STARTING)) {
    if (eStopReleased) m_bEStopActive = false;
    m_bSpindleStarting = false;
    m_bSpindleRunning = true;
    if (!(w & DRV_IN_SPINDLE_STOPPING)) ShowStatusMessage(QString(), 0, 1, this);
    if (state == RunState::AutoRun || state == RunState::CommandExecution)
      m_runCtl.ShowRunState(RunState::AutoRun, true);
  }

  if (!m_bSpindleStopping && (w & DRV_IN_SPINDLE_STOPPING)) {
    m_nToolMessageCount = 0;
    m_bSpindleStopping = true;
    m_bSpindleOn = false;
    ShowStatusMessage(Text(40285), 0, 1, this);
    m_wndAutoInfoBar->SetSpindleButton(Text(40820), false);
    g_spindleOn = 0;
    m_dlgIOPort->SetPortLamp(12, false);
  } else if (m_bSpindleStopping && !(w & DRV_IN_SPINDLE_STOPPING)) {
    if (state == RunState::Idle) SetToolSelectEnable(this, true);
    if (eStopReleased) m_bEStopActive = false;
    m_bSpindleStopping = false;
    m_bSpindleRunning = false;
    if (!m_bRunFinished && !(w & DRV_IN_SPINDLE_STARTING)) ShowStatusMessage(QString(), 0, 1, this);
    if (m_bHeadOutputsOn && m_params.GetInt(91001) == 1) {
      for (int output = 1; output <= 4; ++output) DrvSetOutput(output, 0);
      m_bHeadOutputsOn = false;
    }
    if (state == RunState::AutoRunPaused || state == RunState::CommandExecutionPaused) {
      m_runCtl.ShowRunState(RunState::AutoRunPaused, true);
      if (m_bToolChangePrompt) {
        ShowToolChangePrompt();
        m_bToolChangePrompt = false;
      }
    }
  }
}

void CMainFrame::CheckEmergencyStop() { CheckStopInputs((m_wInputs & DRV_IN_EMERGENCY_STOP) != 0, true); }

void CMainFrame::GuardSimulation() { CheckStopInputs(EmergencyStopDown(), false); }

void CMainFrame::CheckStopInputs(bool eStopDown, bool startToo) {
  if (eStopDown) {
    ShowStatusMessage(Text(40301), 1, 1, this);
    m_dlgIOPort->SetPortLamp(0, true);
    if (!(m_wAlarmLatch & 8u)) {
      for (int axis = 0; axis < 3; ++axis) g_axisHomed[axis] = 0;
      m_wndAutoInfoBar->ShowHomedMarks(false, false, false);
      m_runCtl.StopRun();
      m_bEStopActive = true;
      m_log.AddEvent(22, 0);
      m_log.AppendToLogFile(22, 0);
      // In the simulation mode the stop has ended the simulation; its end
      // puts the idle screen back.
      if (!m_runCtl.m_bSimulationMode) {
        m_runCtl.ShowRunState(RunState::Idle, true);
        m_runCtl.SetRunState(RunState::Idle);
      }
    }
    m_wAlarmLatch |= 8u;
  } else if (m_wAlarmLatch & 8u) {
    m_bEStopActive = false;
    ShowStatusMessage(QString(), 0, 1, this);
    m_dlgIOPort->SetPortLamp(0, false);
    m_wAlarmLatch &= static_cast<uint16_t>(~8u);
  }

  const PanelReading panel = m_panelButtons.Read();
  m_dlgIOPort->SetPortLamp(9, panel.startDown);
  m_dlgIOPort->SetPortLamp(10, panel.stopDown);
  // On whatever drives the machine; with nothing to stop the press still
  // calls off a start whose question is up.
  if (panel.stopPressed && SomethingToStop()) m_runCtl.StopRun();
  if (startToo && panel.startActs) {
    if (m_strProgramPath.empty())
      ShowStatusMessage(Text(40271), 1, 1, this);
    else if (m_runCtl.m_nRunState != RunState::AutoRun && !g_toolChangeThread && !g_dialogOpen)
      OnStart();
  }
}

void CMainFrame::ShowRunTimes() {
  const int* t = m_runStartTime;
  const int elapsed = MonthSecondsSince(t[0], m_runCtl.m_now()) - t[1];
  SetInfoBarText(1037, QString::asprintf("%02d:%02d:%02d", elapsed / 3600, elapsed / 60 % 60, elapsed % 60), this);
  const int percent =
      m_nProgramLines > 0 ? static_cast<int>(static_cast<double>(g_currentLine) / m_nProgramLines * 100.0) : 0;
  SetInfoBarText(1534, QString::asprintf("%d%%", percent), this);
}

void CMainFrame::UpdateRunProgress() {
  const RunState state = m_runCtl.m_nRunState;
  if (state == RunState::AutoRun || state == RunState::CommandExecution) {
    ShowRunTimes();

    const bool eng = IsEngProgramType(m_nProgramType);
    QString text;
    const int entries = ToolEntries();
    for (int i = 0; i < entries; ++i) {
      const ToolIndexEntry& e = m_progFiles.ToolEntry(i);
      if (e.tool != m_nToolNo) continue;
      text = eng ? EntryText(e) : QString();
      if (text.isEmpty()) text = QString::number(e.tool);
    }
    if (text.isEmpty()) text = eng ? EntryText(m_progFiles.ToolEntry(0)) : QString::number(m_nToolNo);
    m_strToolText = text.toStdString();

    if (!m_bSpindleStarting && !m_bSpindleStopping && m_nToolMessageCount < 10) {
      ++m_nToolMessageCount;
      const std::string tool =
          JoinWords(JoinWords(LangStr(40621), text.toStdString(), g_language), LangStr(40620), g_language);
      ShowStatusMessage(QString::fromStdString(tool), 0, 1, this);
    }
    if (m_wInputs & DRV_IN_RUN_ENDED) CountFinishedRun();
  }
  if (g_returnDoneCountdown > 0 && --g_returnDoneCountdown == 0) {
    DrvSetValueC1(0);
    g_returnDoneCountdown = -1;
  }
}

void CMainFrame::CountFinishedRun() {
  const uint32_t endCode = m_driverStatus.endCode;
  // A run the driver ended with an error made no piece: it is not counted,
  // not shown as complete, and a repeated run ends with it.
  const bool finished = endCode == DRV_END_CODE_NORMAL;
  if (!finished) {
    const int line = static_cast<int>(m_driverStatus.errorLine);
    ReportProgramError(static_cast<int>(endCode), line);
    m_log.AddEvent(static_cast<int>(endCode), line);
    m_log.AppendToLogFile(static_cast<int>(endCode), line);
  } else {
    ShowStatusMessage(Text(40284), 0, 1, this);
    m_log.AddEvent(21, 0);
    m_log.AppendToLogFile(21, 0);
  }
  ShowMachineStateText(Text(40269), this);
  if (m_runCtl.ShowJogModeIfManualPage()) m_dlgManual->setFocus();
  if (finished) SetInfoBarText(1534, "100%", this);
  DrvSetRunState(DrvRunPhase::Completed);
  m_dlgManual->SelectModeButton(1073);
  m_bHeadOutputsOn = true;
  m_bRunFinished = true;

  if (finished) g_piecesDone = g_piecesDone + 1;
  SetInfoBarInt(1044, g_piecesDone, this);
  m_restartValues = {static_cast<uint32_t>(g_piecesDone.load()), static_cast<uint32_t>(g_language),
                     static_cast<uint32_t>(g_programSize.load()), static_cast<uint32_t>(g_currentLine.load())};
  DrvSendRestartValues(m_restartValues);

  for (int& t : m_runStartTime) t = 0;
  m_runCtl.SetRunState(RunState::Idle);
  // The run gives the machine back; the action after machining below takes
  // it for the return, and a next cycle waits until that has ended.
  MachineInterlock().ReleaseAction(MachineAction::ProgramRun);
  MachineInterlock().ReleaseAction(MachineAction::CommandRun);
  g_rapidMove = 0;
  g_netRunFinished = 1;
  m_runCtl.SetStartLine(0, 0, false);
  m_runCtl.ApplyLayout(FinishedRunLayout());

  if (!finished) {
    m_runCtl.EndRepetition();
  } else {
    ++m_nCyclesDone;
    m_runCtl.ShowCycles();
    if (g_cycleCount > m_nCyclesDone) {
      m_bNextCyclePending = true;
      m_nCycleWait = 0;
    } else if (g_cycleCount == m_nCyclesDone) {
      m_nCyclesDone = 0;
      g_cycleCount = 1;
    }
  }

  switch (m_params.GetInt(12000)) {
    case 1: m_runCtl.StartReturnToFixedPoint(); break;
    case 2: m_runCtl.StartReturnToWorkOrigin(); break;
    default: break;
  }
}
