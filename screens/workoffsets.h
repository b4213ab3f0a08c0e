#pragma once
// The work offsets are kept by the control core; the pages and the frame
// that include this name reach it here.

#include "control/workoffsets.h"
