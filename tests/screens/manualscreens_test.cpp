// The manual page, the homing dialog, fine tune, limit release, the custom
// step and the multi-Z page on the main frame over the simulated machine
// with its manual clock: keys, buttons and the operator panel as the
// operator uses them, and what reaches the machine.

#include <QCheckBox>
#include <QRegularExpression>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cstring>

#include "app/pageswitch.h"
#include "common/langstr.h"
#include "common/ui/dlgmessage.h"
#include "control/hotkeytable.h"
#include "driver/drvcodes.h"
#include "platform/ui/controls.h"
#include "screens/dlgfinetune.h"
#include "screens/dlghome.h"
#include "screens/dlgmanual.h"
#include "screens/multizaxis.h"
#include "tests/app/motionframefixture.h"
#include "tests/testsupport/textfit.h"
#include "tests/testsupport/runstatenumbers.h"

namespace {

// The tests compare screen texts with the language table through this, so no expectation holds a
// literal translation. QString::fromStdString reads the bytes as UTF-8, so LangStr must deliver
// UTF-8 for the comparisons to match.
QString T(int id) { return QString::fromStdString(LangStr(id)); }

// Shared ground for the tests below. A test sends keys or clicks to the real widgets, lets
// simulated time pass, and then reads the result from the machine's positions or its command log.
// Since the log keeps growing until ClearCommandLog, a test that counts commands has to clear it
// just before the action it measures.
class ManualScreens : public MotionFrameTest {
 protected:
  void SetUp() override {
    MotionFrameTest::SetUp();
    Prepare();
  }
  // Brings a fresh frame to the starting point of the tests, so it has to run again whenever the
  // frame is rebuilt: page would otherwise point into the destroyed one. The homed flags are
  // globals and are set to 1 here, which is why fixtures that need unhomed axes clear them
  // afterwards. The focus matters because Key sends to the focused widget.
  void Prepare() {
    for (auto& h : g_axisHomed) h = 1;
    page = frame->m_dlgManual;
    SelectModePage(1, frame.get());
    page->setFocus();
    QCoreApplication::processEvents();
  }
  // A frame made afresh with the parameters changed first (the multi-Z
  // page exists only when the frame starts with it).
  void RestartWith(const std::function<void(CSysParam&)>& change) {
    // The change is written to the file before the frame goes, because m_params is destroyed with
    // it and the new frame can learn of the change only from what was saved.
    change(frame->m_params);
    ASSERT_TRUE(frame->m_params.SaveToFile());
    frame.reset();
    // The driver is closed after the frame that uses it is gone and started again before the next
    // frame is created.
    DrvClose();
    StartDriverAndLanguage();
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->OnCreate());
    frame->show();
    frame->activateWindow();
    ProcessEventsUntil([this] { return frame->isActiveWindow(); }, 1000);
    Prepare();
    // The start-up has sent its own commands. Dropping them lets a test count from zero.
    machine->ClearCommandLog();
  }

  // A key as the keyboard gives it to the window with the focus.
  void Key(int key, bool down, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
    // With no focused widget the page gets the key, so a test still works when the focus was lost.
    // sendEvent delivers synchronously: the handlers have finished when Key returns, and the event
    // may live on the stack.
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : page;
    // Digits and letters carry text as a real keyboard event does, for example Key_A + 2 gives
    // "c"; letters are lower case whatever mods says. Other keys, such as the arrows and Return,
    // have an empty text.
    QString text;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) text = QChar('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z) text = QChar('a' + (key - Qt::Key_A));
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, key, mods, text, repeat);
    QApplication::sendEvent(to, &e);
  }
  void Stroke(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Key(key, true, mods);
    Key(key, false, mods);
  }
  void Mode(int id) { page->SelectModeButton(id); }
  QRadioButton* Radio(int id) { return plat::GetDlgItemAs<QRadioButton>(page, id); }
  QString Message() { return frame->GetMessageStatic()->text(); }
  // Simulated time stands still unless it is advanced, so the predicate itself moves the clock by
  // 2 at each turn. Both conditions are needed: the run state can differ from the motion of the
  // axes. Axes above 3, the further Z heads, are not looked at.
  void WaitIdle() {
    ProcessEventsUntil([this] {
      clock.Advance(2);
      return frame->m_runCtl.m_nRunState == RunState::Idle && !machine->Moving(1) && !machine->Moving(2) &&
             !machine->Moving(3);
    });
  }
  // An entry's code has the command in its low 16 bits and the axis bits in the high 16, so the
  // mask counts a command for whichever axis it was sent.
  int Sent(uint16_t command) {
    int n = 0;
    for (const auto& e : machine->CommandLog()) n += (e.code & 0xFFFF) == command;
    return n;
  }
  // The last value sent with a command (a float or a word).
  float LastFloat(uint16_t command) {
    // The whole log is walked and later entries overwrite earlier ones, so the newest wins.
    // Entries with less than four bytes are skipped, and 0 comes back when the command was not
    // sent. memcpy avoids reading a float through a misaligned pointer.
    float v = 0;
    for (const auto& e : machine->CommandLog())
      if ((e.code & 0xFFFF) == command && e.input.size() >= 4) std::memcpy(&v, e.input.data(), 4);
    return v;
  }
  uint32_t LastWord(uint16_t command) {
    // The start value differs from the 0 and 1 that the limit-switch tests expect, so a command
    // that was not sent cannot pass for "off" or "on".
    uint32_t v = 0xFFFFFFFF;
    for (const auto& e : machine->CommandLog())
      if ((e.code & 0xFFFF) == command && e.input.size() >= 4) std::memcpy(&v, e.input.data(), 4);
    return v;
  }

  // The numbered question that comes next, answered.
  static void AnswerQuestion(int number, bool yes) {
    // Has to be called before the click that raises the question, because that click does not
    // return until the modal box is closed. The values are captured by copy since the handler runs
    // after this function has returned.
    OnNextModal([number, yes](QWidget* w) {
      EXPECT_EQ(g_messageDlgNo, number);
      Click(w, yes ? kMessageOkId : kMessageCancelId);
    });
  }
  // The question that the alignment button of the multi-Z page raises before it starts.
  static void Answer46() { AnswerQuestion(46, true); }

  // Belongs to the frame. After frame.reset() it is invalid until Prepare fetches it again.
  CDlgManual* page = nullptr;
};

