/*
 * Translates Qt key events into Windows-style virtual keys and decides whether the keyboard hooks,
 * a hot key or the focused widget gets them. FilterKeyEvent drives this: it builds a KeyHookEvent,
 * runs the hooks, then looks for a matching hot key and posts WM_HOTKEY to its window.
 * SendKeyStroke goes the other way, turning a virtual key into a queued Qt event that comes back
 * through the same filter. The hook and hot-key lists are shared by these functions without a
 * lock, and one key table serves both directions, so the order of its entries matters.
 */
#include "platform/ui/keyboard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <vector>

namespace plat {

namespace {

// Pairs a virtual key with a Qt key. Both columns hold repeats and a search stops at the first
// match, so the preferred pairing must come first: VK_TAB becomes Key_Tab, not Key_Backtab,
// because that row is earlier.
struct KeyMap {
  UINT vk;
  int qtKey;
  // Tells apart keys that share a Qt code: Key_Minus is VK_SUBTRACT with this set and VK_OEM_MINUS
  // without it.
  bool keypad;
};

// Keys with a virtual key. Letters and digits are added by code.
constexpr KeyMap kKeys[] = {
    {VK_CANCEL, Qt::Key_Cancel, false},
    {VK_BACK, Qt::Key_Backspace, false},
    {VK_TAB, Qt::Key_Tab, false},
    {VK_RETURN, Qt::Key_Return, false},
    {VK_RETURN, Qt::Key_Enter, true},
    {VK_SHIFT, Qt::Key_Shift, false},
    {VK_CONTROL, Qt::Key_Control, false},
    {VK_MENU, Qt::Key_Alt, false},
    {VK_PAUSE, Qt::Key_Pause, false},
    {VK_CAPITAL, Qt::Key_CapsLock, false},
    {VK_ESCAPE, Qt::Key_Escape, false},
    {VK_SPACE, Qt::Key_Space, false},
    {VK_PRIOR, Qt::Key_PageUp, false},
    {VK_NEXT, Qt::Key_PageDown, false},
    {VK_END, Qt::Key_End, false},
    {VK_HOME, Qt::Key_Home, false},
    {VK_LEFT, Qt::Key_Left, false},
    {VK_UP, Qt::Key_Up, false},
    {VK_RIGHT, Qt::Key_Right, false},
    {VK_DOWN, Qt::Key_Down, false},
    {VK_INSERT, Qt::Key_Insert, false},
    {VK_DELETE, Qt::Key_Delete, false},
    {VK_LWIN, Qt::Key_Meta, false},
    {VK_LWIN, Qt::Key_Super_L, false},
    {VK_RWIN, Qt::Key_Super_R, false},
    {VK_APPS, Qt::Key_Menu, false},
    {VK_MULTIPLY, Qt::Key_Asterisk, true},
    {VK_ADD, Qt::Key_Plus, true},
    {VK_SUBTRACT, Qt::Key_Minus, true},
    {VK_DECIMAL, Qt::Key_Period, true},
    {VK_DECIMAL, Qt::Key_Comma, true},
    {VK_DIVIDE, Qt::Key_Slash, true},
    {VK_NUMLOCK, Qt::Key_NumLock, false},
    {VK_SCROLL, Qt::Key_ScrollLock, false},
    {VK_OEM_1, Qt::Key_Semicolon, false},
    {VK_OEM_PLUS, Qt::Key_Equal, false},
    {VK_OEM_COMMA, Qt::Key_Comma, false},
    {VK_OEM_MINUS, Qt::Key_Minus, false},
    {VK_OEM_PERIOD, Qt::Key_Period, false},
    {VK_OEM_2, Qt::Key_Slash, false},
    {VK_OEM_3, Qt::Key_QuoteLeft, false},
    {VK_OEM_4, Qt::Key_BracketLeft, false},
    {VK_OEM_5, Qt::Key_Backslash, false},
    {VK_OEM_6, Qt::Key_BracketRight, false},
    {VK_OEM_7, Qt::Key_Apostrophe, false},
    // Shifted keys report the shifted symbol; the virtual key is the key's.
    {VK_TAB, Qt::Key_Backtab, false},
    {'1', Qt::Key_Exclam, false},
    {'2', Qt::Key_At, false},
    {'3', Qt::Key_NumberSign, false},
    {'4', Qt::Key_Dollar, false},
    {'5', Qt::Key_Percent, false},
    {'6', Qt::Key_AsciiCircum, false},
    {'7', Qt::Key_Ampersand, false},
    {'8', Qt::Key_Asterisk, false},
    {'9', Qt::Key_ParenLeft, false},
    {'0', Qt::Key_ParenRight, false},
    {VK_OEM_MINUS, Qt::Key_Underscore, false},
    {VK_OEM_PLUS, Qt::Key_Plus, false},
    {VK_OEM_1, Qt::Key_Colon, false},
    {VK_OEM_COMMA, Qt::Key_Less, false},
    {VK_OEM_PERIOD, Qt::Key_Greater, false},
    {VK_OEM_2, Qt::Key_Question, false},
    {VK_OEM_3, Qt::Key_AsciiTilde, false},
    {VK_OEM_4, Qt::Key_BraceLeft, false},
    {VK_OEM_5, Qt::Key_Bar, false},
    {VK_OEM_6, Qt::Key_BraceRight, false},
    {VK_OEM_7, Qt::Key_QuoteDbl, false},
};

// The pair of window and id is unique in the list, and so is the pair of modifiers and vk;
// RegisterHotKey keeps both true.
struct HotKey {
  MsgTargetRef wnd;
  int id;
  UINT modifiers;
  UINT vk;
};

struct Hook {
  int handle;
  KeyboardHookProc proc;
};

// UI thread only, like the windows they serve.
std::vector<HotKey>& HotKeys() {
  static std::vector<HotKey> keys;
  return keys;
}
std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks;
  return hooks;
}

// A key stroke queued by SendKeyStroke; the filter treats it like input.
class SynthKeyEvent final : public QKeyEvent {
 public:
  // The virtual key travels in the event's native virtual key, where FilterKeyEvent reads it back
  // unchanged instead of deriving it from the Qt key.
  SynthKeyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text, UINT scan, UINT vk,
                bool extended)
      : QKeyEvent(type, key, mods, scan, vk, 0, text), m_extended(extended) {}
  bool m_extended;
};

