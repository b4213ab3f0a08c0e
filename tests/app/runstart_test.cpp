// The run start and what follows it on the main frame and the simulated
// machine: refusals, the command sets of each kind of start, completion and
// repeated runs, the breakpoint resume, the tool choice, the simulation
// switch, the tool-bar buttons and the monitor's cadences.

#include <QPushButton>
#include <filesystem>
#include <thread>

#include "control/globals.h"
#include "control/workerthread.h"
#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "common/crc32.h"
#include "interp/progrecords.h"
#include "interp/simulation.h"
#include "tests/app/runfixture.h"

namespace {

using Codes_t = std::vector<uint32_t>;

// Appends the lists in the order given. An empty list adds nothing, so a step that goes out only
// in some starts can be written as a conditional list in the middle of an expected sequence.
Codes_t Join(std::initializer_list<Codes_t> parts) {
  Codes_t out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Tool 2 of four tools.
const Codes_t kOutputs = {I(1, DRV_OUTPUT), I(2, DRV_OUTPUT), I(3, DRV_OUTPUT), I(4, DRV_OUTPUT)};

// The fresh-start steps from the orientation to the spindle flags.
Codes_t FreshStartSteps(bool toolSelection, bool threeRecords) {
  // A breakpoint resume sends three records, 85, 8B and 8C in that order; a fresh start or a
  // repeated cycle sends 85 alone.
  Codes_t records =
      threeRecords ? Codes_t{Z(DRV_BREAKPOINT_RECORD_85), Z(DRV_BREAKPOINT_RECORD_8B), Z(DRV_BREAKPOINT_RECORD_8C)}
                   : Codes_t{Z(DRV_BREAKPOINT_RECORD_85)};
  // Axes 3 to 10 give eight work-origin commands, which follow those of axes 1 and 2.
  Codes_t zOrigins;
  for (int axis = 3; axis <= 10; ++axis) zOrigins.push_back(A(axis, DRV_AXIS_WORK_ORIGIN));
  // The tests compare the whole command log with this list, so both content and order count: a
  // command added to, dropped from or moved within the start sequence has to be changed here too.
  // The caller adds what goes out before the orientation and the final run state.
  return Join({{W(DRV_ORIENTATION), W(DRV_RESET_PROGRAM), A(1, DRV_AXIS_START_SPEED), A(1, DRV_AXIS_SPEED),
                A(1, DRV_AXIS_ACCEL), W(DRV_JERK), W(DRV_CORNER_TOLERANCE), W(DRV_RUN_BLOCK),
                W(DRV_REF_CIRCLE_RADIUS), W(DRV_REF_CIRCLE_SPEED), W(DRV_ARC_MIN_SPEED), W(DRV_ARC_MAX_SPEED),
                W(DRV_ARC_RADIUS_TOL), W(DRV_ARC_SPEED_LIMIT), W(DRV_APPROACH_SPEED), W(DRV_APPROACH_DIST),
                W(DRV_CORNER_ACCEL), W(DRV_SPINDLE_START_DELAY), W(DRV_SPINDLE_STOP_DELAY)},
               records,
               toolSelection ? Codes_t{W(DRV_TOOL_SELECTION)} : Codes_t{},
               {A(1, DRV_AXIS_WORK_ORIGIN), A(2, DRV_AXIS_WORK_ORIGIN)},
               zOrigins,
               {A(3, DRV_AXIS_LIFT_SPEED), A(3, DRV_AXIS_PLUNGE_SPEED), W(DRV_PARAM_A6), I(1, DRV_STOP_ACTION),
                I(2, DRV_STOP_ACTION), I(1, DRV_LIFT_AMOUNT), I(2, DRV_LIFT_AMOUNT), W(DRV_SAFE_HEIGHT),
                A(3, DRV_APPROACH_DIST), A(3, DRV_AXIS_SLOWDOWN_SPEED), W(DRV_SPINDLE_STOP_FLAGS)}});
}

// Only the line differs between the records. Plane 17 is set so that a record read from the break
// file can be told from the default record, which the resume test expects to carry plane 23.
BreakpointRecord Brk(int line) {
  BreakpointRecord r{};
  r.line = line;
  r.tool = 2;
  r.plane = 17;
  r.wcs = 54;
  return r;
}

}  // namespace

// Start() ends with reads left out of the log and the log cleared, so the comparison sees only the
// commands this start sends. An unexpected extra command fails the test just as a missing one
// does.
TEST_F(RunFrame, FreshStartSendsTheRunStartSet) {
  Start();
  frame->m_bSpindleRunning = true;
  frame->OnStart();
  EXPECT_EQ(Codes(),
            Join({{W(DRV_TOOL_CHANGE_PROMPT)}, kOutputs, FreshStartSteps(true, false), {W(DRV_RUN_STATE)}}));
  // Throughout these tests the run state reads 1 during an automatic run, 2 in a pause, 3 when
  // idle and 11 while a command is executed.
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
  const auto log = machine->CommandLog();
  // Entry 0 of the log is the tool-change prompt, so entries 1 to 4 are outputs 1 to 4. Start()
  // selected tool 2, hence a 1 at entry 2 and a 0 at entry 1.
  EXPECT_EQ(log[2].input[0], 1);  // output 2 on, the others off
  EXPECT_EQ(log[1].input[0], 0);
  const DrvRunBlock& b = frame->m_runCtl.RunBlock();
  EXPECT_EQ(std::u16string(b.programPath), u"\\硬盘2\\ProcessFile\\part.nc");
  // The largest signed 32-bit number: without a chosen range the end line lies beyond the
  // program's last line.
  EXPECT_EQ(b.endLine, 0x7FFFFFFF);
  EXPECT_EQ(LogCodes().back(), 1);  // the spindle runs: the start is logged
  EXPECT_EQ(InfoText(32926), "0/1");
  EXPECT_EQ(MachineState(), Text(40267));
  EXPECT_TRUE(ButtonOn(1557));
  EXPECT_FALSE(ButtonOn(1556));
  // Start while running does nothing.
  machine->ClearCommandLog();
  frame->m_runCtl.StartAutoRun(false);
  EXPECT_TRUE(Codes().empty());
}

TEST_F(RunFrame, StartRefusalsInTheirOrder) {
  Start();
  // Every reason to refuse at once; each is taken away after its refusal.
  namespace fs = std::filesystem;
  // The storage folder is renamed rather than deleted, so that the program file written by Start()
  // is back in place when the step for the data root undoes it.
  const std::string disk = root.dir() + "/硬盘2";
  overlay->Set([](StatusOverlay& o) {
    o.status86 = DRV_S86_BUSY_AXIS1;
    o.status88 = DRV_S88_SPINDLE_ALARM;
    o.status87 = DrvS87DriveAlarmBit(2);
  });
  fs::rename(disk, disk + ".away");
  g_importAndLoadPending = 0;
  frame->m_strProgramPath.clear();
  frame->m_bEStopActive = true;
  frame->m_params.SetInt(41000, 1);
  g_axisHomed[1] = 0;

  // The table's order is the order of the checks under test. At each step the reasons further down
  // still hold, so the outcome must come from the topmost one left. At "no data root", for
  // example, the missing program and the drive alarm are present too, yet message 40457 has to
  // appear.
  struct Step {
    const char* what;
    int message;  // 0: the message is left as it was; -1: cleared
    int box;
    // Whether the refusal sets the start of the range back to 0. A busy machine and a pending
    // import leave it alone; the other six reasons reset it.
    bool rangeReset;
    std::function<void()> remove;
  } steps[] = {
      {"busy", 0, 0, false, [&] { overlay->Set([](StatusOverlay& o) { o.status86 = 0; }); }},
      {"spindle alarm", 0, 0, true, [&] { overlay->Set([](StatusOverlay& o) { o.status88 = 0; }); }},
      {"no data root", 40457, 0, true, [&] { fs::rename(disk + ".away", disk); }},
      {"import", 40577, 0, false, [&] { g_importAndLoadPending = -1; }},
      {"no program", 40271, 0, true, [&] { frame->m_strProgramPath = programPath; }},
      {"drive alarm", 40572, 0, true, [&] { overlay->Set([](StatusOverlay& o) { o.status87 = 0; }); }},
      {"emergency stop", 0, 0, true, [&] { frame->m_bEStopActive = false; }},
      {"not homed", -1, 40323, true, [&] { g_axisHomed[1] = 1; }},
  };
  for (const auto& s : steps) {
    // The range start of 50, the empty box list and the "-" message are planted anew for each
    // step. They make "left untouched" distinguishable from "reset" or "cleared", and keep one
    // step's outcome from passing for the next one's.
    frame->m_nRangeStart = 50;
    boxes.clear();
    ShowStatusMessage("-", 0, 1, frame.get());
    frame->m_runCtl.StartAutoRun(false);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3) << s.what;
    EXPECT_EQ(Message(), s.message > 0 ? Text(s.message) : s.message < 0 ? QString() : QString("-")) << s.what;
    EXPECT_EQ(boxes, s.box ? std::vector<int>{s.box} : std::vector<int>{}) << s.what;
    EXPECT_EQ(frame->m_nRangeStart, s.rangeReset ? 0 : 50) << s.what;
    EXPECT_TRUE(Codes().empty()) << s.what;  // only queries reached the driver
    // Runs after the checks, so that the next pass meets the next reason in the table.
    s.remove();
  }
  // With the eight reasons gone the same call succeeds, which shows that none of the refusals left
  // anything behind that blocks a later start.
  frame->m_runCtl.StartAutoRun(false);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);

  // A path longer than the run block holds is refused like a missing program.
  frame->m_runCtl.StopRun();
  // The stop before this brings the controller back to idle, since a start during a run is
  // ignored. Clearing the log afterwards makes the empty log below speak for the refused start
  // alone.
  machine->ClearCommandLog();
  frame->m_strProgramPath = "\\硬盘2\\ProcessFile\\" + std::string(90, 'p') + ".nc";
  frame->m_runCtl.StartAutoRun(false);
  EXPECT_EQ(Message(), Text(40271));
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_TRUE(Codes().empty());
}

