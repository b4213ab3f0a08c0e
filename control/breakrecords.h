#pragma once
// The records of the breakpoint index on their way to the motion driver.
// The pre-scans write their own declaration of the record and the driver
// takes its own; both fix the same 68 bytes field by field, so a record
// passes over as it stands, and the run start sends what the file holds.

#include "driver/drv.h"
#include "interp/progrecords.h"

DrvBreakpointRecord ToDriverRecord(const BreakpointRecord& record);

// Sends a record of the breakpoint index to the driver with one of the start-record codes
// (DRV_BREAKPOINT_RECORD_85, _8B or _8C).
void SendBreakpointRecord(const BreakpointRecord& record, DrvControlCode code);
