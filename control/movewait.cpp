/*
 * Polls the driver's busy bits to tell when axes stand, and finds the lowest selected Z head.
 */
#include "control/movewait.h"

#include "driver/drv.h"

bool WaitForAxes(IMotionFrame& frame, std::initializer_list<int> axes, const MoveWaitPauses& pauses,
                 const std::function<bool()>& abort) {
  if (pauses.afterIssue) MotionSleep(pauses.afterIssue);
  for (;;) {
    // Checked before the busy bits, so an abort wins even when the axes already stand.
    if (abort && abort()) return false;
    bool busy = false;
    for (int a : axes) busy = busy || DrvIsAxisBusy(a) == 1;
    if (!busy) break;
    if (pauses.monitorEachPoll) frame.RunMonitorPass();
    MotionSleep(pauses.betweenPolls);
  }
  if (pauses.afterWait) MotionSleep(pauses.afterWait);
  return true;
}

bool AnyXyzBusy() { return DrvIsAxisBusy(1) == 1 || DrvIsAxisBusy(2) == 1 || DrvIsAxisBusy(3) == 1; }

bool AnyOfFourAxesBusy() {
  for (int axis = 1; axis <= 4; ++axis)
    if (DrvIsAxisBusy(axis) == 1) return true;
  return false;
}

int LowestHeadIndex(uint16_t mask) {
  // Bit n - 1 stands for head n: mask 0x06 stops at n = 2 and returns 3.
  for (int n = 1; n <= 8; ++n)
    if (mask & (1u << (n - 1))) return n + 1;
  return -1;
}
