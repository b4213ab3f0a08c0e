// Run states and their screens, the common pause and stop, and the alarm
// supervision, on the main frame and the simulated machine.

#include <map>

#include "tests/app/runfixture.h"

namespace {

const int kRunButtons[] = {1552, 1553, 1554, 1556, 1557, 1558, 1559};

}  // namespace

TEST_F(RunFrame, EachRunStateShowsItsLayout) {
  Start();
  g_breakpointAvailable = 1;
  struct Case {
    int state;
    bool full;
    int stateText;  // 0: the text is left as it was
    int logCode;    // 0: no entry
    bool manualOn;
    std::vector<int> buttons;
    bool toolSelect;
    const char* setup = "";
  } cases[] = {
      {1, true, 40267, 0, false, {1557, 1559}, false},
      {2, true, 40268, 2, true, {1556, 1559}, false},
      {3, true, 40269, 0, true, {1552, 1553, 1554, 1556, 1558}, true},  // "stopped" only for a run
      {3, true, 0, 0, true, {1552, 1553, 1554, 1556, 1558}, true, "quiet"},
      {3, true, 0, 0, true, {1552, 1553, 1554, 1556, 1558}, true, "finished"},
      {3, false, 0, 0, false, {1554, 1556}, false},
      {5, true, 0, 0, false, {1554, 1557, 1559}, false},
      {6, true, 0, 0, true, {1554, 1556, 1559}, false},
      {7, true, 0, 0, true, {1557, 1559}, false},
      {8, true, 0, 0, true, {1556, 1559}, false},
      {9, true, 0, 0, true, {1557, 1559}, false},
      {10, true, 0, 0, true, {1556, 1559}, false},
      {22, true, 0, 0, false, {1559}, false},
      {23, true, 0, 0, false, {1559}, false},
      {4, true, 0, 0, true, {1552, 1553, 1554, 1556, 1558}, true},  // no such layout
      {11, true, 0, 0, true, {1552, 1553, 1554, 1556, 1558}, true},
  };
  for (const auto& c : cases) {
    frame->m_runCtl.ShowRunState(RunState::Idle, true);  // from the idle layout
    frame->m_bQuietIdle = std::string(c.setup) == "quiet";
    frame->m_bRunFinished = std::string(c.setup) == "finished";
    ShowMachineStateText("-", frame.get());
    const size_t logBefore = LogCodes().size();
    frame->m_runCtl.ShowRunState(StateNo(c.state), c.full);
    const std::string what = std::to_string(c.state) + (c.full ? "" : " partial") + " " + c.setup;
    EXPECT_EQ(MachineState(), c.stateText ? Text(c.stateText) : QString("-")) << what;
    const std::vector<int> all = LogCodes();
    std::vector<int> logged(all.begin() + static_cast<long>(logBefore), all.end());
    EXPECT_EQ(logged, c.logCode ? std::vector<int>{c.logCode} : std::vector<int>{}) << what;
    EXPECT_EQ(plat::GetDlgItem(frame->m_dlgManual, 1063)->isEnabled(), c.manualOn) << what;
    for (int id : kRunButtons) {
      bool expected = std::find(c.buttons.begin(), c.buttons.end(), id) != c.buttons.end();
      EXPECT_EQ(ButtonOn(id), expected) << what << " button " << id;
    }
    EXPECT_EQ((frame->m_dwEnableMenu >> 31) & 1u, c.toolSelect ? 1u : 0u) << what;
    EXPECT_FALSE(frame->m_bQuietIdle) << what;  // the one-shot is used up
  }
  frame->m_runCtl.ShowRunState(RunState::AutoRun, true);
  EXPECT_EQ(frame->GetModeStatic()->text(), Text(40423));
  SaveScreen(frame.get(), "run_state_running");
}