// ---- the manual page ----

struct JogKey {
  // One key and the motion it must cause. direction is +1 or -1 and is multiplied into the
  // measured position, so one comparison serves both ways: X- at -3 gives -3 * -1 = 3, which is
  // above 0.5.
  const char* what;
  int key;
  bool keypad;
  int axis, direction;
};
// Axis 1 is X, 2 is Y and 3 is Z. The last two rows repeat a key of the main block with the keypad
// modifier, which must make no difference to the jog.
const JogKey kJogKeys[] = {
    {"4 X-", Qt::Key_4, false, 1, -1},   {"6 X+", Qt::Key_6, false, 1, +1},   {"2 Y-", Qt::Key_2, false, 2, -1},
    {"8 Y+", Qt::Key_8, false, 2, +1},   {"1 Z-", Qt::Key_1, false, 3, -1},   {"9 Z+", Qt::Key_9, false, 3, +1},
    {"Num4 X-", Qt::Key_4, true, 1, -1}, {"Num9 Z+", Qt::Key_9, true, 3, +1},
};

TEST_F(ManualScreens, KeysJogWhileHeldAndStepAtTheRelease) {
  for (const JogKey& k : kJogKeys) {
    SCOPED_TRACE(k.what);
    const Qt::KeyboardModifiers mods = k.keypad ? Qt::KeypadModifier : Qt::NoModifier;
    // Continuous: the axis runs while the key is held, stops at its release.
    Mode(1073);
    // Starting from zero makes the position equal to the distance travelled, which the checks
    // below rely on.
    DrvSetAxisPosition(k.axis, 0.0f);
    Key(k.key, true, mods);
    Run(100);
    Key(k.key, true, mods, true);  // the key repeats: nothing new starts
    Run(100);
    EXPECT_TRUE(machine->Moving(k.axis));
    EXPECT_GT(machine->Position(k.axis) * k.direction, 0.5);
    Key(k.key, false, mods);
    Settle();
    EXPECT_FALSE(machine->Moving(k.axis));
    EXPECT_TRUE(page->hasFocus()) << "the page takes the focus back";
    WaitIdle();
    // Step 1 mm: nothing while held, one step at the release.
    Mode(1078);
    // The continuous jog left the axis somewhere away from zero. Reset, one step must end at
    // exactly direction * 1.0, so -1.0 for X-, within 0.001.
    DrvSetAxisPosition(k.axis, 0.0f);
    Key(k.key, true, mods);
    Run(100);
    EXPECT_FALSE(machine->Moving(k.axis));
    Key(k.key, false, mods);
    Settle();
    EXPECT_NEAR(machine->Position(k.axis), k.direction * 1.0, 1e-3);
    WaitIdle();
  }
}

TEST_F(ManualScreens, PanelKeysJogAsTheKeyboardDoes) {
  // The panel's character keys 0x27 ('4') and 0x19 ('9'): pressed and released.
  const struct {
    unsigned number;
    int axis, direction;
  } keys[] = {{0x27, 1, -1}, {0x19, 3, +1}};
  Mode(1073);
  for (const auto& k : keys) {
    DrvSetAxisPosition(k.axis, 0.0f);
    // The number with kPanelPressed set is the press, and the bare number further down is the
    // release of the same key.
    frame->OnPanelKey(k.number | kPanelPressed);
    // The predicate is never true, so this processes events for the full 20 and gives the panel
    // key time to reach the page before simulated time runs on.
    ProcessEventsUntil([] { return false; }, 20);
    Run(200);
    EXPECT_TRUE(machine->Moving(k.axis)) << k.number;
    frame->OnPanelKey(k.number);
    ProcessEventsUntil([] { return false; }, 20);
    Settle();
    EXPECT_FALSE(machine->Moving(k.axis)) << k.number;
    EXPECT_GT(machine->Position(k.axis) * k.direction, 0.5) << k.number;
    WaitIdle();
  }
}

// Each case takes the keyboard away from the page in another way, and undo restores the window for
// the next one. The first needs no undo because the loop sets the focus at its start.
TEST_F(ManualScreens, AJogFromAKeyStopsWhenItsReleaseIsLost) {
  QWidget other;
  const struct {
    const char* what;
    std::function<void()> lose, undo;
  } cases[] = {
      {"focus taken", [this] { plat::GetDlgItem(frame->m_dlgGotoPos, 1424)->setFocus(); }, [] {}},
      {"page hidden", [this] { SelectModePage(0, frame.get()); }, [this] { SelectModePage(1, frame.get()); }},
      {"window left",
       [&other] {
         other.show();
         other.activateWindow();
         ProcessEventsUntil([&other] { return other.isActiveWindow(); }, 1000);
       },
       [&other, this] {
         other.hide();
         frame->activateWindow();
         ProcessEventsUntil([this] { return frame->isActiveWindow(); }, 1000);
       }},
  };
  Mode(1073);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    page->setFocus();
    // The matching release is not sent anywhere in this test, so the loss itself has to end the
    // jog.
    Key(Qt::Key_6, true);
    Run(100);
    // Without proof that the axis was running, the check that it stopped would pass for a jog that
    // had not begun.
    ASSERT_TRUE(machine->Moving(1));
    c.lose();
    Settle();
    EXPECT_FALSE(machine->Moving(1));
    // The page's own idea of a held key has to end together with the motion.
    EXPECT_FALSE(page->m_bJogHeld);
    c.undo();
    WaitIdle();
  }
}

