/*
 * Switches the hand-wheel guide on and off through driver calls, changing the shared flag just
 * before the driver's own switch.
 */
#include "control/handwheel.h"

#include <cstdint>

#include "control/feedspeeds.h"
#include "driver/drv.h"
#include "params/sysparam.h"

std::atomic<bool> g_handwheelGuide{false};

void HandwheelGuideOn(const CSysParam& params) {
  const float den = params.GetFloat(71001);
  DrvSetHandwheelGuideRatio(den != 0.0f ? params.GetFloat(71000) / den : 0.0f);
  g_handwheelGuide = true;
  DrvHandwheelGuideOn();
  DrvSetHandwheelReverse(static_cast<uint32_t>(params.GetInt(71008)));
}

void HandwheelGuideOff(const CSysParam& params) {
  // The raised acceleration goes out before the guide ends: a parameter of 500 is sent as 550.
  DrvSetAxisProfile(1, params.GetFloat(12500), params.GetFloat(12007), params.GetFloat(12501) * 1.1f);
  SendFeedOverride();
  g_handwheelGuide = false;
  DrvHandwheelGuideOff();
  DrvSetHandwheelReverse(static_cast<uint32_t>(params.GetInt(71008)));
}
