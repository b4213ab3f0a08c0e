// Placeholder of the machine-move worker threads until their module is
// built: the starts are complete, the threads end at once and leave the
// machine idle.

#include "app/returnmoves.h"

#include "app/runcontrol.h"

WorkerSlot g_workOriginThread{false};
WorkerSlot g_fixedPointThread{false};
WorkerSlot g_toolChangeThread{false};

void ReturnToWorkOriginThread() { g_workOriginThread = false; }
void ReturnToFixedPointThread() { g_fixedPointThread = false; }
void ToolChangeThread() { g_toolChangeThread = false; }

void CRunControl::StartReturnToWorkOrigin() {
  if (!StartWorkerThread(g_workOriginThread, ReturnToWorkOriginThread) && m_messageBox) m_messageBox(40246);
}

void CRunControl::StartReturnToFixedPoint() {
  if (!StartWorkerThread(g_fixedPointThread, ReturnToFixedPointThread) && m_messageBox) m_messageBox(40246);
}
