/*
 * Signals a finished upgrade to the driver through one argument-free command.
 */
#include "control/softupdate.h"

#include "driver/drv.h"

void SendUpgradeFinished() { DrvSendCommandF5(); }
