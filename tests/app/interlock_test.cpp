// One thing drives the machine at a time: on the simulated machine, every
// action that moves the axes or changes the frame is tried while another
// holds the machine. The allowed cells are tried as well, so that an
// interlock refusing too much fails as surely as one refusing too little.
// A worker that holds the machine is stopped at a seam (its next pause)
// while the test acts.

#include "tests/app/interlockfixture.h"

namespace {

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
      {"fine tune",
       [this] {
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
  frame->m_runCtl.SetRunState(RunState::CommandExecution);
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

// Every holder of the machine against every way to stop it: afterwards
// nothing drives the machine, nothing forbidden was sent, no cycle started
// and no piece was counted.
TEST_F(StopWins, EveryStopAgainstEveryHolder) {
  const StopHolder holders[] = {
      {"program run",
       [this] {
         RepeatedRun();
         frame->OnStart();
       }},
      {"paused run",
       [this] {
         RepeatedRun();
         frame->OnStart();
         frame->m_runCtl.PauseRun();
       }},
      {"return after machining, cycle pending", [this] { EndFirstCycle(2); }},
      {"fixed-point return, cycle pending", [this] { EndFirstCycle(1); }},
      {"paused return, cycle pending",
       [this] {
         EndFirstCycle(2);
         frame->m_runCtl.PauseRun();
         gate.Open();
         ASSERT_TRUE(ProcessEventsUntil([] { return !g_workOriginThread; }, 60000));
         ASSERT_EQ(frame->m_runCtl.m_nRunState, 8);
       }},
      {"step between cycles",
       [this] {
         EndFirstCycle(0);
         CAxisMotion().StepMove(1, 1, 20.0f);
       }},
      {"tool change between cycles",
       [this] {
         MultiTool();
         EndFirstCycle(0);
         HoldWorker([this] { frame->OnSelectTool(3); });
       }},
      {"alignment between cycles",
       [this] {
         EndFirstCycle(0);
         ThreeHeads();
         HoldWorker([] { StartHeldWorker(g_hZAlignThread, MachineAction::ZAlign, [] { ZHeadAlignThread(); }); });
       }},
      {"go-to", [this] { HoldWorker([this] { GoTo(5.0f); }); }},
      {"jog", [] { CAxisMotion().StartJog(1, 1); }},
      {"fixed tool setting",
       [this] {
         ProbeSetup();
         HoldWorker([] { StartFixedToolSetting(); });
       }},
  };
  const std::vector<StopKind> stops = Stops(true);
  for (const StopHolder& h : holders) {
    for (const StopKind& k : stops) {
      const std::string cell = std::string(h.name) + " x " + k.name;
      SCOPED_TRACE(cell);
      Rest();
      frame->m_params.SetInt(91001, 0);
      frame->m_params.SetInt(31504, 0);
      h.take();
      if (HasFatalFailure()) return;
      ASSERT_TRUE(!MachineInterlock().IsFree() || frame->m_bNextCyclePending);
      const int pieces = g_piecesDone;
      const MachineAction holder = MachineInterlock().Holder();
      machine->ClearCommandLog();
      const int logStops = LogCount(3);
      if (!k.press()) {
        // The layout leaves this stop off: it changes nothing.
        EXPECT_EQ(MachineInterlock().Holder(), holder);
        continue;
      }
      // The stop's own sends are done; whatever follows is the workers' and
      // the monitor's.
      const bool wasRun = holder == MachineAction::ProgramRun;
      machine->ClearCommandLog();
      AfterTheStop();
      EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
      EXPECT_NE(frame->m_runCtl.m_nRunState, 1) << "a cycle started after the stop";
      EXPECT_FALSE(frame->m_bNextCyclePending);
      EXPECT_EQ(g_cycleCount, 1);
      EXPECT_EQ(frame->m_nCyclesDone, 0);
      EXPECT_EQ(g_piecesDone, pieces);
      EXPECT_TRUE(MachineInterlock().IsFree());
      EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
      EXPECT_EQ(LogCount(3) - logStops, wasRun ? 1 : 0) << "\"stopped\" is logged for a run only";
    }
  }
  Rest();
}

// A search and a floating tool setting run under a modal dialog in the
// idle state: every stop within reach ends them, and nothing moves after.
TEST_F(StopWins, AStopEndsASearchAndAFloatingToolSetting) {
  machine->SetOriginSwitch(1, -50.0, -1);
  frame->m_params.SetInt(41000, 0);
  for (const StopKind& k : Stops(false)) {
    {
      SCOPED_TRACE(std::string("search x ") + k.name);
      Rest();
      for (auto& h : g_axisHomed) h = 0;
      g_axisHomed[2] = 1;  // Z first, so that X is searched without a question
      CDlgHome dlg(frame.get());
      RunModal<CDlgHome>(dlg, [&](CDlgHome& d) {
        gate.Close();
        d.OnHomeX();
        ASSERT_TRUE(ProcessEventsUntil([this] { return gate.Held(); }, 60000));
        k.press();
        machine->ClearCommandLog();
        AfterTheStop();
        EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
        EXPECT_TRUE(MachineInterlock().IsFree());
        EXPECT_FALSE(machine->Moving(1));
        EXPECT_EQ(g_axisHomed[0], 0) << "the stopped search marks nothing homed";
        OnNextModal([](QWidget* w) { plat::GetDlgItemAs<QAbstractButton>(w, kMessageOkId)->click(); });
        d.OnCloseButton();
      });
      for (auto& h : g_axisHomed) h = 1;
    }
    {
      SCOPED_TRACE(std::string("floating tool setting x ") + k.name);
      Rest();
      machine->SetProbeHeight(-8.0);
      OnNextModal([](QWidget* w) { plat::GetDlgItemAs<QAbstractButton>(w, kMessageOkId)->click(); });
      HoldWorker([this] { StartFloatToolSetting(frame.get(), 4); });
      const float offset = frame->m_activeOffset[2];
      k.press();
      machine->ClearCommandLog();
      AfterTheStop();
      EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
      EXPECT_TRUE(MachineInterlock().IsFree());
      EXPECT_EQ(frame->m_activeOffset[2], offset) << "nothing recorded after the stop";
    }
  }
  Rest();
}

// A worker held at each of its last sends while the stop comes: the send
// under way finishes before the stop takes the machine (the stop waits for
// it), and nothing goes out after it. The sender is held until the stop
// has returned, or half a second when the stop waits for it.
TEST_F(StopWins, AToolChangeHeldAtItsLastSendsSendsNothingAfterTheStop) {
  MultiTool();
  frame->m_params.SetFloat(31006, -1.0f);  // Z stays: no wait before the sends
  struct Seam {
    const char* name;
    uint16_t command;
    bool onOnly;  // an output: only the one switched on
  } seams[] = {
      {"tool selection", DRV_TOOL_SELECTION, false}, {"output on", DRV_OUTPUT, true},
      {"spindle speed", DRV_SPINDLE_SPEED, false},   {"spindle delay", DRV_SPINDLE_START_DELAY, false},
      {"spindle on", DRV_SPINDLE_ON, false},
  };
  for (const Seam& seam : seams) {
    SCOPED_TRACE(seam.name);
    Rest();
    g_toolSelection = 1;
    g_toolChangeFrom = 1;
    frame->m_bSpindleOn = true;  // the change starts the spindle again at its end
    std::mutex m;
    std::condition_variable cv;
    bool atSeam = false, stopDone = false;
    overlay->Set([&](StatusOverlay& o) {
      o.beforeCommand = [&, seam](uint32_t code, const void* in, uint32_t size) {
        if ((code & 0xFFFF) != seam.command || plat::IsUiThread()) return;
        if (seam.onOnly && (size < 2 || static_cast<const uint8_t*>(in)[0] == 0)) return;
        std::unique_lock lock(m);
        if (atSeam) return;  // once
        atSeam = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return stopDone; });
      };
    });
    frame->OnSelectTool(3);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
          std::lock_guard lock(m);
          return atSeam;
        },
        60000));
    frame->OnHotKey(kHkStop);
    machine->ClearCommandLog();
    {
      std::lock_guard lock(m);
      stopDone = true;
      cv.notify_all();
    }
    AfterTheStop();
    overlay->Set([](StatusOverlay& o) { o.beforeCommand = nullptr; });
    EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
    EXPECT_TRUE(MachineInterlock().IsFree());
    frame->m_bSpindleOn = false;
  }
  Rest();
}

