#pragma once
// Process-wide values of the machine control core that the UI thread, the
// monitor and the worker threads share. Values written by one thread and
// read by another are atomic: the same plain-value sharing as before,
// without data races. Texts are written on the UI thread only.

#include <atomic>
#include <cstdint>
#include <string>

#include "common/toolselection.h"

// Start-up.
extern std::atomic<int> g_startupDone;  // 1 once the frame's creation has finished
extern int g_splashEnabled;             // command line: show the splash window

// Program and run.
extern std::atomic<int> g_currentLine;          // line of the running program
extern std::atomic<int> g_piecesDone;           // finished workpieces
extern std::atomic<int> g_programSize;          // line count of the loaded program
extern std::atomic<int> g_currentTool;          // tool number of the last status block
extern std::atomic<int> g_toolChangeFrom;       // tool in the spindle when a change began
extern std::atomic<int> g_toolEntryCount;       // entries of the program tool list (last pre-scan)
extern std::atomic<int> g_activeWcs;            // 54..59
extern std::atomic<int> g_cycleCount;           // cycles asked for
extern std::atomic<int> g_cycleInterval;        // pause between cycles, 100 monitor runs a unit
extern std::atomic<int> g_breakpointAvailable;  // a resume line is stored
extern std::atomic<int> g_loadPending;          // the monitor loads g_pendingLoadPath
extern std::string g_pendingLoadPath;
extern std::string g_loadedProgramName;
// -1 idle; 0 an import-and-load from the U disk is copying; 1 a plain
// import is copying; 2 a program is being loaded from a page. A start
// waits while it is 0.
extern std::atomic<int> g_importAndLoadPending;
// The last mode button of the manual page other than the hand wheel
// (1073..1082): the monitor selects it again when the machine's hand-wheel
// switch turns off.
extern std::atomic<int> g_modeButton;
// The tool chosen in the tool choice of an .eng program (g_engToolChosen
// tells that one was chosen); the run block carries it.
extern std::atomic<bool> g_engToolChosen;
extern std::atomic<int> g_engTool;  // file name of the loaded program

// Positions (X, Y, Z1..Z8).
extern std::atomic<float> g_machinePos[10];
extern std::atomic<float> g_workPos[10];
extern std::atomic<float> g_workDegX;
extern std::atomic<float> g_workDegY;
extern std::atomic<float> g_softLimitCache[6];  // X lower, X upper, Y lower, Y upper, Z lower, Z upper

// Flags shared with workers, pages and the view.
extern std::atomic<int> g_pageSwitchPending;
extern std::atomic<int> g_singleAxisMove;
extern std::atomic<int> g_singleMoveAxis;
extern std::atomic<int> g_waitAxesIdle;
extern std::atomic<int> g_returnDoneCountdown;  // -1 idle
extern std::atomic<int> g_arcIjkIncremental;
extern std::atomic<int> g_feedMove;
extern std::atomic<int> g_rapidMove;
extern std::atomic<int> g_handWheelActive;
extern std::atomic<int> g_spindleOn;
extern std::atomic<int> g_jogMode;  // 0 hand wheel, 1 continuous, 2 step
extern std::atomic<int> g_multiZBeforeEdit;
extern std::atomic<int> g_netRunFinished;
extern std::atomic<int> g_axisHomed[3];  // X, Y, Z homed since the last alarm

// Inactivity sleep and the keyboard filter (UI thread).
extern double g_idleTime;  // ms since the last input
extern int g_screenAsleep;
extern int g_winKeyDown;

// Network settings read at start-up.
extern std::string g_netMachineName;
extern std::string g_netHostIp;
extern std::string g_netText1;
extern std::string g_netText2;
extern uint32_t g_netDataPort;
extern uint32_t g_netSyncPeriod;

// The values of the frame's constructor for the globals above; a new frame
// also starts in the continuous jog mode its manual page shows first, with
// no tool setting asked to stop.
void ResetCoreGlobals();
