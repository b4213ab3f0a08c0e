// The machine monitor: every run of the frame's 1 ms timer reads the
// driver's status block and keeps positions, tool, feed, line and work
// coordinate system and their displays current, and reacts to the input
// word. Heavier checks are paced by call counters: the displays every 8th
// run, the spindle, alarm, progress and emergency-stop checks every 5th,
// the USB poll every 101st. While the machine rests the timer runs less
// often and each run counts for the 1 ms runs it stands for.

#include <QLabel>
#include <QListWidget>
#include <cmath>
#include <cstring>

#include "control/globals.h"
#include "control/interlock.h"
#include "control/startupstate.h"
#include "app/mainframe.h"
#include "app/pageswitch.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "platform/ui/controls.h"

namespace {

using lang::Text;

bool IsReturnOrIdle(RunState state) {
  return state == RunState::Idle || state == RunState::ReturnToWorkOrigin ||
         state == RunState::ReturnToWorkOriginPaused || state == RunState::ReturnToFixedPoint ||
         state == RunState::ReturnToFixedPointPaused;
}

}  // namespace

void CMainFrame::OnUsbPoll(bool present) {
  if (!present) {
    if (QListWidget* list = m_usbFiles.List()) list->clear();
    SetUsbRoot("");
    m_usbFiles.m_strFolder = "\\USB Storage\\";
    if (m_dlgImportFile) m_dlgImportFile->ShowStickAnswer(false);
    StartStickLook();
    return;
  }
  const std::string usbRoot = GetUsbRoot();
  const std::string& folder = m_usbFiles.m_strFolder;
  const size_t slash = folder.find('\\', 1);
  const std::string root = slash == std::string::npos ? folder : folder.substr(0, slash + 1);
  if (!usbRoot.empty() && usbRoot != root) m_usbFiles.FillFileList(usbRoot);
}

void CMainFrame::StartStickLook() {
  if (!m_msg.HasTimer(kStickLookTimer)) m_msg.SetTimer(kStickLookTimer, kStickLookMs);
}

void CMainFrame::LookForStick() {
  const bool waiting = m_dlgImportFile && m_wndOperBar->Tabs()->GetCurSel() == 3 && m_dlgImportFile->isVisible() &&
                       m_dlgImportFile->StickAnswer()->isVisible();
  if (!waiting) {
    m_msg.KillTimer(kStickLookTimer);
    return;
  }
  // The page's own search, the start-up's and the others answer first.
  for (const CUsbSearch* s : {&m_usbSearch, &m_usbStartSearch, &m_usbCommandSearch, &m_usbPoll})
    if (s->IsRunning()) return;
  m_usbSearch.Start(UsbSearchKind::Poll, [this](bool found) {
    if (found) ShowFoundStick(this);
  });
}