// Qt key, modifiers and text of a virtual key, for program-made strokes.
bool QtKeyOf(UINT vk, int* key, Qt::KeyboardModifiers* mods, QString* text) {
  *mods = Qt::NoModifier;
  text->clear();
  // Qt's codes for letters and digits equal their ASCII codes, as the virtual keys do. The text is
  // the unshifted character: vk 'A' (65) gives 65 - 65 + 97, which is 'a'.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
    *key = static_cast<int>(vk);
    *text = QChar(vk >= 'A' ? vk - 'A' + 'a' : vk);
    return true;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
    *key = Qt::Key_0 + static_cast<int>(vk - VK_NUMPAD0);
    *mods = Qt::KeypadModifier;
    *text = QChar('0' + (vk - VK_NUMPAD0));
    return true;
  }
  if (vk >= VK_F1 && vk <= VK_F1 + 23) {
    *key = Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    return true;
  }
  for (const KeyMap& m : kKeys) {
    if (m.vk != vk) continue;
    *key = m.qtKey;
    if (m.keypad) *mods = Qt::KeypadModifier;
    // Only printable ASCII codes double as text; Qt's codes for keys such as the arrows lie far
    // above this range and leave it empty.
    if (m.qtKey >= 0x20 && m.qtKey < 0x7F) *text = QChar(m.qtKey);
    if (m.qtKey == Qt::Key_Return || m.qtKey == Qt::Key_Enter) *text = QChar('\r');
    if (m.qtKey == Qt::Key_Backspace) *text = QChar('\b');
    return true;
  }
  return false;
}

