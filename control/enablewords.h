#pragma once
// The command enable words of the frame: which tool-bar, menu, tool and
// machine-type commands may run. These functions only rewrite the words;
// the control groups that also enable the windows call them.

#include "control/framedata.h"

// Tool-bar bits: 0 origin, 2 measure, 3 simulate, 5 start, 6 pause, 8 resume, 9 stop.
inline constexpr uint16_t kTbOrigin = 1u << 0, kTbMeasure = 1u << 2, kTbSimulate = 1u << 3, kTbStart = 1u << 5,
                          kTbPause = 1u << 6, kTbResume = 1u << 8, kTbStop = 1u << 9;

struct ToolBarLooks {
  bool origin, measure, simulate, start, pause, resume, stop;
};

// Writes the seven tool-bar bits; bits 1, 4, 7 and 10..15 keep their values.
void SetToolBarWord(FrameData& frame, const ToolBarLooks& looks);

// The idle menu layout: bit 17 from parameter 91000, bits 18 and 26 cleared,
// bits 25 and 31 kept, every other bit set; machine types 0..2 set.
void SetIdleMenuWord(FrameData& frame);
// Everything locked: only bits 15, 16, 18, 25 and 31 kept, bit 19 set;
// machine types 0..2 cleared.
void SetLockedMenuWord(FrameData& frame);

// Tool selections by parameters 91001 (multi-tool) and 31003 (tool count);
// bit 31 of the menu word (G54..G59 offsets) follows `enable`.
void SetToolSelectWord(FrameData& frame, bool enable);

// True when a command id may run by the enable words (menu, tool bar, tools,
// machine types); ids the words do not cover are always allowed.
bool IsCommandEnabled(const FrameData& frame, int commandId);
