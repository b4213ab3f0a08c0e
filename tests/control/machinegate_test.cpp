// "May this start now?": every action the interlock knows, against every run
// state, every holder and the workers of the machine sequences.

#include "control/machinegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/workerslots.h"
#include "tests/control/motionfixture.h"

namespace {

const std::vector<MachineAction> kActions = {
    MachineAction::ProgramRun, MachineAction::CommandRun,       MachineAction::ReturnMove,
    MachineAction::Goto,       MachineAction::Homing,           MachineAction::Jog,
    MachineAction::ZAlign,     MachineAction::ToolSetting,      MachineAction::ToolChange,
    MachineAction::Reset,      MachineAction::ParameterRestore, MachineAction::FrameChange};

const std::vector<RunState> kBusyStates = {RunState::AutoRun,
                                           RunState::AutoRunPaused,
                                           RunState::Simulation,
                                           RunState::SimulationPaused,
                                           RunState::ReturnToWorkOrigin,
                                           RunState::ReturnToWorkOriginPaused,
                                           RunState::ReturnToFixedPoint,
                                           RunState::ReturnToFixedPointPaused,
                                           RunState::CommandExecution,
                                           RunState::CommandExecutionPaused,
                                           RunState::FixedToolSetting,
                                           RunState::FloatingToolSetting,
                                           RunState::SingleAxisMove,
                                           RunState::ZHeadChange};

std::string Cell(MachineAction a, const MachineView& v) {
  return "action " + std::to_string(static_cast<int>(a)) + ", state " + std::to_string(RunStateNumber(v.runState)) +
         ", holder " + std::to_string(static_cast<int>(v.holder)) + (v.simulationMode ? ", simulation mode" : "") +
         (v.limitReleaseOpen ? ", limit release" : "");
}

TEST(MachineGate, OnlyAnIdleMachineThatNothingHoldsStartsAnything) {
  // Every run state but idle refuses every action; so does every holder
  // (the reset's question and the movers that run in the idle state among
  // them), except a jog joining a jog.
  std::vector<MachineAction> holders = kActions;
  for (MachineAction action : kActions) {
    for (RunState state : kBusyStates) {
      MachineView v;
      v.runState = state;
      EXPECT_EQ(MayStart(action, v), StartVerdict::NotIdle) << Cell(action, v);
    }
    for (MachineAction holder : holders) {
      MachineView v;
      v.holder = holder;
      const bool joins = action == MachineAction::Jog && holder == MachineAction::Jog;
      EXPECT_EQ(MayStart(action, v), joins ? StartVerdict::Allowed : StartVerdict::Held) << Cell(action, v);
    }
    MachineView free;
    EXPECT_EQ(MayStart(action, free), StartVerdict::Allowed) << Cell(action, free);
  }
}

TEST(MachineGate, SimulationModeAndTheLimitReleaseWindowKeepTheirActionsOff) {
  struct Case {
    MachineAction action;
    bool inSimulation;   // allowed while the simulation mode is on (idle)
    bool inLimitWindow;  // allowed while the limit switches are off
  } cases[] = {
      {MachineAction::ProgramRun, true, false},   // the start begins the simulation
      {MachineAction::CommandRun, false, false},  // its stop would end only the simulation
      {MachineAction::ReturnMove, false, false},  // it moves the real machine
      {MachineAction::Goto, false, false},       {MachineAction::Homing, false, false},
      {MachineAction::Jog, false, true},  // the way off a limit switch
      {MachineAction::ZAlign, false, false},     {MachineAction::ToolSetting, false, false},
      {MachineAction::ToolChange, false, false},  // so does the tool change of Ctrl+1..4
      {MachineAction::Reset, true, true},        {MachineAction::ParameterRestore, true, true},
      {MachineAction::FrameChange, false, true},
  };
  ASSERT_EQ(std::size(cases), kActions.size());
  for (const Case& c : cases) {
    MachineView sim;
    sim.simulationMode = true;
    EXPECT_EQ(MayStart(c.action, sim), c.inSimulation ? StartVerdict::Allowed : StartVerdict::Simulation)
        << Cell(c.action, sim);
    MachineView window;
    window.limitReleaseOpen = true;
    EXPECT_EQ(MayStart(c.action, window), c.inLimitWindow ? StartVerdict::Allowed : StartVerdict::Held)
        << Cell(c.action, window);
  }
}

TEST(MachineGate, WorkersOfTheSequencesAndMovingAxes) {
  // Each worker that may still run after it gave its hold back (or while it
  // holds in the idle state): what it keeps from starting. An action's own
  // worker answers Busy whatever the run state, so a second press is simply
  // not made; the go-to waits for every sequence and every moving axis.
  struct Case {
    const char* worker;
    bool MachineView::*flag;
    std::vector<MachineAction> busy;
  } cases[] = {
      {"go-to", &MachineView::gotoRunning, {MachineAction::Goto}},
      {"homing", &MachineView::homingRunning, {MachineAction::Goto, MachineAction::Homing}},
      {"floating tool setting", &MachineView::toolSetRunning, {MachineAction::Goto, MachineAction::ToolSetting}},
      {"fixed tool setting", &MachineView::fixedToolSetRunning, {MachineAction::Goto}},
      {"return to the work origin",
       &MachineView::workOriginRunning,
       {MachineAction::Goto, MachineAction::ReturnMove}},
      {"return to the fixed point",
       &MachineView::fixedPointRunning,
       {MachineAction::Goto, MachineAction::ReturnMove}},
      {"tool change", &MachineView::toolChangeRunning, {MachineAction::Goto, MachineAction::ToolChange}},
      {"alignment", &MachineView::zAlignRunning, {MachineAction::ZAlign}},
      {"axis moving", &MachineView::axisMoving, {MachineAction::Goto}},
  };
  for (const Case& c : cases) {
    for (MachineAction action : kActions) {
      MachineView v;
      v.*c.flag = true;
      const bool busy = std::find(c.busy.begin(), c.busy.end(), action) != c.busy.end();
      // The frame does not change under the go-to's move.
      const bool held = !busy && c.flag == &MachineView::gotoRunning && action == MachineAction::FrameChange;
      const StartVerdict want = busy ? StartVerdict::Busy : held ? StartVerdict::Held : StartVerdict::Allowed;
      EXPECT_EQ(MayStart(action, v), want) << c.worker << ", " << Cell(action, v);
    }
  }
  // The own worker decides before the run state: no word while it runs.
  MachineView aligning;
  aligning.zAlignRunning = true;
  aligning.runState = RunState::ZHeadChange;
  EXPECT_EQ(MayStart(MachineAction::ZAlign, aligning), StartVerdict::Busy);
  EXPECT_EQ(RefusalText(MachineAction::ZAlign, StartVerdict::Busy), 0);
  // The go-to tells a moving machine apart from one that is not idle.
  MachineView returning;
  returning.workOriginRunning = true;
  returning.runState = RunState::ReturnToWorkOrigin;
  EXPECT_EQ(MayStart(MachineAction::Goto, returning), StartVerdict::NotIdle);
  EXPECT_EQ(RefusalText(MachineAction::Goto, StartVerdict::NotIdle), 40356);
  EXPECT_EQ(RefusalText(MachineAction::Goto, StartVerdict::Busy), 40354);
  EXPECT_EQ(RefusalText(MachineAction::Goto, StartVerdict::Held), 40354);
  EXPECT_EQ(RefusalText(MachineAction::Homing, StartVerdict::Held), 40356);
}

TEST(MachineGate, TheViewNowFollowsTheInterlockTheSlotsAndTheFrame) {
  MachineInterlock().Reset();
  FakeMotionFrame frame;
  EXPECT_EQ(MayStartNow(frame, MachineAction::Homing), StartVerdict::Allowed);

  const CMachineInterlock::Token jog = MachineInterlock().Take(MachineAction::Jog);
  ASSERT_NE(jog, 0u);
  EXPECT_EQ(MayStartNow(frame, MachineAction::Homing), StartVerdict::Held);
  EXPECT_EQ(MayStartNow(frame, MachineAction::Jog), StartVerdict::Allowed);
  MachineInterlock().Release(jog);

  g_hHomeAllThread = true;
  EXPECT_EQ(MayStartNow(frame, MachineAction::Homing), StartVerdict::Busy);
  EXPECT_EQ(MayStartNow(frame, MachineAction::Goto), StartVerdict::Busy);
  g_hHomeAllThread = false;

  frame.runState = RunState::AutoRun;
  EXPECT_EQ(MayStartNow(frame, MachineAction::FrameChange), StartVerdict::NotIdle);
  EXPECT_FALSE(MachineIdleNow(frame, true));
  frame.runState = RunState::Idle;
  frame.simulation = true;
  EXPECT_EQ(MayStartNow(frame, MachineAction::FrameChange), StartVerdict::Simulation);
  EXPECT_FALSE(MachineIdleNow(frame, false));
  EXPECT_TRUE(MachineIdleNow(frame, true));
  g_hGotoThread = true;
  EXPECT_FALSE(MachineIdleAndStillNow(frame));
  g_hGotoThread = false;
  EXPECT_TRUE(MachineIdleAndStillNow(frame));
}

TEST(MachineGate, AStandingAlarmKeepsMovesAndRunsOff) {
  // Each alarm against every action: the emergency stop and a held stop
  // keep every move and run off, a drive alarm the automatic moves, the
  // second alarm input the runs (and, switched on for its axis, the
  // automatic moves), a spindle alarm the runs; the reset, the restores and
  // the frame changes are recovery steps. The jog of the limit-release
  // window stays the way off a limit switch.
  const std::vector<MachineAction> recovery = {MachineAction::Reset, MachineAction::ParameterRestore,
                                               MachineAction::FrameChange};
  auto among = [](const std::vector<MachineAction>& list, MachineAction a) {
    return std::find(list.begin(), list.end(), a) != list.end();
  };
  enum Keeps { Everything, AutomaticMoves, Runs };
  const struct {
    const char* name;
    StandingAlarms alarms;
    Keeps keeps;
    bool keepsSimulationOff;
  } alarms[] = {
      {"emergency stop", {.eStop = true}, Everything, true},
      {"held stop", {.stopHeld = true}, Everything, true},
      {"drive alarm", {.driveAlarm = true}, AutomaticMoves, true},
      {"second input, off for its axis", {.secondInput = true}, Runs, true},
      {"second input, on for its axis", {.secondInput = true, .secondInputOn = true}, AutomaticMoves, true},
      {"spindle alarm", {.spindleAlarm = true}, Runs, false},
  };
  for (const auto& a : alarms) {
    SCOPED_TRACE(a.name);
    for (MachineAction action : kActions) {
      const bool run = action == MachineAction::ProgramRun || action == MachineAction::CommandRun;
      const bool kept = a.keeps == Everything       ? !among(recovery, action)
                        : a.keeps == AutomaticMoves ? IsAutomaticMove(action)
                                                    : run;
      MachineView v;
      v.alarms = a.alarms;
      EXPECT_EQ(MayStart(action, v), kept ? StartVerdict::Alarm : StartVerdict::Allowed) << Cell(action, v);
    }
    EXPECT_EQ(AlarmKeepsOff(MachineAction::SimulationMode, a.alarms, false), a.keepsSimulationOff);
    EXPECT_FALSE(AlarmKeepsOff(MachineAction::Jog, a.alarms, true)) << "the limit release's jog";
  }
  EXPECT_EQ(RefusalText(MachineAction::ProgramRun, StartVerdict::Alarm), 0) << "the monitor shows the alarm";
}

TEST(MachineGate, AStopSinceTheCommandRefusesEveryActionWithoutAWord) {
  for (MachineAction action : kActions) {
    MachineView v;
    v.stoppedSinceCommand = true;
    EXPECT_EQ(MayStart(action, v), StartVerdict::Stopped) << Cell(action, v);
    EXPECT_EQ(RefusalText(action, StartVerdict::Stopped), 0);
  }
}

TEST(MachineGate, TheSimulationModeIsSwitchedOnOnlyOnAFreeMachine) {
  // Switching it on hands the stop keys to the simulation: refused while
  // anything drives the machine or is about to (a pending cycle). Busy axes
  // and workers are silent; a holder, a pending cycle or a state that is
  // not idle say that the machine is not idle.
  struct Case {
    const char* name;
    void (*set)(MachineView&);
    StartVerdict want;
  } cases[] = {
      {"free", [](MachineView&) {}, StartVerdict::Allowed},
      {"run in its spindle delay",
       [](MachineView& v) {
         v.runState = RunState::AutoRun;
         v.holder = MachineAction::ProgramRun;
       },
       StartVerdict::NotIdle},
      {"paused run", [](MachineView& v) { v.runState = RunState::AutoRunPaused; }, StartVerdict::NotIdle},
      {"return", [](MachineView& v) { v.runState = RunState::ReturnToWorkOrigin; }, StartVerdict::NotIdle},
      {"go-to between moves",
       [](MachineView& v) {
         v.gotoRunning = true;
         v.holder = MachineAction::Goto;
       },
       StartVerdict::Busy},
      {"home-all between searches",
       [](MachineView& v) {
         v.homingRunning = true;
         v.holder = MachineAction::Homing;
       },
       StartVerdict::Busy},
      {"alignment", [](MachineView& v) { v.zAlignRunning = true; }, StartVerdict::Busy},
      {"axis moving", [](MachineView& v) { v.axisMoving = true; }, StartVerdict::Busy},
      {"tool change held", [](MachineView& v) { v.holder = MachineAction::ToolChange; }, StartVerdict::Held},
      {"jog", [](MachineView& v) { v.holder = MachineAction::Jog; }, StartVerdict::Held},
      {"pending cycle", [](MachineView& v) { v.cyclePending = true; }, StartVerdict::Held},
      {"limit-release window", [](MachineView& v) { v.limitReleaseOpen = true; }, StartVerdict::Allowed},
  };
  for (const Case& c : cases) {
    MachineView v;
    c.set(v);
    EXPECT_EQ(MayStart(MachineAction::SimulationMode, v), c.want) << c.name;
  }
  EXPECT_EQ(RefusalText(MachineAction::SimulationMode, StartVerdict::Busy), 0);
  EXPECT_EQ(RefusalText(MachineAction::SimulationMode, StartVerdict::Held), 40356);
  EXPECT_EQ(RefusalText(MachineAction::SimulationMode, StartVerdict::NotIdle), 40356);
}

TEST(MachineGate, HomedEnoughForTheAxesOfTheMove) {
  // Homing required (41000): every axis of the move must have found its
  // origin; the other axes do not count. Without it nothing is asked.
  struct Case {
    int required;
    int homed[3];
    unsigned axes;
    bool want;
  } cases[] = {
      {0, {0, 0, 0}, kAxesXyz, true},   {1, {1, 1, 1}, kAxesXyz, true},
      {1, {1, 1, 0}, kAxesXyz, false},  {1, {0, 1, 1}, kAxesXyz, false},
      {1, {1, 0, 0}, kAxisBitX, true},  {1, {1, 0, 0}, kAxisBitY, false},
      {1, {0, 0, 1}, kAxisBitZ, true},  {1, {1, 1, 0}, kAxisBitX | kAxisBitY, true},
      {2, {1, 1, 0}, kAxisBitZ, false},  // any value but 0 asks for homing
  };
  CSysParam p;
  p.SetDefaults();
  for (const Case& c : cases) {
    p.SetInt(41000, c.required);
    for (int i = 0; i < 3; ++i) g_axisHomed[i] = c.homed[i];
    EXPECT_EQ(HomedEnoughFor(p, c.axes), c.want)
        << "required " << c.required << ", homed " << c.homed[0] << c.homed[1] << c.homed[2] << ", axes " << c.axes;
  }
  for (auto& h : g_axisHomed) h = 0;
}

class MachineGateOnTheMachine : public MotionTest {};

TEST_F(MachineGateOnTheMachine, TheHomingDialogAndTheSimulationSwitchWaitForMovingAxes) {
  // The panel's homing key is not taken while X, Y or Z moves; the menu's
  // dialog opens over moving axes but not while a search of the last
  // dialog still ends; the simulation switch waits for every axis.
  using V = HomingDialogVerdict;
  struct Case {
    const char* name;
    int movingAxis;  // 0: none
    bool searchRuns;
    V panelKey, menu;
    bool simulationSwitch;
  } cases[] = {
      {"still machine", 0, false, V::Open, V::Open, true},
      {"X moves", 1, false, V::AxesMoving, V::Open, false},
      {"Y moves", 2, false, V::AxesMoving, V::Open, false},
      {"Z moves", 3, false, V::AxesMoving, V::Open, false},
      {"a search ends with the axes still", 0, true, V::SearchRuns, V::SearchRuns, true},
      {"a search moves Z", 3, true, V::AxesMoving, V::SearchRuns, false},
  };
  for (const Case& c : cases) {
    if (c.movingAxis) DrvMoveAxis(c.movingAxis, 50.0f);
    if (c.movingAxis) ASSERT_TRUE(machine->Moving(c.movingAxis)) << c.name;
    g_hHomeAllThread = c.searchRuns;
    EXPECT_EQ(MayOpenHomingNow(true), c.panelKey) << c.name;
    EXPECT_EQ(MayOpenHomingNow(false), c.menu) << c.name;
    EXPECT_EQ(MaySwitchSimulationNow(), c.simulationSwitch) << c.name;
    g_hHomeAllThread = false;
    Settle();
  }
}

}  // namespace
