#pragma once
// The machine-move workers the frame starts: the returns, the tool change
// and the fixed tool setting. They are the control core's; the frame's
// files find them here.

#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
