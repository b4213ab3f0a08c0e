#pragma once
// The parameter download: every machine parameter the motion driver needs,
// in one fixed order, framed by the configuration-done command. The frame
// runs it once per start; the bit words and table senders are also what
// the value dialogs send after a single change.

#include <cstdint>
#include <functional>

#include "driver/drvrecords.h"

class CSysParam;

// What the download takes from outside the parameter store.
struct DownloadContext {
  uint16_t zHeadMask = 1;      // the Z heads in use (multi-Z machines)
  uint16_t toolSelection = 0;  // tool selection code (multi-tool machines)
  DrvRestartValues restartValues{};
  std::function<void()> loadWorkOffsets;   // reads "GCodeSetOff.ini" and sends the offsets
  std::function<void()> loadUserPassword;  // reads "PasswordU.ini" and sends the digits
};

void DownloadParameters(const CSysParam& params, const DownloadContext& context);

// Level bits of the inputs of axis 1..3: bit 2 origin, bit 1 the axis's
// value of record 81506, bit 0 servo alarm.
uint16_t AxisInputLevels(const CSysParam& params, int axis);
// Emergency stop, program start, program stop, floating tool setting, spindle alarm.
uint16_t SingleInputLevels(const CSysParam& params);
// Records 81515, 81518..81520, 81514 and 81529.
uint32_t FurtherInputLevels(const CSysParam& params);
// A set bit reverses a manual direction (bits 2..4 for Z).
uint16_t JogDirMask(const CSysParam& params);
// The tool pairs of the tools in use (command 0x98).
void SendToolPairs(const CSysParam& params);
// The X, Y, Z offsets of the tools in use (command 0xaa).
void SendPointListToDriver(const CSysParam& params);
