#pragma once
// The language the machine keeps in its driver across a restart.

#include <gtest/gtest.h>

#include <cstdint>

#include "driver/drv.h"

// Keeps `language` in the driver, as a restart in that language finds it.
inline void KeepLanguageInDriver(int language) {
  ASSERT_TRUE(DrvOpen());
  DrvSnapshot kept{};
  DrvReadSnapshot(&kept);
  kept.language = static_cast<uint32_t>(language);
  DrvWriteSnapshot(kept);
  DrvClose();
}