bool RunHooks(const KeyHookEvent& k) {
  // Newest first; a hook may remove itself, so walk a copy.
  std::vector<Hook> hooks = Hooks();
  // SetKeyboardHook appends, so walking backwards gives the newest first. The first hook to return
  // true ends the walk, and older ones do not see the key.
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
    if (it->proc(k)) return true;
  return false;
}

// The modifiers must match exactly, so Shift+F9 does not find a plain F9. Entries of closed
// windows met on the way are dropped, which frees their combinations. The result points into the
// list and is valid only until the list next changes.
HotKey* FindHotKey(UINT modifiers, UINT vk) {
  auto& keys = HotKeys();
  for (auto it = keys.begin(); it != keys.end();) {
    if (!it->wnd.IsWindow()) {
      it = keys.erase(it);  // its window has gone
      continue;
    }
    if (it->modifiers == modifiers && it->vk == vk) return &*it;
    ++it;
  }
  return nullptr;
}

}  // namespace

UINT HotKeyModifiersOf(Qt::KeyboardModifiers mods) {
  UINT m = 0;
  if (mods & Qt::AltModifier) m |= MOD_ALT;
  if (mods & Qt::ControlModifier) m |= MOD_CONTROL;
  if (mods & Qt::ShiftModifier) m |= MOD_SHIFT;
  if (mods & Qt::MetaModifier) m |= MOD_WIN;
  return m;
}

UINT VirtualKeyOf(int qtKey, Qt::KeyboardModifiers mods) {
  const bool keypad = (mods & Qt::KeypadModifier) != 0;
  // Key_5 gives VK_NUMPAD0 + 5 with KeypadModifier and '5' without it.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    return keypad ? VK_NUMPAD0 + static_cast<UINT>(qtKey - Qt::Key_0) : static_cast<UINT>(qtKey);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<UINT>(qtKey);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(qtKey - Qt::Key_F1);
  // A keypad key is looked up among the keypad entries first.
  for (const KeyMap& m : kKeys)
    if (m.qtKey == qtKey && m.keypad == keypad) return m.vk;
  // No entry agrees on the keypad flag, so the key alone decides: a keypad arrow arrives as
  // Key_Left with KeypadModifier and still gives VK_LEFT.
  for (const KeyMap& m : kKeys)
    if (m.qtKey == qtKey) return m.vk;
  return 0;
}

UINT VirtualKeyOf(const QKeyEvent& e) { return VirtualKeyOf(e.key(), e.modifiers()); }

int SetKeyboardHook(KeyboardHookProc proc) {
  static int next = 0;
  // Handles count up from 1 and are not reused after a removal, so an old handle does not name a
  // newer hook.
  Hooks().push_back({++next, std::move(proc)});
  return next;
}

bool UnhookKeyboard(int hook) {
  auto& hooks = Hooks();
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->handle == hook) {
      hooks.erase(it);
      return true;
    }
  }
  return false;
}

bool RegisterHotKey(const MsgTargetRef& wnd, int id, UINT modifiers, UINT vk) {
  if (!wnd.IsWindow() || vk == 0) return false;
  // Other bits are dropped because HotKeyModifiersOf cannot produce them, and the exact comparison
  // in FindHotKey would then never match.
  modifiers &= MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;
  // Repeating a registration with the same window and id succeeds; the same window with another id
  // is refused like any other owner. This check precedes the replacement below, so a refused
  // change leaves the old key in force.
  if (HotKey* taken = FindHotKey(modifiers, vk)) return taken->wnd == wnd && taken->id == id;
  for (HotKey& k : HotKeys()) {
    if (k.wnd == wnd && k.id == id) {
      k.modifiers = modifiers;
      k.vk = vk;
      return true;
    }
  }
  HotKeys().push_back({wnd, id, modifiers, vk});
  return true;
}

bool UnregisterHotKey(const MsgTargetRef& wnd, int id) {
  auto& keys = HotKeys();
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (it->wnd == wnd && it->id == id) {
      keys.erase(it);
      return true;
    }
  }
  return false;
}