// A tool change refused because something else drives the machine
// switches no output on, so the next click on the current tool still
// switches its output on.
TEST_F(StopWins, ARefusedToolChangeLeavesTheOutputOff) {
  MultiTool();
  CAxisMotion().StartJog(1, 1);
  g_toolOutputOn = false;
  frame->OnSelectTool(3);
  EXPECT_FALSE(g_toolOutputOn);
  EXPECT_EQ(Message(), Text(40356));
  frame->m_runCtl.StopRun();
  Rest();
  g_toolSelection = 1;
  machine->ClearCommandLog();
  frame->OnSelectTool(1);
  ASSERT_EQ(Count(I(1, DRV_OUTPUT)), 1);
  EXPECT_EQ(machine->CommandLog().back().input.at(0), 1) << "the click switches the output on";
}

// A go-to stopped before its lock-out: the idle layout of the stop stays,
// the menu is not left locked and Start stays on.
TEST_F(StopWins, AGoToStoppedBeforeItsLockOutLeavesTheMenuOpen) {
  // The worker's first act waits for the UI thread, where the stop comes
  // first.
  GoTo(5.0f);
  frame->m_runCtl.StopRun();
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_hGotoThread; }, 60000));
  Monitor(10);
  EXPECT_TRUE(MachineInterlock().IsFree());
  EXPECT_EQ(frame->m_dwEnableMenu & 0x79F9FFFFu, 0x79F9FFFFu) << std::hex << frame->m_dwEnableMenu;
  EXPECT_TRUE(ButtonOn(1556)) << "Start";
  EXPECT_FALSE(ButtonOn(1559)) << "Stop";
}

