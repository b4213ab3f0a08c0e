#pragma once
// The operator panel: its reader and the last key it gave. The frame's hot
// keys and the panel's key and command handlers are CMainFrame methods
// (app/hotkeys.cpp).

#include <atomic>
#include <cstdint>

// The last operator-panel key: bit 7 set while pressed, bits 0..5 the key
// number.
extern std::atomic<uint16_t> g_panelKey;
// Which field Shift+Tab focuses next (0 the go-to bar's X, 1 the
// information bar's X).
extern int g_gotoFocusToggle;

// Hands g_panelKey to the frame (WM_USER+178) and clears its pressed bit.
void PanelKeyCallback();

// The reader of the operator panel: a port and the callback that hands each
// key to the frame. This system makes and ends it but never opens a port;
// a panel attaches by storing each key code in g_panelKey and calling the
// callback (or by posting WM_USER+178 with the code to the frame).
class CPanelReader {
 public:
  using KeyCallback = void (*)();

  CPanelReader() = default;
  CPanelReader(const CPanelReader&) = delete;
  CPanelReader& operator=(const CPanelReader&) = delete;

  void SetKeyCallback(KeyCallback callback) { m_callback = callback; }
  KeyCallback Callback() const { return m_callback; }
  bool IsOpen() const { return m_port >= 0; }

 private:
  int m_port = -1;
  KeyCallback m_callback = nullptr;
};
