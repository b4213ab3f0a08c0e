// The jog buttons of the manual page, clicked on the main frame that runs
// on the simulated machine.

#include "screens/jogbutton.h"

#include <QTabBar>
#include <QTest>

#include "platform/ui/controls.h"
#include "tests/app/motionframefixture.h"
#include "tests/testsupport/runstatenumbers.h"

namespace {

class JogButtons : public MotionFrameTest {
 protected:
  CJogButton* Button(int id) { return plat::GetDlgItemAs<CJogButton>(frame->m_dlgManual, id); }
  void Mode(int id) { frame->m_dlgManual->SelectModeButton(id); }
  void Press(int id) { QTest::mousePress(Button(id), Qt::LeftButton); }
  void Release(int id) { QTest::mouseRelease(Button(id), Qt::LeftButton); }
};

TEST_F(JogButtons, PressAndReleaseByMode) {
  struct Case {
    const char* what;
    int mode;
    bool movesWhilePressed;
    double afterRelease;  // X once the machine has settled; < 0: only that it moved forward
    int pressedLook, releasedLook;
  } cases[] = {
      {"continuous: runs while held", 1073, true, -1, 1, 0},
      {"step 1 mm: moves at the release (the page is off while it moves)", 1078, false, 1.0, 1, 2},
      {"hand wheel: the page disables the buttons", 1072, false, 0.0, 2, 2},
  };
  for (const auto& c : cases) {
    DrvSetAxisPosition(1, 0.0f);
    Mode(c.mode);
    Press(1064);
    EXPECT_EQ(Button(1064)->State(), c.pressedLook) << c.what;
    Run(100);
    EXPECT_EQ(machine->Moving(1), c.movesWhilePressed) << c.what;
    EXPECT_EQ(frame->m_dlgManual->m_bJogHeld.load(), c.mode == 1073) << c.what;
    if (c.mode == 1073) SaveScreen(frame.get(), "jog_continuous_pressed");
    Release(1064);
    EXPECT_EQ(Button(1064)->State(), c.releasedLook) << c.what;
    EXPECT_EQ(frame->m_runCtl.m_nRunState, c.mode == 1078 ? 22 : 3) << c.what;
    EXPECT_FALSE(frame->m_dlgManual->m_bJogHeld) << c.what;
    Settle();
    if (c.afterRelease < 0) {
      EXPECT_GT(machine->Position(1), 1.0) << c.what;
    } else {
      EXPECT_NEAR(machine->Position(1), c.afterRelease, 1e-3) << c.what;
    }
    ProcessEventsUntil([this] { return frame->m_runCtl.m_nRunState == RunState::Idle; }, 1000);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3) << c.what;
  }
  EXPECT_EQ(g_jogDirX, 1);
}

TEST_F(JogButtons, OneAxisJogsAtATimeAndTurnsOnlyAfterItStopped) {
  Mode(1073);
  // Y+ while X still runs out after its release: X has stopped before Y starts.
  Press(1064);
  Run(100);
  Release(1064);
  ASSERT_TRUE(machine->Moving(1));
  Press(1065);
  EXPECT_FALSE(machine->Moving(1));
  EXPECT_TRUE(machine->Moving(2));
  Release(1065);
  Settle();

  // X+ while X still runs out in the - direction: it stops, then turns.
  Press(1063);
  Run(100);
  Release(1063);
  ASSERT_TRUE(machine->Moving(1));
  Press(1064);
  const double turnedAt = machine->Position(1);
  EXPECT_EQ(g_jogDirX, 1);
  Run(100);
  EXPECT_GT(machine->Position(1), turnedAt + 1.0);
  Release(1064);
  Settle();
}