TEST_F(RunFrame, PauseResumeAndStopARun) {
  Start();
  frame->m_params.SetInt(41000, 0);
  auto& run = frame->m_runCtl;
  run.PauseRun();  // idle: nothing
  EXPECT_EQ(run.m_nRunState, 3);
  EXPECT_TRUE(Codes().empty());

  now = 1700000000;
  frame->OnStart();
  ASSERT_EQ(run.m_nRunState, 1);
  const int started = frame->m_runStartTime[0];
  now += 30;
  machine->ClearCommandLog();
  run.PauseRun();
  EXPECT_EQ(run.m_nRunState, 2);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{W(DRV_RUN_STATE)}));
  EXPECT_EQ(machine->CommandLog().back().input[0], 2);
  EXPECT_EQ(MachineState(), Text(40268));
  EXPECT_EQ(LogCodes().back(), 2);
  EXPECT_EQ(frame->m_runStartTime[2], started + 30);
  run.PauseRun();  // already paused: nothing
  EXPECT_EQ(Count(W(DRV_RUN_STATE)), 1);
  SaveScreen(frame.get(), "run_paused");

  // The resume with the spindle stopped sends only the preparation and the
  // run state: the driver goes on where it paused.
  now += 20;
  machine->ClearCommandLog();
  frame->OnStart();
  EXPECT_EQ(run.m_nRunState, 1);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{W(DRV_TOOL_CHANGE_PROMPT), I(1, DRV_OUTPUT), I(2, DRV_OUTPUT),
                                            I(3, DRV_OUTPUT), I(4, DRV_OUTPUT), W(DRV_RUN_STATE)}));
  EXPECT_EQ(frame->m_runStartTime[1], 20);
  now += 5;
  frame->ShowRunTimes();
  EXPECT_EQ(InfoText(1037), "00:00:35");  // 55 s since the start, 20 s of them paused

  // The stop keeps the line reached as the breakpoint.
  g_cycleCount = 3;
  frame->m_nCyclesDone = 1;
  g_currentLine = 120;
  g_piecesDone = 4;
  machine->ClearCommandLog();
  run.StopRun();
  EXPECT_EQ(run.m_nRunState, 3);
  EXPECT_EQ(run.BreakLine(), 120);
  EXPECT_EQ(g_breakpointAvailable, 1);
  EXPECT_TRUE(ButtonOn(1558));
  EXPECT_EQ(g_cycleCount, 1);
  EXPECT_EQ(frame->m_nCyclesDone, 0);
  EXPECT_EQ(frame->m_runStartTime[0], 0);
  auto codes = Codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[0], W(DRV_RUN_STATE));
  EXPECT_EQ(codes[1], Z(DRV_RESTART_VALUES));
  DrvRestartValues kept = machine->KeptRestartValues();
  EXPECT_EQ(kept.piecesDone, 4u);
  EXPECT_EQ(kept.currentLine, 120u);
  EXPECT_EQ(LogCodes().back(), 3);
  EXPECT_EQ(MachineState(), Text(40269));

  // A load forgets the breakpoint for every later idle layout.
  run.SetStartLine(0, 0, true);
  EXPECT_EQ(g_currentLine, 0);
  run.ShowRunState(RunState::Idle, true);
  EXPECT_FALSE(ButtonOn(1558));
}

TEST_F(RunFrame, PausingAndStoppingOtherOperations) {
  Start();
  auto& run = frame->m_runCtl;
  // A return to the work origin: the axes stop, the driver's run state is
  // left alone.
  run.SetRunState(RunState::ReturnToWorkOrigin);
  run.PauseRun();
  EXPECT_EQ(run.m_nRunState, 8);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{DrvCode(0x7, DRV_STOP)}));
  EXPECT_EQ(MachineState(), Text(40268));
  EXPECT_TRUE(ButtonOn(1556));

  machine->ClearCommandLog();
  run.SetRunState(RunState::ReturnToFixedPoint);
  run.StopRun();
  EXPECT_EQ(run.m_nRunState, 3);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{DrvCode(0x7, DRV_STOP)}));
  EXPECT_EQ(Message(), Text(40426));

  // A command execution: the driver is told, the axes are not stopped here.
  machine->ClearCommandLog();
  run.SetRunState(RunState::CommandExecution);
  run.PauseRun();
  EXPECT_EQ(run.m_nRunState, 12);
  run.StopRun();
  EXPECT_EQ(run.m_nRunState, 3);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{W(DRV_RUN_STATE), W(DRV_RUN_STATE)}));

  // Simulation mode without a simulation thread: neither the state nor the
  // log changes, only the partial idle layout is shown.
  machine->ClearCommandLog();
  run.m_bSimulationMode = true;
  run.SetRunState(RunState::SimulationPaused);
  const size_t logged = LogCodes().size();
  run.StopRun();
  EXPECT_EQ(run.m_nRunState, 6);
  EXPECT_EQ(LogCodes().size(), logged);
  EXPECT_TRUE(ButtonOn(1556));
  EXPECT_FALSE(ButtonOn(1552));
  EXPECT_TRUE(Codes().empty());
}