TEST_F(RunFrame, OrientationIsConfirmedFirst) {
  Start();
  frame->m_wOrientation = 2;
  answer = false;
  // A value other than 0, so that the reset caused by the declined question can be seen.
  frame->m_nRangeStart = 7;
  frame->OnStart();
  EXPECT_EQ(questions, std::vector<int>{29});
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_EQ(frame->m_nRangeStart, 0);
  // Nothing goes out before the answer: the run takes the machine after it.
  EXPECT_TRUE(Codes().empty());
  // A declined start must not keep the interlock, as no run would follow to release it.
  EXPECT_TRUE(MachineInterlock().IsFree());
  answer = true;
  frame->OnStart();
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
}

TEST_F(RunFrame, BreakpointResumeSendsTheRecordsOfItsLine) {
  Start();
  WriteBreakFile(GetBreakFilePath(), {Brk(0), Brk(10001), Brk(20002)});
  auto& run = frame->m_runCtl;
  run.ResumeFromBreakpoint();
  EXPECT_EQ(boxes, std::vector<int>{40296});  // no breakpoint line, though the file is there
  boxes.clear();

  // Tool 3 is given here while the records carry tool 2, so the check of the first command shows
  // which of the two is sent.
  run.SetStartLine(15000, 3, false);
  answer = false;
  run.ResumeFromBreakpoint();
  EXPECT_EQ(questions, std::vector<int>{9});
  EXPECT_TRUE(Codes().empty());

  answer = true;
  // Asks for the track to be cleared at a start, with a point already drawn. The resume must keep
  // that point in spite of the flag and must leave the flag set for the next fresh start.
  g_clearTrackOnStart = true;
  frame->m_trackView.m_fCurX = 1;
  frame->m_trackView.AddRunPoint();
  run.ResumeFromBreakpoint();
  // In a resume the tool selection goes out first, ahead of the prompt and the outputs. That is
  // why the fresh-start steps are built without it, but with the three records.
  EXPECT_EQ(Codes(), Join({{W(DRV_TOOL_SELECTION), W(DRV_TOOL_CHANGE_PROMPT)},
                           kOutputs,
                           FreshStartSteps(false, true),
                           {W(DRV_RUN_STATE)}}));
  const auto log = machine->CommandLog();
  uint16_t tool;
  std::memcpy(&tool, log[0].input.data(), 2);
  EXPECT_EQ(tool, 3);  // the breakpoint's tool
  // Gives the last logged record with this code, or a zeroed one if there is none. Whether the
  // codes were sent at all is checked by the comparison above.
  auto recordOf = [&](uint32_t code) {
    BreakpointRecord r{};
    for (const auto& e : log)
      if (e.code == code) std::memcpy(&r, e.input.data(), sizeof r);
    return r;
  };
  EXPECT_EQ(recordOf(Z(DRV_BREAKPOINT_RECORD_85)).line, 10001);
  EXPECT_EQ(recordOf(Z(DRV_BREAKPOINT_RECORD_8C)).line, 0);
  EXPECT_EQ(recordOf(Z(DRV_BREAKPOINT_RECORD_8B)).plane, 23);  // the default record
  EXPECT_EQ(run.RunBlock().startLine, 15000);
  EXPECT_EQ(run.m_nRunState, 1);
  // A resume uses the breakpoint up: the line and the availability flag are both cleared once the
  // run has started, while the run block keeps the 15000.
  EXPECT_EQ(run.BreakLine(), 0);
  EXPECT_EQ(g_breakpointAvailable, 0);
  EXPECT_EQ(frame->m_nRangeStart, 0);
  EXPECT_GT(frame->m_trackView.WorldCount(), 0);  // the path so far stays
  EXPECT_TRUE(g_clearTrackOnStart);
}