// A nudge at rest takes the machine like a step; the next nudges go on
// with it, and nothing else starts meanwhile.
TEST_F(StopWins, ANudgeAtRestTakesTheMachine) {
  CDlgFineTune dlg(frame.get());
  dlg.Create();
  machine->ClearCommandLog();
  dlg.OnNudge(1322);
  EXPECT_EQ(MachineInterlock().Holder(), MachineAction::Jog);
  dlg.OnNudge(1322);
  EXPECT_EQ(Count(A(1, DRV_STEP)), 2);
  GoTo(7.0f);
  EXPECT_FALSE(g_hGotoThread) << "no go-to beside the nudges";
  for (int i = 0; i < 2000 && machine->Moving(1); ++i) clock.Advance(1);
  Monitor(10);
  EXPECT_TRUE(MachineInterlock().IsFree()) << "given back once the axis stands";
}

// The head boxes change what the driver moves: refused while something
// drives the machine, the boxes showing the heads in use.
TEST_F(StopWins, TheHeadBoxesWaitForAFreeMachine) {
  ThreeHeads();
  CMultipleZAxis page(*frame, frame.get());
  page.RefreshAxisButtons();
  CAxisMotion().StartJog(1, 1);
  machine->ClearCommandLog();
  page.HeadBox(2)->click();
  EXPECT_EQ(frame->m_wZHeadMask, 0x7);
  EXPECT_TRUE(page.HeadBox(2)->isChecked());
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(Message(), Text(40356));
  frame->m_runCtl.StopRun();
  Rest();
  page.HeadBox(2)->click();
  EXPECT_EQ(frame->m_wZHeadMask, 0x5);
  EXPECT_FALSE(page.HeadBox(2)->isChecked());
}

// An emergency stop during the editor's question of a reset calls the
// zeroing and the restart off.
TEST_F(StopWins, AnEmergencyStopDuringTheResetsQuestionCallsItOff) {
  const std::string path = "\\硬盘2\\ProcessFile\\edit.nc";
  plat::WriteFileAtomic(path, std::string("G0 X1\r\n"));
  ASSERT_TRUE(frame->m_dlgProgramEdit->EditFile(path));
  QTest::keyClicks(frame->m_dlgProgramEdit->Edit(), "M5");
  DrvSetAxisPosition(1, 10.0f);
  bool restarted = false;
  frame->m_endProcessForRestart = [&] { restarted = true; };
  frame->m_askConfirmation = [](int) { return true; };
  OnNextModal([this](QWidget* w) {
    machine->SetEmergencyStop(true);
    Monitor(10);
    plat::GetDlgItemAs<QPushButton>(w, kMessageCancelId)->click();  // discard the edits
  });
  frame->OnConfirmRestart(0x2FF);
  EXPECT_FALSE(restarted);
  EXPECT_DOUBLE_EQ(machine->Position(1), 10.0);
  EXPECT_TRUE(MachineInterlock().IsFree());
  machine->SetEmergencyStop(false);
  Monitor(10);
}