TEST_F(ManualScreens, LimitsRefuseTheirDirectionAndTheReleaseWindowFreesTheAxis) {
  // A hardware limit switch of X at +5: X+ runs into it and latches.
  machine->SetLimitSwitches(1, -1.0e9, 5.0);
  Mode(1073);
  Key(Qt::Key_6, true);
  Run(3000);
  Key(Qt::Key_6, false);
  Settle();
  WaitIdle();
  // Later checks are relative to where the axis really came to rest, which need not be exactly the
  // 5.0 of the switch.
  const double atSwitch = machine->Position(1);
  // Towards the limit: refused, by key and by step.
  Key(Qt::Key_6, true);
  Run(200);
  EXPECT_FALSE(machine->Moving(1));
  Key(Qt::Key_6, false);
  Mode(1078);
  Stroke(Qt::Key_6);
  Settle();
  EXPECT_NEAR(machine->Position(1), atSwitch, 1e-3);
  WaitIdle();

  // The limit-release window: the switches off while it exists, one window
  // however often it is asked for, the switches on again when it goes.
  machine->ClearCommandLog();
  frame->OnLimitRelease();
  CDlgLimitRelease* release = CDlgLimitRelease::Current();
  ASSERT_NE(release, nullptr);
  frame->OnLimitRelease();
  EXPECT_EQ(CDlgLimitRelease::Current(), release);
  // Two requests but one command: the second call found the window open and did not switch the
  // limits off again. The word is 0 for off and 1 for on.
  EXPECT_EQ(Sent(DRV_LIMIT_SWITCHES), 1);
  EXPECT_EQ(LastWord(DRV_LIMIT_SWITCHES), 0u);
  SaveScreen(release, "limit_release");
  // X- takes the axis off its switch.
  page->activateWindow();
  // Opening the release window can take the activation and the focus, and Key would then send the
  // digit there instead of to the manual page.
  page->setFocus();
  Mode(1078);
  Stroke(Qt::Key_4);
  Settle();
  // One step of 1 mm in X- from the rest position; if that were 5.0, the axis must now be at 4.0.
  EXPECT_NEAR(machine->Position(1), atSwitch - 1.0, 1e-3);
  WaitIdle();
  QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(release, IDCANCEL), Qt::LeftButton);
  EXPECT_EQ(CDlgLimitRelease::Current(), nullptr);
  EXPECT_EQ(LastWord(DRV_LIMIT_SWITCHES), 1u);
  ProcessEventsUntil([] { return false; }, 20);

  // Left open when the main window closes: the switches come back on.
  frame->OnLimitRelease();
  EXPECT_EQ(LastWord(DRV_LIMIT_SWITCHES), 0u);
  frame.reset();
  // The machine and its log outlive the frame, so the command sent during the frame's destruction
  // can still be read. page is invalid from here on.
  EXPECT_EQ(LastWord(DRV_LIMIT_SWITCHES), 1u);
  EXPECT_EQ(CDlgLimitRelease::Current(), nullptr);
}

// The mode buttons run from 1072, the hand wheel, to 1082, the custom step. The arrows stop at
// both ends, while the keypad point goes back one and wraps from the first to the last.
TEST_F(ManualScreens, ModeKeysWalkTheModes) {
  const struct {
    const char* what;
    int from, key;
    Qt::KeyboardModifiers mods;
    int to;
  } cases[] = {
      {"Up", 1073, Qt::Key_Up, Qt::NoModifier, 1072},
      {"Up at the first stays", 1072, Qt::Key_Up, Qt::NoModifier, 1072},
      {"Down", 1072, Qt::Key_Down, Qt::NoModifier, 1073},
      {"Down at the last stays", 1082, Qt::Key_Down, Qt::NoModifier, 1082},
      {"keypad point wraps to the last", 1072, Qt::Key_Period, Qt::KeypadModifier, 1082},
      {"keypad point steps back", 1076, Qt::Key_Period, Qt::KeypadModifier, 1075},
      {"J continuous", 1079, Qt::Key_J, Qt::NoModifier, 1073},
      {"H hand wheel", 1073, Qt::Key_H, Qt::NoModifier, 1072},
  };
  for (const auto& c : cases) {
    // Each case sets its own starting mode, so the rows do not depend on their order.
    Mode(c.from);
    Key(c.key, true, c.mods);
    Key(c.key, false, c.mods);
    EXPECT_EQ(page->CheckedModeButton(), c.to) << c.what;
  }
  // The hand wheel: jog buttons and the custom step off, the caption and
  // the driver's mode follow.
  Mode(1072);
  EXPECT_EQ(g_jogMode, 0);
  EXPECT_EQ(plat::GetDlgItem(page, 1071)->property("title").toString(), T(40420));
  for (int id : {1063, 1064, 1065, 1067, 1069, 1070, 1083})
    EXPECT_FALSE(plat::GetDlgItem(page, id)->isEnabled()) << id;
  Mode(1076);
  EXPECT_EQ(g_jogMode, 2);
  EXPECT_EQ(g_modeButton, 1076);
  EXPECT_FLOAT_EQ(page->JogButton(1064)->StepValue(), 0.1f);
  for (int id : {1063, 1064, 1065, 1067, 1069, 1070, 1083})
    EXPECT_TRUE(plat::GetDlgItem(page, id)->isEnabled()) << id;
  // The hand-wheel switch off brings back the mode before it.
  Mode(1072);
  // g_modeButton still holds 1076 here: choosing the hand wheel does not overwrite it, and that is
  // what makes the return to the earlier jog mode possible.
  Mode(g_modeButton);
  EXPECT_EQ(page->CheckedModeButton(), 1076);

  // Enter never closes the page; typed letters change nothing; 5 switches
  // the jog speed for the jogs that follow.
  Stroke(Qt::Key_Return);
  Stroke(Qt::Key_A);
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->CheckedModeButton(), 1076);
  // The speed found at the start may be either one, so both expectations are derived from it: 0
  // must go to 1 and back, 1 to 0 and back.
  const int speed = frame->m_bJogHighSpeed;
  Stroke(Qt::Key_5);
  EXPECT_EQ(frame->m_bJogHighSpeed, speed == 1 ? 0 : 1);
  Stroke(Qt::Key_5);
  EXPECT_EQ(frame->m_bJogHighSpeed, speed == 1 ? 1 : 0);
}

