#pragma once
// The tool change between the four tools (heads) of a multi-tool machine:
// Z to the tool-change height, the spindle stopped, X and Y shifted by the
// difference of the two tools' offsets, the new tool's output on and the
// spindle started again when it was running. The worker runs in the slot
// g_toolChangeThread with the machine held for the change.

#include <atomic>

// The tool 1..4 a tool change goes to; it starts from g_toolChangeFrom.
extern std::atomic<int> g_toolChangeTarget;

// From tool g_toolChangeFrom to tool g_toolChangeTarget. A change that
// completes makes the target the tool in the spindle.
void ToolChangeThread();
