// One thing drives the machine at a time: on the simulated machine, every
// action that moves the axes or changes the frame is tried while another
// holds the machine. The allowed cells are tried as well, so that an
// interlock refusing too much fails as surely as one refusing too little.
// A worker that holds the machine is stopped at a seam (its next pause)
// while the test acts.

#include <QLineEdit>
#include <condition_variable>
#include <mutex>

#include "control/axismotion.h"
#include "control/interlock.h"
#include "common/ui/dlgmessage.h"
#include "screens/autoinfobar.h"
#include "screens/dlghome.h"
#include "screens/dlgfinetune.h"
#include "screens/dlggotopos.h"
#include "screens/menubar.h"
#include "screens/multizaxis.h"
#include "tests/app/runfixture.h"

namespace {

// Holds a worker at its next pause until the test opens the gate; the
// machine's time goes on by the pauses.
class Gate {
 public:
  explicit Gate(plat::ManualClock& clock) : m_clock(clock) {}
  void Pause(uint32_t ms) {
    m_clock.Advance(ms);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_closed) return;
    m_held = true;
    m_cv.notify_all();
    m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return !m_closed; });
    m_held = false;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
    m_cv.notify_all();
  }
  bool Held() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
  }

 private:
  plat::ManualClock& m_clock;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_closed = false, m_held = false;
};

bool AnyWorker() {
  return g_workOriginThread || g_fixedPointThread || g_toolChangeThread || g_hGotoThread || g_fixedToolSetThread ||
         g_hZAlignThread;
}

class Interlock : public RunFrame {
 protected:
  void SetUp() override {
    RunFrame::SetUp();
    SetMotionSleepForTest([this](uint32_t ms) { gate.Pause(ms); });
    Start();
    frame->m_params.SetInt(11002, 0);  // the origin keys ask nothing
    // The origin switches out of the way of the returns and go-tos.
    for (int axis = 1; axis <= 3; ++axis)
      machine->SetOriginSwitch(axis, axis < 3 ? -1000.0 : 1000.0, axis < 3 ? -1 : 1);
  }
  void TearDown() override {
    gate.Open();
    RunFrame::TearDown();
  }

  // The machine back at rest and free between two cells.
  void Rest() {
    gate.Open();
    if (frame->m_runCtl.m_nRunState != 3 || !MachineInterlock().IsFree()) frame->m_runCtl.StopRun();
    ASSERT_TRUE(ProcessEventsUntil([] { return !AnyWorker() && MachineInterlock().IsFree(); }, 60000));
    for (int i = 0; i < 20000 && (machine->Moving(1) || machine->Moving(2) || machine->Moving(3)); ++i)
      clock.Advance(1);
    Monitor(10);
    ASSERT_TRUE(MachineInterlock().IsFree());
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 3);
    g_cycleCount = 1;
    boxes.clear();
    questions.clear();
  }

  // A worker started by `start`, held at its first pause after it began.
  void HoldWorker(const std::function<void()>& start) {
    gate.Close();
    start();
    ASSERT_TRUE(ProcessEventsUntil([this] { return gate.Held(); }, 60000))
        << "state " << frame->m_runCtl.m_nRunState << " holder " << static_cast<int>(MachineInterlock().Holder())
        << " work " << g_workPos[0] << "," << g_workPos[1] << "," << g_workPos[2] << " status "
        << Message().toStdString();
  }

  void AwayFromOrigin() {
    DrvSetAxisPosition(1, 40.0f);
    DrvSetAxisPosition(2, -25.0f);
    Monitor(10);
  }

  // A go-to that lifts Z by dz from where it stands (Z first, then a pause).
  void GoTo(float dz) {
    auto* bar = frame->m_dlgGotoPos;
    bar->Edit(1424)->setText("");
    bar->Edit(1425)->setText("");
    bar->Edit(1426)->setText(QString::number(g_workPos[2] + dz, 'f', 3));
    bar->OnGotoStart();
  }

  float OriginX() { return frame->m_workOrigin[0]; }

  Gate gate{clock};
};

struct Holder {
  const char* name;
  int state;  // the run state it shows
  std::function<void()> take;
};

struct Tried {
  const char* name;
  std::function<void()> act;
};