TEST_F(ManualScreens, AModeChangeDuringARunLeavesTheIdleOnlyCommandsOff) {
  // Bits 5, 6 and 10 together are 0x460. The other menu bits are masked out because they may
  // change for reasons this test does not care about.
  constexpr uint32_t kBits = (1u << 5) | (1u << 6) | (1u << 10);
  QWidget* measure = plat::GetDlgItem(frame->m_dlgToolSet, 1313);
  frame->m_runCtl.SetRunState(RunState::AutoRun);
  frame->m_runCtl.ShowRunState(RunState::AutoRun, true);
  // The bits are compared with what the run itself left rather than with a fixed value, so the
  // test shows that selecting a mode changed nothing.
  const uint32_t before = frame->m_dwEnableMenu & kBits;
  ASSERT_FALSE(measure->isEnabled());
  // The hand-wheel switch turning off mid-run selects the last jog mode.
  for (int id : {1072, 1073, 1078}) {
    Mode(id);
    EXPECT_EQ(frame->m_dwEnableMenu & kBits, before) << id;
    EXPECT_FALSE(measure->isEnabled()) << id;
    EXPECT_FALSE(page->JogButton(1064)->isEnabled()) << id;
  }
  frame->m_runCtl.SetRunState(RunState::Idle);
  frame->m_runCtl.ShowRunState(RunState::Idle, true);
  Mode(1072);
  // Control check with the run over: the same mode changes now do move the bits, all off for the
  // hand wheel and all on for the continuous mode. Without it, the unchanged bits above could just
  // mean that modes have no effect on them.
  EXPECT_EQ(frame->m_dwEnableMenu & kBits, 0u);
  EXPECT_FALSE(measure->isEnabled());
  Mode(1073);
  EXPECT_EQ(frame->m_dwEnableMenu & kBits, kBits);
  EXPECT_TRUE(measure->isEnabled());
}

// Both ends of the range are accepted, 0.005 and 9000, and the values just outside, 0.004 and
// 9000.1, are refused, as is text that is not wholly a number. The final 0.5 is repeated on
// purpose: it is the step that the jog after the loop uses.
TEST_F(ManualScreens, CustomStepTakesOnlyLengthsInItsRange) {
  const struct {
    const char* typed;
    bool taken;
    const char* caption;
  } cases[] = {
      {"0.5", true, "0.500mm"},   {"0.004", false, nullptr},    {"0.005", true, "0.005mm"},
      {"9000.1", false, nullptr}, {"9000", true, "9000.000mm"}, {"1x", false, nullptr},
      {"0.5", true, "0.500mm"},
  };
  Mode(1073);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const float before = page->m_fCustomStep;
    bool refused = false;
    // Capturing the loop's locals by reference works because the click on 1083 returns after the
    // dialog has closed, while they still exist.
    OnNextModal([&](QWidget* w) {
      auto* edit = plat::GetDlgItemAs<QLineEdit>(w, 1264);
      EXPECT_EQ(edit->text().toFloat(), before);
      edit->setText(QString::fromLatin1(c.typed));
      if (!c.taken) {
        // The refusal box opens inside the click on OK, so its handler has to be in place before
        // that click.
        OnNextModal([&](QWidget* box) {
          refused = true;
          EXPECT_TRUE(box->findChild<QLabel*>() != nullptr);
          SaveScreen(box, "custom_step_refused");
          QMetaObject::invokeMethod(box, "reject");
        });
      } else if (std::strcmp(c.typed, "9000") == 0) {
        SaveScreen(w, "custom_step");
      }
      QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(w, IDOK), Qt::LeftButton);
    });
    QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(page, 1083), Qt::LeftButton);
    EXPECT_EQ(refused, !c.taken);
    if (!c.taken) {
      // A refused entry must leave both the stored step and, with it, the value the next dialog
      // opens with as they were.
      EXPECT_EQ(page->m_fCustomStep, before);
      continue;
    }
    // The caption has three decimals, so 0.5 is shown as 0.500mm. An accepted step also selects
    // the custom mode, although the loop started in the continuous one.
    EXPECT_EQ(Radio(1082)->text(), QString::fromLatin1(c.caption));
    EXPECT_EQ(page->CheckedModeButton(), 1082);
  }
  // A released jog button moves the custom step.
  DrvSetAxisPosition(2, 0.0f);
  // A mouse click is a press and a release, and in a step mode the release makes the move: Y goes
  // from 0 to 0.5.
  QTest::mouseClick(page->JogButton(1065), Qt::LeftButton);
  Settle();
  EXPECT_NEAR(machine->Position(2), 0.5, 1e-3);
  WaitIdle();
  SaveScreen(frame.get(), "manual_page_custom_step");
}

// ---- the homing dialog ----

class HomingDialog : public ManualScreens {
 protected:
  // The base fixture marks the axes as homed, so the flags are cleared after it. The X and Y
  // switches lie at -30 and -20 and the Z switch at 6, away from the positions where the tests
  // place the axes, so a search has to travel to find them.
  void SetUp() override {
    ManualScreens::SetUp();
    for (auto& h : g_axisHomed) h = 0;
    machine->SetOriginSwitch(1, -30.0, -1);
    machine->SetOriginSwitch(2, -20.0, -1);
    machine->SetOriginSwitch(3, 6.0, 1);
  }
  // Events keep being processed while the search threads work, so the window still handles what
  // they report.
  static void WaitSearches() {
    ProcessEventsUntil([] { return !HomingThreadRunning(); });
  }
  // The markers' ids follow the axis number: 1457 for X, 1458 for Y and 1459 for Z.
  QWidget* Marker(int axis) { return plat::GetDlgItem(frame->m_wndAutoInfoBar, 1456 + axis); }
};

