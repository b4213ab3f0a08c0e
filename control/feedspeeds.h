#pragma once
// The speed values that more than one machine sequence sends: the feed
// override and the Z axis's lift and plunge speeds.
//
// The feed override is one value, in percent, owned here. The information
// bar's slider shows it and changes it only through SetFeedOverridePercent,
// so that what the slider shows and what the moves are scaled by never
// differ. Every sequence that sets the driver's ratio before a move sends
// this value.

class CSysParam;

constexpr int kFeedOverrideMinPercent = 0;
constexpr int kFeedOverrideMaxPercent = 120;

// The feed override in percent (100 until the slider first sets it).
int FeedOverridePercent();
// Keeps the percent, clamped to 0..120; returns the value kept. Sends
// nothing: the slider decides how a change reaches the driver.
int SetFeedOverridePercent(int percent);
// Sends the kept value as the driver's feed ratio.
void SendFeedOverride();

// The Z axis's lift speed (12010) and plunge speed (12009), sent as a pair.
void SendZLiftAndPlungeSpeeds(const CSysParam& params);