TEST_F(RunFrame, StopWaitsForTheAxesWhileTheMonitorRuns) {
  Start();
  DrvJogAxis(1, 1);
  clock.Advance(200);
  ASSERT_EQ(DrvIsAxisBusy(1), 1);
  frame->m_runCtl.SetRunState(RunState::AutoRun);
  // The driver brings the axes to a stop over time.
  int waits = 0;
  frame->m_runCtl.m_onAxesWait = [&] {
    if (waits++ == 0) DrvStopAxes(1, 2, 3);
    if (waits > 100000) machine->SetEmergencyStop(true);  // never hang the suite
    clock.Advance(10);
  };
  frame->m_runCtl.StopRun();
  EXPECT_GT(waits, 0);
  EXPECT_EQ(DrvIsAxisBusy(1), 0);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
}

TEST_F(RunFrame, SoftLimitLatchesAndStopsTheMachine) {
  Start();
  frame->m_params.SetInt(41000, 0);
  frame->OnStart();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
  machine->ClearCommandLog();
  const int idleEntries = LogCount(3);
  overlay->Set([](StatusOverlay& o) { o.status87 = DrvS87LimitPlusBit(1); });
  for (int check = 0; check < 3; ++check) {
    ShowStatusMessage("-", 0, 1, frame.get());
    frame->m_runCtl.CheckSoftLimits();
    EXPECT_EQ(Message(), Text(40278)) << check;
  }
  EXPECT_EQ(LogCount(27), 1);
  EXPECT_EQ(LogCount(3), idleEntries + 1);  // one change to idle
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_EQ(Count(W(DRV_RUN_STATE)), 1);  // the driver is told to stop the run too
  overlay->Set([](StatusOverlay& o) { o.status87 = 0; });
  frame->m_runCtl.CheckSoftLimits();
  EXPECT_EQ(Message(), "");
  ShowStatusMessage("-", 0, 1, frame.get());
  frame->m_runCtl.CheckSoftLimits();
  EXPECT_EQ(Message(), "-");  // cleared once

  // A limit clearing during the spindle's start leaves its message.
  overlay->Set([](StatusOverlay& o) { o.status87 = DrvS87LimitMinusBit(3); });
  frame->m_runCtl.CheckSoftLimits();
  EXPECT_EQ(Message(), Text(40283));
  EXPECT_EQ(LogCount(32), 1);
  overlay->Set([](StatusOverlay& o) { o.status87 = 0; });
  frame->m_bSpindleStarting = true;
  ShowStatusMessage(Text(40276), 0, 1, frame.get());
  frame->m_runCtl.CheckSoftLimits();
  EXPECT_EQ(Message(), Text(40276));
  frame->m_bSpindleStarting = false;
  ShowStatusMessage("-", 0, 1, frame.get());
  frame->m_runCtl.CheckSoftLimits();
  EXPECT_EQ(Message(), "-");  // the latch was cleared all the same
}