TEST_F(HomingDialog, EachSearchHomesItsAxes) {
  const struct {
    const char* what;
    int button;
    bool x, y, z;
  } cases[] = {
      {"Z", 1220, false, false, true}, {"X", 1218, true, false, false}, {"Y", 1219, false, true, false},
      {"XY", 1217, true, true, false}, {"all", 1224, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& h : g_axisHomed) h = 0;
    g_axisHomed[2] = c.z ? 0 : 1;  // X, Y and XY would ask about Z first
    // X and Y start at 15, above their switches, and Z at -10, below its own. The final position
    // of 0 therefore cannot be left over from the start.
    for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPosition(axis, axis == 3 ? -10.0f : 15.0f);
    CDlgHome dlg(frame.get());
    RunModal<CDlgHome>(dlg, [&](CDlgHome& d) {
      Click(&d, c.button);
      WaitSearches();
      // A search that succeeds clears the kind, so the close button below shuts the dialog without
      // a question. After a failed search the kind stays set and closing asks.
      EXPECT_EQ(d.m_nHomingKind, CDlgHome::kNone);
      EXPECT_EQ(d.Button(d.m_nHighlight)->State(), 0) << "the button is up again";
      Click(&d, 1221);
    });
    const bool homed[3] = {c.x, c.y, c.z};
    for (int axis = 1; axis <= 3; ++axis) {
      if (!homed[axis - 1]) continue;
      EXPECT_EQ(g_axisHomed[axis - 1], 1) << axis;
      EXPECT_NEAR(machine->Position(axis), 0.0, 1e-6) << axis;
      EXPECT_TRUE(Marker(axis)->isVisible()) << axis;
    }
    // An axis outside the chosen search must not have moved; X is checked at its starting 15.
    if (!c.x) {
      EXPECT_NEAR(machine->Position(1), 15.0, 1e-6);
    }
  }
}

TEST_F(HomingDialog, StoppedHalfWayAsksFirstThenStopsTheAxes) {
  // Z counts as homed, otherwise the X search would first raise question 34 and the unanswered box
  // would block the test.
  g_axisHomed[2] = 1;
  DrvSetAxisPosition(1, 20.0f);
  {
    CDlgHome dlg(frame.get());
    RunModal<CDlgHome>(dlg, [&](CDlgHome& d) {
      // Simulated time is held 300 ms from now, so the search is caught on its way whatever the
      // speed of the host. Held() is awaited before anything is checked.
      HoldAt(clock.NowMs() + 300);
      Click(&d, 1218);
      ASSERT_TRUE(ProcessEventsUntil([this] { return Held(); }));
      EXPECT_TRUE(machine->Moving(1));
      // Another search meanwhile starts nothing.
      Click(&d, 1217);
      // The X and Y search would need X, which is already in use, so its thread must not exist.
      EXPECT_FALSE(g_hHomeXYThread);
      // No: the search goes on.
      AnswerQuestion(8, false);
      Click(&d, 1221);
      EXPECT_TRUE(d.isVisible());
      EXPECT_TRUE(machine->Moving(1));
      AnswerQuestion(8, true);
      Click(&d, 1221);
      // The clock is let go after the stop was confirmed, so the search can notice it and end.
      // WaitSearches then follows outside the dialog.
      Open();
    });
    WaitSearches();
    // The message reaches the window through the event loop and may come after the thread's end,
    // so it is awaited separately.
    ProcessEventsUntil([this] { return Message() == T(40314); }, 1000);
    EXPECT_EQ(Message(), T(40314));
    EXPECT_TRUE(Logged(23));
    EXPECT_EQ(g_axisHomed[0], 0);
    Settle();
    EXPECT_FALSE(machine->Moving(1));
  }
  // The dialog was destroyed at the end of the inner block. The global sink must be empty by then,
  // or a later report would go to a dead object.
  EXPECT_EQ(HomingSink(), nullptr);

  // Reopened after a failed search: closing asks again.
  CDlgHome again(frame.get());
  RunModal<CDlgHome>(again, [&](CDlgHome& d) {
    frame->m_params.SetInt(41503, 0, 0);  // no direction: the search fails at once
    Click(&d, 1218);
    WaitSearches();
    EXPECT_EQ(d.m_nHomingKind, CDlgHome::kKindX);
    AnswerQuestion(8, true);
    Click(&d, 1221);
  });
}

TEST_F(HomingDialog, RefusalsAndQuestions) {
  // X with Z not homed asks first; No starts nothing.
  CDlgHome dlg(frame.get());
  RunModal<CDlgHome>(dlg, [&](CDlgHome& d) {
    AnswerQuestion(34, false);
    Click(&d, 1218);
    EXPECT_FALSE(HomingThreadRunning());
    EXPECT_EQ(d.m_nHomingKind, CDlgHome::kNone);
    // During a run nothing is searched.
    frame->m_runCtl.SetRunState(RunState::AutoRun);
    Click(&d, 1220);
    EXPECT_FALSE(HomingThreadRunning());
    EXPECT_EQ(Message(), T(40356));
    frame->m_runCtl.SetRunState(RunState::Idle);
    // The keys: Up from the direct set goes round to close, Down back;
    // Escape never closes.
    d.m_nHighlight = CDlgHome::kDirectSet;
    // The keys all go to one button while the highlight moves: the dialog keeps its highlight
    // apart from the keyboard focus.
    QWidget* focus = d.Button(CDlgHome::kAll);
    QTest::keyClick(focus, Qt::Key_Up);
    EXPECT_EQ(d.m_nHighlight, CDlgHome::kClose);
    QTest::keyClick(focus, Qt::Key_Down);
    EXPECT_EQ(d.m_nHighlight, CDlgHome::kDirectSet);
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.Button(CDlgHome::kDirectSet)->State(), 1);
    SaveScreen(&d, "homing_dialog");
    QTest::keyClick(focus, Qt::Key_Up);
    QTest::keyClick(focus, Qt::Key_Return);  // Enter on close
  });
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(Sent(DRV_HOME_PLUS) + Sent(DRV_HOME_MINUS), 0);

  // The dialog of the start-up, closed: the keys are the manual page's
  // again, even when nothing had the focus before it opened.
  frame->setFocus();
  OnNextModal([](QWidget* d) { Click(d, 1221); });
  frame->OnStartupHoming();
  QWidget* focus = frame->focusWidget();
  EXPECT_TRUE(focus == page || page->isAncestorOf(focus));
  Stroke(Qt::Key_Down);
  // One step down from 1073 is 1074, so the key was handled by the manual page and not by the
  // frame.
  EXPECT_EQ(page->CheckedModeButton(), 1074);
}