// A run the driver ends with an error: no piece, no next cycle, the host
// told that the run has ended.
TEST_F(StopWins, ARunEndedByAnErrorEndsTheRepetition) {
  RepeatedRun();
  g_netRunFinished = 0;
  frame->OnStart();
  overlay->Set([](StatusOverlay& o) {
    o.inputSet = DRV_IN_RUN_ENDED;
    o.endCode = kProgErrOpen;
  });
  Monitor(5);
  overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_EQ(g_piecesDone, 0);
  EXPECT_FALSE(frame->m_bNextCyclePending);
  EXPECT_EQ(g_cycleCount, 1);
  EXPECT_EQ(g_netRunFinished, 1);
  EXPECT_EQ(LogCodes().back(), kProgErrOpen);
  machine->ClearCommandLog();
  Monitor(400);
  EXPECT_EQ(Count(W(DRV_RUN_BLOCK)), 0);
}

// A program file gone since it was loaded: every start refuses it before
// anything is sent, with the driver's open-failure text.
TEST_F(StopWins, AStartRefusesAProgramThatCannotBeOpened) {
  ASSERT_TRUE(plat::DeleteFile(programPath));
  const QString failure = QString::fromStdString(ProgramErrorText(kProgErrOpen, 0, g_language));
  const struct {
    const char* name;
    std::function<void()> start;
  } starts[] = {
      {"F9", [this] { frame->OnHotKey(kHkStart); }},
      {"panel start",
       [this] {
         machine->SetExternalStart(true);
         MonitorAndPosted(5);
         machine->SetExternalStart(false);
       }},
      {"breakpoint resume",
       [this] {
         frame->m_runCtl.SetStartLine(2, 1, true);
         frame->OnResumeBreakpoint();
       }},
      {"next cycle",
       [this] {
         RepeatedRun();
         frame->m_bNextCyclePending = true;
         frame->m_nCyclesDone = 1;
         frame->m_nCycleWait = 1000;
         Monitor(1);
       }},
  };
  for (const auto& s : starts) {
    SCOPED_TRACE(s.name);
    ShowStatusMessage(QString(), 0, 1, frame.get());
    machine->ClearCommandLog();
    s.start();
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
    EXPECT_EQ(Count(W(DRV_RUN_BLOCK)), 0);
    EXPECT_EQ(Count(W(DRV_RUN_STATE)), 0);
    EXPECT_EQ(Message(), failure);
    EXPECT_TRUE(MachineInterlock().IsFree());
    EXPECT_FALSE(frame->m_bNextCyclePending);
  }
}