// Every cell: the holder takes the machine, the action is tried. A refused
// action sends nothing to the driver and changes no origin.
TEST_F(Interlock, EveryActionAgainstEveryHolder) {
  const Holder holders[] = {
      {"run", 1, [this] { frame->OnStart(); }},
      {"paused run", 2,
       [this] {
         frame->OnStart();
         frame->m_runCtl.PauseRun();
       }},
      {"go-to", 3, [this] { HoldWorker([this] { GoTo(5.0f); }); }},
      {"return", 7,
       [this] {
         AwayFromOrigin();
         HoldWorker([this] { frame->m_runCtl.StartReturnToWorkOrigin(); });
       }},
      {"jog", 3, [] { CAxisMotion().StartJog(1, 1); }},
  };
  const Tried tried[] = {
      {"start", [this] { frame->OnStart(); }},
      {"return", [this] { frame->m_runCtl.StartReturnToWorkOrigin(); }},
      {"fixed point", [this] { frame->m_runCtl.StartReturnToFixedPoint(); }},
      {"go-to", [this] { GoTo(7.0f); }},
      {"step", [] { CAxisMotion().StepMove(2, 1, 1.0f); }},
      {"origin X", [this] { frame->m_wndAutoInfoBar->OnSetOriginX(); }},
      {"read origin", [this] { frame->OnReadWorkOrigin(1); }},
      {"reset", [this] { frame->OnReset(); }},
      {"fine tune", [this] {
         CDlgFineTune dlg(frame.get());
         dlg.Create();
         dlg.OnNudge(1319);
       }},
      {"pause", [this] { frame->m_runCtl.PauseRun(); }},
  };
  // Allowed alongside a holder: pause where there is something to pause,
  // the resume of a paused run, fine tune during a run, the operator's step
  // of another axis beside a jog.
  auto allowed = [](const std::string& holder, const std::string& action) {
    if (action == "step") return holder == "jog";
    if (action == "pause") return holder == "run" || holder == "return";
    if (action == "start") return holder == "paused run";
    if (action == "fine tune") return holder == "run" || holder == "paused run";
    return false;
  };
  for (const Holder& h : holders) {
    for (const Tried& a : tried) {
      const std::string cell = std::string(h.name) + " x " + a.name;
      Rest();
      h.take();
      ASSERT_FALSE(MachineInterlock().IsFree()) << cell;
      ASSERT_EQ(frame->m_runCtl.m_nRunState, h.state) << cell;
      machine->ClearCommandLog();
      const float originX = OriginX();
      frame->m_askConfirmation = [](int) { return true; };
      a.act();
      QCoreApplication::processEvents();
      const bool sent = !Codes().empty();
      if (allowed(h.name, a.name)) {
        EXPECT_TRUE(sent) << cell << ": allowed, yet nothing reached the driver";
      } else {
        EXPECT_FALSE(sent) << cell << ": refused, yet the driver got " << Codes().size() << " commands";
        EXPECT_EQ(OriginX(), originX) << cell;
        EXPECT_FALSE(g_fixedPointThread) << cell;
      }
      // No second worker ever runs beside the holder's.
      EXPECT_LE(int(g_workOriginThread) + int(g_fixedPointThread) + int(g_hGotoThread.load()), 1) << cell;
    }
  }
  Rest();
}

// With parameter 12000 at 2 the return starts at the run's end; the next
// cycle of a repeated run waits for it and then starts, and the return's
// end leaves the running cycle alone.
TEST_F(Interlock, TheNextCycleWaitsForTheReturnAfterMachining) {
  frame->m_params.SetInt(12014, 1);
  frame->m_params.SetInt(12000, 2);
  g_cycleCount = 2;
  g_cycleInterval = 0;
  frame->OnStart();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
  DrvSetAxisPosition(3, -3.0f);  // the tool in the work
  gate.Close();
  overlay->Set([](StatusOverlay& o) {
    o.inputSet = DRV_IN_RUN_ENDED;
    o.endCode = DRV_END_CODE_NORMAL;
  });
  Monitor(5);
  overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
  ASSERT_TRUE(ProcessEventsUntil([this] { return gate.Held(); }, 60000));
  ASSERT_EQ(MachineInterlock().Holder(), MachineAction::ReturnMove);
  machine->ClearCommandLog();
  Monitor(20);  // the cycle's wait is over: it stays pending
  EXPECT_TRUE(frame->m_bNextCyclePending);
  EXPECT_EQ(Count(W(DRV_RUN_STATE)), 0);
  EXPECT_NE(frame->m_runCtl.m_nRunState, 1);
  gate.Open();
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_workOriginThread; }, 60000));
  Monitor(20);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1) << "the cycle starts once the return has ended";
  EXPECT_EQ(MachineInterlock().Holder(), MachineAction::ProgramRun);
  EXPECT_TRUE(ButtonOn(1559)) << "stop stays enabled while the cycle runs";
  EXPECT_FALSE(ButtonOn(1556));
}

