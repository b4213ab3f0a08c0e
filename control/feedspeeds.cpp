#include "control/feedspeeds.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "driver/drv.h"
#include "params/sysparam.h"

namespace {

// Written by the UI thread, read by the workers before their moves.
std::atomic<int> g_feedOverridePercent{100};

}  // namespace

int FeedOverridePercent() { return g_feedOverridePercent.load(); }

int SetFeedOverridePercent(int percent) {
  const int kept = std::clamp(percent, kFeedOverrideMinPercent, kFeedOverrideMaxPercent);
  g_feedOverridePercent = kept;
  return kept;
}

void SendFeedOverride() { DrvSetFeedOverride(static_cast<uint16_t>(FeedOverridePercent())); }

void SendZLiftAndPlungeSpeeds(const CSysParam& params) {
  DrvSetAxisLiftSpeed(3, params.GetFloat(12010));
  DrvSetAxisPlungeSpeed(3, params.GetFloat(12009));
}
