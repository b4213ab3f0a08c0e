#pragma once
// The returns to the work origin and to the fixed point. Each worker sets
// its run state, sends its moves, waits for them by polling the busy bits,
// watches the stop, the alarms and the pause, and ends by putting the idle
// state back and reporting in the status line. The workers reach the frame
// through MotionFrame() and never touch a widget.
//
// A paused return keeps its hold on the machine when its worker ends, so
// that the resume goes on with it.

#include "control/interlock.h"
#include "control/workerslots.h"

void ReturnToWorkOriginThread();
void ReturnToFixedPointThread();

// Take the machine for the return and start its worker in its slot
// (g_workOriginThread, g_fixedPointThread). resume: a paused return goes on
// with the hold it kept. Busy or Held when something else drives the
// machine (nothing started); NoThread when no thread could be made.
HeldStart StartWorkOriginReturn(bool resume);
HeldStart StartFixedPointReturn(bool resume);