// A go-to between two cycles: the cycle waits for it, and the go-to's end
// leaves the layout of the cycle that follows alone.
TEST_F(Interlock, AGoToBetweenCyclesHoldsTheNextCycle) {
  frame->m_params.SetInt(12014, 1);
  g_cycleCount = 2;
  g_cycleInterval = 1;
  frame->OnStart();
  overlay->Set([](StatusOverlay& o) {
    o.inputSet = DRV_IN_RUN_ENDED;
    o.endCode = DRV_END_CODE_NORMAL;
  });
  ASSERT_TRUE(MonitorUntilState(3));
  overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
  HoldWorker([this] { GoTo(5.0f); });
  Monitor(150);  // the pause between the cycles is over
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_TRUE(frame->m_bNextCyclePending);
  gate.Open();
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_hGotoThread; }, 60000));
  for (int i = 0; i < 20000 && machine->Moving(3); ++i) clock.Advance(1);
  Monitor(20);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
  EXPECT_TRUE(ButtonOn(1559));
}

// While a search runs the direct set is refused, nothing else starts or
// jogs between its moves, and Enter on the direct set is the close button:
// its question, then the search stopped.
TEST_F(Interlock, ASearchOwnsTheMachineUntilItEnds) {
  machine->SetOriginSwitch(1, -50.0, -1);
  for (auto& h : g_axisHomed) h = 0;
  g_axisHomed[2] = 1;  // Z first, so that X is searched without a question
  frame->m_params.SetInt(41000, 0);
  CDlgHome dlg(frame.get());
  RunModal<CDlgHome>(dlg, [&](CDlgHome& d) {
    gate.Close();
    d.OnHomeX();
    ASSERT_TRUE(ProcessEventsUntil([this] { return gate.Held(); }, 60000));
    ASSERT_EQ(MachineInterlock().Holder(), MachineAction::Homing);
    machine->ClearCommandLog();
    d.OnDirectSet();
    frame->OnStart();
    CAxisMotion().StartJog(2, 1);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(g_axisHomed[0], 0);
    EXPECT_EQ(g_axisHomed[1], 0);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
    // Enter with the direct set highlighted: the stop question, answered.
    d.m_nHighlight = CDlgHome::kDirectSet;
    OnNextModal([](QWidget* w) { plat::GetDlgItemAs<QAbstractButton>(w, kMessageOkId)->click(); });
    d.OnOK();
    gate.Open();
  });
  // The worker clears its slot just before it gives the machine back.
  ASSERT_TRUE(ProcessEventsUntil([] { return !HomingThreadRunning() && MachineInterlock().IsFree(); }, 60000));
  EXPECT_EQ(g_axisHomed[0], 0) << "the stopped search marks nothing homed";
  EXPECT_EQ(g_axisHomed[1], 0);
  for (int i = 0; i < 20000 && machine->Moving(1); ++i) clock.Advance(1);
  EXPECT_FALSE(machine->Moving(1));
  EXPECT_TRUE(MachineInterlock().IsFree());
}

