#pragma once
// The bit words the parameter download builds from the level and direction
// parameters. The download itself and the settings a value dialog sends
// belong to the control core (control/paramdownload.h,
// control/paramsettings.h).

#include <cstdint>

class CSysParam;

// Level bits of the inputs of axis 1..3: bit 2 origin, bit 1 the axis's
// value of record 81506, bit 0 servo alarm.
uint16_t AxisInputLevels(const CSysParam& params, int axis);
// Emergency stop, program start, program stop, floating tool setting, spindle alarm.
uint16_t SingleInputLevels(const CSysParam& params);
// Records 81515, 81518..81520, 81514 and 81529.
uint32_t FurtherInputLevels(const CSysParam& params);
// A set bit reverses a manual direction (bits 2..4 for Z).
uint16_t JogDirMask(const CSysParam& params);