TEST_F(RunFrame, CommandExecutionRunsWithoutAProgram) {
  Start();
  // A point on the track, so that the count of 0 after the start shows the track was cleared.
  frame->m_trackView.m_fCurX = 1;
  frame->m_trackView.AddRunPoint();
  // The cycle's Execute has taken the machine before its start set.
  ASSERT_NE(MachineInterlock().Take(MachineAction::CommandRun), 0u);
  frame->m_runCtl.SetRunState(RunState::CommandExecution);
  frame->m_runCtl.StartAutoRun(false);
  // Between the outputs and the run state only the program reset goes out; the speeds, records and
  // origins of a fresh start are not sent.
  EXPECT_EQ(Codes(), Join({{W(DRV_TOOL_CHANGE_PROMPT)}, kOutputs, {W(DRV_RESET_PROGRAM), W(DRV_RUN_STATE)}}));
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 11);
  EXPECT_TRUE(frame->m_strProgramPath.empty());
  EXPECT_EQ(frame->m_trackView.WorldCount(), 0);
  EXPECT_EQ(frame->m_runCtl.RunBlock().programPath[0], u'\0');
  // One monitor pass is enough to change the program type from the 1 set by Start() to 2.
  Monitor(1);
  EXPECT_EQ(frame->m_nProgramType, 2);
}