TEST_F(HomingDialog, DirectSetChecksTheTravelRange) {
  CSysParam& p = frame->m_params;
  p.SetInt(21503, 1, 0);
  p.SetFloat(21506, 0.0f, 0);
  // With X limited to 0 to 100, the position 150 set next must be refused and the later 50
  // accepted.
  p.SetFloat(21509, 100.0f, 0);
  DrvSetAxisPosition(1, 150.0f);
  // The tick is called by hand after a position change so that the frame takes in the new position
  // before the dialog judges it.
  frame->OnMachineTick();
  CDlgHome dlg(frame.get());
  RunModal<CDlgHome>(dlg, [&](CDlgHome& d) {
    QString shown;
    OnNextModal([&](QWidget* box) {
      // The text of all labels is joined because the test does not depend on which label of the
      // box holds the message.
      for (auto* l : box->findChildren<QLabel*>()) shown += l->text();
      QMetaObject::invokeMethod(box, "reject");
    });
    Click(&d, 1560);
    EXPECT_TRUE(shown.contains("X" + T(40931))) << shown.toStdString();
    EXPECT_EQ(g_axisHomed[0], 0);
    DrvSetAxisPosition(1, 50.0f);
    frame->OnMachineTick();
    machine->ClearCommandLog();
    Click(&d, 1560);
    for (auto& h : g_axisHomed) EXPECT_EQ(h.load(), 1);
    // The log was cleared just before the click, so these three commands come from the accepted
    // direct set alone.
    EXPECT_EQ(Sent(DRV_AXIS_SOFT_LIMIT), 3);
    Click(&d, 1221);
  });
}

TEST_F(HomingDialog, ZHeadsOneAfterTheOtherAndNoneRefused) {
  RestartWith([](CSysParam& p) {
    p.SetInt(31504, 1);
    p.SetInt(31505, 8);
  });
  // RestartWith ends in Prepare, which marked the axes as homed again.
  for (auto& h : g_axisHomed) h = 0;
  machine->SetOriginSwitch(3, 6.0, 1);
  machine->SetOriginSwitch(4, 4.0, 1);
  machine->SetOriginSwitch(7, 8.0, 1);
  // Head n is axis n + 2: Z1 is axis 3, Z2 is axis 4, Z5 is axis 7 and Z8 is axis 10.
  for (int axis = 3; axis <= 10; ++axis) DrvSetAxisPosition(axis, -10.0f);

  // No head selected: Z and all refuse before anything moves.
  frame->m_wZHeadMask = 0;
  CDlgHome none(frame.get());
  RunModal<CDlgHome>(none, [&](CDlgHome& d) {
    for (int button : {1220, 1224}) {
      QString shown;
      OnNextModal([&](QWidget* box) {
        for (auto* l : box->findChildren<QLabel*>()) shown += l->text();
        QMetaObject::invokeMethod(box, "reject");
      });
      Click(&d, button);
      EXPECT_TRUE(shown.contains(T(40843))) << button;
      EXPECT_FALSE(HomingThreadRunning());
    }
    Click(&d, 1221);
  });
  EXPECT_EQ(Sent(DRV_HOME_PLUS) + Sent(DRV_HOME_MINUS), 0);
  EXPECT_EQ(g_axisHomed[2], 0);
  // The core refuses too.
  EXPECT_FALSE(CAxisMotion(*MotionFrame()).HomeAll());
  EXPECT_EQ(g_axisHomed[2], 0);

  // Z2 and Z5: each alone, in head order, the selection given back.
  frame->m_wZHeadMask = 0x12;
  CDlgHome dlg(frame.get());
  RunModal<CDlgHome>(dlg, [&](CDlgHome& d) {
    Click(&d, 1220);
    WaitSearches();
    Click(&d, 1221);
  });
  EXPECT_EQ(g_axisHomed[2], 1);
  // Bit n - 1 stands for head n, so 0x12, bits 1 and 4, is Z2 and Z5. The mask is narrowed while
  // each head is homed alone; the frame, the machine and the head boxes must all show the full
  // choice again afterwards.
  EXPECT_EQ(frame->m_wZHeadMask, 0x12);
  EXPECT_NEAR(machine->Position(4), 0.0, 1e-6);
  EXPECT_NEAR(machine->Position(7), 0.0, 1e-6);
  EXPECT_NEAR(machine->Position(3), -10.0, 1e-6) << "Z1 not selected, not moved";
  EXPECT_EQ(machine->ZHeadMask(), 0x12);
  EXPECT_TRUE(frame->m_wndMultiZ->HeadBox(2)->isChecked());
  EXPECT_TRUE(Logged(10));
  EXPECT_TRUE(Logged(13));
}

// ---- fine tune ----

TEST_F(ManualScreens, FineTuneNudgesAndCountsThem) {
  CDlgFineTune dlg(frame.get());
  RunModal<CDlgFineTune>(dlg, [&](CDlgFineTune& d) {
    auto* slider = plat::GetDlgItemAs<QSlider>(&d, 1325);
    auto edit = [&](int id) { return plat::GetDlgItemText(&d, id); };
    EXPECT_EQ(plat::GetDlgItemText(&d, 1332), T(40797));
    slider->setValue(2);
    // Slider position 2 is a step of 0.05. The counter adds 1322 and subtracts 1321: 0.05, 0.10,
    // 0.15 and back to 0.10. The last command sent is then -0.05.
    const struct {
      int button;
      const char* x;
    } steps[] = {{1322, "0.05"}, {1322, "0.10"}, {1322, "0.15"}, {1321, "0.10"}};
    for (const auto& s : steps) {
      QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(&d, s.button), Qt::LeftButton);
      EXPECT_EQ(edit(1315), QString::fromLatin1(s.x));
    }
    EXPECT_NEAR(LastFloat(DRV_STEP), -0.05f, 1e-6);
    slider->setValue(3);
    EXPECT_EQ(plat::GetDlgItemText(&d, 1332), T(40313) + "0.10mm");
    // The keys 6 4 8 2 9 1 are the buttons' mnemonics.
    const struct {
      int key, axis;
      float value;
    } keys[] = {{Qt::Key_6, 1, 0.1f},  {Qt::Key_4, 1, -0.1f}, {Qt::Key_8, 2, 0.1f},
                {Qt::Key_2, 2, -0.1f}, {Qt::Key_9, 3, 0.1f},  {Qt::Key_1, 3, -0.1f}};
    for (const auto& k : keys) {
      // Cleared for each key, so the count of one and back() both speak of this key. The count is
      // asserted first because back() on an empty log is undefined.
      machine->ClearCommandLog();
      QTest::keyClick(&d, static_cast<Qt::Key>(k.key));
      ASSERT_EQ(Sent(DRV_STEP), 1) << k.key;
      EXPECT_EQ(machine->CommandLog().back().code >> 16, DrvAxisBit(k.axis)) << k.key;
      EXPECT_NEAR(LastFloat(DRV_STEP), k.value, 1e-6) << k.key;
    }
    // Y and Z each got +0.1 and then -0.1, so their counters must be back at zero and printed
    // without a minus sign.
    EXPECT_EQ(edit(1316), "0.00");
    EXPECT_EQ(edit(1317), "0.00");
    SaveScreen(&d, "fine_tune");
    QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(&d, IDOK), Qt::LeftButton);
  });
}

