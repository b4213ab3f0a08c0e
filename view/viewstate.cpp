/*
 * Holds the view's shared values as separate atomics, each starting at 0, colours included, with
 * two functions that store them one by one.
 */
#include "view/viewstate.h"

std::atomic<int> g_viewMode{0};
std::atomic<int> g_viewEnlarged{0};
std::atomic<int> g_redrawBusy{0};
std::atomic<int> g_redrawRestart{0};
std::atomic<int> g_viewChanged{0};
std::atomic<int> g_viewCleared{0};
std::atomic<int> g_modeChanged{0};
std::atomic<int> g_modeSwitch{0};
std::atomic<int> g_reprojecting{0};
ViewColors g_viewColors;

void SetDefaultViewColors() {
  g_viewColors.background = kDefaultBackground;
  g_viewColors.path = kDefaultPath;
  g_viewColors.text = kDefaultText;
}

// The colours are left as they are; SetDefaultViewColors sets those.
void ResetViewState() {
  g_viewMode = 0;
  g_viewEnlarged = 0;
  g_redrawBusy = 0;
  g_redrawRestart = 0;
  g_viewChanged = 0;
  g_viewCleared = 0;
  g_modeChanged = 0;
  g_modeSwitch = 0;
  g_reprojecting = 0;
}
