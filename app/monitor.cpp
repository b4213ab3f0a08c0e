// The machine monitor: every run of the frame's 1 ms timer reads the
// driver's status block and keeps positions, tool, feed, line and work
// coordinate system and their displays current.

#include <cmath>

#include "app/core/globals.h"
#include "app/mainframe.h"
#include "app/pageswitch.h"
#include "common/langstr.h"
#include "driver/drv.h"

void CMainFrame::OnMachineTick() {
  // Runs asked for while one is under way (a worker, a nested event loop)
  // would share every field with it: they are skipped.
  if (m_monitorRunning) return;
  m_monitorRunning = true;
  UpdatePositions();
  if (m_runCtl.m_nRunState == 1) {
    g_currentLine = m_nDriverLine;
    m_trackView.m_nCurLine = m_nDriverLine;
  }
  if (g_waitAxesIdle) {
    bool busy = DrvIsAxisBusy(1) == 1 || DrvIsAxisBusy(2) == 1 || DrvIsAxisBusy(3) == 1;
    if (!busy) g_waitAxesIdle = 0;
    ShowMachineStateText(QString::fromStdString(LangStr(busy ? 40267 : 40269)), this);
  }
  if (m_bFirstMonitorRun) {
    m_dlgIOPort->FillPortList();
    if (m_wndMultiZ && MultiZInForce(*this)) m_wndMultiZ->RefreshAxisButtons();
    m_bFirstMonitorRun = false;
  }
  if (g_pageSwitchPending) {
    SelectModePage(1, this);
    if (m_wndTabBar->Tabs()->currentIndex() != 0) SelectWindowPage(0, this);
    g_pageSwitchPending = 0;
  }
  static const int kLimits[6] = {21506, 21509, 21507, 21510, 21508, 21511};
  for (int i = 0; i < 6; ++i) {
    if (m_params.GetFloat(kLimits[i]) != g_softLimitCache[i]) {
      for (int k = 0; k < 6; ++k) g_softLimitCache[k] = m_params.GetFloat(kLimits[k]);
      break;
    }
  }
  m_monitorRunning = false;
}

void CMainFrame::UpdatePositions(int) {
  DrvReadStatusBlock(&m_driverStatus);
  for (int i = 0; i < 10; ++i) m_axisPos[i] = m_driverStatus.machinePos[i];
  m_nDriverLine = static_cast<int>(m_driverStatus.currentLine);
  m_wInputs = m_driverStatus.inputWord;
  m_fActualFeed = m_driverStatus.actualFeed;
  m_nToolNo = m_driverStatus.toolNumber;
  g_currentTool = m_nToolNo;
  m_nMotionCode = m_driverStatus.motionCode;

  int wcs = static_cast<int>(m_driverStatus.activeWcs);
  if (wcs != 0 && wcs != g_activeWcs) {
    if (wcs >= 54 && wcs <= 59) {
      const DrvWorkOffsetRecord& r = m_wcsTable.records[wcs - 54];
      m_activeOffset[0] = static_cast<float>(r.x);
      m_activeOffset[1] = static_cast<float>(r.y);
      m_activeOffset[2] = static_cast<float>(r.z);
    }
    g_activeWcs = wcs;
  }

  for (int i = 0; i < 10; ++i) g_machinePos[i] = m_axisPos[i];
  g_workPos[0] = m_axisPos[0] - m_workOrigin[0] - m_activeOffset[0];
  g_workPos[1] = m_axisPos[1] - m_workOrigin[1] - m_activeOffset[1];
  g_workPos[2] = m_axisPos[2] - m_workOrigin[2] - m_activeOffset[2];
  for (int n = 2; n <= 8; ++n) g_workPos[n + 1] = m_axisPos[n + 1] - m_workOrigin[2] - m_zHeadOffset[n - 2];

  if (m_axisPos[0] != m_lastTrackPos[0] || m_axisPos[1] != m_lastTrackPos[1] || m_axisPos[2] != m_lastTrackPos[2]) {
    m_trackView.m_curX = m_axisPos[0];
    m_trackView.m_curY = m_axisPos[1];
    m_trackView.m_curZ = m_axisPos[2];
    m_trackView.m_nCurMotion = m_nMotionCode;
    m_trackView.AddRunPoint();
    for (int i = 0; i < 3; ++i) m_lastTrackPos[i] = m_axisPos[i];
  }

  if (m_nPositionTick >= 8) {
    m_nPositionTick = 0;
    for (int i = 0; i < 10; ++i)
      if (std::fabs(g_workPos[i].load()) < 0.001f) g_workPos[i] = 0.0f;
    SetInfoBarFloat(1005, g_workPos[0], this);
    SetInfoBarFloat(1010, g_workPos[1], this);
    SetInfoBarFloat(1011, g_workPos[2], this);
    SetInfoBarFloat(1006, m_axisPos[0], this);
    SetInfoBarFloat(1007, m_axisPos[1], this);
    SetInfoBarFloat(1008, m_axisPos[2], this);
    SetInfoBarInt(1024, m_driverStatus.spindleSpeed, this);
    SetInfoBarFloat(1016, m_fActualFeed, this);
    if (g_currentLine != m_nLastShownLine) {
      m_nLastShownLine = g_currentLine;
      SetInfoBarInt(1019, m_nLastShownLine, this);
    }
    int state = m_runCtl.m_nRunState;
    bool quiet = state == 3 || (state >= 7 && state <= 10);
    SetInfoBarText(1043, quiet ? QString() : QString("T%1").arg(m_nToolNo), this);
    if (quiet && g_activeWcs >= 54 && g_activeWcs <= 59) SetInfoBarText(1033, QString("G%1").arg(g_activeWcs.load()), this);
  }
  ++m_nPositionTick;
}
