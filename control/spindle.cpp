/*
 * Sends the spindle's speed and delays ahead of the switch command they govern.
 */
#include "control/spindle.h"

#include "control/machinegate.h"
#include "driver/drv.h"
#include "params/sysparam.h"

void SpindleOff(const CSysParam& params) {
  DrvSetSpindleStopDelay(params.GetFloat(31503));
  DrvSpindleOff();
}

bool SpindleOn(const CSysParam& params) {
  // Asked first, so a refusal leaves speed and delay as they were.
  if (!MaySwitchOnNow(true)) return false;
  DrvSetSpindleSpeed(params.GetFloat(31501));
  DrvSetSpindleStartDelay(params.GetFloat(31502));
  DrvSpindleOn();
  return true;
}

void SendSpindleSpeed(const CSysParam& params) { DrvSetSpindleSpeed(params.GetFloat(31501)); }

// 80 percent goes out as 0.8.
void SendSpindleOverride(int percent) { DrvSetSpindleOverride(static_cast<float>(percent * 0.01)); }
