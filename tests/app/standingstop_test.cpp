// What stands on the machine keeps the starts off: the panel's stop input
// held down, an emergency stop no monitor pass has read yet, a drive alarm
// that comes between two moves of a sequence, the second alarm input, and
// the simulation mode. Every refused row has a row beside it with the same
// events and nothing standing, which does start, so that a gate refusing
// everything fails as surely as one refusing too little.

#include "tests/app/interlockfixture.h"

namespace {

// One operator action tried against what stands.
struct StandingAction {
  const char* name;
  std::function<void()> prepare;  // null: nothing to prepare
  std::function<void()> act;      // one operator action
};

class StandingStop : public StopWinsAsOperator {
 protected:
  void SetUp() override {
    StopWinsAsOperator::SetUp();
    if (!HasFatalFailure()) standingHeads = frame->m_wZHeadMask;
  }
  // The cycles page's Execute with the rectangular pocket's defaults.
  void StandingCycleRun() {
    CycleStartSteps steps;
    steps.readValues = [] { return std::optional<DrvPatternRecord>(DefaultCycleRecord(CycleKind::RectPocket)); };
    steps.keepValues = [](const DrvPatternRecord&) {};
    steps.startRun = [this] { frame->m_runCtl.StartCommandExecution(); };
    StartCycle(frame->Motion(), CycleKind::RectPocket, steps);
  }
  uint16_t standingHeads = 0;
  // A go-to over X with Z going down: X/Y first, then Z.
  void StandingGoToDown() {
    auto* bar = frame->m_dlgGotoPos;
    bar->Edit(1424)->setText(QString::number(g_workPos[0] + 10.0f, 'f', 3));
    bar->Edit(1425)->setText("");
    bar->Edit(1426)->setText(QString::number(g_workPos[2] - 1.0f, 'f', 3));
    bar->OnGotoStart();
  }
  void StandingTools(int current) {
    MultiTool();
    g_toolSelection = g_toolChangeFrom = current;
  }
  void StandingHomeAll() {
    frame->m_params.SetInt(41000, 0);
    // Z's switch close by, so that its search ends and X/Y's follows.
    machine->SetOriginSwitch(3, machine->Position(3) + 2.0, 1);
    StartHoming(*MotionFrame(), HomeSearch::All);
  }
  // What the rows changed goes back: one tool, one head, the switches away.
  void StandingUndo() {
    frame->m_params.SetInt(91001, 0);
    frame->m_params.SetInt(31504, 0);
    // A search started without its dialog leaves the driver on the head it
    // searched last; the dialog's close would select them all again.
    frame->m_wZHeadMask = standingHeads;
    DrvSelectZHeads(standingHeads);
    for (int axis = 1; axis <= 3; ++axis)
      machine->SetOriginSwitch(axis, axis < 3 ? -1000.0 : 1000.0, axis < 3 ? -1 : 1);
    for (auto& h : g_axisHomed) h = 1;
    g_toolSelection = 2;
    frame->m_strProgramPath = programPath;  // a command execution clears it
  }
  // Waits until something that moves or switches on has gone out.
  bool StandingSomethingSent() {
    return ProcessEventsUntil([this] { return !ForbiddenSends().empty(); }, 60000);
  }
  void StandingNoWorker() {
    ASSERT_TRUE(ProcessEventsUntil([] { return !AnyWorker(); }, 60000));
  }
  bool RunStateSent(int value) {
    for (const SimLogEntry& e : machine->CommandLog())
      if (e.code == W(DRV_RUN_STATE) && e.input.size() >= 2 && (e.input[0] | (e.input[1] << 8)) == value)
        return true;
    return false;
  }
  void PausedReturn() {
    EndFirstCycle(2);
    frame->m_runCtl.PauseRun();
    gate.Open();
    ASSERT_TRUE(ProcessEventsUntil([] { return !g_workOriginThread; }, 60000));
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 8);
  }
  void PausedRun() {
    AsOperator([this] { frame->OnHotKey(kHkStart); });
    AsOperator([this] { frame->OnHotKey(kHkPause); });
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 2);
  }
};