// Switching the simulation mode on while something drives the machine, or
// is about to: refused by every way in, nothing else changes, and the stop
// then still takes the machine back.
TEST_F(StopWinsAsOperator, TheSimulationModeIsRefusedWhileAnythingHolds) {
  frame->m_params.SetFloat(31502, 2.0f);  // the spindle's start delay: a run that stands at first
  machine->SetOriginSwitch(1, -50.0, -1);
  const StopHolder holders[] = {
      {"go-to between moves", [this] { HoldWorker([this] { GoTo(5.0f); }); }},
      {"home-all between searches",
       [this] {
         frame->m_params.SetInt(41000, 0);
         for (auto& h : g_axisHomed) h = 0;
         HoldWorker([] {
           IMotionFrame* f = MotionFrame();
           ASSERT_EQ(StartHoming(*f, HomeSearch::All), HomingStart::Started);
         });
       }},
      {"return", [this] { EndFirstCycle(2); }},
      {"tool change between cycles",
       [this] {
         MultiTool();
         EndFirstCycle(0);
         HoldWorker([this] { frame->OnSelectTool(3); });
       }},
      {"run in its spindle delay", [this] { frame->OnStart(); }},
      {"paused run",
       [this] {
         frame->OnStart();
         frame->m_runCtl.PauseRun();
       }},
      {"pending cycle", [this] { EndFirstCycle(0); }},
  };
  const struct {
    const char* name;
    std::function<void()> press;
  } ways[] = {
      {"F8", [this] { frame->OnHotKey(kHkSimulate); }},
      {"tool-bar Simulate", [this] { frame->m_wndMainToolBar->Button(1554)->click(); }},
      {"panel Simulate key", [this] { frame->OnPanelCommand(kPanelSimulate); }},
  };
  for (const StopHolder& h : holders) {
    for (const auto& w : ways) {
      const std::string cell = std::string(h.name) + " x " + w.name;
      SCOPED_TRACE(cell);
      Rest();
      frame->m_params.SetInt(91001, 0);
      h.take();
      if (HasFatalFailure()) return;
      const MachineAction holder = MachineInterlock().Holder();
      const RunState state = frame->m_runCtl.m_nRunState;
      const bool pending = frame->m_bNextCyclePending;
      ASSERT_TRUE(holder != MachineAction::None || pending);
      machine->ClearCommandLog();
      AsOperator(w.press);
      EXPECT_FALSE(frame->m_runCtl.m_bSimulationMode);
      EXPECT_EQ(frame->m_runCtl.m_nRunState.load(), state);
      EXPECT_EQ(MachineInterlock().Holder(), holder);
      EXPECT_EQ(frame->m_bNextCyclePending, pending);
      EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
      // The stop still wins over what held the machine.
      AsOperator([this] { frame->OnHotKey(kHkStop); });
      machine->ClearCommandLog();
      AfterTheStop();
      EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
      EXPECT_TRUE(MachineInterlock().IsFree());
      EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
      for (auto& mark : g_axisHomed) mark = 1;
    }
  }
  Rest();
  // On a free machine it is switched on, and the repeated run's next cycle
  // and a cycle's Execute wait for it to be switched off.
  AsOperator([this] { frame->OnHotKey(kHkSimulate); });
  ASSERT_TRUE(frame->m_runCtl.m_bSimulationMode);
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread; }, 60000));
  machine->ClearCommandLog();
  RepeatedRun();
  frame->m_nCyclesDone = 1;
  EXPECT_FALSE(frame->m_runCtl.StartNextCycle());
  EXPECT_EQ(MayStartNow(frame->Motion(), MachineAction::CommandRun), StartVerdict::Simulation);
  EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  SimulationModeOff();
}

struct QuestionStop {
  const char* name;
  std::function<void()> during;  // while the question is up; none: the control row
  std::function<void()> after;   // once the answer is given
};

struct Asked {
  const char* name;
  std::function<void()> prepare;
  // Gives the command; `atQuestion` runs while its question is up, which
  // the command then answers with yes.
  std::function<void(const std::function<void()>& atQuestion)> command;
  std::function<bool()> acted;  // the command did what was asked
  bool controlRow = true;       // whether the row without a stop is tried
  // Whether an emergency stop that no monitor pass has read yet keeps it
  // off too (the reset is a recovery step: only a stop calls it off).
  bool keptOffByTheInput = true;
  // Whether its act is a start that a stop calls off (the spindle's
  // question asks to switch off, which may still be done).
  bool actIsAStart = true;
};

