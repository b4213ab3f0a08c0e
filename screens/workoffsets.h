#pragma once
// The work-offset saves are the control core's; the pages that save an
// offset find them here as before.

#include "control/workoffsets.h"