TEST_F(RunFrame, RepeatedRunsCountPiecesAndCycles) {
  Start();
  frame->m_params.SetInt(12014, 1);
  // Three runs in total, the first included. The interval of 1 corresponds to the 100 monitor runs
  // counted out below.
  g_cycleCount = 3;
  g_cycleInterval = 1;
  g_piecesDone = 0;
  // With the current line held at 100 of 200 the run stands half-way, so the "100%" expected later
  // has to come from the completion and not from the line count.
  frame->m_nProgramLines = 200;
  frame->OnStart();
  for (int cycle = 1; cycle <= 3; ++cycle) {
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 1) << cycle;
    g_currentLine = 100;
    // The displays are refreshed every 8th run, so eight runs contain one refresh wherever the
    // count stands.
    Monitor(8);
    EXPECT_TRUE(InfoText(1033).startsWith("G54  G")) << cycle;  // work system and motion code
    overlay->Set([](StatusOverlay& o) {
      o.inputSet = DRV_IN_RUN_ENDED;
      o.endCode = DRV_END_CODE_NORMAL;
    });
    ASSERT_TRUE(MonitorUntilState(3)) << cycle;
    // The end bit is taken away before the next cycle starts; left set, it would end that run at
    // once.
    overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
    EXPECT_EQ(InfoText(32926), QString("%1/3").arg(cycle));
    EXPECT_EQ(g_piecesDone, cycle);
    EXPECT_EQ(InfoText(1044), QString::number(cycle));
    EXPECT_EQ(InfoText(1534), "100%");
    EXPECT_EQ(Message(), Text(40284));
    EXPECT_EQ(LogCount(21), cycle);
    EXPECT_EQ(machine->KeptRestartValues().piecesDone, static_cast<uint32_t>(cycle));
    EXPECT_EQ(g_netRunFinished, 1);
    EXPECT_TRUE(ButtonOn(1556));
    if (cycle == 3) break;
    // The next cycle after the pause between cycles (100 monitor runs).
    machine->ClearCommandLog();
    // MonitorUntilState returns right after the run that reached idle, so counting starts there:
    // 99 further runs must not start the cycle and the 100th must.
    Monitor(99);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3) << "not before the interval";
    Monitor(1);
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
    // A repeated cycle differs from the first start in two places: the work offset goes out before
    // the orientation, and the tool selection is left out.
    EXPECT_EQ(Codes(), Join({{W(DRV_TOOL_CHANGE_PROMPT)},
                             kOutputs,
                             {Z(DRV_WORK_OFFSET)},
                             FreshStartSteps(false, false),
                             {W(DRV_RUN_STATE)}}));
  }
  EXPECT_EQ(g_cycleCount, 1);
  EXPECT_EQ(frame->m_nCyclesDone, 0);
  EXPECT_FALSE(frame->m_bNextCyclePending);
  // Three intervals' worth of monitor runs, in which no fourth run may start.
  Monitor(300);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_EQ(InfoText(1033), "G54");  // idle: the work system alone again
  SaveScreen(frame.get(), "run_finished_three_cycles");
}

// A run the driver ends with an error made no piece: it ends like any run
// (idle, logged, the driver told) but is neither counted nor shown complete.
TEST_F(RunFrame, AProgramErrorEndsTheRunWithoutCountingIt) {
  Start();
  frame->OnStart();
  // The end code and the error line reach the monitor through the status block, and the log entry
  // has to carry them as its code 5 and its detail 42.
  overlay->Set([](StatusOverlay& o) {
    o.inputSet = DRV_IN_RUN_ENDED;
    o.endCode = 5;
    o.errorLine = 42;
  });
  ASSERT_TRUE(MonitorUntilState(3));
  EXPECT_EQ(g_piecesDone, 0);
  EXPECT_NE(InfoText(1534), "100%");
  EXPECT_EQ(g_netRunFinished, 1);
  const auto events = frame->m_log.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().code, 5);
  EXPECT_EQ(events.back().detail, 42);
  // Entry 21 is the one that the counted runs of the previous test write once per piece.
  EXPECT_EQ(LogCount(21), 0);
}

