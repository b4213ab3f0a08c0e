#pragma once
// Keeping a work offset in every place it lives: the frame's active offset,
// "Coordinate.ini", the active system's record of "GCodeSetOff.ini" with
// the frame's table of the six systems, and the driver.

#include "control/framedata.h"
#include "control/motionframe.h"

// The active system's record (g_activeWcs, 54 when it holds another value)
// from m_activeOffset: into m_wcsTable, to the driver and into
// "GCodeSetOff.ini", whose other records stay as they are (zero records
// when the file is missing). False when the file could not be written.
bool SaveActiveWorkOffset(FrameData& frame);

// "Coordinate.ini" and the active record together, on the UI thread.
void SaveWorkOffsets(IMotionFrame& frame);
