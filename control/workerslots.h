#pragma once
// The slots of the machine sequences' workers: each is set while its worker
// exists. They live here, below the screens that start the workers, so that
// the control core can answer what may start while one of them runs.

#include "control/workerthread.h"

extern WorkerSlot g_hGotoThread;  // the go-to bar's move
// The homing dialog's searches.
extern WorkerSlot g_hHomeXThread, g_hHomeYThread, g_hHomeZThread, g_hHomeXYThread, g_hHomeAllThread;
extern WorkerSlot g_hToolSetThread;      // the floating tool setting
extern WorkerSlot g_fixedToolSetThread;  // the fixed tool setting
extern WorkerSlot g_workOriginThread;    // the return to the work origin
extern WorkerSlot g_fixedPointThread;    // the return to the fixed point
extern WorkerSlot g_toolChangeThread;    // the change between tools
extern WorkerSlot g_hZAlignThread;       // the multi-Z alignment

// True while any search of the homing dialog runs.
bool HomingThreadRunning();