TEST_F(RunFrame, AfterMachiningTheMachineReturns) {
  Start();
  // Action 2 sends the machine back, action 1 tries to but its thread cannot start, which brings
  // up box 40246, and action 0 does nothing.
  struct Case {
    int action;
    bool failStart;
    int box;
  } cases[] = {{2, false, 0}, {1, true, 40246}, {0, false, 0}};
  for (const auto& c : cases) {
    frame->m_params.SetInt(12000, c.action);
    boxes.clear();
    frame->m_runCtl.StartAutoRun(false);
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
    // Set only after the run has started and lifted as soon as it ends, so that the failure hits
    // the thread of the return and nothing else.
    FailWorkerStartsForTest(c.failStart);
    overlay->Set([](StatusOverlay& o) {
      o.inputSet = DRV_IN_RUN_ENDED;
      o.endCode = DRV_END_CODE_NORMAL;
    });
    ASSERT_TRUE(MonitorUntilState(3));
    FailWorkerStartsForTest(false);
    overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
    EXPECT_EQ(boxes, c.box ? std::vector<int>{c.box} : std::vector<int>{}) << c.action;
    // A return shows either as a state other than idle or as a live thread. One of them must be
    // there for action 2, and neither for a failed start or for action 0.
    EXPECT_EQ(frame->m_runCtl.m_nRunState != RunState::Idle || g_workOriginThread, c.action == 2) << c.action;
    // Whatever the return has done, the machine is brought to rest.
    ASSERT_TRUE(ProcessEventsUntil([] { return !g_workOriginThread && !g_fixedPointThread; }, 60000));
    if (frame->m_runCtl.m_nRunState != RunState::Idle) frame->m_runCtl.StopRun();
    // A busy axis makes a start refuse, so the next case needs the axes at rest. The loop stops
    // early once they are and is bounded at 10000 steps of 10 ms, 100 s of machine time.
    for (int i = 0; i < 10000 && (DrvIsAxisBusy(1) == 1 || DrvIsAxisBusy(2) == 1 || DrvIsAxisBusy(3) == 1); ++i)
      clock.Advance(10);
  }
}

TEST_F(RunFrame, AStopCancelsTheWaitingCycle) {
  Start();
  frame->m_params.SetInt(12014, 1);
  // `stop` acts while the next cycle is waiting; `release` undoes it after the checks. For the
  // emergency stop that takes a few monitor runs to notice the release, and the homed flags are
  // set again.
  struct Case {
    const char* what;
    std::function<void()> stop, release;
  } cases[] = {
      {"stop", [&] { frame->m_runCtl.StopRun(); }, [] {}},
      {"emergency stop", [&] { machine->SetEmergencyStop(true); },
       [&] {
         machine->SetEmergencyStop(false);
         Monitor(5);
         for (auto& h : g_axisHomed) h = 1;
       }},
  };
  for (const auto& c : cases) {
    g_cycleCount = 2;
    g_cycleInterval = 1;
    frame->m_runCtl.StartAutoRun(false);
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 1) << c.what;
    overlay->Set([](StatusOverlay& o) {
      o.inputSet = DRV_IN_RUN_ENDED;
      o.endCode = DRV_END_CODE_NORMAL;
    });
    ASSERT_TRUE(MonitorUntilState(3)) << c.what;
    overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
    // Without a waiting cycle the stop would have nothing to cancel and the checks below would
    // prove nothing.
    ASSERT_TRUE(frame->m_bNextCyclePending) << c.what;
    c.stop();
    Monitor(300);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3) << c.what;
    EXPECT_FALSE(frame->m_bNextCyclePending) << c.what;
    // The cancelled repetition falls back to a single run, so a later start does not carry on with
    // the old count.
    EXPECT_EQ(g_cycleCount, 1) << c.what;
    c.release();
  }
}

TEST_F(RunFrame, TheNextCycleChecksLikeAnyStart) {
  Start();
  frame->m_params.SetInt(12014, 1);
  // `cause` is applied only after the first run has ended, so that run starts normally and only
  // the automatic start of the second cycle meets the obstacle.
  struct Case {
    const char* what;
    std::function<void()> cause, remove;
    int box;
  } cases[] = {
      {"emergency stop", [&] { frame->m_bEStopActive = true; }, [&] { frame->m_bEStopActive = false; }, 0},
      {"drive alarm", [&] { machine->SetDriveAlarm(1, true); },
       [&] {
         machine->SetDriveAlarm(1, false);
         Monitor(5);
       },
       0},
      {"not homed",
       [&] {
         frame->m_params.SetInt(41000, 1);
         g_axisHomed[0] = 0;
       },
       [&] {
         frame->m_params.SetInt(41000, 0);
         g_axisHomed[0] = 1;
       },
       40323},
  };
  for (const auto& c : cases) {
    g_cycleCount = 2;
    g_cycleInterval = 1;
    boxes.clear();
    frame->m_runCtl.StartAutoRun(false);
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 1) << c.what;
    overlay->Set([](StatusOverlay& o) {
      o.inputSet = DRV_IN_RUN_ENDED;
      o.endCode = DRV_END_CODE_NORMAL;
    });
    ASSERT_TRUE(MonitorUntilState(3)) << c.what;
    overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
    c.cause();
    machine->ClearCommandLog();
    // The interval takes 100 runs; the other 20 are a margin in which a refused cycle could still
    // show itself by starting late.
    Monitor(120);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3) << c.what;
    EXPECT_EQ(Count(W(DRV_RUN_STATE)), 0) << c.what;
    // A refused cycle ends the repetition: it is not tried again when the cause goes away.
    EXPECT_EQ(g_cycleCount, 1) << c.what;
    EXPECT_EQ(boxes, c.box ? std::vector<int>{c.box} : std::vector<int>{}) << c.what;
    c.remove();
  }
}

