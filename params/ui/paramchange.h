#pragma once
// What an accepted parameter value sets off at once: the driver commands
// that carry the changed values, the controls that depend on them and the
// restart mark. The value dialogs call these around their checks. Qt-free.

#include "params/ui/paramwindowhost.h"

// The values a value dialog remembers before it checks an entry; "changed"
// compares the checked value with these, floats for exact equality.
struct ParamEditBefore {
  float spindleMax = 0;    // 31500
  float axisMax[3] = {};   // 12504, 12505, 12506
  float smoothing = 0;     // 12516
  int interpolation = 0;   // 12004
  float idleAccel = 0;     // 12017
  int cycleMachining = 0;  // 12014
  float idleJerk = 0;      // 12018
  int handwheelDir = 0;    // 71007
};

// Remembers the values and hands the multi-Z option's present value to the
// host (both dialogs do this on every OK, valid entry or not).
ParamEditBefore RememberBeforeEdit(IParamHost& host);

// After an accepted entry of the value dialog, in order: the restart mark
// (for a row whose change takes effect after a restart), the driver
// commands of the changed values, the Vietnamese command, the cycle
// buttons; the feeds held to the largest maximum axis speed, the feed and
// spindle fields; the Z heads in use; the axis speeds, smoothing, idle
// acceleration and jerk, the hand-wheel guide ratio; the shared tail.
void ApplyAcceptedInput(IParamHost& host, const ParamEditBefore& before, bool restartRow);

// The same for the yes/no dialog: the interpreter's arc mode, the restart
// mark, the Vietnamese command, the cycle buttons, the Z heads and the
// shared tail.
void ApplyAcceptedYesNo(IParamHost& host, const ParamEditBefore& before, bool restartRow);