// Every question or dialog between a start's check and its act, against
// every way to stop while it is up: after "yes" nothing moves or switches
// on, no run or simulation is started, and the machine is free. Without a
// stop the same answer acts, so a gate that refuses everything fails too.
TEST_F(StopWinsAsOperator, AStopWhileAQuestionIsUpCallsTheStartOff) {
  machine->SetProbeHeight(-8.0);
  machine->SetOriginSwitch(1, -50.0, -1);
  frame->m_params.SetInt(41000, 0);
  constexpr const char* kUnread = "emergency stop the monitor has not read yet";
  const QuestionStop stops[] = {
      {"no stop", nullptr, nullptr},
      {"F11", [this] { frame->OnHotKey(kHkStop); }, nullptr},
      {"emergency stop held through the answer",
       [this] {
         machine->SetEmergencyStop(true);
         Monitor(10);
       },
       [this] { ReleaseInputs(); }},
      {"emergency stop pressed and released",
       [this] {
         machine->SetEmergencyStop(true);
         Monitor(10);
         machine->SetEmergencyStop(false);
         Monitor(10);
       },
       [this] { ReleaseInputs(); }},
      {kUnread, [this] { machine->SetEmergencyStop(true); }, [this] { ReleaseInputs(); }},
      {"panel stop input",
       [this] {
         machine->SetExternalStop(true);
         Monitor(30);
         machine->SetExternalStop(false);
         Monitor(5);
       },
       nullptr},
  };
  // m_askConfirmation's question `number` calls atQuestion before its yes.
  auto askingAt = [this](int number, const std::function<void()>& atQuestion) {
    frame->m_askConfirmation = [number, atQuestion](int asked) {
      if (asked == number) atQuestion();
      return true;
    };
  };
  auto okModal = [](const std::function<void()>& atQuestion) {
    OnNextModal([atQuestion](QWidget* w) {
      atQuestion();
      plat::GetDlgItemAs<QAbstractButton>(w, kMessageOkId)->click();
    });
  };
  auto running = [this] { return frame->m_runCtl.m_nRunState == 1; };
  bool restarted = false, homingActed = false;
  frame->m_endProcessForRestart = [&] { restarted = true; };
  const Asked asked[] = {
      {"run start, orientation", [this] { frame->m_wOrientation = 1; },
       [&](auto& at) {
         askingAt(28, at);
         AsOperator([this] { frame->OnHotKey(kHkStart); });
       },
       running},
      {"simulation mode, orientation", [this] { frame->m_wOrientation = 1; },
       [&](auto& at) {
         askingAt(28, at);
         AsOperator([this] { frame->OnHotKey(kHkSimulate); });
       },
       [this] { return frame->m_runCtl.m_bSimulationMode.load(); }},
      {"breakpoint resume, question 9", [this] { frame->m_runCtl.SetStartLine(2, 1, true); },
       [&](auto& at) {
         askingAt(9, at);
         AsOperator([this] { frame->OnHotKey(kHkResume); });
       },
       running},
      {"breakpoint resume, its orientation question",
       [this] {
         frame->m_runCtl.SetStartLine(2, 1, true);
         frame->m_wOrientation = 1;
       },
       [&](auto& at) {
         askingAt(28, at);
         AsOperator([this] { frame->OnHotKey(kHkResume); });
       },
       running},
      {"reset, question 40", [] { DrvSetAxisPosition(1, 10.0f); },
       [&](auto& at) {
         askingAt(40, at);
         AsOperator([this] { frame->OnConfirmRestart(0x2FF); });
       },
       [&] { return restarted; }, false, false},
      {"fixed tool setting, dialog 258", [] {},
       [&](auto& at) {
         askingAt(0, at);
         OnNextModal([at](QWidget* w) {
           at();
           dynamic_cast<CDlgFixTool*>(w)->OnOK();
         });
         AsOperator([this] { frame->OnCommand(32815); });
       },
       [] { return MachineInterlock().Holder() == MachineAction::ToolSetting || g_fixedToolSetThread; }},
      {"fixed tool setting, question 24", [] {},
       [&](auto& at) {
         askingAt(24, at);
         OnNextModal([](QWidget* w) { dynamic_cast<CDlgFixTool*>(w)->OnOK(); });
         AsOperator([this] { frame->OnCommand(32815); });
       },
       [] { return MachineInterlock().Holder() == MachineAction::ToolSetting || g_fixedToolSetThread; }},
      {"floating tool setting, question 5", [] {},
       [&](auto& at) {
         okModal(at);
         AsOperator([this] { StartFloatToolSetting(frame.get(), 5); });
       },
       [] { return MachineInterlock().Holder() == MachineAction::ToolSetting || g_hToolSetThread; }},
      {"homing, question 34", [] { g_axisHomed[2] = 0; },
       [&](auto& at) {
         AsOperator([&] {
           CDlgHome dlg(frame.get());
           RunModal<CDlgHome>(dlg, [&](CDlgHome& d) {
             okModal(at);
             d.OnHomeX();
             homingActed = HomingThreadRunning() || MachineInterlock().Holder() == MachineAction::Homing;
             frame->m_runCtl.StopRun();
             ASSERT_TRUE(ProcessEventsUntil([] { return !HomingThreadRunning(); }, 60000));
             d.EndDialog(IDCANCEL);  // the search is stopped already: no question
           });
         });
       },
       [&] { return homingActed; }},
      {"alignment, question 46", [this] { ThreeHeads(); },
       [&](auto& at) {
         AsOperator([&] {
           CMultipleZAxis page(*frame, frame.get());
           okModal(at);
           page.OnAlign();
         });
       },
       [] { return MachineInterlock().Holder() == MachineAction::ZAlign || g_hZAlignThread; }},
      {"spindle off during a run, question 41",
       [this] {
         frame->OnStart();
         g_spindleOn = 1;
       },
       [&](auto& at) {
         OnNextModal([at, this](QWidget* w) {
           at();
           // The monitor has seen the spindle stop that the stop brought.
           if (frame->m_runCtl.m_nRunState != 1) g_spindleOn = 0;
           plat::GetDlgItemAs<QAbstractButton>(w, kMessageOkId)->click();
         });
         AsOperator([this] { frame->m_wndAutoInfoBar->OnSpindleOnOff(); });
       },
       [this] { return Count(W(DRV_SPINDLE_OFF)) == 1; }, true, true, false},
  };
  for (const Asked& q : asked) {
    for (const QuestionStop& k : stops) {
      if (!k.during && !q.controlRow) continue;
      if (k.name == kUnread && !q.keptOffByTheInput) continue;
      const std::string cell = std::string(q.name) + " x " + k.name;
      SCOPED_TRACE(cell);
      Rest();
      homingActed = false;
      restarted = false;
      q.prepare();
      const float x = static_cast<float>(machine->Position(1));
      machine->ClearCommandLog();
      // What went out before the stop was the command's own; from the stop
      // on nothing may move or switch on.
      q.command([&] {
        if (!k.during) return;
        machine->ClearCommandLog();
        k.during();
      });
      if (HasFatalFailure()) return;
      if (!k.during) {
        EXPECT_TRUE(q.acted()) << "without a stop the answer acts";
      } else {
        const std::vector<std::string> forbidden = ForbiddenSends();
        if (q.actIsAStart) EXPECT_FALSE(q.acted());
        if (k.after) k.after();
        EXPECT_EQ(forbidden, std::vector<std::string>{});
        EXPECT_NE(frame->m_runCtl.m_nRunState, 1);
        EXPECT_NE(frame->m_runCtl.m_nRunState, 2);
        EXPECT_NE(frame->m_runCtl.m_nRunState, 5);
        EXPECT_FALSE(frame->m_runCtl.m_bSimulationMode);
        EXPECT_TRUE(MachineInterlock().IsFree());
        EXPECT_FALSE(restarted);
        EXPECT_FLOAT_EQ(static_cast<float>(machine->Position(1)), x) << "nothing zeroed";
      }
      frame->m_askConfirmation = [this](int number) {
        questions.push_back(number);
        return answer;
      };
      frame->m_wOrientation = 0;
      g_spindleOn = 0;
      SimulationModeOff();
      if (HasFatalFailure()) return;
      AfterTheStop();
      ReleaseInputs();
    }
  }
  Rest();
}