// ---- the multi-Z page ----

class MultiZPage : public ManualScreens {
 protected:
  void SetUp() override {
    ManualScreens::SetUp();
    RestartWith([](CSysParam& p) {
      p.SetInt(31504, 1);
      p.SetInt(31505, 8);
    });
    // Fetched after the restart, because the frame the base fixture made is gone. Without the two
    // parameters there would be no page, and the assertion stops the set-up there.
    multiZ = frame->m_wndMultiZ;
    ASSERT_NE(multiZ, nullptr);
    SelectWindowPage(5, frame.get());
  }
  // The label names the lowest selected head, such as Z2 for the mask 0x0E, and is a plain Z when
  // none is selected.
  QString ZLabel() { return plat::GetDlgItemText(frame->m_wndAutoInfoBar, 1003); }
  CMultipleZAxis* multiZ = nullptr;
};

TEST_F(MultiZPage, HeadChoice) {
  // All eight boxes exist, but the count is lowered to four, so selecting all must give 0x0F and
  // leave heads 5 to 8 unchecked and their lamps off.
  frame->m_params.SetInt(31505, 4);
  QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(multiZ, 1475), Qt::LeftButton);
  EXPECT_EQ(frame->m_wZHeadMask, 0x0F);
  EXPECT_EQ(machine->ZHeadMask(), 0x0F);
  EXPECT_EQ(ZLabel(), "Z1");
  for (int head = 1; head <= 8; ++head) {
    EXPECT_EQ(multiZ->HeadBox(head)->isChecked(), head <= 4) << head;
    EXPECT_EQ(multiZ->Lamp(head)->State(), head <= 4 ? 1 : 0) << head;
  }
  SaveScreen(frame.get(), "multi_z_page");
  // Z1 off by its box: Z2 is shown.
  QTest::mouseClick(multiZ->HeadBox(1), Qt::LeftButton);
  EXPECT_EQ(frame->m_wZHeadMask, 0x0E);
  EXPECT_EQ(ZLabel(), "Z2");
  QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(multiZ, 1492), Qt::LeftButton);
  EXPECT_EQ(frame->m_wZHeadMask, 0);
  EXPECT_EQ(machine->ZHeadMask(), 0);
  EXPECT_EQ(ZLabel(), "Z");
  // Fewer heads fitted: Z5 deselected, the boxes above 3 off.
  frame->m_wZHeadMask = 0x10;
  // The mask was written directly, so the boxes have to be brought in line with it. 0x10 is Z5;
  // with three heads only the bits in 0x07 can stay, which leaves 0.
  multiZ->RefreshAxisButtons();
  multiZ->EnableAxisCount(3);
  EXPECT_EQ(frame->m_wZHeadMask, 0);
  for (int head = 1; head <= 8; ++head) EXPECT_EQ(multiZ->HeadBox(head)->isEnabled(), head <= 3) << head;
  // Digits typed here jog through the manual page.
  Mode(1073);
  // With the focus on a head box, Key sends the digit to the multi-Z page, which has to pass it on
  // for X to move.
  multiZ->HeadBox(1)->setFocus();
  DrvSetAxisPosition(1, 0.0f);
  Key(Qt::Key_6, true);
  Run(100);
  EXPECT_TRUE(machine->Moving(1));
  Key(Qt::Key_6, false);
  Settle();
  EXPECT_FALSE(machine->Moving(1));
  Stroke(Qt::Key_Return);
  EXPECT_TRUE(multiZ->isVisible());
}

// Work Z is the machine position minus the head's offset: -3 + 8 = 5 for Z1 and -3 + 11 = 8 for
// Z2. With a safe height of 2 both are above it and Z2 goes down to 5. With 6, Z1 is below it and
// is raised to 8, which is machine 0, exactly the top of the travel.
TEST_F(MultiZPage, AlignmentOfTwoHeads) {
  // Z1 at work 5.0 and Z2 at work 8.0, both above machine Z -10.
  frame->m_params.SetFloat(21508, -100.0f);
  frame->m_params.SetFloat(21511, 0.0f);
  const struct {
    const char* what;
    uint16_t heads;
    float safe;
    double z1, z2;  // work Z afterwards
    bool entersAxisMove;
  } cases[] = {
      {"both high: lowered to the lowest", 0x03, 2.0f, 5.0, 5.0, true},
      {"one below the safe height: raised to the highest", 0x03, 6.0f, 8.0, 8.0, true},
      {"one head: nothing to align", 0x02, 2.0f, 5.0, 8.0, false},
  };
  frame->m_activeOffset[2] = -8.0f;
  // Index 0 belongs to Z2, as Z1 uses the active offset set above.
  frame->m_zHeadOffset[0] = -11.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DrvSetAxisPosition(3, -3.0f);
    DrvSetAxisPosition(4, -3.0f);
    frame->OnMachineTick();
    // Checks the starting heights that the expected results are calculated from, before any move
    // is made.
    ASSERT_NEAR(g_workPos[2], 5.0f, 1e-4);
    ASSERT_NEAR(g_workPos[3], 8.0f, 1e-4);
    frame->m_params.SetFloat(12005, c.safe);
    frame->m_wZHeadMask = c.heads;
    multiZ->RefreshAxisButtons();
    machine->ClearCommandLog();
    bool sawAxisMove = false;
    Answer46();
    QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(multiZ, 1530), Qt::LeftButton);
    ProcessEventsUntil([&] {
      sawAxisMove = sawAxisMove || frame->m_runCtl.m_nRunState == RunState::ZHeadChange;
      // The alignment thread waits for axes that move in simulated time, so the clock has to be
      // advanced until the thread has ended.
      clock.Advance(2);
      return !g_hZAlignThread;
    });
    Settle();
    frame->OnMachineTick();
    EXPECT_NEAR(g_workPos[2], c.z1, 1e-3);
    EXPECT_NEAR(g_workPos[3], c.z2, 1e-3);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
    EXPECT_EQ(frame->m_wZHeadMask, c.heads) << "the selection is given back";
    EXPECT_EQ(machine->ZHeadMask(), c.heads);
    // With a single head selected the button still asks its question, but no move may be sent.
    EXPECT_EQ(Sent(DRV_MOVE) > 0, c.entersAxisMove);
    EXPECT_TRUE(plat::GetDlgItem(multiZ, 1530)->isEnabled());
  }
}

