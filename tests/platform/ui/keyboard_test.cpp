/*
 * Sends key strokes to real widgets and checks who gets them: the keyboard hook, a registered hot
 * key or the widget with the focus. The hook comes first and can swallow a key, hot keys come
 * next, and a key that types into an editable field passes them by. The fixture holds a window
 * with an edit and a button, and a separate message target that records each WM_HOTKEY. Tests
 * register combinations, send keys, let pending events run, and then compare the recorded messages
 * with the text typed.
 */
#include "platform/ui/keyboard.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

#include "tests/testsupport/uitest.h"

namespace {

TEST(VirtualKeys, QtKeysMapToThePanelsVirtualKeys) {
  struct Case {
    int key;
    // The modifiers also tell the keypad from the main keys: Key_4 alone gives '4' (0x34), with
    // KeypadModifier 0x64. Shift does not change the result to a character: '!' still gives the
    // key '1'.
    Qt::KeyboardModifiers mods;
    UINT vk;
  } cases[] = {
      {Qt::Key_F1, Qt::NoModifier, 0x70},
      {Qt::Key_F11, Qt::NoModifier, 0x7A},
      {Qt::Key_O, Qt::AltModifier, 'O'},
      {Qt::Key_4, Qt::NoModifier, '4'},
      {Qt::Key_4, Qt::KeypadModifier, 0x64},
      {Qt::Key_Minus, Qt::KeypadModifier, VK_SUBTRACT},
      {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD},
      {Qt::Key_Period, Qt::KeypadModifier, VK_DECIMAL},
      {Qt::Key_Minus, Qt::NoModifier, VK_OEM_MINUS},
      {Qt::Key_Period, Qt::NoModifier, VK_OEM_PERIOD},
      {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},  // Shift+Tab
      {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
      {Qt::Key_Home, Qt::NoModifier, VK_HOME},
      {Qt::Key_Delete, Qt::ControlModifier, VK_DELETE},
      {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE},
      {Qt::Key_Super_L, Qt::NoModifier, VK_LWIN},
      {Qt::Key_unknown, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::VirtualKeyOf(c.key, c.mods), c.vk) << "Qt key " << std::hex << c.key;
  // Modifiers combine as bits. The keypad flag is no hot key modifier and drops out, as the next
  // check shows.
  EXPECT_EQ(plat::HotKeyModifiersOf(Qt::ControlModifier | Qt::ShiftModifier), MOD_CONTROL | MOD_SHIFT);
  EXPECT_EQ(plat::HotKeyModifiersOf(Qt::AltModifier | Qt::KeypadModifier), MOD_ALT);
}

// A window with an edit that has the focus, and a frame-like message target.
class KeyFilterTest : public ::testing::Test {
 protected:
  // The order matters: the window is shown and made active before the keys are sent, because a
  // widget has the focus only in an active window.
  void SetUp() override {
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_edit = new QLineEdit(m_window.get());
    m_button = new QPushButton(QStringLiteral("OK(&O)"), m_window.get());
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    QObject::connect(m_button, &QPushButton::clicked, [this] { ++m_clicks; });
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    m_edit->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    // Keeps the id and the LPARAM of every hot key message in order of arrival, so tests can check
    // both which key fired and how often.
    m_frame.OnMessage(WM_HOTKEY, [this](WPARAM id, LPARAM l) {
      m_hotKeys.push_back({static_cast<int>(id), l});
      return LRESULT(0);
    });
  }
  void TearDown() override {
    // Frees the combinations for the next test. Ids the test did not register, or already removed,
    // merely return false.
    for (int id : {1, 2, 3, 4}) plat::UnregisterHotKey(m_frame.Ref(), id);
  }

  // Owns the edit and the button through Qt's parent link; the raw pointers below are valid as
  // long as it lives.
  std::unique_ptr<QWidget> m_window;
  QLineEdit* m_edit = nullptr;
  QPushButton* m_button = nullptr;
  int m_clicks = 0;
  plat::MsgTarget m_frame;
  // Each entry is the hot key id and the LPARAM, with the modifiers in the low word and the
  // virtual key in the high word.
  std::vector<std::pair<int, LPARAM>> m_hotKeys;
};

TEST_F(KeyFilterTest, AHotKeyGoesToItsWindowWhateverHasTheFocusAndIsSwallowed) {
  ASSERT_TRUE(plat::RegisterHotKey(m_frame.Ref(), 1, 0, 'A'));
  ASSERT_TRUE(plat::RegisterHotKey(m_frame.Ref(), 2, MOD_SHIFT, VK_TAB));
  ASSERT_TRUE(plat::RegisterHotKey(m_frame.Ref(), 3, MOD_ALT, 'O'));
  // A different id does not help: a combination belongs to one registration at a time.
  EXPECT_FALSE(plat::RegisterHotKey(m_frame.Ref(), 4, 0, 'A')) << "the combination is taken";

  // A read-only field types nothing, so the hot key takes the letter.
  m_edit->setReadOnly(true);
  QTest::keyClick(m_edit, Qt::Key_A);
  m_edit->setReadOnly(false);
  // B is not registered, so it reaches the field and shows that other keys still get through.
  QTest::keyClick(m_edit, Qt::Key_B);
  QTest::keyClick(m_edit, Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(m_edit, Qt::Key_O, Qt::AltModifier);  // beats the button's own Alt+O
  // Lets queued messages arrive before the results are counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(m_edit->text(), QStringLiteral("b"));
  EXPECT_EQ(m_clicks, 0);
  ASSERT_EQ(m_hotKeys.size(), 3u);
  EXPECT_EQ(m_hotKeys[0], std::make_pair(1, LPARAM('A' << 16)));
  // With MOD_SHIFT = 4 and VK_TAB = 9 this is 0x90004.
  EXPECT_EQ(m_hotKeys[1], std::make_pair(2, LPARAM(MOD_SHIFT | (VK_TAB << 16))));
  EXPECT_EQ(m_hotKeys[2], std::make_pair(3, LPARAM(MOD_ALT | ('O' << 16))));
  EXPECT_TRUE(m_edit->hasFocus()) << "Shift+Tab did not move the focus";

  ASSERT_TRUE(plat::UnregisterHotKey(m_frame.Ref(), 1));
  // The first call removed the registration, so a second one finds nothing and reports false.
  EXPECT_FALSE(plat::UnregisterHotKey(m_frame.Ref(), 1));
  QTest::keyClick(m_edit, Qt::Key_A);
  EXPECT_EQ(m_edit->text(), QStringLiteral("ba"));
}

// A key that types a character into a field that can be typed in belongs to
// the field; with Ctrl or Alt, or with the focus elsewhere, the hot key acts.
TEST_F(KeyFilterTest, TypingIntoATextFieldOutranksHotKeys) {
  // Shift+X and the keypad minus produce characters, so an editable field may claim them. Ctrl+D
  // produces none and stays with the hot key.
  ASSERT_TRUE(plat::RegisterHotKey(m_frame.Ref(), 1, MOD_SHIFT, 'X'));
  ASSERT_TRUE(plat::RegisterHotKey(m_frame.Ref(), 2, 0, VK_SUBTRACT));
  ASSERT_TRUE(plat::RegisterHotKey(m_frame.Ref(), 3, MOD_CONTROL, 'D'));
  auto* text = new QPlainTextEdit(m_window.get());
  auto* spin = new QSpinBox(m_window.get());
  m_window->layout()->addWidget(text);
  m_window->layout()->addWidget(spin);
  struct Case {
    QWidget* focus;
    bool readOnly;
    int key;
    Qt::KeyboardModifiers mods;
    int hotKey;  // 0: the field took the key
  };
  // The rows run in order and the fields keep what they were given, so the texts checked at the
  // end add up over the rows.
  const Case cases[] = {
      {m_edit, false, Qt::Key_X, Qt::ShiftModifier, 0},    {text, false, Qt::Key_X, Qt::ShiftModifier, 0},
      {text, false, Qt::Key_Minus, Qt::KeypadModifier, 0}, {spin, false, Qt::Key_Minus, Qt::KeypadModifier, 0},
      {text, true, Qt::Key_X, Qt::ShiftModifier, 1},       {text, false, Qt::Key_D, Qt::ControlModifier, 3},
      {m_button, false, Qt::Key_X, Qt::ShiftModifier, 1},  {m_button, false, Qt::Key_Minus, Qt::KeypadModifier, 2},
  };
  for (const Case& c : cases) {
    // Each row is judged on its own messages only.
    m_hotKeys.clear();
    text->setReadOnly(c.readOnly);
    // keyClick delivers to the widget it is given, so the focus has to be moved to that widget as
    // well for the two to agree.
    c.focus->setFocus();
    QTest::keyClick(c.focus, c.key, c.mods);
    QCoreApplication::processEvents();
    if (c.hotKey == 0) {
      EXPECT_TRUE(m_hotKeys.empty()) << c.focus->metaObject()->className() << " key " << c.key;
    } else {
      // Stops here if the message is missing, since the next line reads the first entry.
      ASSERT_EQ(m_hotKeys.size(), 1u) << c.focus->metaObject()->className() << " key " << c.key;
      EXPECT_EQ(m_hotKeys[0].first, c.hotKey);
    }
  }
  EXPECT_EQ(m_edit->text(), QStringLiteral("X"));
  // X comes from the second row and the minus from the third. The read-only row and Ctrl+D added
  // nothing.
  EXPECT_EQ(text->toPlainText(), QStringLiteral("X-"));
}

TEST_F(KeyFilterTest, HotKeysOfAClosedWindowLetTheKeysPass) {
  auto other = std::make_unique<plat::MsgTarget>();
  ASSERT_TRUE(plat::RegisterHotKey(other->Ref(), 9, 0, 'C'));
  // The target goes away without unregistering; its hot key has to end with it.
  other.reset();
  QTest::keyClick(m_edit, Qt::Key_C);
  EXPECT_EQ(m_edit->text(), QStringLiteral("c"));
  EXPECT_TRUE(plat::RegisterHotKey(m_frame.Ref(), 1, 0, 'C')) << "the combination is free again";
}

TEST_F(KeyFilterTest, TheHookSeesEveryKeyFirstAndMaySwallowIt) {
  ASSERT_TRUE(plat::RegisterHotKey(m_frame.Ref(), 1, 0, 'Y'));
  std::vector<plat::KeyHookEvent> seen;
  // Returning true swallows the key. The callback refers to the local vector, so the hook has to
  // be removed before the test ends.
  const int hook = plat::SetKeyboardHook([&](const plat::KeyHookEvent& k) {
    seen.push_back(k);
    return k.vk == 'X' || k.vk == 'Y';
  });
  // X has no hot key and would be typed, Y has one and would fire it, and Z is let through: one
  // key for each outcome.
  QTest::keyClick(m_edit, Qt::Key_X);
  QTest::keyClick(m_edit, Qt::Key_Y);
  QTest::keyClick(m_edit, Qt::Key_Z);
  QTest::keyClick(m_edit, Qt::Key_Tab, Qt::AltModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(m_edit->text(), QStringLiteral("z"));
  EXPECT_TRUE(m_hotKeys.empty()) << "the hook runs before the hot keys";
  // X, Y, Z down and up; then Alt down, Tab down and up, Alt up.
  ASSERT_EQ(seen.size(), 10u);
  // Swallowed keys are still recorded, for press and release alike. The three letters fill entries
  // 0 to 5, so Alt goes down at 6 and Tab at 7.
  EXPECT_EQ(seen[0].message, WM_KEYDOWN);
  EXPECT_EQ(seen[0].vk, UINT('X'));
  EXPECT_EQ(seen[1].message, WM_KEYUP);
  EXPECT_EQ(seen[6].vk, VK_MENU);
  // While Alt is held, the other keys arrive as the WM_SYS variants.
  EXPECT_EQ(seen[7].message, WM_SYSKEYDOWN);
  EXPECT_EQ(seen[7].vk, VK_TAB);
  EXPECT_TRUE(seen[7].altDown);
  EXPECT_EQ(seen[8].message, WM_SYSKEYUP);

  ASSERT_TRUE(plat::UnhookKeyboard(hook));
  EXPECT_FALSE(plat::UnhookKeyboard(hook));
  // The key the hook swallowed before is typed now that it is gone.
  QTest::keyClick(m_edit, Qt::Key_X);
  EXPECT_EQ(m_edit->text(), QStringLiteral("zx"));
}

TEST_F(KeyFilterTest, ProgramMadeStrokesTypeIntoTheFocusWindowThroughTheHook) {
  std::vector<plat::KeyHookEvent> seen;
  // Returns false throughout, so it only watches and the keys go on to the edit.
  const int hook = plat::SetKeyboardHook([&](const plat::KeyHookEvent& k) {
    seen.push_back(k);
    return false;
  });
  // The backspace removes the 5, which leaves "1." before 7 and the keypad 2 are added. The casts
  // give the list a single element type.
  for (UINT vk : {UINT('1'), UINT(VK_OEM_PERIOD), UINT('5'), UINT(VK_BACK), UINT('7'), UINT(VK_NUMPAD0 + 2)}) {
    // The third argument is set for the press alone, which is why the first event is extended and
    // the second is not.
    plat::SendKeyStroke(vk, true, true);
    plat::SendKeyStroke(vk, false);
  }
  // Six keys with a press and a release each make twelve events; the text is complete only after
  // the last.
  ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() == 12; }));
  EXPECT_EQ(m_edit->text(), QStringLiteral("1.72"));
  EXPECT_EQ(seen[0].vk, UINT('1'));
  EXPECT_TRUE(seen[0].extended);
  EXPECT_FALSE(seen[1].extended);
  // Two events per key put the press of the sixth key at index 10.
  EXPECT_EQ(seen[10].vk, VK_NUMPAD0 + 2);
  // The hook holds a reference to seen and must not outlive it.
  plat::UnhookKeyboard(hook);
}

}  // namespace