// The panel's stop held down refuses every start with its text and sends
// nothing; let go, the same starts start.
TEST_F(StandingStop, AHeldPanelStopKeepsEveryStartOff) {
  const StandingAction starts[] = {
      {"F9", nullptr, [this] { frame->OnHotKey(kHkStart); }},
      {"tool-bar Start", nullptr, [this] { frame->m_wndMainToolBar->Button(1556)->click(); }},
      {"cycle's Execute", nullptr, [this] { StandingCycleRun(); }},
      {"paused run's resume", [this] { PausedRun(); }, [this] { frame->OnHotKey(kHkStart); }},
      {"jog", nullptr, [] { CAxisMotion().StartJog(1, 1); }},
      {"go-to", nullptr, [this] { GoTo(5.0f); }},
      {"homing", nullptr, [this] { StandingHomeAll(); }},
      {"output on", [] { g_toolOutputOn = false; }, [this] { frame->OnSelectTool(g_toolSelection); }},
      {"spindle on", [] { g_spindleOn = 0; }, [this] { frame->m_wndAutoInfoBar->OnSpindleOnOff(); }},
  };
  for (const StandingAction& s : starts) {
    for (const bool held : {true, false}) {
      SCOPED_TRACE(std::string(s.name) + (held ? ", stop held" : ", stop let go"));
      Rest();
      if (s.prepare) s.prepare();
      if (HasFatalFailure()) return;
      const RunState state = frame->m_runCtl.m_nRunState;
      if (held) {
        machine->SetExternalStop(true);
        // A pass reads the press as a real one would; a paused run would be
        // stopped by it, so its resume comes before any pass.
        if (state == RunState::Idle) Monitor(5);
      }
      ShowStatusMessage(QString(), 0, 1, frame.get());
      machine->ClearCommandLog();
      AsOperator(s.act);
      if (held) {
        StandingNoWorker();
        EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
        EXPECT_EQ(Message().toStdString(), Text(kMsgStopHeld).toStdString());
        EXPECT_EQ(frame->m_runCtl.m_nRunState, state);
        EXPECT_EQ(MachineInterlock().IsFree(), state == RunState::Idle);
      } else {
        EXPECT_TRUE(StandingSomethingSent()) << "let go, the start goes out";
        if (state == RunState::AutoRunPaused) EXPECT_TRUE(RunStateSent(1));
      }
      machine->SetExternalStop(false);
      Monitor(5);
      StandingUndo();
    }
  }
  Rest();
  g_spindleOn = 0;
}

// The press acts once: a run stops at the first pass and the passes while
// it stays down do nothing more. The limit release's step still goes out,
// and once let go the run starts.
TEST_F(StandingStop, AHeldPanelStopActsOnceAndLeavesTheLimitRelease) {
  AsOperator([this] { frame->OnHotKey(kHkStart); });
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
  machine->SetExternalStop(true);
  Monitor(10);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_TRUE(MachineInterlock().IsFree());
  const uint64_t stops = MachineInterlock().StopCount();
  const int logged = LogCount(3);
  EXPECT_EQ(logged, 1);
  machine->ClearCommandLog();
  Monitor(30);
  EXPECT_EQ(MachineInterlock().StopCount(), stops) << "held down, it is one stop";
  EXPECT_EQ(LogCount(3), logged);
  EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});

  CDlgLimitRelease::Open(frame.get());
  machine->ClearCommandLog();
  AsOperator([] { CAxisMotion().StepMove(1, 1, 1.0f); });
  EXPECT_EQ(Count(A(1, DRV_MOVE)), 1) << "the way off a limit switch stays open";
  for (int i = 0; i < 20000 && machine->Moving(1); ++i) clock.Advance(1);
  Monitor(5);
  CDlgLimitRelease::CloseCurrent();

  machine->SetExternalStop(false);
  Monitor(5);
  machine->ClearCommandLog();
  AsOperator([this] { frame->OnHotKey(kHkStart); });
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
  EXPECT_EQ(Count(W(DRV_RUN_BLOCK)), 1);
}

// The resume of a paused run or return with the emergency stop down that
// no monitor pass has read yet: nothing goes out and the pause's hold
// stays where it was.
TEST_F(StandingStop, AResumeUnderAnUnreadEmergencyStopSendsNothing) {
  const StandingAction paused[] = {
      {"paused run", [this] { PausedRun(); }, nullptr},
      {"paused return", [this] { PausedReturn(); }, nullptr},
  };
  for (const StandingAction& p : paused) {
    for (const bool eStop : {true, false}) {
      SCOPED_TRACE(std::string(p.name) + (eStop ? ", emergency stop down" : ", no emergency stop"));
      Rest();
      p.prepare();
      if (HasFatalFailure()) return;
      const RunState state = frame->m_runCtl.m_nRunState;
      const MachineAction holder = MachineInterlock().Holder();
      if (eStop) machine->SetEmergencyStop(true);
      machine->ClearCommandLog();
      gate.Close();  // a worker the resume started stays at its first pause
      AsOperator([this] { frame->OnHotKey(kHkStart); });
      ASSERT_TRUE(ProcessEventsUntil([this] { return gate.Held() || !AnyWorker(); }, 60000));
      if (eStop) {
        EXPECT_FALSE(AnyWorker()) << "the hold is not handed on";
        EXPECT_EQ(MachineInterlock().Holder(), holder);
        EXPECT_EQ(frame->m_runCtl.m_nRunState, state);
        EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
        EXPECT_FALSE(RunStateSent(1));
      } else if (state == RunState::AutoRunPaused) {
        EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
        EXPECT_TRUE(RunStateSent(1));
      } else {
        EXPECT_TRUE(gate.Held());
        EXPECT_EQ(frame->m_runCtl.m_nRunState, 7);
        gate.Open();
        EXPECT_TRUE(StandingSomethingSent());
      }
      ReleaseInputs();
    }
  }
  Rest();
}