void SendKeyStroke(UINT vk, bool down, bool extended, UINT scanCode) {
  int key;
  Qt::KeyboardModifiers mods;
  QString text;
  if (!QtKeyOf(vk, &key, &mods, &text)) return;
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  if (!target) return;
  // Adds the modifiers held at this moment, so a stroke sent while Ctrl is down acts as Ctrl plus
  // that key. The keypad bit is left out because it describes the key itself, and QtKeyOf has
  // already set it where due.
  mods |= QApplication::keyboardModifiers() & ~Qt::KeypadModifier;
  QCoreApplication::postEvent(target, new SynthKeyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, key, mods,
                                                        text, scanCode, vk, extended));
}

bool TypesIntoFocusedField(const QKeyEvent& e) {
  if (e.type() != QEvent::KeyPress) return false;
  if (e.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) return false;
  const QString text = e.text();
  // Enter and Backspace carry control characters and function keys carry no text, so hot keys on
  // them still work inside a text field.
  if (text.isEmpty() || !text.at(0).isPrint()) return false;
  return EditableFieldHasFocus();
}

bool EditableFieldHasFocus() {
  QWidget* w = QApplication::focusWidget();
  if (auto* f = qobject_cast<QLineEdit*>(w)) return !f->isReadOnly();
  if (auto* f = qobject_cast<QPlainTextEdit*>(w)) return !f->isReadOnly();
  if (auto* f = qobject_cast<QTextEdit*>(w)) return !f->isReadOnly();
  if (auto* f = qobject_cast<QAbstractSpinBox*>(w)) return !f->isReadOnly();
  if (auto* f = qobject_cast<QComboBox*>(w)) return f->isEditable();
  return false;
}

bool FilterKeyEvent(QObject*, QEvent* e) {
  const QEvent::Type type = e->type();
  if (type == QEvent::ShortcutOverride) {
    // A registered hot key outranks the window's own shortcuts (a button's
    // Alt+letter, for instance): claim it as a key press, which step 2 takes.
    auto* k = static_cast<QKeyEvent*>(e);
    if (FindHotKey(HotKeyModifiersOf(k->modifiers()), VirtualKeyOf(*k))) {
      e->accept();
      return true;
    }
    return false;
  }
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* synth = dynamic_cast<SynthKeyEvent*>(e);
  // Keys a window forwards to another with sendEvent were filtered already.
  if (!e->spontaneous() && !synth) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  const Qt::KeyboardModifiers mods = k->modifiers();
  KeyHookEvent hook;
  hook.vk = synth ? k->nativeVirtualKey() : VirtualKeyOf(*k);
  hook.altDown = (mods & Qt::AltModifier) != 0;
  hook.ctrlDown = (mods & Qt::ControlModifier) != 0;
  hook.shiftDown = (mods & Qt::ShiftModifier) != 0;
  const bool press = type == QEvent::KeyPress;
  // Alt selects the SYS variant of the message, for the release as well as the press.
  hook.message = hook.altDown ? (press ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (press ? WM_KEYDOWN : WM_KEYUP);
  hook.scanCode = k->nativeScanCode();
  hook.extended = synth && synth->m_extended;
  hook.autoRepeat = k->isAutoRepeat();
  if (RunHooks(hook)) return true;
  // Only presses fire a hot key. Hooks have already run by now, so they see typed characters too,
  // while hot keys leave those to the field.
  if (press && hook.vk != 0 && !TypesIntoFocusedField(*k)) {
    if (HotKey* hk = FindHotKey(HotKeyModifiersOf(mods), hook.vk)) {
      const UINT modifiers = hk->modifiers;
      // Posting lets the handler run later from the event loop, outside this filter. Shift (4)
      // with F9 (0x78) packs into lParam as 0x780004.
      hk->wnd.PostMessage(WM_HOTKEY, static_cast<WPARAM>(hk->id), static_cast<LPARAM>(modifiers | (hook.vk << 16)));
      return true;
    }
  }
  return false;
}

}  // namespace plat
