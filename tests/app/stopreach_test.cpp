// A stop reaches every start given before it, whichever later event takes
// the machine (a dialog's OK, the answer to a question), and the stop
// inputs are acted on whatever the screen's thread is inside of: a
// question or notice, a program load, the stop's own wait for the axes,
// the fixed tool setting. Every operator action is an event of its own,
// posted as the program receives it.

#include <QProgressBar>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "common/ui/afxmsgbox.h"
#include "tests/app/interlockfixture.h"

namespace {

using ReachClock = std::chrono::steady_clock;

class StopReach : public StopWinsAsOperator {
 protected:
  void SetUp() override {
    StopWinsAsOperator::SetUp();
    if (HasFatalFailure()) return;
    // The time each stop of the axes went out, for the rows that hold the
    // screen's thread.
    overlay->Set([this](StatusOverlay& o) {
      o.beforeCommand = [this](uint32_t code, const void*, uint32_t) {
        if ((code & 0xFFFF) != DRV_STOP) return;
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_axesStopped.push_back(ReachClock::now());
      };
    });
  }
  void TearDown() override {
    overlay->Set([](StatusOverlay& o) { o.beforeCommand = nullptr; });
    frame->Msg().KillTimer(1);
    frame->m_monitor.StopInputs().Stop();
    StopWinsAsOperator::TearDown();
  }

  // The frame as it runs for the operator: the monitor on its 1 ms timer
  // and the stop inputs' reading thread.
  void RealTimers() {
    frame->Msg().SetTimer(1, 1);
    frame->StartStopInputReader();
  }
  void RealQuestions() {
    frame->m_askConfirmation = [this](int number) {
      g_messageDlgNo = number;
      CDlgMessage dlg(frame.get());
      return dlg.DoModal() == IDOK;
    };
  }
  // Monitor passes, each an event of its own as the timer delivers them.
  void PostedPasses(int n) {
    for (int i = 0; i < n; ++i) AsOperator([this] { frame->OnMachineTick(); });
  }
  void Wait(int ms) {
    ProcessEventsUntil([] { return false; }, ms);
  }
  // An input held `ms` and at least two of the reader's readings.
  void Hold(int ms) {
    const uint64_t reads = frame->m_monitor.StopInputs().ReadsDone();
    Wait(ms);
    ProcessEventsUntil([&] { return frame->m_monitor.StopInputs().ReadsDone() >= reads + 2; }, 5000);
  }
  // The first stop of the axes sent at or after `since`.
  std::optional<ReachClock::time_point> AxesStoppedSince(ReachClock::time_point since) {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    for (const auto& t : m_axesStopped)
      if (t >= since) return t;
    return std::nullopt;
  }
  bool Homed() { return g_axisHomed[0] || g_axisHomed[1] || g_axisHomed[2]; }

