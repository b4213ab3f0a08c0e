/*
 * Zeroes the record before the driver fills it, so fields left unwritten read as 0.
 */
#include "control/driverversion.h"

#include "driver/drv.h"

DrvVersionBlock ReadDriverVersion() {
  DrvVersionBlock version{};
  DrvReadVersion(&version);
  return version;
}