void CMainFrame::OnMachineTick() {
  if (!plat::IsUiThread()) {
    m_msg.Ref().Call([this] { OnMachineTick(); });
    return;
  }
  // Runs asked for while one is under way (the stop waiting for the axes,
  // a nested event loop) would share every field with it: they are skipped.
  if (m_monitorRunning) return;
  m_monitorRunning = true;
  // What the stop inputs' reader acted on since the last pass is on the
  // screen before this pass acts on anything (a next cycle among it).
  m_monitor.FinishStops();
  // A run of the resting pace stands for the 1 ms runs it replaces.
  const int step = m_msg.TimerPeriod(1) == kQuietPeriodMs ? static_cast<int>(kQuietPeriodMs) : 1;
  m_nPositionTick += step - 1;
  UpdatePositions();
  m_monitor.FollowRun();
  if (m_runCtl.m_nRunState == RunState::AutoRun) m_trackView.m_nCurLine = m_nDriverLine;

  const int line = g_currentLine;
  if (!IsEngProgramType(m_nProgramType) && line > 0 && m_runCtl.m_nRunState != RunState::Idle) {
    if (line != m_nLastShownLine) {
      if (line < m_nLastShownLine) m_dlgProgramView->SetBufferEndLine(line);
      m_nLineRepeat = 0;
      m_dlgProgramView->SetCurrentLine(line);
      m_dlgProgramView->ScrollToCurrentLine();
    } else {
      if (m_nLineRepeat < 2) {
        m_dlgProgramView->SetCurrentLine(line);
        m_dlgProgramView->ScrollToCurrentLine();
      }
      ++m_nLineRepeat;
    }
  }

  m_monitor.FollowHandwheelSwitch();
  m_monitor.WatchJogEnd();
  m_monitor.AnswerDriverRequests();

  if (m_nUsbTick > 100) {
    m_nUsbTick = 0;
    // The check runs on a worker (a stick that hangs must not stop this
    // monitor); its answer is acted on here, on the UI thread.
    if (!GetUsbRoot().empty() && !m_usbSearch.IsRunning() && !m_usbStartSearch.IsRunning())
      m_usbPoll.Start(UsbSearchKind::Poll, [this](bool present) { OnUsbPoll(present); });
  }
  m_nUsbTick += step;

  if (m_bFirstMonitorRun) m_dlgIOPort->FillPortList();
  m_monitor.ShowInputA0();
  if (m_bFirstMonitorRun) {
    if (m_wndMultiZ && MultiZInForce(*this)) m_wndMultiZ->RefreshAxisButtons();
    m_bFirstMonitorRun = false;
  }

  if (m_nSpindleTick >= 5) {
    m_nSpindleTick = 0;
    UpdateSpindle();
    m_runCtl.CheckSoftLimits();
    m_runCtl.CheckDriveAlarms();
    m_runCtl.CheckOriginSwitches();
    UpdateRunProgress();
    CheckEmergencyStop();
    // A panel start read in this pass starts the program it was read with.
    if (g_loadPending && !m_panelStartPosted) {
      m_progFiles.LoadImportedProgram(g_pendingLoadPath);
      g_loadPending = 0;
    }
  }
  m_nSpindleTick += step;

  m_monitor.StartPendingCycle(step);

  if (g_pageSwitchPending) {
    SelectModePage(1, this);
    if (m_wndTabBar->Tabs()->GetCurSel() != 0) SelectWindowPage(0, this);
    g_pageSwitchPending = 0;
  }
  m_monitor.FollowSoftLimits();
  m_monitor.EndSingleAxisMove();
  PaceMonitor();
  m_monitorRunning = false;
}

bool CMainFrame::MachineAtRest() {
  // An axis that moves, an input, the spindle, the line: whatever changes
  // shows in the status block before the next run.
  const bool sameStatus = std::memcmp(&m_driverStatus, &m_restStatus, sizeof m_driverStatus) == 0;
  m_restStatus = m_driverStatus;
  return sameStatus && m_runCtl.m_nRunState == RunState::Idle && !m_runCtl.m_bSimulationMode &&
         MachineInterlock().IsFree() && !g_waitAxesIdle && !g_singleAxisMove && !m_bNextCyclePending &&
         !m_bSpindleStarting && !m_bSpindleStopping && !m_bToolChangePrompt && g_returnDoneCountdown <= 0 &&
         !g_loadPending && !g_pageSwitchPending;
}

void CMainFrame::PaceMonitor() {
  // Only a running timer is paced: one stopped for a simulation or a worker
  // stays stopped.
  const UINT period = m_msg.TimerPeriod(1);
  if (period == 0) return;
  if (!MachineAtRest()) {
    m_nRestPasses = 0;
    if (period != 1) m_msg.SetTimer(1, 1);
  } else if (period == 1 && ++m_nRestPasses >= kQuietPasses) {
    m_msg.SetTimer(1, kQuietPeriodMs);
  }
}

void CMainFrame::WakeMonitor() {
  if (!plat::IsUiThread()) {
    m_msg.Ref().Post([this] { WakeMonitor(); });
    return;
  }
  m_nRestPasses = 0;
  if (m_msg.TimerPeriod(1) > 1) m_msg.SetTimer(1, 1);
}

void CMainFrame::UpdatePositions(int) {
  m_monitor.ReadStatus();

  if (m_axisPos[0] != m_lastTrackPos[0] || m_axisPos[1] != m_lastTrackPos[1] || m_axisPos[2] != m_lastTrackPos[2]) {
    float x = m_axisPos[0], y = m_axisPos[1];
    const int tool = m_nToolNo;
    if (m_params.GetInt(91001) == 1 && m_runCtl.m_nRunState == RunState::AutoRun && tool >= 2 && tool <= 4) {
      static const int kHeadOffset[3] = {31007, 31009, 31011};
      x += m_params.GetFloat(kHeadOffset[tool - 2], 0);
      y += m_params.GetFloat(kHeadOffset[tool - 2], 1);
    }
    m_trackView.m_fCurX = x;
    m_trackView.m_fCurY = y;
    m_trackView.m_fCurZ = m_axisPos[2];
    m_trackView.m_nCurKind = m_nMotionCode;
    m_trackView.AddRunPoint();
    for (int i = 0; i < 3; ++i) m_lastTrackPos[i] = m_axisPos[i];
  }

  if (m_nPositionTick >= 8) {
    m_nPositionTick = 0;
    ShowDisplays();
  }
  ++m_nPositionTick;
}

