#pragma once
// The machine-move worker threads: the returns to the work origin and to
// the fixed point and the tool change. Each global is set while its thread
// exists.

#include "app/core/workerthread.h"

extern WorkerSlot g_workOriginThread;
extern WorkerSlot g_fixedPointThread;
extern WorkerSlot g_toolChangeThread;

void ReturnToWorkOriginThread();
void ReturnToFixedPointThread();
void ToolChangeThread();
