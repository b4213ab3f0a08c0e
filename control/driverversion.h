#pragma once
// The motion driver's version, as the help screen shows it.

#include "driver/drvrecords.h"

// The driver's version record; all zero when the driver gives nothing.
DrvVersionBlock ReadDriverVersion();