TEST_F(RunFrame, OriginSwitchesAndDriveAlarms) {
  Start();
  auto& run = frame->m_runCtl;
  struct Case {
    uint16_t status86;
    int axis;
    int text, lamp, log;
  } origins[] = {
      {DRV_S86_ORIGIN_AXIS1 << 1, 2, 40412, 2, 0},
      {DRV_S86_ORIGIN_AXIS1, 1, 40411, 1, 263},
  };
  for (const auto& c : origins) {
    run.SetRunState(RunState::AutoRun);
    machine->ClearCommandLog();
    const size_t logged = LogCodes().size();
    overlay->Set([&](StatusOverlay& o) { o.status86 = c.status86; });
    run.CheckOriginSwitches();
    run.CheckOriginSwitches();
    EXPECT_EQ(Message(), Text(c.text));
    EXPECT_TRUE(frame->m_dlgIOPort->Lamp(c.lamp));
    EXPECT_EQ(run.m_nRunState, 3);
    EXPECT_EQ(Count(W(DRV_RUN_STATE)), 1) << c.axis;  // stopped once
    EXPECT_EQ(LogCount(263), c.log ? 1 : 0) << c.axis;
    EXPECT_GT(LogCodes().size(), logged);
    overlay->Set([](StatusOverlay& o) { o.status86 = 0; });
    run.CheckOriginSwitches();
    EXPECT_FALSE(frame->m_dlgIOPort->Lamp(c.lamp));
    EXPECT_EQ(Message(), "");
  }

  // The Z origin switch while idle: message and lamp, no stop, no log; the
  // latch refuses a start while the switch stays made.
  machine->ClearCommandLog();
  overlay->Set([](StatusOverlay& o) { o.status86 = DRV_S86_ORIGIN_AXIS1 << 2; });
  const size_t logged = LogCodes().size();
  run.CheckOriginSwitches();
  EXPECT_EQ(Message(), Text(40413));
  EXPECT_TRUE(frame->m_dlgIOPort->Lamp(3));
  EXPECT_EQ(LogCodes().size(), logged);
  frame->OnStart();
  EXPECT_EQ(run.m_nRunState, 3);
  EXPECT_TRUE(Codes().empty());
  overlay->Set([](StatusOverlay& o) { o.status86 = 0; });
  run.CheckOriginSwitches();

  // A drive alarm on Z while idle: homed flag and mark cleared, lamp, log,
  // no stop; the run times are cleared on every check.
  machine->SetDriveAlarm(3, true);
  frame->m_runStartTime[0] = 99;
  run.CheckDriveAlarms();
  EXPECT_EQ(g_axisHomed[2], 0);
  EXPECT_EQ(g_axisHomed[0], 1);
  EXPECT_FALSE(plat::GetDlgItem(frame->m_wndAutoInfoBar, 1459)->isVisibleTo(frame->m_wndAutoInfoBar));
  EXPECT_TRUE(frame->m_dlgIOPort->Lamp(6));
  EXPECT_EQ(LogCount(259), 1);
  EXPECT_EQ(Message(), Text(40573));
  frame->m_runStartTime[0] = 99;
  run.CheckDriveAlarms();
  EXPECT_EQ(frame->m_runStartTime[0], 0);
  EXPECT_EQ(LogCount(259), 1);
  EXPECT_EQ(Count(W(DRV_RUN_STATE)), 0);
  machine->SetDriveAlarm(3, false);
  run.CheckDriveAlarms();
  EXPECT_FALSE(frame->m_dlgIOPort->Lamp(6));

  // The second alarm input shows nothing and changes nothing.
  machine->SetSecondAlarm(1, true);
  ShowStatusMessage("-", 0, 1, frame.get());
  run.CheckDriveAlarms();
  EXPECT_EQ(Message(), "-");
  EXPECT_EQ(g_axisHomed[0], 1);
}

TEST_F(RunFrame, ZHeadsMustStandInOnePlane) {
  Start();
  frame->m_params.SetInt(31504, 1);
  struct Case {
    uint16_t mask;
    float z1, z3;
    bool ok;
  } cases[] = {
      {0x05, 0.0f, 0.0015f, false},
      {0x05, 0.0f, 0.0005f, true},
      {0x80, 0.0f, 5.0f, true},  // only Z8
      {0x00, 0.0f, 5.0f, true},
  };
  for (const auto& c : cases) {
    frame->m_wZHeadMask = c.mask;
    g_workPos[2] = c.z1;
    g_workPos[4] = c.z3;
    ShowStatusMessage("-", 0, 1, frame.get());
    EXPECT_EQ(frame->m_runCtl.CheckZHeadPlane(), c.ok) << c.mask << " " << c.z3;
    EXPECT_EQ(Message(), c.ok ? QString("-") : "z3" + Text(40882));
  }
  frame->m_params.SetInt(31504, 0);
  EXPECT_TRUE(frame->m_runCtl.CheckZHeadPlane());
}

TEST_F(RunFrame, EmergencyStopActsOncePerActivation) {
  Start();
  frame->m_params.SetInt(41000, 0);
  frame->OnStart();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
  machine->ClearCommandLog();
  machine->SetEmergencyStop(true);
  Monitor(50);
  EXPECT_EQ(LogCount(22), 1);
  EXPECT_EQ(Count(W(DRV_RUN_STATE)), 1);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_TRUE(frame->m_bEStopActive);
  EXPECT_EQ(Message(), Text(40301));
  EXPECT_TRUE(frame->m_dlgIOPort->Lamp(0));
  for (auto& h : g_axisHomed) EXPECT_EQ(h, 0);

  // The end of a spindle sequence while the input is still active leaves
  // the emergency-stop mark set, so no start gets through.
  overlay->Set([](StatusOverlay& o) { o.inputSet = DRV_IN_SPINDLE_STARTING; });
  Monitor(5);
  overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
  Monitor(5);
  EXPECT_TRUE(frame->m_bEStopActive);
  for (auto& h : g_axisHomed) h = 1;
  machine->ClearCommandLog();
  frame->OnStart();
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_EQ(Count(W(DRV_RUN_STATE)), 0);

  machine->SetEmergencyStop(false);
  Monitor(5);
  EXPECT_FALSE(frame->m_bEStopActive);
  EXPECT_FALSE(frame->m_dlgIOPort->Lamp(0));
  EXPECT_EQ(Message(), "");
  ShowStatusMessage("-", 0, 1, frame.get());
  Monitor(10);
  EXPECT_EQ(Message(), "-");  // cleared once
  EXPECT_EQ(LogCount(22), 1);
}