TEST_F(JogButtons, LimitsAndAlarmsRefuseTheirDirection) {
  // X at its + soft limit: X+ refused in continuous and in step mode, X- works.
  DrvSetAxisTravelLimits(1, -100.0f, 5.0f);
  DrvEnableSoftLimit(1);
  Mode(1073);
  Press(1064);
  Run(1000);
  Release(1064);
  Settle();
  ASSERT_EQ(DrvGetSoftLimitState(1), 1);
  for (int mode : {1073, 1078}) {
    Mode(mode);
    machine->ClearCommandLog();
    Press(1064);
    Run(50);
    Release(1064);
    Settle();
    EXPECT_EQ(Sent(DRV_JOG_PLUS, 1) + Sent(DRV_MOVE, 1), 0) << mode;
  }
  Mode(1073);
  Press(1063);
  Run(50);
  EXPECT_TRUE(machine->Moving(1));
  Release(1063);
  Settle();

  // A drive alarm of X (its input not enabled) refuses X+; the release of
  // X+ leaves X running in the - direction (a jog of the keys).
  frame->m_params.SetInt(81521, 0, 0);
  DrvSetAxisDriveAlarmOn(1, 0);
  machine->SetDriveAlarm(1, true);
  CAxisMotion().StartJog(1, -1);
  ASSERT_TRUE(machine->Moving(1));
  Press(1064);
  Release(1064);
  Run(20);
  EXPECT_TRUE(machine->Moving(1));
  CAxisMotion().StopXYZ();
  Settle();

  // The drive-alarm input of Z enabled and its alarm on: both Z buttons
  // refuse the press, and their releases stop Z.
  machine->SetDriveAlarm(3, true);
  machine->ClearCommandLog();
  for (int id : {1069, 1070}) {
    Press(id);
    Release(id);
  }
  EXPECT_EQ(Sent(DRV_JOG_PLUS, 4) + Sent(DRV_JOG_MINUS, 4), 0);
  EXPECT_EQ(Sent(DRV_STOP, 4), 2);
  SaveScreen(frame.get(), "jog_refused_by_alarm");
}

TEST_F(JogButtons, AContinuousJogStopsWhenTheButtonLosesItsPress) {
  Mode(1073);
  struct Case {
    const char* what;
    std::function<void()> lose;
    int look;  // the button's look afterwards
  } cases[] = {
      {"focus taken", [this] { frame->m_dlgManual->setFocus(Qt::OtherFocusReason); }, 0},
      {"page hidden", [this] { ClickTab(frame->m_wndOperBar->Tabs(), 0); }, 0},
      {"button disabled", [this] { frame->m_dlgManual->EnableJogButtons(false); }, 2},
  };
  for (const auto& c : cases) {
    ClickTab(frame->m_wndOperBar->Tabs(), 1);
    frame->m_dlgManual->EnableJogButtons(true);
    QCoreApplication::processEvents();
    Press(1065);
    Run(50);
    ASSERT_TRUE(machine->Moving(2)) << c.what;
    c.lose();
    QCoreApplication::processEvents();
    Settle();
    EXPECT_FALSE(machine->Moving(2)) << c.what;
    EXPECT_FALSE(frame->m_dlgManual->m_bJogHeld) << c.what;
    EXPECT_EQ(Button(1065)->State(), c.look) << c.what;
    // A release that comes after all changes nothing more.
    machine->ClearCommandLog();
    Release(1065);
    EXPECT_EQ(Sent(DRV_STOP, 2) + Sent(DRV_MOVE, 2), 0) << c.what;
  }
}

// One key event to the button: the left Control unless `right`.
void Key(QWidget* w, QEvent::Type type, int key, bool right = false) {
  const auto mods = key == Qt::Key_Control && type == QEvent::KeyRelease ? Qt::NoModifier : Qt::ControlModifier;
  QKeyEvent e(type, key, mods, right ? 105 : 37, right ? 0xFFE4 : 0xFFE3, 0);
  QCoreApplication::sendEvent(w, &e);
}

TEST_F(JogButtons, ControlSwitchesTheAxisToTheHighSpeed) {
  frame->m_params.SetFloat(11000, 1000.0f);
  frame->m_params.SetFloat(11001, 4000.0f);
  CJogButton* z = Button(1070);
  z->setFocus();
  Key(z, QEvent::KeyPress, Qt::Key_Control);
  EXPECT_EQ(z->m_bCtrlHighSpeed, 1);
  EXPECT_FLOAT_EQ(machine->AxisSettings(3).speed, 4000.0f);
  // Another key released while Control is still held: back to the low speed.
  Key(z, QEvent::KeyPress, Qt::Key_A);
  Key(z, QEvent::KeyRelease, Qt::Key_A);
  EXPECT_EQ(z->m_bCtrlHighSpeed, 0);
  EXPECT_FLOAT_EQ(machine->AxisSettings(3).speed, 1000.0f);
  // With both Control keys held the high speed stays.
  Key(z, QEvent::KeyPress, Qt::Key_Control, true);
  Key(z, QEvent::KeyPress, Qt::Key_A);
  Key(z, QEvent::KeyRelease, Qt::Key_A);
  EXPECT_EQ(z->m_bCtrlHighSpeed, 1);
  Key(z, QEvent::KeyRelease, Qt::Key_Control, true);
  EXPECT_EQ(z->m_bCtrlHighSpeed, 0);
  Key(z, QEvent::KeyRelease, Qt::Key_Control);
  EXPECT_TRUE(z->hasFocus());
}

}  // namespace
