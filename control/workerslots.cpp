/*
 * Defines the flags, all clear at start, that mark which machine sequence has a worker. The homing
 * query reads its five slots one after another without a lock, so its answer is a momentary one.
 */
#include "control/workerslots.h"

WorkerSlot g_hGotoThread{false};
WorkerSlot g_hHomeXThread{false}, g_hHomeYThread{false}, g_hHomeZThread{false}, g_hHomeXYThread{false},
    g_hHomeAllThread{false};
WorkerSlot g_hToolSetThread{false};
WorkerSlot g_fixedToolSetThread{false};
WorkerSlot g_workOriginThread{false};
WorkerSlot g_fixedPointThread{false};
WorkerSlot g_toolChangeThread{false};
WorkerSlot g_hZAlignThread{false};

bool HomingThreadRunning() {
  return g_hHomeXThread || g_hHomeYThread || g_hHomeZThread || g_hHomeXYThread || g_hHomeAllThread;
}
