#pragma once
// The Z heads the machine works with (the frame's m_wZHeadMask, bit n-1 for
// head Zn): the selection sent to the driver head by head and as a whole,
// and the alignment of the selected heads to one working height on its own
// worker. The multi-Z page asks here and shows the selection.

#include <cstdint>

#include "control/interlock.h"
#include "control/workerslots.h"

class IMotionFrame;
struct FrameData;

// One head (1..8) on or off: sent to the driver, then its bit of the mask.
void SetZHeadSelected(FrameData& frame, int head, bool on);
// The whole selection to the driver.
void SendZHeadMask(uint16_t mask);
// The selection cut to the heads the machine has (parameter 31505, 1..8),
// then sent whole.
void SelectZHeadsInForce(FrameData& frame);

// Starts the alignment worker, which holds the machine while it aligns.
HeldStart StartZHeadAlign();

// The alignment of the selected heads (on the alignment worker): all of
// them lowered to the lowest when every one stands above the safe height,
// else all raised to the highest; a target outside the Z travel refuses
// before anything moves. The operator's stop (the idle state) ends it.
void AlignZHeads(IMotionFrame& f);
// The worker's body: the page locked, the alignment, the idle state back.
void ZHeadAlignThread();
