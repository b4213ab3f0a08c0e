/*
 * Halts Z as well as raising the flag, because the floating setting reads the flag only after its
 * wait for the axes.
 */
#include "control/toolsetstop.h"

#include "control/toolsetting.h"
#include "driver/drv.h"

void RequestToolSettingStop() {
  DrvStopAxis(3);
  g_toolSetStopRequest = true;
}
