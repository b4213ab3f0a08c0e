#pragma once
// Keeping a work offset in every place it lives: the frame's active offset,
// "Coordinate.ini", the active system's record of "GCodeSetOff.ini" with
// the frame's table of the six systems, and the driver.

#include "control/framedata.h"
#include "control/machinegate.h"
#include "control/motionframe.h"
#include "control/statefiles.h"

// The active system's record (g_activeWcs) from m_activeOffset: into
// m_wcsTable, to the driver and into "GCodeSetOff.ini", whose other records
// stay as they are. A missing file is made whole from the frame's table
// (the active system 54 when it held another value) and every record goes
// to the driver; with the file present and no valid active system nothing
// is written. False when nothing was written.
bool SaveActiveWorkOffset(FrameData& frame);

// The work coordinate of position index `index` (X, Y, Z1..Z8) from the
// machine position and the frame's work origin and offsets, at once rather
// than at the monitor's next pass: an origin or offset just changed shows
// its new coordinate. Closer to 0 than 0.0001 counts as 0.
void UpdateWorkPosition(const FrameData& frame, int index);

// "Coordinate.ini" and the active record together, on the UI thread.
void SaveWorkOffsets(IMotionFrame& frame);

// A whole table of the six systems with its active system (54..59), as the
// operator typed it: written to "GCodeSetOff.ini" first; only once it is
// there does the driver get the active system and the six records, and the
// frame (when there is one) its table, its active offset from the chosen
// system and a saved "Coordinate.ini". False, with nothing sent or changed,
// when the file cannot be written. The caller makes sure nothing else
// drives the machine meanwhile.
bool ApplyWorkOffsetTable(IMotionFrame* frame, const WorkOffsetFile& file);

// The driver's X, Y and Z1 positions become 0; the work origin and offsets
// stay (the reset before a restart).
void ZeroMachinePositions();
// X, Y and Z1 start again from machine zero, without work origin and
// active offset: after a parameter restore or the factory settings, which
// may place the machine differently. The caller holds the machine.
void ZeroMachineAndFrame(FrameData& frame);

// The factory settings: from machine zero, without work origin and offset,
// the parameters' defaults saved. Only on a machine that nothing drives and
// not once the operator has stopped since giving the command: the gate's
// verdict (Allowed when done; Held when the take found the machine taken).
StartVerdict RestoreFactorySettings(IMotionFrame& frame);