TEST_F(RunFrame, SpindleAlarmStopsTheRunOnce) {
  Start();
  frame->m_params.SetInt(41000, 0);
  frame->OnStart();
  machine->ClearCommandLog();
  machine->SetSpindleAlarm(true);
  Monitor(20);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_EQ(LogCount(260), 1);
  EXPECT_EQ(Count(W(DRV_RUN_STATE)), 1);
  EXPECT_TRUE(frame->m_dlgIOPort->Lamp(8));
  machine->SetSpindleAlarm(false);
  Monitor(5);
  EXPECT_FALSE(frame->m_dlgIOPort->Lamp(8));
}

TEST_F(RunFrame, MonitorDisplaysPositionsAndLines) {
  Start();
  auto showAll = [&] { Monitor(8); };
  // Tiny work values read as 0; others keep their sign.
  DrvSetAxisPosition(1, 0.0004f);
  DrvSetAxisPosition(2, -0.0012f);
  showAll();
  EXPECT_EQ(InfoText(1005), "0.000");
  EXPECT_EQ(InfoText(1010), "-0.001");

  // X is the rotary axis of a rotary table: shown in degrees.
  frame->m_params.SetInt(91500, 1);
  frame->m_params.SetInt(22500, 0);
  frame->m_params.SetInt(91501, 0);
  frame->m_params.SetFloat(22504, 10.0f);
  DrvSetAxisPosition(1, 31.415926f);
  DrvSetAxisPosition(2, 31.415926f);
  showAll();
  EXPECT_EQ(InfoText(1005), "360.000");
  EXPECT_EQ(InfoText(1006), "360.000");
  EXPECT_EQ(InfoText(1010), "31.416");
  EXPECT_NEAR(g_workDegX, 360.0f, 1e-3f);
  frame->m_params.SetFloat(22504, 0.0f);  // no diameter: millimetres, never a division by 0
  DrvSetAxisPosition(1, 5.0f);
  showAll();
  EXPECT_EQ(InfoText(1005), "5.000");
  frame->m_params.SetInt(91500, 0);

  // Several Z heads, none selected: the Z fields keep their text.
  frame->m_params.SetInt(31504, 1);
  frame->m_wZHeadMask = 0;
  const QString z = InfoText(1011);
  DrvSetAxisPosition(3, 7.0f);
  showAll();
  EXPECT_EQ(InfoText(1011), z);
  frame->m_wZHeadMask = 0x04;  // Z3 alone
  DrvSetAxisPosition(5, 2.5f);
  showAll();
  EXPECT_EQ(InfoText(1011), "2.500");
  frame->m_params.SetInt(31504, 0);

  // The program page follows the line of a text program, never of an .eng one.
  frame->m_runCtl.SetRunState(RunState::AutoRun);
  struct Case {
    int type;
    bool follows;
  } cases[] = {{1, true}, {2, false}, {7, false}};
  int line = 10;
  for (const auto& c : cases) {
    frame->m_nProgramType = c.type;
    frame->m_dlgProgramView->SetCurrentLine(-1);
    g_currentLine = ++line;
    frame->m_runCtl.SetRunState(RunState::AutoRunPaused);  // the driver's line is taken only while running
    Monitor(1);
    EXPECT_EQ(frame->m_dlgProgramView->CurrentLine(), c.follows ? line : -1) << c.type;
  }
  frame->m_runCtl.SetRunState(RunState::Idle);
}

// The tool a run uses, between the two texts of the status line: one blank
// on each side in the languages that part words by blanks, none in Chinese.
TEST_F(RunFrame, TheToolInUseStandsApartOnTheStatusLine) {
  Start();
  overlay->Set([](StatusOverlay& o) { o.toolNumber = 1; });
  Monitor(1);
  const struct {
    int language;
    const char* text;
  } cases[] = {
      {0, "正在使用1刀具加工........."},
      {1, "Using 1 Tool Process........."},
      {2, "Đang dùng 1 Gia công dao........."},
      {3, "正在使用1刀具加工........."},
      {4, "Используется инструмент 1 — идёт обработка........."},
  };
  frame->m_nProgramType = 1;
  frame->m_runCtl.SetRunState(RunState::AutoRun);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    g_language = c.language;
    frame->m_nToolMessageCount = 0;
    ShowStatusMessage("-", 0, 1, frame.get());
    frame->UpdateRunProgress();
    EXPECT_EQ(Message(), QString::fromUtf8(c.text));
  }
  frame->m_runCtl.SetRunState(RunState::Idle);
}

