// The operator's start of a canned cycle: what the core checks, in which
// order, and what reaches the machine for each answer.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "control/cycles.h"
#include "control/interlock.h"
#include "driver/drvcodes.h"
#include "tests/control/motionfixture.h"

namespace {

// Runs StartCycle once per prepared situation, each with at most one thing in the way of the
// start. The callbacks handed to it write their names into a list, some with the number of pattern
// commands sent so far, so the list shows both how far a start came and when the machine received
// the pattern. The interlock and the homing flags are globals, so they are reset before and after
// the test, and the loop restores them between cases.
class CycleStartTest : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    MachineInterlock().Reset();
    // With 41000 at 1 the axes must be homed before a start, so the flags are set here and a case
    // clears the one it needs.
    frame.d.m_params.SetInt(41000, 1);
    for (auto& h : g_axisHomed) h = 1;
    // Marker values: a start overwrites the range, while a refused one has to leave 5 and 9 in
    // place.
    frame.d.m_nRangeStart = 5;
    frame.d.m_nRangeEnd = 9;
  }
  void TearDown() override {
    MachineInterlock().Reset();
    for (auto& h : g_axisHomed) h = 0;
    MotionTest::TearDown();
  }

  // Steps that note each call, with the pattern commands sent so far.
  CycleStartSteps Steps(std::optional<DrvPatternRecord> values) {
    CycleStartSteps s;
    // The values are captured by copy because the callback is run after Steps has returned and its
    // parameter is gone.
    s.readValues = [this, values] {
      steps.push_back("read");
      return values;
    };
    s.keepValues = [this](const DrvPatternRecord&) { steps.push_back("keep"); };
    s.focusFeedOverride = [this] {
      steps.push_back("focus, patterns " + std::to_string(LogOf(DRV_PATTERN_TYPE).size()));
    };
    s.startRun = [this] {
      steps.push_back("start, patterns " + std::to_string(LogOf(DRV_PATTERN_TYPE).size()) + ", held " +
                      std::to_string(MachineInterlock().Holder() == MachineAction::CommandRun));
    };
    return s;
  }

  std::vector<std::string> steps;
};

TEST_F(CycleStartTest, EachAnswerAndWhatReachesTheMachine) {
  const DrvPatternRecord good = DefaultCycleRecord(CycleKind::RectPocket);
  DrvPatternRecord tooWide = good;
  SetCycleValue(tooWide, CycleLayoutOf(CycleKind::RectPocket).fields.back().offset, 1e9f);
  // Guards the table: the case below takes its expected message from this same check, and 0 would
  // mean the record was accepted.
  ASSERT_NE(CheckCycleRecord(CycleKind::RectPocket, tooWide), 0);
  using O = CycleStartOutcome;
  using Lines = std::vector<std::string>;
  // The step lists give the order of the checks: run state and homing come before anything is
  // read, a bad value ends the start before "keep", and a machine that is busy, simulating or held
  // refuses only after the values were kept.
  struct Case {
    const char* name;
    void (*set)(FakeMotionFrame&);
    std::optional<DrvPatternRecord> values;
    O outcome;
    int message;
    Lines steps;
  } cases[] = {
      {"a program runs", [](FakeMotionFrame& f) { f.runState = RunState::AutoRun; }, good, O::NotIdle, 0, {}},
      {"Y not homed", [](FakeMotionFrame&) { g_axisHomed[1] = 0; }, good, O::NotHomed, 40323, {}},
      {"a text cannot be read", [](FakeMotionFrame&) {}, std::nullopt, O::BadValue, 40228, {"read"}},
      {"a value out of its range",
       [](FakeMotionFrame&) {},
       tooWide,
       O::BadValue,
       CheckCycleRecord(CycleKind::RectPocket, tooWide),
       {"read"}},
      {"an axis moves", [](FakeMotionFrame&) { DrvMoveAxis(2, 50.0f); }, good, O::Refused, 0, {"read", "keep"}},
      {"the simulation mode",
       [](FakeMotionFrame& f) { f.simulation = true; },
       good,
       O::Refused,
       0,
       {"read", "keep"}},
      {"a jog holds the machine",
       [](FakeMotionFrame&) { MachineInterlock().Take(MachineAction::Jog); },
       good,
       O::Refused,
       0,
       {"read", "keep"}},
      {"free",
       [](FakeMotionFrame&) {},
       good,
       O::Started,
       0,
       {"read", "keep", "focus, patterns 0", "start, patterns 1, held 1"}},
  };
  for (const Case& c : cases) {
    c.set(frame);
    // Cleared after the case is set up, since "an axis moves" sends a move of its own that would
    // otherwise count as sent by StartCycle.
    machine->ClearCommandLog();
    steps.clear();
    const CycleStart start = StartCycle(frame, CycleKind::RectPocket, Steps(c.values));
    EXPECT_EQ(start.outcome, c.outcome) << c.name;
    EXPECT_EQ(start.message, c.message) << c.name;
    EXPECT_EQ(steps, c.steps) << c.name;
    const bool started = c.outcome == O::Started;
    // Nothing is sent before the take; the start set and the pattern once
    // the machine is held.
    EXPECT_EQ(Log().empty(), !started) << c.name;
    EXPECT_EQ(LogOf(DRV_PATTERN_RECORD).size(), started ? 1u : 0u) << c.name;
    // A start opens the range to 0..0x7FFFFFFF, the largest 32-bit int.
    EXPECT_EQ(frame.d.m_nRangeStart, started ? 0 : 5) << c.name;
    EXPECT_EQ(frame.d.m_nRangeEnd, started ? 0x7FFFFFFF : 9) << c.name;
    // Back to a free, idle, homed machine for the next case.
    frame.runState = RunState::Idle;
    frame.simulation = false;
    for (auto& h : g_axisHomed) h = 1;
    MachineInterlock().Reset();
    // Lets the 50 mm move of Y end; still running, it could refuse the next case in place of that
    // case's own reason.
    Settle();
    frame.d.m_nRangeStart = 5;
    frame.d.m_nRangeEnd = 9;
  }
}

}  // namespace