  std::mutex m_stopMutex;
  std::vector<ReachClock::time_point> m_axesStopped;
};

// The operator's ways to stop while a dialog or question is up, each a
// posted event (or inputs held over posted monitor passes).
struct ReachStop {
  const char* name;
  std::function<void()> stop;  // none: the control row
};

// The run-range dialog starts its run from its own OK, an event of its own:
// a stop while the dialog is up calls that run off, whether the dialog is
// then still open or not. Without a stop the same OK starts the range.
TEST_F(StopReach, AStopWhileTheRangeDialogIsUpCallsItsRunOff) {
  frame->m_nProgramLines = 3;
  frame->m_params.SetInt(41000, 0);  // no homing asked: only the stop keeps the run off
  const ReachStop stops[] = {
      {"no stop", nullptr},
      {"F11", [this] { AsOperator([this] { frame->OnHotKey(kHkStop); }); }},
      {"panel stop key",
       [this] {
         AsOperator([this] { frame->OnPanelKey(kPanelStop); });
         Wait(20);  // the key's command follows as a message of its own
       }},
      {"panel stop input, released before OK",
       [this] {
         machine->SetExternalStop(true);
         PostedPasses(10);
         machine->SetExternalStop(false);
         PostedPasses(10);
       }},
      {"emergency stop pressed and released, the release read before OK",
       [this] {
         machine->SetEmergencyStop(true);
         PostedPasses(10);
         machine->SetEmergencyStop(false);
         PostedPasses(10);
         ASSERT_FALSE(frame->m_bEStopActive) << "the release was read";
       }},
  };
  for (const ReachStop& s : stops) {
    SCOPED_TRACE(s.name);
    Rest();
    machine->ClearCommandLog();
    bool asked = false;
    OnNextModal([&](QWidget* w) {
      auto* dlg = dynamic_cast<CDlgExecRange*>(w);
      ASSERT_NE(dlg, nullptr);
      asked = true;
      AsOperator([dlg] { plat::GetDlgItemAs<QRadioButton>(dlg, 1131)->click(); });
      AsOperator([dlg] { plat::GetDlgItemAs<QLineEdit>(dlg, 1132)->setText("2"); });
      AsOperator([dlg] { plat::GetDlgItemAs<QRadioButton>(dlg, 1134)->click(); });
      if (s.stop) s.stop();
      if (HasFatalFailure()) return;
      AsOperator([dlg] { QTest::keyClick(dlg, Qt::Key_Return); });
    });
    AsOperator([this] { frame->OnCommand(32797); });
    ASSERT_TRUE(asked);
    if (!s.stop) {
      EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
      EXPECT_EQ(Count(W(DRV_RUN_BLOCK)), 1);
      EXPECT_EQ(frame->m_runCtl.RunBlock().startLine, 3);
    } else {
      EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
      EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
      EXPECT_TRUE(MachineInterlock().IsFree());
    }
    ReleaseInputs();
  }
  Rest();
}

// The panel's start asks its orientation question as a command of its own,
// outside the monitor's pass: while it is up the monitor goes on and the
// stop inputs, held 200 ms, are read and acted on. The answer "yes" then
// starts nothing; without a stop it starts the run.
TEST_F(StopReach, ThePanelStartsQuestionLeavesTheStopInputsRead) {
  RealTimers();
  RealQuestions();
  frame->m_wOrientation = 1;
  const struct {
    const char* name;
    std::function<void(bool)> press;  // none: the control row
    int logged;                       // events 22 the press leaves
  } rows[] = {
      {"no stop", nullptr, 0},
      {"panel stop input held 200 ms", [this](bool down) { machine->SetExternalStop(down); }, 0},
      {"emergency stop held 200 ms", [this](bool down) { machine->SetEmergencyStop(down); }, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Rest();
    machine->ClearCommandLog();
    const int events22 = LogCount(22);
    bool asked = false;
    OnNextModal(
        [&](QWidget* w) {
          asked = true;
          EXPECT_EQ(g_messageDlgNo, 28) << "the orientation question";
          machine->SetExternalStart(false);  // the operator lets the start go
          if (r.press) {
            machine->ClearCommandLog();
            r.press(true);
            Hold(200);
            r.press(false);
            Wait(50);
            EXPECT_EQ(LogCount(22) - events22, r.logged) << "read while the question is up";
          }
          AsOperator([w] { plat::GetDlgItemAs<QAbstractButton>(w, kMessageOkId)->click(); });
        },
        10000);
    machine->SetExternalStart(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return asked; }, 10000));
    Wait(50);
    if (!r.press) {
      EXPECT_EQ(frame->m_runCtl.m_nRunState, 1) << "yes starts the run";
      EXPECT_EQ(Count(W(DRV_RUN_BLOCK)), 1);
    } else {
      EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
      EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
      EXPECT_TRUE(MachineInterlock().IsFree());
      EXPECT_EQ(LogCount(22) - events22, r.logged) << "once";
      if (r.logged) EXPECT_FALSE(Homed()) << "the emergency stop cleared the homed marks";
    }
    ReleaseInputs();
  }
  frame->m_wOrientation = 0;
  Rest();
}

