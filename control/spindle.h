#pragma once
// The spindle as the operator switches and sets it from the information bar
// and the speed page.

class CSysParam;

// The stop delay (31503), then the spindle off.
void SpindleOff(const CSysParam& params);
// The speed (31501), the start delay (31502), then the spindle on; refused
// (nothing sent, false) while the spindle reports an alarm, the emergency
// stop stands or the operator stopped since giving the command.
bool SpindleOn(const CSysParam& params);
// The spindle speed (31501).
void SendSpindleSpeed(const CSysParam& params);
// The spindle override, 0..100 percent, as the driver's ratio.
void SendSpindleOverride(int percent);