// Stop always wins: the go-to's stop is seen before its first move, and a
// stop between two heads of the alignment stops it before the next head.
TEST_F(Interlock, AStopBeforeTheNextMoveSendsNoMove) {
  // Go-to held before its first move (its first pause comes after it):
  // here the stop comes while the worker locks the operator out.
  gate.Close();
  GoTo(5.0f);
  ASSERT_TRUE(ProcessEventsUntil([this] { return gate.Held(); }, 60000));
  frame->m_runCtl.StopRun();
  machine->ClearCommandLog();
  gate.Open();
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_hGotoThread; }, 60000));
  for (const uint32_t code : Codes()) EXPECT_NE(code & 0xFFFF, DRV_MOVE) << std::hex << code;
  Rest();

  // The alignment of three heads, stopped in the pause after the first.
  frame->m_params.SetInt(31504, 1);
  frame->m_params.SetInt(31505, 3);
  frame->m_wZHeadMask = 0x7;
  for (int n = 3; n <= 5; ++n) DrvSetAxisPosition(n, -1.0f * n);
  Monitor(10);
  HoldWorker([] { StartHeldWorker(g_hZAlignThread, MachineAction::ZAlign, [] { ZHeadAlignThread(); }); });
  frame->m_runCtl.StopRun();
  machine->ClearCommandLog();
  gate.Open();
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_hZAlignThread; }, 60000));
  EXPECT_EQ(Count(A(3, DRV_MOVE)), 0) << "no head moves after the stop";
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
}

// A stop pressed with no tool setting running (the work-offset dialog's
// stop) does not end the next fixed tool setting at its first wait.
TEST_F(Interlock, AStaleStopDoesNotEndTheNextToolSetting) {
  g_toolSetStopRequest = true;
  frame->m_params.SetFloat(14502, 10.0f, 0);
  frame->m_params.SetFloat(14502, 10.0f, 1);
  frame->m_params.SetFloat(14502, -5.0f, 2);
  machine->SetProbeHeight(-8.0);
  g_fixToolMode = 0;
  ASSERT_EQ(StartFixedToolSetting(), HeldStart::Started);
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_fixedToolSetThread; }, 60000));
  EXPECT_NEAR(g_fixToolRefZ, -8.0f, 0.01f);
  EXPECT_TRUE(MachineInterlock().IsFree());

  // And it never starts beside a run.
  frame->OnStart();
  machine->ClearCommandLog();
  EXPECT_EQ(StartFixedToolSetting(), HeldStart::Held);
  EXPECT_TRUE(Codes().empty());
}

// The limit-release window keeps the switches off: only the operator's jog
// and step move the machine meanwhile.
TEST_F(Interlock, NoAutomaticMoveWhileTheLimitSwitchesAreOff) {
  CDlgLimitRelease::Open(frame.get());
  machine->ClearCommandLog();
  frame->OnStart();
  frame->m_runCtl.StartReturnToWorkOrigin();
  GoTo(5.0f);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  CAxisMotion().StepMove(1, 1, 1.0f);
  EXPECT_EQ(Count(A(1, DRV_MOVE)), 1);
  for (int i = 0; i < 20000 && machine->Moving(1); ++i) clock.Advance(1);
  Monitor(5);
  CDlgLimitRelease::CloseCurrent();
  frame->OnStart();
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1) << "the run starts once the window has closed";
}

// A cycle's Execute while an axis moves sends neither its start set nor its
// pattern and leaves the idle state.
TEST_F(Interlock, ACommandExecutionIsTakenBeforeAnythingIsSent) {
  CAxisMotion().StartJog(1, 1);
  machine->ClearCommandLog();
  frame->m_runCtl.m_nRunState = 11;
  EXPECT_FALSE(frame->m_runCtl.StartAutoRun(false));
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_TRUE(Codes().empty());
}

// A menu page opened before the run started keeps the flags it copied; its
// entries read their rule again at the click, and the read origin refuses
// under the run.
TEST_F(Interlock, AMenuPageOpenedBeforeTheRunReadsItsRuleAgain) {
  constexpr int kParameterPage = 2, kRestorePos = 4;
  ASSERT_EQ(CDlgMenuBar::CommandOf(kParameterPage, kRestorePos), 32795);
  frame->m_wndMenuBar->OpenMenuPage(kParameterPage);
  EXPECT_TRUE(frame->m_wndMenuBar->RuleAllows(kParameterPage, kRestorePos));
  frame->OnStart();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
  EXPECT_FALSE(frame->m_wndMenuBar->RuleAllows(kParameterPage, kRestorePos));
  machine->ClearCommandLog();
  const float before = frame->m_activeOffset[0];
  frame->OnReadWorkOrigin(0);
  EXPECT_EQ(frame->m_activeOffset[0], before);
  EXPECT_TRUE(Codes().empty());
  frame->m_wndMenuBar->CloseMenu();
}

}  // namespace
