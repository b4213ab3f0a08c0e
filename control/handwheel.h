#pragma once
// The hand-wheel guide: with it on the hand wheel leads the X axis during a
// run (the menu bar's switch), and the information bar's feed override sets
// the guided axis's speed instead of the feed ratio.

#include <atomic>

class CSysParam;

// True while the guide is on. UI thread writes, run start reads.
extern std::atomic<bool> g_handwheelGuide;

// The guide's ratio (71000 / 71001, 0 without a divisor), the flag, the
// guide on, then the wheel's direction (71008).
void HandwheelGuideOn(const CSysParam& params);
// X back on its automatic profile (start speed 12500, speed 12007 and a
// tenth above the acceleration 12501) and the feed override, the flag, the
// guide off, then the wheel's direction (71008).
void HandwheelGuideOff(const CSysParam& params);
