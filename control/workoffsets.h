#pragma once
// Keeping a work offset in every place it lives: the frame's active offset,
// "Coordinate.ini", the active system's record of "GCodeSetOff.ini" with
// the frame's table of the six systems, and the driver.

#include "control/framedata.h"
#include "control/motionframe.h"

// The active system's record (g_activeWcs) from m_activeOffset: into
// m_wcsTable, to the driver and into "GCodeSetOff.ini", whose other records
// stay as they are. A missing file is made whole from the frame's table
// (the active system 54 when it held another value) and every record goes
// to the driver; with the file present and no valid active system nothing
// is written. False when nothing was written.
bool SaveActiveWorkOffset(FrameData& frame);

// "Coordinate.ini" and the active record together, on the UI thread.
void SaveWorkOffsets(IMotionFrame& frame);
