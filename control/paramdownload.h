#pragma once
// The parameter download: every machine parameter the motion driver needs,
// in one fixed order, framed by the configuration-done command. The frame
// runs it once per start; a value dialog sends single changes with the same
// settings (control/paramsettings.h).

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