struct StandingHeld {
  const char* name;
  int alarmAxis;  // the axis whose drive alarms
  std::function<void()> prepare, start;
};

// A drive alarm between two moves of a sequence: its pass revokes the hold,
// logs the axis's alarm once and nothing moves after. Without the alarm the
// next move goes out.
TEST_F(StandingStop, ADriveAlarmBetweenTwoMovesEndsTheSequence) {
  const StandingHeld sequences[] = {
      {"go-to, Z up then X/Y", 3, nullptr, [this] { GoTo(5.0f); }},
      {"go-to, X/Y then Z down", 1, nullptr, [this] { StandingGoToDown(); }},
      {"home-all, Z searched, Y standing", 2, nullptr, [this] { StandingHomeAll(); }},
      {"home-all of three heads, Z1 searched, Z2 next", 1, [this] { ThreeHeads(); }, [this] { StandingHomeAll(); }},
      {"return to the work origin", 3,
       [this] {
         DrvSetAxisPosition(3, -3.0f);
         AwayFromOrigin();
       },
       [this] { frame->m_runCtl.StartReturnToWorkOrigin(); }},
      {"fixed tool setting", 2, [this] { ProbeSetup(); }, [] { StartFixedToolSetting(); }},
      {"tool change", 2, [this] { MultiTool(); }, [this] { frame->OnSelectTool(3); }},
      {"Z-head alignment", 1, [this] { ThreeHeads(); }, [] { StartZHeadAlign(); }},
  };
  for (const StandingHeld& s : sequences) {
    for (const bool alarm : {true, false}) {
      SCOPED_TRACE(std::string(s.name) + (alarm ? ", drive alarm" : ", no alarm"));
      Rest();
      if (s.prepare) s.prepare();
      HoldWorker(s.start);
      if (HasFatalFailure()) return;
      const MachineAction holder = MachineInterlock().Holder();
      ASSERT_NE(holder, MachineAction::None);
      const int event = 256 + s.alarmAxis;
      const int logged = LogCount(event);
      machine->ClearCommandLog();
      if (alarm) {
        machine->SetDriveAlarm(s.alarmAxis, true);
        Monitor(10);
        EXPECT_NE(MachineInterlock().Holder(), holder) << "the hold is revoked";
        gate.Open();
        StandingNoWorker();
        Monitor(10);
        EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
        EXPECT_TRUE(MachineInterlock().IsFree());
        EXPECT_EQ(LogCount(event) - logged, 1);
        machine->SetDriveAlarm(s.alarmAxis, false);
        Monitor(10);
      } else {
        gate.Open();
        EXPECT_TRUE(StandingSomethingSent()) << "the next move goes out";
      }
      StandingUndo();
    }
  }
  Rest();
}

// The second alarm input keeps homing and the go-to off only on an axis
// that has it switched on; a run never starts under it.
TEST_F(StandingStop, TheSecondAlarmInputKeepsOffWhatItIsSwitchedOnFor) {
  const struct {
    const char* name;
    int alarmAxis;   // 0: no alarm
    int switchedOn;  // the axis whose 81524 is on, 0: none
  } inputs[] = {
      {"no alarm", 0, 0},        {"Y, its input off", 2, 0}, {"Y, X's input on", 2, 1},
      {"Y, its input on", 2, 2}, {"X, its input on", 1, 1},  {"Z, its input on", 3, 3},
  };
  const struct {
    const char* name;
    bool isRun;
    std::function<void()> act;
  } starts[] = {
      {"homing", false, [this] { StandingHomeAll(); }},
      {"go-to", false, [this] { GoTo(5.0f); }},
      {"F9", true, [this] { frame->OnHotKey(kHkStart); }},
  };
  for (const auto& in : inputs) {
    for (const auto& s : starts) {
      SCOPED_TRACE(std::string(in.name) + " x " + s.name);
      Rest();
      for (int axis = 1; axis <= 3; ++axis) frame->m_params.SetInt(81524, axis == in.switchedOn ? 1 : 0, axis - 1);
      if (in.alarmAxis) machine->SetSecondAlarm(in.alarmAxis, true);
      Monitor(10);
      for (auto& h : g_axisHomed) h = 1;
      machine->ClearCommandLog();
      gate.Close();
      AsOperator(s.act);
      ASSERT_TRUE(ProcessEventsUntil([this] { return gate.Held() || !AnyWorker(); }, 60000));
      const bool refused = in.alarmAxis != 0 && (s.isRun || in.alarmAxis == in.switchedOn);
      if (refused) {
        EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
        EXPECT_NE(frame->m_runCtl.m_nRunState, 1);
        EXPECT_TRUE(MachineInterlock().IsFree());
      } else {
        EXPECT_FALSE(ForbiddenSends().empty()) << "its move or search goes out";
      }
      gate.Open();
      if (in.alarmAxis) machine->SetSecondAlarm(in.alarmAxis, false);
      for (int axis = 1; axis <= 3; ++axis) frame->m_params.SetInt(81524, 0, axis - 1);
      StandingUndo();
    }
  }
  Rest();
}

