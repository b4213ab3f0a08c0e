#pragma once
// The speed values that more than one machine sequence sends: the feed
// override, the X axis's automatic and manual speeds, the G00 fixed-speed
// flag and the Z axis's lift and plunge speeds.
//
// The feed override is one value, in percent, owned here. The information
// bar's slider shows it and changes it only through ApplyFeedOverridePercent,
// so that what the slider shows and what the moves are scaled by never
// differ. Every sequence that sets the driver's ratio before a move sends
// this value through SendFeedOverride, the one place that sends it.

class CSysParam;

constexpr int kFeedOverrideMinPercent = 0;
constexpr int kFeedOverrideMaxPercent = 120;

// The feed override in percent (100 until the slider first sets it).
int FeedOverridePercent();
// Keeps the percent, clamped to 0..120; returns the value kept. Sends
// nothing: ApplyFeedOverridePercent is the slider's whole change.
int SetFeedOverridePercent(int percent);
// Sends the kept value as the driver's feed ratio.
void SendFeedOverride();

// A change of the slider (and of what takes its route: the panel keys, the
// menu's feed rates): the value kept, the simulation's pacing from it, then
// the driver: with the hand-wheel guide on the percent of the automatic
// speed (12007) becomes the X axis's speed instead of the ratio, and the
// frame's G00 fixed-speed flag follows. Returns the value kept.
int ApplyFeedOverridePercent(int percent);
// The override of a new information bar: 100 %, sent, and the simulation's
// pacing at its start values.
void ResetFeedOverride();

// The G00 fixed-speed flag (0 or 1).
void SendG00FixedSpeed(int on);
// The X axis's automatic speed (12007), held to what the driver accepts.
void SendAutoSpeed(const CSysParam& params);
// The X axis's manual high (11001), then low speed (11000), each held to
// what the driver accepts.
void SendManualSpeeds(const CSysParam& params);

// The Z axis's lift speed (12010) and plunge speed (12009), sent as a pair.
void SendZLiftAndPlungeSpeeds(const CSysParam& params);