TEST_F(RunFrame, ToolChangeRequestNamesTheToolSafely) {
  Start();
  ToolIndexEntry e{};
  std::strcpy(e.text, "T1 D6");
  e.tool = 1;
  frame->m_progFiles.SetToolEntry(0, e);
  g_toolEntryCount = 1;
  frame->m_params.SetInt(31001, 0);
  // Only tool 1 is in the list, so it is named by its text "T1 D6". A number without an entry, 0
  // and 25 included, is shown as "T" and the number.
  struct Case {
    int tool;
    QString name;
  } cases[] = {{1, "T1 D6"}, {2, "T2"}, {25, "T25"}, {0, "T0"}};
  for (const auto& c : cases) {
    frame->m_runCtl.StartAutoRun(false);
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
    machine->ClearCommandLog();
    overlay->Set([&](StatusOverlay& o) {
      o.inputSet = DRV_IN_TOOL_CHANGE_REQUEST;
      o.toolNumber = c.tool;
    });
    Monitor(1);
    overlay->Set([](StatusOverlay& o) {
      o.inputSet = 0;
      o.toolNumber = -1;
    });
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 2) << c.tool;
    EXPECT_EQ(Message(), Text(40414) + c.name + Text(40415)) << c.tool;
    // The request is acknowledged exactly once. The overlay is withdrawn after the single monitor
    // run, so no second request is seen.
    EXPECT_EQ(Count(W(DRV_TOOL_CHANGE_ACK)), 1) << c.tool;
    frame->m_runCtl.StopRun();
  }
  // The tool text of a run never reads past the list.
  g_toolEntryCount = 500;
  frame->m_runCtl.StartAutoRun(false);
  Monitor(10);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
  g_toolEntryCount = 0;
}

TEST_F(RunFrame, ToolForTheStartLineComesFromTheToolList) {
  Start();
  g_programSize = 500;
  g_toolSelection = 9;
  std::vector<ToolIndexEntry> list(3);
  const int tools[3][2] = {{1, 5}, {2, 100}, {3, 300}};
  for (int i = 0; i < 3; ++i) {
    list[static_cast<size_t>(i)].tool = tools[i][0];
    list[static_cast<size_t>(i)].line = tools[i][1];
  }
  WriteToolIndexFile(GetToolIndexPath(), list);
  // The tool sent is the last one whose line is not past the start: 101 gives tool 2 and 301 gives
  // tool 3. Start 0 lies before the first entry and still gives tool 1, while 500, the program
  // size itself, sends nothing.
  struct Case {
    int start, sent;  // 0: nothing sent
  } cases[] = {{0, 1}, {101, 2}, {301, 3}, {500, 0}};
  for (const auto& c : cases) {
    machine->ClearCommandLog();
    frame->m_nRangeStart = c.start;
    // The result is false even where a tool is sent, so only the command log tells the cases
    // apart.
    EXPECT_FALSE(frame->LoadToolIndexFile());
    const auto log = machine->CommandLog();
    if (c.sent == 0) {
      EXPECT_TRUE(log.empty()) << c.start;
      continue;
    }
    ASSERT_EQ(log.size(), 1u) << c.start;
    EXPECT_EQ(log[0].code, W(DRV_TOOL_SELECTION));
    EXPECT_EQ(log[0].input[0], c.sent) << c.start;
  }
  EXPECT_EQ(g_toolSelection, 9);  // the selection itself is not changed
  // A damaged list is deleted and changes nothing.
  std::vector<uint8_t> junk(60, 7);
  junk.insert(junk.end(), {1, 2, 3, 4, '8', '8', 0});
  plat::WriteFileAtomic(GetToolIndexPath(), junk);
  machine->ClearCommandLog();
  EXPECT_FALSE(frame->LoadToolIndexFile());
  EXPECT_TRUE(Codes().empty());
  EXPECT_FALSE(plat::FileExists(GetToolIndexPath()));
}

TEST_F(RunFrame, SelectingAToolByHand) {
  Start();
  g_toolSelection = 2;
  g_toolOutputOn = false;
  // Choosing the tool already selected switches its output: on with the first call, off with the
  // second, and no tool change is started.
  frame->OnSelectTool(2);
  EXPECT_TRUE(frame->m_wndMenuBar->ToolSelected(2));
  EXPECT_EQ(Codes(), (Codes_t{I(2, DRV_OUTPUT)}));
  EXPECT_EQ(machine->CommandLog().back().input[0], 1);
  frame->OnSelectTool(2);
  EXPECT_FALSE(frame->m_wndMenuBar->ToolSelected(2));
  EXPECT_EQ(machine->CommandLog().back().input[0], 0);
  EXPECT_FALSE(g_toolOutputOn);

  machine->ClearCommandLog();
  g_toolSelection = 1;
  frame->OnSelectTool(3);
  EXPECT_EQ(g_toolChangeTarget, 3);
  EXPECT_EQ(g_toolChangeFrom, 1);
  EXPECT_TRUE(g_toolOutputOn);
  // Choosing another tool only records the target and the origin and starts the thread; the call
  // itself sends nothing.
  EXPECT_TRUE(Codes().empty());
  // The change has to finish before the next choice, which tests a thread that cannot be started.
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_toolChangeThread; }, 60000));

  FailWorkerStartsForTest(true);
  frame->OnSelectTool(4);
  FailWorkerStartsForTest(false);
  EXPECT_EQ(boxes, std::vector<int>{40246});
  EXPECT_FALSE(g_toolChangeThread);

  // With a software limit passed only the marks are refreshed.
  overlay->Set([](StatusOverlay& o) { o.status87 = DrvS87LimitPlusBit(2); });
  machine->ClearCommandLog();
  g_toolSelection = 3;
  frame->OnSelectTool(1);
  // The marks follow the current selection, tool 3, and not the tool 1 that was asked for.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(frame->m_wndMenuBar->ToolSelected(k), k == 3);
  EXPECT_TRUE(Codes().empty());
}

