#include "control/feedspeeds.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "control/handwheel.h"
#include "control/motionframe.h"
#include "driver/drv.h"
#include "interp/simulation.h"
#include "params/sysparam.h"

namespace {

// Written by the UI thread, read by the workers before their moves.
std::atomic<int> g_feedOverridePercent{100};

// The simulation draws in batches that grow with the override; the lowest
// percents step point by point so that a slow simulation stays visible.
void PaceSimulation(int percent) {
  if (percent >= 1 && percent <= 5) {
    g_simStepsLong = percent;
    g_simStepsShort = percent;
  } else {
    g_simStepsLong = percent * 30;
    g_simStepsShort = percent * 10;
  }
}

}  // namespace

int FeedOverridePercent() { return g_feedOverridePercent.load(); }

int SetFeedOverridePercent(int percent) {
  const int kept = std::clamp(percent, kFeedOverrideMinPercent, kFeedOverrideMaxPercent);
  g_feedOverridePercent = kept;
  return kept;
}

void SendFeedOverride() { DrvSetFeedOverride(static_cast<uint16_t>(FeedOverridePercent())); }

int ApplyFeedOverridePercent(int percent) {
  const int kept = SetFeedOverridePercent(percent);
  PaceSimulation(kept);
  IMotionFrame* f = MotionFrame();
  if (g_handwheelGuide && f)
    DrvSetAxisSpeed(1, static_cast<float>(kept * 0.01 * f->Data().m_params.GetFloat(12007)));
  else
    SendFeedOverride();
  if (f) SendG00FixedSpeed(f->Data().m_nG00FixedSpeed);
  return kept;
}

void ResetFeedOverride() {
  g_simStepsLong = 1000;
  g_simStepsShort = 500;
  SetFeedOverridePercent(100);
  SendFeedOverride();
}

void SendG00FixedSpeed(int on) { DrvSetG00FixedSpeed(on); }

void SendAutoSpeed(const CSysParam& params) { DrvSetAxisSpeedChecked(1, params.GetFloat(12007)); }

void SendManualSpeeds(const CSysParam& params) {
  DrvSetAxisSpeedChecked(1, params.GetFloat(11001));
  DrvSetAxisSpeedChecked(1, params.GetFloat(11000));
}

void SendZLiftAndPlungeSpeeds(const CSysParam& params) {
  DrvSetAxisLiftSpeed(3, params.GetFloat(12010));
  DrvSetAxisPlungeSpeed(3, params.GetFloat(12009));
}
