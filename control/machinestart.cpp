/*
 * Covers the driver's opening, the values it keeps across a restart, and the ways of closing it.
 * On exit StopMachineForExit only asks the axes and workers to stop; CloseMachineAfterWorkers then
 * waits for the workers before closing the driver. The hand-over to the launcher saves the restart
 * values and a snapshot first. WakeScreen and CountIdleTime share the sleep flag.
 */
#include "control/machinestart.h"

#include <iterator>

#include "common/langstr.h"
#include "control/framedata.h"
#include "control/globals.h"
#include "control/axismotion.h"
#include "control/gotopos.h"
#include "control/runcontrol.h"
#include "control/toolsetting.h"
#include "control/workerslots.h"
#include "control/workerthread.h"
#include "driver/drv.h"

int OpenMachineAtStart(const std::string& dropIntXPath) {
  DrvOpen();
  DrvStartupBlock block{};
  block.one = 1;
  DrvSetWideText(block.dropIntXPath, std::size(block.dropIntXPath), dropIntXPath);
  DrvSendStartupBlock(block);
  DrvSetFlagC2(1);

  DrvSnapshot snap{};
  DrvReadSnapshot(&snap);
  return snap.language > 4 ? 0 : static_cast<int>(snap.language);
}

void SendRestartValues(FrameData& f) {
  f.m_restartValues = {static_cast<uint32_t>(g_piecesDone.load()), static_cast<uint32_t>(g_language),
                       static_cast<uint32_t>(g_programSize.load()), static_cast<uint32_t>(g_currentLine.load())};
  DrvSendRestartValues(f.m_restartValues);
}

void RestoreAxisPositions(const FrameData& f) {
  // Driver axes count from 1 and the array from 0, so axis 10 takes m_axisPos[9].
  for (int axis = 1; axis <= 10; ++axis) DrvSetAxisPosition(axis, f.m_axisPos[axis - 1]);
}

void HandMachineToLauncher(FrameData& f, const std::function<void(uint32_t ms)>& pause) {
  DrvSendCommandF5();
  // Corrected first, because both the restart values and the snapshot carry the language.
  if (g_language < 0 || g_language > 4) g_language = 0;
  SendRestartValues(f);
  pause(500);
  DrvSnapshotValues current;
  current.currentLine = static_cast<uint32_t>(g_currentLine.load());
  for (int i = 0; i < 10; ++i) current.machinePos[i] = g_machinePos[i];
  current.piecesDone = static_cast<uint32_t>(g_piecesDone.load());
  current.programSize = static_cast<uint32_t>(g_programSize.load());
  current.currentTool = static_cast<uint32_t>(g_toolSelection.load());
  current.zHeadMask = f.m_wZHeadMask;
  CStateSnapshot().SaveToDriver(g_language, current);
  pause(500);
  DrvClose();
}

void StopMachineForExit(CRunControl& run) {
  // The simulation is ended through the run state; homing, tool setting and go-to have stop
  // requests of their own.
  if (g_simThread) run.SetRunState(RunState::Idle);
  DrvStopAxes(1, 2, 3);
  g_homingStopRequested = 1;
  g_toolSetStopRequest = true;
  g_gotoStopRequest = true;
  if (g_hZAlignThread) run.SetRunState(RunState::Idle);  // the alignment ends at the idle state
}

bool CloseMachineAfterWorkers(uint32_t waitMs) {
  const bool ended = WaitForWorkersToEnd(waitMs);
  // Closed even when the wait ran out; the result tells the caller.
  DrvClose();
  return ended;
}

bool WakeScreen() {
  if (!g_screenAsleep) return false;
  g_screenAsleep = 0;
  DrvWake(1);
  return true;
}

void CountIdleTime(double elapsedMs, int minutes) {
  if (g_screenAsleep) return;
  g_idleTime += elapsedMs;
  // With minutes at 10 the screen sleeps once the sum passes 600000 ms.
  if (g_idleTime / 60000.0 > minutes) {
    DrvWake(0);
    g_screenAsleep = 1;
  }
}
