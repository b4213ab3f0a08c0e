#pragma once
// The tool settings. The floating one lowers the selected Z head onto a
// loose setter block lying on the workpiece; the touch becomes the Z work
// offset (or a tool's Z offset, tool after tool when several tools are
// mounted). The fixed one takes Z up, X and Y over the fixed tool setter,
// descends fast, touches, records the touch (the reference, or the offset
// that brings a new tool back to it) and returns to the work origin. Both
// touch the probe twice with the same probe descent. The workers reach the
// frame through MotionFrame() and never touch a widget.

#include <atomic>

#include "control/interlock.h"
#include "control/motionframe.h"
#include "control/workerslots.h"

// Asks a running tool setting to end (the stop, the offset dialog's Stop).
extern std::atomic<bool> g_toolSetStopRequest;
// The choice before a fixed tool setting: 0 the first setting, 1 a setting
// after a tool change.
extern std::atomic<int> g_fixToolMode;
// The reference Z recorded by a first fixed tool setting (also kept as
// parameter 91505, from which the frame loads it at start-up).
extern std::atomic<float> g_fixToolRefZ;

// The screens of a running tool setting: only Stop works. Of the menu word
// bits 0 (parameters) and 19 (version) are set, bits 25 (fixed tool
// setting) and 31 (work offsets) keep their values and all others are
// cleared; no machine type and no tool selection. Put on the UI thread, and
// only while the caller still holds the machine.
void EnterToolSettingState(IMotionFrame& frame);

// The floating tool setting, in the slot g_hToolSetThread.
void FloatToolSetThread();
// Takes the machine and starts the floating tool setting. A stop request
// left from no running setting is cleared first, so that it cannot end
// this one at once.
HeldStart StartFloatToolSettingWorker();
// The tool change between two measurements of a floating setting of several
// tools. False when it was given up (a limit, the operator's stop).
bool SwitchToolWhileSetting(IMotionFrame& frame, int current, int next);

// The fixed tool setting, in the slot g_fixedToolSetThread. It owns the
// machine monitor while it runs: the frame's timer is stopped and every
// poll runs one monitor pass instead.
void FixedToolSetThread();
// The operator's choice for the next fixed tool setting: the first setting
// (which records the reference) or a setting after a tool change.
void ChooseFixedToolSetting(bool afterToolChange);
// Takes the machine and starts the fixed tool setting; a stale stop request
// is cleared first. Held (nothing started) while anything drives the machine.
HeldStart StartFixedToolSetting();
