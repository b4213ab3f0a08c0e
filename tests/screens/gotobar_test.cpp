// The go-to bar and its worker on the main frame over the simulated
// machine: what the fields take, the moves to a target, the refusals.

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "common/langstr.h"
#include "platform/ui/controls.h"
#include "screens/dlggotopos.h"
#include "screens/dlghome.h"
#include "tests/app/motionframefixture.h"

namespace {

TEST(GotoEntries, GoodAndBadTexts) {
  const struct {
    const char* text;
    // Refused covers more than letters: a text without a digit, a minus that is not in front, a
    // second point, and a text of 11 or more characters even when it is a plain number.
    GotoEntry kind;
    float value;
  } cases[] = {
      {"", GotoEntry::Empty, 0},
      {"12.5", GotoEntry::Number, 12.5f},
      {"-0.25", GotoEntry::Number, -0.25f},
      {"7", GotoEntry::Number, 7},
      {".5", GotoEntry::Number, 0.5f},
      {"-", GotoEntry::Refused, 0},
      {".", GotoEntry::Refused, 0},
      {"-.", GotoEntry::Refused, 0},
      {"1-2", GotoEntry::Refused, 0},
      {"1.2.3", GotoEntry::Refused, 0},
      {"12345678901", GotoEntry::Refused, 0},
      {"123456789012", GotoEntry::Refused, 0},
  };
  for (const auto& c : cases) {
    // A value none of the cases has, so a Number that leaves `v` unwritten is noticed.
    float v = -999;
    EXPECT_EQ(ReadGotoEntry(QString::fromLatin1(c.text), &v), c.kind) << c.text;
    if (c.kind == GotoEntry::Number) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
}

// Types into the bar's fields and lets its worker thread move the simulated machine. The worker
// waits in machine time, so a test has to advance `clock` while it handles events, or the move
// does not end.
class GotoBar : public MotionFrameTest {
 protected:
  void SetUp() override {
    MotionFrameTest::SetUp();
    for (auto& h : g_axisHomed) h = 1;
    bar = frame->m_dlgGotoPos;
    CSysParam& p = frame->m_params;
    p.SetFloat(12006, 6000);
    p.SetFloat(12009, 600);
    p.SetFloat(12010, 1200);
    // 0 switches off the travel check of the axis; the refusal test turns it on for X.
    for (int axis = 0; axis < 3; ++axis) p.SetInt(21503 + axis, 0);
  }
  // Uses real key presses, so the field's filter sees each character. The old text is removed
  // first, and an empty `text` therefore leaves the field empty.
  void Type(int id, const QString& text) {
    QLineEdit* e = bar->Edit(id);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
  }
  // Enter in the X field, then the worker to its end.
  void Enter() {
    // The first wait gives the worker time to start; without it the second could see no thread yet
    // and end at once.
    QTest::keyClick(bar->Edit(1424), Qt::Key_Return);
    ProcessEventsUntil([] { return false; }, 20);
    ProcessEventsUntil(
        [this] {
          clock.Advance(5);
          return !g_hGotoThread;
        },
        5000);
    Settle();
  }
  CDlgGotoPos* bar = nullptr;
};

// Characters the filter does not want are dropped one at a time, leaving 12.5. The range is tested
// on the text before a key: 99999 still takes a sixth digit, 999999 takes no more.
TEST_F(GotoBar, TheFilterDropsCharactersAndStopsBeyondTheRange) {
  Type(1424, "a1b2.5x");
  EXPECT_EQ(bar->Edit(1424)->text(), "12.5");
  Type(1425, "999999");
  EXPECT_EQ(bar->Edit(1425)->text(), "999999") << "one more character after 99999";
  QTest::keyClicks(bar->Edit(1425), "9");
  EXPECT_EQ(bar->Edit(1425)->text(), "999999");
  SaveScreen(frame.get(), "goto_bar_typed");
}

// A target is the typed value plus the work origin and the active offset: X 30 + 10 = 40, Y -4 + 5
// = 1, Z 25 - 20 = 5. In the second move an empty Y leaves the axis at 1.
TEST_F(GotoBar, MovesToTheTargetInWorkCoordinates) {
  frame->m_workOrigin[0] = 10;
  frame->m_activeOffset[1] = 5;
  frame->m_activeOffset[2] = -20;
  frame->OnMachineTick();
  // Z higher: Z goes up alone first.
  Type(1424, "30");
  Type(1425, "-4");
  Type(1426, "25");
  machine->ClearCommandLog();
  Enter();
  EXPECT_NEAR(machine->Position(1), 40, 1e-3);
  EXPECT_NEAR(machine->Position(2), 1, 1e-3);
  EXPECT_NEAR(machine->Position(3), 5, 1e-3);
  std::vector<uint32_t> moves;
  // The low 16 bits of a code are the command, the high 16 the axes: 0x4 is Z alone, 0x3 is X and
  // Y together.
  for (const auto& e : machine->CommandLog())
    if ((e.code & 0xFFFF) == DRV_MOVE) moves.push_back(e.code >> 16);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0], 0x4u) << "Z first";
  EXPECT_EQ(moves[1], 0x3u);
  EXPECT_TRUE(frame->m_wndMainToolBar->Button(1556)->isEnabled()) << "the idle controls are back";