// Start and stop pressed together on the panel: the stop wins as it goes
// down, and a start held through a stop starts nothing until let go.
TEST_F(StopWinsAsOperator, ThePanelsStopWinsOverAStartHeldBesideIt) {
  frame->OnStart();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
  machine->SetExternalStart(true);
  machine->SetExternalStop(true);
  Monitor(10);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  machine->ClearCommandLog();
  machine->SetExternalStop(false);
  MonitorAndPosted(30);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3) << "the start held through the stop";
  EXPECT_EQ(Count(W(DRV_RUN_BLOCK)), 0);
  machine->SetExternalStart(false);
  Monitor(10);
  machine->SetExternalStart(true);
  MonitorAndPosted(10);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1) << "a fresh press starts";
  machine->SetExternalStart(false);
  Monitor(5);

  // A start held while F11 stops the run: the same.
  machine->SetExternalStart(true);
  Monitor(5);
  AsOperator([this] { frame->OnHotKey(kHkStop); });
  MonitorAndPosted(30);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  ReleaseInputs();
}

// With the emergency stop down, whether the monitor has read it yet or
// not: no move, run, tool setting, spindle or output is switched on, while
// the ways to switch off and the limit release's jog still go out.
TEST_F(StopWinsAsOperator, TheEmergencyStopKeepsEveryMoveAndSwitchOnOff) {
  const struct {
    const char* name;
    std::function<void()> act;
  } refused[] = {
      {"go-to", [this] { GoTo(5.0f); }},
      {"jog", [] { CAxisMotion().StartJog(1, 1); }},
      {"step", [] { CAxisMotion().StepMove(2, 1, 1.0f); }},
      {"return", [this] { frame->m_runCtl.StartReturnToWorkOrigin(); }},
      {"fixed tool setting", [] { StartFixedToolSetting(); }},
      {"floating tool setting", [] { StartFloatToolSettingWorker(); }},
      {"run", [this] { frame->OnStart(); }},
      {"spindle on",
       [this] {
         g_spindleOn = 0;
         frame->m_wndAutoInfoBar->OnSpindleOnOff();
       }},
      {"output on",
       [this] {
         g_toolOutputOn = false;
         frame->OnSelectTool(g_toolSelection);
       }},
  };
  for (bool seen : {true, false}) {
    for (const auto& a : refused) {
      SCOPED_TRACE(std::string(a.name) + (seen ? ", emergency stop seen" : ", not yet seen"));
      Rest();
      AwayFromOrigin();
      machine->SetEmergencyStop(true);
      if (seen) Monitor(10);
      for (auto& h : g_axisHomed) h = 1;
      machine->ClearCommandLog();
      AsOperator(a.act);
      QCoreApplication::processEvents();
      EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
      EXPECT_TRUE(MachineInterlock().IsFree());
      EXPECT_NE(frame->m_runCtl.m_nRunState, 1);
      ReleaseInputs();
    }
  }
  Rest();
  machine->SetEmergencyStop(true);
  Monitor(10);
  machine->ClearCommandLog();
  g_spindleOn = 1;
  AsOperator([this] { frame->m_wndAutoInfoBar->OnSpindleOnOff(); });
  EXPECT_EQ(Count(W(DRV_SPINDLE_OFF)), 1) << "the spindle is switched off";
  g_toolOutputOn = true;
  AsOperator([this] { frame->OnSelectTool(g_toolSelection); });
  ASSERT_EQ(Count(I(g_toolSelection, DRV_OUTPUT)), 1);
  EXPECT_EQ(machine->CommandLog().back().input.at(0), 0) << "the output is switched off";
  CDlgLimitRelease::Open(frame.get());
  CAxisMotion().StepMove(1, 1, 1.0f);
  EXPECT_EQ(Count(A(1, DRV_MOVE)), 1) << "the limit release's step goes out";
  CDlgLimitRelease::CloseCurrent();
  ReleaseInputs();
  g_spindleOn = 0;
}

// A program load while a go-to moves: refused, the go-to goes on.
TEST_F(StopWinsAsOperator, AProgramLoadWaitsForAFreeMachine) {
  plat::WriteFileAtomic(frame->m_progFiles.CurrentFolder() + "other.nc", std::string("G0 X1\n"));
  HoldWorker([this] { GoTo(5.0f); });
  EXPECT_EQ(frame->m_progFiles.LoadImportedProgram("other.nc"), 0);
  EXPECT_EQ(frame->m_strProgramPath, programPath);
  EXPECT_EQ(MachineInterlock().Holder(), MachineAction::Goto);
  gate.Open();
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_hGotoThread; }, 60000));
  for (int i = 0; i < 20000 && machine->Moving(3); ++i) clock.Advance(1);
  Monitor(10);
  EXPECT_EQ(frame->m_progFiles.LoadImportedProgram("other.nc"), 1) << "loaded once the machine is free";
}

}  // namespace
