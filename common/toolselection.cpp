/*
 * Holds the shared tool selection, 0 until a code is stored.
 */
#include "common/toolselection.h"

std::atomic<int> g_toolSelection{0};