TEST_F(RunFrame, SpindleSequencesAndTheDeferredToolPrompt) {
  Start();
  frame->m_params.SetInt(31001, 1);  // the spindle stops on a pause
  frame->OnStart();
  overlay->Set([](StatusOverlay& o) { o.inputSet = DRV_IN_SPINDLE_STARTING; });
  Monitor(5);
  EXPECT_EQ(Message(), Text(40276));
  EXPECT_TRUE(frame->m_dlgIOPort->Lamp(12));
  EXPECT_EQ(g_spindleOn, 1);
  overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
  Monitor(5);
  EXPECT_TRUE(frame->m_bSpindleRunning);

  // A tool-change request pauses and is acknowledged at once; the prompt
  // waits for the spindle to stop.
  machine->ClearCommandLog();
  overlay->Set([](StatusOverlay& o) { o.inputSet = DRV_IN_TOOL_CHANGE_REQUEST; });
  Monitor(1);
  overlay->Set([](StatusOverlay& o) { o.inputSet = DRV_IN_SPINDLE_STOPPING; });
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 2);
  EXPECT_EQ(Count(W(DRV_TOOL_CHANGE_ACK)), 1);
  EXPECT_FALSE(ButtonOn(1556));  // the paused layout comes with the spindle's stop
  Monitor(5);
  EXPECT_EQ(Message(), Text(40285));
  EXPECT_FALSE(frame->m_dlgIOPort->Lamp(12));
  overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
  Monitor(5);
  EXPECT_FALSE(frame->m_bSpindleRunning);
  EXPECT_TRUE(ButtonOn(1556));
  EXPECT_TRUE(Message().startsWith(Text(40414))) << Message().toStdString();
}

// The monitor reads the driver on a schedule: the status block and two
// small reads every pass (the hand-wheel switch only while idle), the
// spindle alarm, the panel buttons and the axes' alarm words every fifth
// pass, the busy bits only while a jog's end is awaited.
TEST_F(RunFrame, EachMonitorPassReadsTheDriverOnItsSchedule) {
  Start();
  const uint16_t status = DRV_STATUS_BLOCK, handwheel = DRV_HANDWHEEL_SWITCH, inputA0 = DRV_INPUT_A0,
                 s86 = DRV_STATUS_86, s87 = DRV_STATUS_87, s88 = DRV_STATUS_88;
  const struct {
    const char* pass;
    RunState state;
    bool fifth;
    bool jogEnd;
    std::map<uint16_t, int> reads;
  } cases[] = {
      {"idle", RunState::Idle, false, false, {{status, 1}, {handwheel, 1}, {inputA0, 1}}},
      {"idle, fifth",
       RunState::Idle,
       true,
       false,
       {{status, 1}, {handwheel, 1}, {inputA0, 1}, {s88, 2}, {s87, 6}, {s86, 3}}},
      {"idle, a jog ending", RunState::Idle, false, true, {{status, 1}, {handwheel, 1}, {inputA0, 1}, {s86, 3}}},
      {"paused run", RunState::AutoRunPaused, false, false, {{status, 1}, {inputA0, 1}}},
      {"paused run, fifth",
       RunState::AutoRunPaused,
       true,
       false,
       {{status, 1}, {inputA0, 1}, {s88, 2}, {s87, 6}, {s86, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pass);
    frame->m_runCtl.SetRunState(c.state);
    g_waitAxesIdle = c.jogEnd ? 1 : 0;
    frame->m_nSpindleTick = c.fifth ? 5 : 0;
    machine->SetLogReads(true);
    machine->ClearCommandLog();
    frame->OnMachineTick();
    machine->SetLogReads(false);
    std::map<uint16_t, int> reads;
    for (uint32_t code : Codes()) ++reads[static_cast<uint16_t>(code & 0xFFFF)];
    EXPECT_EQ(reads, c.reads);
  }
  frame->m_runCtl.SetRunState(RunState::Idle);
}
