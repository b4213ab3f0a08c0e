#include "control/toolsetstop.h"

#include "driver/drv.h"

void StopToolSettingZ() { DrvStopAxis(3); }