// A notice a monitor pass asks for (the next cycle refused: an axis lost
// its homing) comes after the pass, as an event of its own; while it is up
// the emergency stop is read, latched and logged once, and the homed marks
// go.
TEST_F(StopReach, ANoticeFromAPassLeavesTheEmergencyStopRead) {
  frame->m_runCtl.m_messageBox = [this](int id) { frame->Motion().ShowNotice(id); };
  frame->m_params.SetInt(41000, 1);
  RealTimers();
  for (const bool press : {false, true}) {
    SCOPED_TRACE(press ? "emergency stop pressed and released" : "no stop");
    Rest();
    for (auto& h : g_axisHomed) h = 1;
    g_axisHomed[0] = 0;
    RepeatedRun();
    frame->m_nCyclesDone = 1;
    frame->m_nCycleWait = 1000;
    const int events22 = LogCount(22);
    bool shown = false;
    OnNextModal(
        [&](QWidget* w) {
          shown = dynamic_cast<CAfxMsgBox*>(w) != nullptr;
          EXPECT_FALSE(frame->InMonitorPass()) << "the notice is not opened inside a pass";
          if (press) {
            machine->SetEmergencyStop(true);
            Hold(200);
            machine->SetEmergencyStop(false);
            Wait(100);
            EXPECT_EQ(LogCount(22) - events22, 1) << "read while the notice is up";
            EXPECT_FALSE(Homed());
            EXPECT_FALSE(frame->m_bEStopActive) << "and its release";
          }
          AsOperator([w] { QTest::keyClick(w, Qt::Key_Return); });
        },
        10000);
    frame->m_bNextCyclePending = true;
    ASSERT_TRUE(ProcessEventsUntil([&] { return shown; }, 10000));
    Wait(50);
    EXPECT_FALSE(frame->m_bNextCyclePending) << "the repetition ends";
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
    EXPECT_EQ(LogCount(22) - events22, press ? 1 : 0);
    EXPECT_EQ(g_axisHomed[1].load(), press ? 0 : 1);
    EXPECT_EQ(frame->m_wAlarmLatch & 8u, 0u);
    ReleaseInputs();
  }
  Rest();
}

