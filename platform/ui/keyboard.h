#pragma once
// The application-wide key filter: a low-level keyboard hook, system hot keys
// and program-made key strokes.
//
// Every key press and release of the application passes here before any
// window sees it, in this order:
//   1. the keyboard hooks, newest first; a hook that returns true swallows
//      the key (no window and no hot key sees it);
//   2. the hot keys: a press that matches a registered hot key is swallowed
//      and WM_HOTKEY (wParam = hot-key id, lParam = modifiers | vk << 16) is
//      posted to the window that registered it, whatever has the focus and
//      even while a dialog is open;
//   3. the window with the keyboard focus.
// The filter runs inside plat::UiApplication (uiapp.h); create the program's
// application object as one. Call these on the UI thread.
//
//   plat::RegisterHotKey(m_msg.Ref(), 1242, 0, VK_F1 + 8);         // F9
//   plat::RegisterHotKey(m_msg.Ref(), 1252, MOD_SHIFT, VK_TAB);    // Shift+Tab
//   m_msg.OnMessage(WM_HOTKEY, [this](WPARAM id, LPARAM) { OnHotKey(id); return 0; });
//   m_hook = plat::SetKeyboardHook([](const plat::KeyHookEvent& k) {
//     return k.vk == VK_ESCAPE;  // Escape never reaches a window
//   });

#include <QKeyEvent>
#include <functional>

#include "platform/ui/msgtarget.h"
#include "platform/ui/wintypes.h"

class QObject;
class QEvent;

namespace plat {

// One key event as the hook sees it.
struct KeyHookEvent {
  UINT message = WM_KEYDOWN;  // WM_KEYDOWN / WM_KEYUP, or WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is held
  UINT vk = 0;                // virtual key
  UINT scanCode = 0;
  bool extended = false;
  bool altDown = false;
  bool ctrlDown = false;
  bool shiftDown = false;
  bool autoRepeat = false;
  bool IsPress() const { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
};

using KeyboardHookProc = std::function<bool(const KeyHookEvent&)>;

// Installs a hook; returns its handle (never 0).
int SetKeyboardHook(KeyboardHookProc proc);
// Removes a hook; false for an unknown handle.
bool UnhookKeyboard(int hook);

// Registers a hot key (modifiers: MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN)
// for a window. False when that key combination is already registered (by
// any window) or the window has gone. Registering an id the window already
// has replaces its key.
bool RegisterHotKey(const MsgTargetRef& wnd, int id, UINT modifiers, UINT vk);
// False when the window has no hot key with that id.
bool UnregisterHotKey(const MsgTargetRef& wnd, int id);

// A key stroke made by the program (for example from the operator panel): it
// is queued to the window with the focus (or the active window) and goes
// through the hook and the hot keys like a key of the keyboard.
void SendKeyStroke(UINT vk, bool down, bool extended = false, UINT scanCode = 0);

// The virtual key of a Qt key event (0 when it has none). Keypad keys give
// the keypad codes (VK_NUMPAD0.., VK_SUBTRACT, VK_ADD, VK_DECIMAL).
UINT VirtualKeyOf(const QKeyEvent& e);
UINT VirtualKeyOf(int qtKey, Qt::KeyboardModifiers mods);
// The hot-key modifiers of a Qt modifier set.
UINT HotKeyModifiersOf(Qt::KeyboardModifiers mods);

// True for a key press that types a character (no modifier but Shift) into
// the focused text field that can be typed in: such a key belongs to the
// field, so no hot key and no page-switching key takes it (an upper-case "X"
// typed into a program line is a letter, not a command).
bool TypesIntoFocusedField(const QKeyEvent& e);
// True when the focused widget is a text field that can be typed in.
bool EditableFieldHasFocus();

// For plat::UiApplication: runs the hook and the hot keys on one event;
// true when the event is consumed.
bool FilterKeyEvent(QObject* receiver, QEvent* e);

}  // namespace plat
