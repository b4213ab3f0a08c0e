#pragma once
// The operator's fine moves beside the jog: the fine-tune page's nudges and
// the limit-switch release that lets the operator drive an axis off a
// travel limit.

#include "control/interlock.h"

// A nudge of the axis by distance_mm (signed). It goes to a run, or takes
// the machine at rest like the operator's step (hold keeps the take; the
// monitor gives the machine back once the axes stand); never into a go-to,
// a return, a search or a jog. False: refused, nothing sent.
bool NudgeAxis(CMachineInterlock::Token& hold, int axis, float distance_mm);

// The travel-limit switches off. While they are off only the operator's
// jog and step may move the machine: no run, return, go-to or search
// starts meanwhile.
void ReleaseLimitSwitches();
// The switches back on, then the other sequences allowed again.
void RestoreLimitSwitches();