void CMainFrame::ShowDisplays() {
  for (int i = 0; i < 10; ++i)
    if (std::fabs(g_workPos[i].load()) < 0.001f) g_workPos[i] = 0.0f;

  const RunState state = m_runCtl.m_nRunState;
  if (!IsReturnOrIdle(state)) {
    if (m_nMotionCode != m_shown.motion) {
      SetInfoBarText(1033, QString::asprintf("G%d  G%d", g_activeWcs.load(), m_nMotionCode), this);
      g_rapidMove = m_nMotionCode == 0 ? 1 : 0;
      g_feedMove = m_nMotionCode != 0 ? 1 : 0;
      m_shown.motion = m_nMotionCode;
      m_shown.wcs = -1;  // the idle text comes back once the run is over
    }
  } else {
    const int wcs = g_activeWcs;
    if (wcs != m_shown.wcs && wcs >= 54 && wcs <= 59) SetInfoBarText(1033, QString("G%1").arg(wcs), this);
    m_shown.wcs = wcs;
    m_shown.motion = -1;
    m_nMotionCode = 1;
    m_trackView.m_nCurLine = 0;
    if (state == RunState::Idle) g_rapidMove = 0;
    if (state == RunState::ReturnToWorkOrigin) {
      m_nMotionCode = 0;
      g_rapidMove = 1;
      g_feedMove = 0;
    }
  }
  if (m_driverStatus.spindleSpeed != m_shown.spindle) {
    m_shown.spindle = m_driverStatus.spindleSpeed;
    SetInfoBarInt(1024, m_shown.spindle, this);
  }

  // X or Y in degrees when it is the rotary axis of a rotary table.
  const float diameter = m_params.GetFloat(22504);
  const bool rotaryTable = m_params.GetInt(91500) == 1 && m_params.GetInt(22500) == 0 && diameter > 0;
  const int rotaryAxis = m_params.GetInt(91501);
  auto degrees = [diameter](float v) { return diameter > 0 ? v * 360.0f / (diameter * 3.1415926f) : 0.0f; };
  auto showXY = [&](int id, float value, float& shown, bool rotary) {
    if (value == shown) return false;
    shown = value;
    SetInfoBarFloat(id, rotary ? degrees(value) : value, this);
    return true;
  };
  const bool xRotary = rotaryTable && rotaryAxis == 0, yRotary = rotaryTable && rotaryAxis == 1;
  if (showXY(1005, g_workPos[0], m_shown.workX, xRotary)) g_workDegX = degrees(g_workPos[0]);
  if (showXY(1010, g_workPos[1], m_shown.workY, yRotary)) g_workDegY = degrees(g_workPos[1]);

  // Z of Z1, or of the lowest selected head when several heads are in use.
  int head = 1;
  const uint16_t mask = m_wZHeadMask;
  if (m_params.GetInt(31504) != 0 && !(mask & 1u)) {
    head = 0;
    for (int h = 2; h <= 8 && head == 0; ++h)
      if (mask & (1u << (h - 1))) head = h;
  }
  if (head != 0) showXY(1011, g_workPos[head + 1], m_shown.workZ, false);
  showXY(1006, m_axisPos[0], m_shown.machineX, xRotary);
  showXY(1007, m_axisPos[1], m_shown.machineY, yRotary);
  if (head != 0) showXY(1008, m_axisPos[head + 1], m_shown.machineZ, false);

  if (g_currentLine != m_nLastShownLine) {
    m_nLastShownLine = g_currentLine;
    SetInfoBarInt(1019, m_nLastShownLine, this);
  }
  showXY(1016, m_fActualFeed, m_shown.feed, false);

  if (!IsReturnOrIdle(state)) {
    if (m_nToolNo != m_shown.tool) {
      m_shown.tool = m_nToolNo;
      SetInfoBarText(1043, QString("T%1").arg(m_nToolNo), this);
    }
  } else if (m_shown.tool != -2) {
    m_shown.tool = -2;
    SetInfoBarText(1043, QString(), this);
  }
}