  // Z lower, Y empty: X first, Y stays, then Z down.
  for (int i = 0; i < 9; ++i) frame->OnMachineTick();
  Type(1424, "0");
  Type(1425, "");
  Type(1426, "-2");
  machine->ClearCommandLog();
  Enter();
  EXPECT_NEAR(machine->Position(1), 10, 1e-3);
  EXPECT_NEAR(machine->Position(2), 1, 1e-3);
  EXPECT_NEAR(machine->Position(3), -22, 1e-3);
}

TEST_F(GotoBar, RefusedWhileBusyOutOfTravelUnhomedOrNoNumber) {
  frame->OnMachineTick();
  Type(1424, "50");
  struct Case {
    const char* what;
    std::function<void()> setup, undo;
    int modalText;  // a message box with this text, or 0 for the status line
  } cases[] = {
      {"homing", [] { g_hHomeXThread = true; }, [] { g_hHomeXThread = false; }, 0},
      {"a run", [this] { frame->m_runCtl.SetRunState(RunState::AutoRun); },
       [this] { frame->m_runCtl.SetRunState(RunState::Idle); }, 0},
      {"outside the travel",
       [this] {
         // Sets X limits of -10 and 20, so the 50 typed above lies outside.
         frame->m_params.SetInt(21503, 1);
         frame->m_params.SetFloat(21506, -10);
         frame->m_params.SetFloat(21509, 20);
       },
       [this] { frame->m_params.SetInt(21503, 0); }, 40931},
      {"not homed",
       [this] {
         frame->m_params.SetInt(41000, 1);
         g_axisHomed[0] = 0;
       },
       [this] {
         frame->m_params.SetInt(41000, 0);
         g_axisHomed[0] = 1;
       },
       40323},
      {"a minus alone", [this] { Type(1424, "-"); }, [this] { Type(1424, "50"); }, 40270},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup();
    machine->ClearCommandLog();
    QString box;
    if (c.modalText)
      OnNextModal([&box](QWidget* w) {
        for (QLabel* l : w->findChildren<QLabel*>()) box += l->text();
        QMetaObject::invokeMethod(w, "reject");
      });
    frame->m_dlgGotoPos->OnGotoStart();
    EXPECT_FALSE(g_hGotoThread);
    EXPECT_EQ(Sent(DRV_MOVE, 0x3), 0);
    if (c.modalText) {
      EXPECT_TRUE(box.contains(QString::fromStdString(LangStr(c.modalText)).trimmed())) << box.toStdString();
    }
    EXPECT_TRUE(frame->m_wndMainToolBar->Button(1552)->isEnabled() || frame->m_runCtl.m_nRunState != RunState::Idle)
        << "nothing locked";
    c.undo();
  }
}

TEST_F(GotoBar, StopDuringTheFirstMoveStartsNoSecond) {
  frame->OnMachineTick();
  Type(1424, "200");
  Type(1426, "-30");
  machine->ClearCommandLog();
  frame->m_runCtl.m_onAxesWait = [this] { clock.Advance(10); };  // the stop's wait in machine time
  // Stops the machine's clock work 20 ms into the X move. Z is to go down, so its move would come
  // second, and StopRun falls between the two; Open lets the worker go on.
  HoldAt(clock.NowMs() + 20);
  QTest::keyClick(bar->Edit(1424), Qt::Key_Return);
  ProcessEventsUntil([this] { return Held(); }, 5000);
  frame->m_runCtl.StopRun();
  Open();
  ProcessEventsUntil([] { return !g_hGotoThread; }, 5000);
  Settle();
  EXPECT_EQ(Sent(DRV_MOVE, 0x4), 0) << "no Z move after the stop";
  EXPECT_LT(machine->Position(1), 200);
}

}  // namespace
