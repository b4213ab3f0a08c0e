/*
 * Defines the values that the UI thread, the monitor and the workers share, with their start
 * values, and puts a chosen part of them back for a new frame. What ResetCoreGlobals does not name
 * keeps its value, so a new global that must start afresh needs a line there too.
 */
#include "control/globals.h"

#include "control/feedspeeds.h"

#include "control/interlock.h"
#include "control/toolsetting.h"

std::atomic<int> g_startupDone{0};
int g_splashEnabled = 1;

std::atomic<int> g_currentLine{0};
std::atomic<int> g_piecesDone{0};
std::atomic<int> g_programSize{0};
std::atomic<int> g_currentTool{0};
std::atomic<int> g_toolChangeFrom{0};
std::atomic<int> g_toolEntryCount{0};
std::atomic<int> g_activeWcs{54};
std::atomic<int> g_cycleCount{1};
// In units of 100 monitor runs, so 5 is a pause of 500 runs.
std::atomic<int> g_cycleInterval{5};
std::atomic<int> g_breakpointAvailable{0};
std::atomic<int> g_loadPending{0};
std::string g_pendingLoadPath;
std::string g_loadedProgramName;
// Idle has to be set explicitly, because 0 already means a copy that holds back a start.
std::atomic<int> g_importAndLoadPending{-1};
std::atomic<int> g_modeButton{1073};
std::atomic<bool> g_engToolChosen{false};
std::atomic<int> g_engTool{0};

// Static storage starts these arrays at zero without an initialiser.
std::atomic<float> g_machinePos[10];
std::atomic<float> g_workPos[10];
std::atomic<float> g_workDegX{0};
std::atomic<float> g_workDegY{0};
std::atomic<float> g_softLimitCache[6];

std::atomic<int> g_pageSwitchPending{0};
std::atomic<int> g_singleAxisMove{0};
std::atomic<int> g_singleMoveAxis{0};
std::atomic<int> g_waitAxesIdle{0};
std::atomic<int> g_returnDoneCountdown{-1};
std::atomic<int> g_arcIjkIncremental{0};
std::atomic<int> g_feedMove{1};
std::atomic<int> g_rapidMove{0};
std::atomic<int> g_handWheelActive{0};
std::atomic<int> g_spindleOn{0};
std::atomic<int> g_jogMode{1};
std::atomic<int> g_multiZBeforeEdit{0};
std::atomic<int> g_netRunFinished{0};
std::atomic<int> g_axisHomed[3] = {0, 0, 0};

double g_idleTime = 0.0;
int g_screenAsleep = 0;
int g_winKeyDown = 0;

std::string g_netMachineName;
std::string g_netHostIp;
std::string g_netText1;
std::string g_netText2;
uint32_t g_netDataPort = 5000;  // without "mac_netdata.ini"
uint32_t g_netSyncPeriod = 1000;

// Each store stands alone: a thread running meanwhile could see some values reset and others not
// yet.
void ResetCoreGlobals() {
  g_piecesDone = 0;
  g_pageSwitchPending = 0;
  g_singleAxisMove = 0;
  g_singleMoveAxis = 0;
  g_toolSelection = 0;
  g_cycleCount = 1;
  g_cycleInterval = 5;
  g_idleTime = 0.0;
  g_screenAsleep = 0;
  g_activeWcs = 54;
  g_feedMove = 1;
  g_returnDoneCountdown = -1;
  g_jogMode = 1;
  g_toolSetStopRequest = false;
  MachineInterlock().Reset();
  SetFeedOverridePercent(100);
}
