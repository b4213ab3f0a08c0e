/*
 * Passes the operator's fine moves to the driver under the machine interlock, which also records
 * when the limit switches are off.
 */
#include "control/manualmoves.h"

#include "control/globals.h"
#include "driver/drv.h"

bool NudgeAxis(CMachineInterlock::Token& hold, int axis, float distance_mm) {
  CMachineInterlock& interlock = MachineInterlock();
  if (interlock.HeldBesideARun() && !interlock.Holds(hold)) return false;
  if (interlock.IsFree()) {
    hold = interlock.Take(MachineAction::Jog);
    if (!hold) return false;
  }
  // Left alone when the nudge only joins a run, since that hold is not this caller's.
  if (interlock.Holds(hold)) g_waitAxesIdle = 1;
  DrvStepAxis(axis, distance_mm);
  return true;
}

void ReleaseLimitSwitches() {
  // The flag goes up before the switches go off and falls after they return, so it covers the
  // whole gap.
  MachineInterlock().SetLimitReleaseOpen(true);
  DrvSetLimitSwitchesEnabled(0);
}

void RestoreLimitSwitches() {
  DrvSetLimitSwitchesEnabled(1);
  MachineInterlock().SetLimitReleaseOpen(false);
}
