#pragma once
// The current tool selection code: 1..4 one tool; 12, 123, 1234 several.
// Kept by the machine control core, shown in the tool-offset questions and
// on the menu bar.

#include <atomic>

extern std::atomic<int> g_toolSelection;
