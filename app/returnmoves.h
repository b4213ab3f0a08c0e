#pragma once
// The machine-move worker threads: the fixed tool setting (the returns and
// the tool change are the control core's). Each sets its
// run state, sends its moves, waits for them by polling the busy bits,
// watches the stop requests, the alarms and the pause, and ends by putting
// the idle state back and reporting in the status line. The threads reach
// the frame through MotionFrame() (control/motionframe.h) and never touch a
// widget.
//
// Each global is set while its thread exists: the starter sets it before the
// thread runs (StartWorkerThread) and the thread clears it as it ends, on
// every path. The starters show message 40246 when no thread can be made.

#include <atomic>

#include "control/interlock.h"
#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/workerslots.h"

// The choice of the fixed-tool-setting dialog: 0 the first setting, 1 a
// setting after a tool change.
extern std::atomic<int> g_fixToolMode;
// The reference Z recorded by a first fixed tool setting (also kept as
// parameter 91505, from which the frame loads it at start-up).
extern std::atomic<float> g_fixToolRefZ;

void FixedToolSetThread();
// Takes the machine and starts the fixed tool setting; a stale stop request
// is cleared first. Held (nothing started) while anything drives the machine.
HeldStart StartFixedToolSetting();
