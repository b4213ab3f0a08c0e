#include "screens/bars.h"

std::atomic<bool> g_engToolChosen{false};
std::atomic<int> g_engTool{0};