// The emergency stop pressed for twice the read interval from outside while
// the screen's thread is held somewhere it runs no monitor pass: it is
// latched and logged once, whoever drove the machine loses it and the axes
// are stopped while the screen's thread is still held. The screen catches
// up afterwards without a second entry.
TEST_F(StopReach, TheEmergencyStopIsActedOnWhileTheScreensThreadIsHeld) {
  frame->StartStopInputReader();
  // Generous for a loaded machine running the sanitizers: the reader reads
  // every 5 ms.
  constexpr auto kMargin = std::chrono::milliseconds(2000);
  struct Seen {
    bool logged = false;
    bool free = false;
    bool stopped = false;
    bool homedCleared = false;
  };
  // Holds this thread (the screen's) until the press from another thread
  // has been logged, and takes what was seen then.
  auto pressWhileHeld = [this, kMargin](Seen* seen) {
    const int events22 = LogCount(22);
    machine->ClearCommandLog();  // what went out before is the action's own
    const ReachClock::time_point pressed = ReachClock::now();
    std::thread press([this] {
      const uint64_t reads = frame->m_monitor.StopInputs().ReadsDone();
      machine->SetEmergencyStop(true);
      // Twice the read interval, and two of the reader's readings: a
      // loaded machine may hold a thread back longer than that.
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * CStopInputReader::kReadPeriodMs));
      const ReachClock::time_point limit = ReachClock::now() + std::chrono::seconds(5);
      while (frame->m_monitor.StopInputs().ReadsDone() < reads + 2 && ReachClock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      machine->SetEmergencyStop(false);
    });
    press.join();
    const ReachClock::time_point deadline = pressed + kMargin;
    while (LogCount(22) == events22 && ReachClock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seen->logged = LogCount(22) - events22 == 1;
    seen->free = MachineInterlock().IsFree();
    const auto stopped = AxesStoppedSince(pressed);
    seen->stopped = stopped && *stopped - pressed < kMargin;
    seen->homedCleared = !Homed();
  };
  auto expectSeen = [](const Seen& s) {
    EXPECT_TRUE(s.logged) << "latched and logged while held";
    EXPECT_TRUE(s.free) << "the holder revoked";
    EXPECT_TRUE(s.stopped) << "the axes stopped while held";
    EXPECT_TRUE(s.homedCleared);
  };

  {
    SCOPED_TRACE("during the fixed tool setting (the monitor's timer off)");
    Rest();
    ProbeSetup();
    const int events22 = LogCount(22);
    HoldWorker([] { StartFixedToolSetting(); });
    ASSERT_EQ(MachineInterlock().Holder(), MachineAction::ToolSetting);
    EXPECT_FALSE(frame->Msg().HasTimer(1));
    Seen seen;
    pressWhileHeld(&seen);
    expectSeen(seen);
    AfterTheStop();
    EXPECT_EQ(LogCount(22) - events22, 1) << "once, screen included";
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
    EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
    ReleaseInputs();
  }
  {
    SCOPED_TRACE("during the stop's own wait for the axes");
    Rest();
    const int events22 = LogCount(22);
    HoldWorker([this] { GoTo(5.0f); });
    Seen seen;
    bool held = false;
    frame->m_runCtl.m_onAxesWait = [&] {
      if (!held) {
        held = true;
        pressWhileHeld(&seen);
      }
      clock.Advance(10);
    };
    AsOperator([this] { frame->OnHotKey(kHkStop); });
    frame->m_runCtl.m_onAxesWait = [this] { clock.Advance(10); };
    ASSERT_TRUE(held) << "the stop waited for the axes";
    expectSeen(seen);
    AfterTheStop();
    EXPECT_EQ(LogCount(22) - events22, 1);
    EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
    ReleaseInputs();
  }
  {
    SCOPED_TRACE("during the load of a 200,000-line program");
    Rest();
    {
      std::ofstream out(root.host(frame->m_progFiles.CurrentFolder() + "large.nc"), std::ios::binary);
      out << "G21 G90 G17\nG0 Z5\nM3 S12000\n";
      for (int i = 0; i < 200000; ++i) {
        if (i % 10 < 7)
          out << "G1 X" << (i % 300) << ".125 Y" << (i % 200) << ".5 Z-0.25 F2000\n";
        else if (i % 10 < 9)
          out << "G2 X" << (i % 300 + 2) << " Y" << (i % 200) << " I1 J0\n";
        else
          out << "G0 Z5\n";
      }
      out << "M5\nM30\n";
    }
    const int events22 = LogCount(22);
    Seen seen;
    bool held = false;
    QProgressBar* bar = frame->m_wndMainToolBar->GetProgressBar();
    // Half way through the scan.
    const auto connection = QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
      if (held || value < 5000) return;
      held = true;
      pressWhileHeld(&seen);
    });
    int loaded = 0;
    AsOperator([&] { loaded = frame->m_progFiles.LoadImportedProgram("large.nc"); });
    QObject::disconnect(connection);
    ASSERT_TRUE(held) << "the scan got half way";
    EXPECT_TRUE(seen.logged) << "latched and logged while the program loads";
    EXPECT_TRUE(seen.homedCleared);
    EXPECT_EQ(loaded, 1) << "the load itself goes on";
    Monitor(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(LogCount(22) - events22, 1);
    EXPECT_FALSE(frame->m_bEStopActive);
    ReleaseInputs();
  }
  Rest();
}

}  // namespace