// In the simulation mode nothing that moves the real machine starts and
// nothing at all is sent; with the mode off the same actions go out.
TEST_F(StandingStop, TheSimulationModeSendsNothingToTheMachine) {
  const StandingAction actions[] = {
      // Ctrl+n changes over from another tool.
      {"Ctrl+1", [this] { StandingTools(2); }, [this] { frame->OnHotKey(kHkTool1); }},
      {"Ctrl+2", [this] { StandingTools(1); }, [this] { frame->OnHotKey(kHkTool1 + 1); }},
      {"Ctrl+3", [this] { StandingTools(1); }, [this] { frame->OnHotKey(kHkTool1 + 2); }},
      {"Ctrl+4", [this] { StandingTools(3); }, [this] { frame->OnHotKey(kHkTool1 + 3); }},
      {"return to the work origin", [this] { AwayFromOrigin(); },
       [this] { frame->m_runCtl.StartReturnToWorkOrigin(); }},
      {"return to the fixed point", [this] { AwayFromOrigin(); },
       [this] { frame->m_runCtl.StartReturnToFixedPoint(); }},
      {"go-to", nullptr, [this] { GoTo(5.0f); }},
      {"homing", nullptr, [this] { StandingHomeAll(); }},
      {"jog", nullptr, [] { CAxisMotion().StartJog(1, 1); }},
      {"step", nullptr, [] { CAxisMotion().StepMove(2, 1, 1.0f); }},
      {"Z alignment", [this] { ThreeHeads(); }, [] { StartZHeadAlign(); }},
      {"fixed tool setting", [this] { ProbeSetup(); }, [] { StartFixedToolSetting(); }},
      {"floating tool setting", [this] { machine->SetProbeHeight(-8.0); }, [] { StartFloatToolSettingWorker(); }},
      {"cycle's Execute", nullptr, [this] { StandingCycleRun(); }},
  };
  for (const StandingAction& a : actions) {
    for (const bool simulation : {true, false}) {
      SCOPED_TRACE(std::string(a.name) + (simulation ? ", simulation mode" : ", mode off"));
      Rest();
      if (simulation) {
        AsOperator([this] { frame->OnHotKey(kHkSimulate); });
        ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread; }, 60000));
        ASSERT_TRUE(frame->m_runCtl.m_bSimulationMode);
      }
      if (a.prepare) a.prepare();
      machine->ClearCommandLog();
      AsOperator(a.act);
      if (simulation) {
        StandingNoWorker();
        EXPECT_EQ(ForbiddenSends(), std::vector<std::string>{});
        EXPECT_EQ(Codes(), std::vector<uint32_t>{});
        EXPECT_TRUE(MachineInterlock().IsFree());
        EXPECT_TRUE(frame->m_runCtl.m_bSimulationMode) << "the mode stays on";
        SimulationModeOff();
        if (HasFatalFailure()) return;
      } else {
        EXPECT_TRUE(StandingSomethingSent()) << "with the mode off it goes out";
        // What was started ends by itself before the next row.
        for (int i = 0; i < 20000 && !AnyWorker() && machine->Moving(2); ++i) clock.Advance(1);
        Monitor(10);
      }
      StandingUndo();
    }
  }
  Rest();
}

// An operator's step stopped on its way: the machine is free and still
// afterwards, so the go-to that follows moves.
TEST_F(StandingStop, AStoppedStepLeavesTheGoToOpen) {
  AsOperator([] { CAxisMotion().StepMove(2, 1, 20.0f); });
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 22);
  AsOperator([this] { frame->OnHotKey(kHkStop); });
  for (int i = 0; i < 20000 && machine->Moving(2); ++i) clock.Advance(1);
  Monitor(10);
  ASSERT_TRUE(MachineInterlock().IsFree());
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 3);
  ShowStatusMessage(QString(), 0, 1, frame.get());
  machine->ClearCommandLog();
  AsOperator([this] { GoTo(5.0f); });
  StandingNoWorker();
  EXPECT_NE(Message().toStdString(), Text(40354).toStdString()) << "the machine is reported moving";
  EXPECT_FALSE(ForbiddenSends().empty()) << "the go-to's move goes out";
}

}  // namespace