TEST_F(MultiZPage, AlignmentRefusesATargetOutsideTheTravelAndASecondStart) {
  // Z2's offset puts its machine target above the top of the travel.
  frame->m_params.SetFloat(21508, -100.0f);
  frame->m_params.SetFloat(21511, 0.0f);
  frame->m_params.SetFloat(12005, 6.0f);
  frame->m_activeOffset[2] = -2.0f;  // Z1: machine -3 is work -1 ... raised to 8 -> machine 6
  frame->m_zHeadOffset[0] = -11.0f;  // Z2: machine -3 is work 8
  DrvSetAxisPosition(3, -3.0f);
  DrvSetAxisPosition(4, -3.0f);
  frame->OnMachineTick();
  frame->m_wZHeadMask = 0x03;
  multiZ->RefreshAxisButtons();
  machine->ClearCommandLog();
  Answer46();
  QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(multiZ, 1530), Qt::LeftButton);
  ProcessEventsUntil([&] { return !g_hZAlignThread; }, 60000);
  // Z1's target is 8 - 2 = 6, above the top at 0. The refusal must come before any head has moved,
  // Z2 included.
  EXPECT_EQ(Sent(DRV_MOVE), 0);
  ProcessEventsUntil([this] { return Message().contains(T(42700)); }, 1000);
  EXPECT_EQ(Message(), "Z1 " + T(42700));
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);

  // A second alignment while one runs is refused (its slot is held).
  g_hZAlignThread = true;
  multiZ->OnAlign();  // no question asked: a modal would fail the test
  g_hZAlignThread = false;
}

}  // namespace

namespace {

// ---- every text fits its control, in every language ----

class ScreensInEveryLanguage : public ManualScreens {
 protected:
  // g_language is global and would carry over into the tests that follow, even when this one stops
  // early. It is reset before the base fixture takes the frame down.
  void TearDown() override {
    g_language = 0;
    ManualScreens::TearDown();
  }
};

TEST_F(ScreensInEveryLanguage, TextsFitAndPictures) {
  for (int language = 0; language <= 4; ++language) {
    g_language = language;
    SCOPED_TRACE(language);
    const QString suffix = QString("_lang%1").arg(language);
    const bool picture = language <= 1;
    // The two pages as the frame holds them, on a host of the page's size.
    QWidget host;
    host.resize(683, 492);
    // New pages are made after the language was set, because those in the frame were created
    // before it. They are children of host, so Qt deletes them with it at the end of each turn.
    auto* manual = new CDlgManual(&host);
    manual->Create(&host);
    manual->setGeometry(0, 0, 333, 492);
    manual->show();
    auto* multiZ = new CMultipleZAxis(*frame, &host);
    multiZ->Create(&host);
    multiZ->setGeometry(340, 0, 460, 260);
    multiZ->hide();
    host.show();
    ExpectTextsFit(manual, "manual" + suffix);
    if (picture) SaveScreen(manual, "manual_page" + suffix);
    // The hand-wheel mode shows another caption, so its texts are measured separately.
    manual->SelectModeButton(1072);  // the caption of the hand-wheel mode
    ExpectTextsFit(manual, "manual_handwheel" + suffix);
    manual->hide();
    // The multi-Z page now gets the full width of 683, which it could not have while the manual
    // page stood beside it.
    multiZ->setGeometry(0, 0, 683, 260);
    multiZ->show();
    ExpectTextsFit(multiZ, "multi_z" + suffix);
    if (picture) SaveScreen(multiZ, "multi_z_page" + suffix);

    // One body for dialogs of different types. decltype(dlg) is a reference here, so the reference
    // is removed to name the type for RunModal. EndDialog is needed inside, since the modal loop
    // would otherwise go on.
    auto modal = [&](auto& dlg, const char* name) {
      using D = std::remove_reference_t<decltype(dlg)>;
      RunModal<D>(dlg, [&](D& d) {
        ExpectTextsFit(&d, name + suffix);
        if (picture) SaveScreen(&d, name + suffix);
        d.EndDialog(IDCANCEL);
      });
    };
    {
      CDlgHome d(frame.get());
      modal(d, "homing_dialog");
    }
    {
      CDlgFineTune d(frame.get());
      modal(d, "fine_tune");
    }
    {
      CDlgCustomStep d(frame.get());
      // The largest step the dialog accepts gives its longest text, so the edit field is measured
      // at its fullest.
      d.m_fStep = 9000.0f;
      modal(d, "custom_step");
    }
    CDlgLimitRelease* release = CDlgLimitRelease::Open(frame.get());
    ExpectTextsFit(release, "limit_release" + suffix);
    if (picture) SaveScreen(release, "limit_release" + suffix);
    // This window is not modal and exists once at a time. Closed here, it is created afresh with
    // the texts of the next language.
    CDlgLimitRelease::CloseCurrent();
  }
}

}  // namespace
