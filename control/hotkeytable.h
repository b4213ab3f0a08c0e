#pragma once
// The frame's 45 system hot keys and the operator panel's key numbers, and
// when each hot key may act. Qt-free: the frame's handlers (app/hotkeys.cpp)
// act on what this decides.

#include <span>

#include "common/runstate.h"
#include "platform/ui/wintypes.h"

struct HotKeyDef {
  int id;
  UINT modifiers;  // MOD_ALT, MOD_CONTROL, MOD_SHIFT
  UINT vk;
};

// Hot-key ids.
enum : int {
  kHkAutoPage = 1228,        // Alt+F1 .. Alt+F3: mode pages 0..2
  kHkLogPage = 1231,         // Alt+4: window page 3
  kHkUsbPage = 1232,         // Alt+F4: mode page 3
  kHkToolpathPage = 1233,    // Alt+1 .. Alt+3: window pages 0..2
  kHkIoPage = 1236,          // Alt+5: window page 4
  kHkPause = 1237,           // F10
  kHkStop = 1238,            // F11
  kHkReset = 1239,           // F6
  kHkWorkOrigin = 1240,      // F7
  kHkSimulate = 1241,        // F8
  kHkStart = 1242,           // F9
  kHkAdvancedStart = 1243,   // Ctrl+F9
  kHkExecuteCommand = 1244,  // Ctrl+Shift+F9
  kHkHoming = 1245,          // Ctrl+Home
  kHkFixedPoint = 1246,      // Ctrl+D
  kHkZoomOut = 1247,         // keypad -
  kHkZoomIn = 1248,          // keypad +
  kHkCenterView = 1249,      // Home
  kHkClearView = 1250,       // Ctrl+Delete
  kHkResume = 1251,          // Shift+F9
  kHkFocusToggle = 1252,     // Shift+Tab
  kHkOriginXYZ = 1253,       // Shift+F6
  kHkReserved = 1254,        // Alt+K: taken, no action
  kHkOriginX = 1255,         // Shift+X, Shift+Y, Shift+Z
  kHkMenuPage0 = 1259,       // Alt+O, A, M, W, S, H: menu pages 0..5
  kHkMultiZPage = 1265,      // Alt+6
  kHkToolOffsetX = 1266,     // Alt+X, Alt+Y
  kHkAllToolsZ = 1268,       // Ctrl+F1
  kHkTool1 = 1269,           // Ctrl+1 .. Ctrl+4
  kHkGotoX = 1258,           // F5
};

// The 45 hot keys in id order.
std::span<const HotKeyDef> HotKeyTable();

// What the frame knows when a hot key arrives.
struct HotKeyState {
  RunState runState = RunState::Idle;
  bool simulationMode = false;
  bool dialogOpen = false;
  bool multiTool = false;  // parameter 91001 is 1
  int toolCount = 0;       // parameter 31003
  bool multiZ = false;     // the multi-Z option is in force
  bool workOriginThread = false;
  bool fixedPointThread = false;
  bool toolChangeThread = false;
};

// Whether a hot key acts in that state. The menu pages always do; so does
// the stop key, which must reach the machine whatever dialog is open; every
// other key waits while a program dialog is open.
bool HotKeyActs(int id, const HotKeyState& state);

// The page, view and focus keys, which act in every run state.
bool IsScreenKey(int id);

// True for the run states in which F10 pauses (and F9 does nothing).
bool IsPausableRunState(RunState runState);

// ---- The operator panel ----

// A key code: bit 7 set while pressed, bits 0..5 the key number.
inline constexpr unsigned kPanelPressed = 0x80;
inline constexpr unsigned kPanelKeyMask = 0x3F;

// Panel command key numbers.
enum : int {
  kPanelStart = 0x11,
  kPanelStop = 0x12,
  kPanelHandWheel = 0x13,
  kPanelUsbFiles = 0x14,
  kPanelProgramPage = 0x15,
  kPanelResume = 0x21,
  kPanelPause = 0x22,
  kPanelContinuous = 0x23,
  kPanelFeedUp = 0x24,
  kPanelParameters = 0x25,
  kPanelClearCoords = 0x2A,
  kPanelHoming = 0x31,
  kPanelWorkOrigin = 0x32,
  kPanelSimulate = 0x33,
  kPanelFeedDown = 0x34,
};

struct PanelKey {
  enum Kind { None, Character, Command } kind = None;
  UINT vk = 0;  // Character: the key stroke it makes
  UINT scanCode = 0;
};
PanelKey PanelKeyOf(int keyNumber);

// The feed override after a panel key: up by 10 (at most 120), down by 10
// (at least 0).
int FeedOverrideUp(int percent);
int FeedOverrideDown(int percent);