TEST_F(RunFrame, SimulateSwitchesTheModeOnAndOff) {
  Start();
  auto& run = frame->m_runCtl;
  // Start() removed this timer. It is set again so that the simulation has one to take away, with
  // a period of 60 s so that it does not fire during the test.
  frame->Msg().SetTimer(1, 60000);
  QPushButton* simulate = frame->m_wndMainToolBar->Button(1554);
  simulate->click();
  EXPECT_TRUE(run.m_bSimulationMode);
  EXPECT_EQ(LogCodes().back(), 4);
  EXPECT_FALSE(frame->Msg().HasTimer(1));  // the simulation owns the time
  EXPECT_EQ(run.GetProgramPath(), programPath);
  EXPECT_TRUE(ButtonOn(1557));
  EXPECT_FALSE(ButtonOn(1556));
  SaveScreen(frame.get(), "run_simulation_on");
  simulate->click();  // the second press switches the mode off
  EXPECT_FALSE(run.m_bSimulationMode);
  EXPECT_EQ(run.m_nRunState, 3);
  // The end of the simulation gives the monitor its timer back.
  ProcessEventsUntil([&] { return frame->Msg().HasTimer(1) && !g_simThread; }, 2000);
  EXPECT_TRUE(frame->Msg().HasTimer(1));
  EXPECT_EQ(run.m_nRunState, 3);
  EXPECT_TRUE(ButtonOn(1552));
  frame->Msg().KillTimer(1);

  // Refusals: no program; a motion alarm.
  frame->m_strProgramPath.clear();
  run.StartSimulation();
  EXPECT_EQ(boxes, std::vector<int>{40271});
  frame->m_strProgramPath = programPath;
  overlay->Set([](StatusOverlay& o) { o.inputSet = 0x1000; });
  run.StartSimulation();
  EXPECT_FALSE(run.m_bSimulationMode);
  EXPECT_TRUE(run.IsMotionAlarm());
  // The twelve bits below 0x1000 are all set and still give no motion alarm.
  overlay->Set([](StatusOverlay& o) { o.inputSet = 0x0FFF; });
  EXPECT_FALSE(run.IsMotionAlarm());
  overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
}

TEST_F(RunFrame, ToolBarButtonsDriveARun) {
  Start();
  auto* bar = frame->m_wndMainToolBar;
  bar->Button(1556)->click();
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
  SaveScreen(frame.get(), "run_started_from_tool_bar");
  bar->Button(1557)->click();
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 2);
  bar->Button(1556)->click();
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
  g_currentLine = 7;
  bar->Button(1559)->click();
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_TRUE(ButtonOn(1558));
  SaveScreen(frame.get(), "run_stopped_with_breakpoint");
  answer = true;
  bar->Button(1558)->click();
  EXPECT_EQ(questions, std::vector<int>{9});
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
  EXPECT_EQ(frame->m_runCtl.RunBlock().startLine, 7);
}

TEST_F(RunFrame, PanelButtonsStartAndStop) {
  Start();
  const int dialogs = g_dialogOpen;
  g_dialogOpen = 1;  // a dialog is open: the start button does nothing
  machine->SetExternalStart(true);
  // The panel buttons are read every 5th run, so five runs contain one reading. The start is
  // posted as an event, hence the event processing afterwards.
  MonitorAndPosted(5);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_TRUE(frame->m_dlgIOPort->Lamp(9));
  // The start button is still held from before: once the dialog is closed, the same press starts
  // the run.
  g_dialogOpen = 0;
  MonitorAndPosted(5);
  machine->SetExternalStart(false);
  g_dialogOpen = dialogs;
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
  machine->SetExternalStop(true);
  // Plain monitor runs are enough here, because the stop acts within the run itself and is not
  // posted.
  Monitor(5);
  machine->SetExternalStop(false);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  frame->m_strProgramPath.clear();
  machine->SetExternalStart(true);
  MonitorAndPosted(5);
  EXPECT_EQ(Message(), Text(40271));
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
}

