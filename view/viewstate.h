#pragma once
// Process-wide values of the toolpath view: the projection, the layout, the
// colours and the flags by which the producers of points, the window and the
// redraw thread tell each other whether their work is still current. Each
// flag is written as a whole by one side and read by the others.

#include <atomic>
#include <cstdint>

#include "platform/ui/wintypes.h"

// Projection 0..9: top, bottom, front, back, left, right, then the
// south-west, south-east, north-east and north-west isometric views.
extern std::atomic<int> g_viewMode;
// The lower tab bar has widened the toolpath page (the tab bar sets it).
extern std::atomic<int> g_viewEnlarged;

// The redraw protocol.
extern std::atomic<int> g_redrawBusy;     // the redraw thread has a job in hand
extern std::atomic<int> g_redrawRestart;  // stop the running pass; the thread starts again
extern std::atomic<int> g_viewChanged;    // pan, zoom or centring: incremental drawing pauses
extern std::atomic<int> g_viewCleared;    // the buffers were emptied
extern std::atomic<int> g_modeChanged;    // the next redraw re-projects
extern std::atomic<int> g_modeSwitch;     // a running re-projection stops
extern std::atomic<int> g_reprojecting;   // non-live entries go to the rebuild slot

// The view's three colours (0x00BBGGRR).
struct ViewColors {
  std::atomic<COLORREF> background{0};
  std::atomic<COLORREF> path{0};
  std::atomic<COLORREF> text{0};  // text and axes
};
extern ViewColors g_viewColors;

inline constexpr COLORREF kDefaultBackground = 0x999999;
inline constexpr COLORREF kDefaultPath = 0xFF0000;
inline constexpr COLORREF kDefaultText = 0x0000FF;
// Grey background, blue path, red text and axes.
void SetDefaultViewColors();

// Puts every value above back to its start (the frame's construction, tests).
void ResetViewState();