TEST_F(RunFrame, ChangedWorkSystemKeepsTheSafeHeight) {
  Start();
  // System 54 has z 0.0 and system 55 has z -2.0. With the 5.0 of parameter 12005 the change to 55
  // gives 5.0 - 2.0 = 3.0, the height expected in the command.
  frame->m_wcsTable.records[0].z = 0.0;
  frame->m_wcsTable.records[1].z = -2.0;
  frame->m_params.SetFloat(12005, 5.0f);
  frame->m_runCtl.ApplyWorkOffset(55);  // idle: nothing
  EXPECT_TRUE(Codes().empty());
  g_activeWcs = 54;
  frame->OnStart();
  machine->ClearCommandLog();
  frame->m_runCtl.ApplyWorkOffset(55);
  ASSERT_EQ(Codes(), (Codes_t{W(DRV_SAFE_HEIGHT)}));
  float h;
  std::memcpy(&h, machine->CommandLog()[0].input.data(), 4);
  EXPECT_FLOAT_EQ(h, 3.0f);
}

TEST_F(RunFrame, MonitorCadences) {
  Start();
  machine->SetLogReads(true);
  machine->ClearCommandLog();
  int labelChanges = 0;
  QString last = InfoText(1006);
  for (int i = 1; i <= 40; ++i) {
    // The position changes before each run, so every refresh of the display alters the text and
    // counting the changes counts the refreshes: 40 / 8 = 5.
    DrvSetAxisPosition(1, static_cast<float>(i));
    frame->OnMachineTick();
    if (InfoText(1006) != last) ++labelChanges;
    last = InfoText(1006);
  }
  EXPECT_EQ(Count(W(DRV_STATUS_BLOCK)), 40);  // every run
  // Two reads in each 5th run: 40 / 5 = 8 runs, 16 reads.
  EXPECT_EQ(Count(W(DRV_STATUS_88)), 16);     // spindle alarm and panel buttons every 5th run
  EXPECT_EQ(labelChanges, 5);                 // the displays every 8th run
  machine->SetLogReads(false);

  // A worker's run of the monitor is done by the UI thread while it waits.
  machine->SetLogReads(true);
  machine->ClearCommandLog();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    frame->OnMachineTick();
    done = true;
  });
  // The UI thread has to keep handling events here, since the worker's call returns only after the
  // UI thread has done the run. Joining first would leave both waiting for each other.
  ProcessEventsUntil([&] { return done.load(); }, 2000);
  worker.join();
  EXPECT_EQ(Count(W(DRV_STATUS_BLOCK)), 1);
}

TEST_F(RunFrame, AProgramPausesResumesAndEndsOnTheMachine) {
  Start();
  overlay->Set([](StatusOverlay& o) { o.inputClear = 0; });  // the machine's own words
  frame->m_nProgramLines = 3;
  plat::WriteFileAtomic(programPath, std::string("G0 X1 Y1\nG1 X20 F600\nM30\n"));
  frame->OnStart();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
  // Half-way along the feed move the operator pauses: the machine holds.
  for (int i = 0; i < 20000 && machine->Position(1) < 10.0; ++i) {
    // The clock moves before the monitor runs, so each run sees the machine's new position. The
    // limit of 20000 steps of 5 ms keeps a machine that does not move from hanging the test.
    clock.Advance(5);
    frame->OnMachineTick();
  }
  frame->m_wndMainToolBar->Button(1557)->click();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 2);
  // The spindle stops on a pause; the paused layout comes once it has.
  EXPECT_FALSE(ButtonOn(1556));
  // 7 s of machine time for the axis to slow down and the spindle to stop. The position is taken
  // only after that, and must then stay exactly the same for another 2 s.
  for (int i = 0; i < 1400; ++i) {
    clock.Advance(5);
    frame->OnMachineTick();
  }
  const double held = machine->Position(1);
  for (int i = 0; i < 400; ++i) {
    clock.Advance(5);
    frame->OnMachineTick();
  }
  EXPECT_DOUBLE_EQ(machine->Position(1), held);
  EXPECT_LT(held, 20.0);
  EXPECT_EQ(g_currentLine, 2);
  EXPECT_TRUE(ButtonOn(1556));
  EXPECT_EQ(MachineState(), Text(40268));
  frame->m_wndMainToolBar->Button(1556)->click();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
  for (int i = 0; i < 20000 && frame->m_runCtl.m_nRunState == RunState::AutoRun; ++i) {
    clock.Advance(5);
    frame->OnMachineTick();
  }
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  // One piece and one log entry, although the run was paused and resumed on the way.
  EXPECT_EQ(g_piecesDone, 1);
  EXPECT_EQ(LogCount(21), 1);
  EXPECT_EQ(Message(), Text(40284));
  EXPECT_NEAR(machine->Position(1), 20.0, 1e-3);
  Monitor(16);  // the displays catch up
  EXPECT_EQ(InfoText(1006), "20.000");
  EXPECT_EQ(InfoText(1033), "G54");
  SaveScreen(frame.get(), "run_program_finished_on_machine");
}
