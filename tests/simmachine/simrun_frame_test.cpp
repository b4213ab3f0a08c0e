// The whole program on the simulated machine: start-up, a program loaded
// from the file page's folder, started with the tool bar's start button,
// machined by the machine in its own time, and its completion counted by
// the monitor.

#include <algorithm>
#include <fstream>

#include "tests/app/runfixture.h"

namespace {

// The run controller's frame fixture, with the machine's own reports.
class WholeProgram : public RunFrame {
 protected:
  // The monitor's runs over `ms` of machine time, as its timer would make them.
  void Machine(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 20) {
      clock.Advance(20);
      frame->OnMachineTick();
    }
  }
};

const char kPart[] =
    "%\n"
    "G90G54G17\n"
    "T1\n"
    "M3S12000\n"
    "G0X10Y20Z5\n"
    "G1Z-1F600\n"
    "G1X30\n"
    "G2X40Y30I0J10\n"
    "G0Z5\n"
    "M5\n"
    "M30\n";

}  // namespace

TEST_F(WholeProgram, StartUpLoadRunAndCompletionCountedByTheMonitor) {
  Start();
  overlay->Set([](StatusOverlay& o) { o.inputClear = 0; });
  const int piecesBefore = g_piecesDone;

  const std::string folder = frame->m_progFiles.CurrentFolder();
  std::ofstream(root.host(folder + "whole.nc"), std::ios::binary) << kPart;
  ASSERT_EQ(frame->m_progFiles.LoadSelectedProgram("whole.nc", folder), 1);
  EXPECT_EQ(frame->m_strProgramPath, folder + "whole.nc");
  Machine(100);

  ASSERT_TRUE(ButtonOn(1556));
  frame->m_wndMainToolBar->Button(1556)->click();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);

  // The machine works through the program: lines advance, the axes move.
  int highestLine = 0;
  bool moved = false;
  for (int i = 0; i < 3000 && frame->m_runCtl.m_nRunState == RunState::AutoRun; ++i) {
    Machine(100);
    highestLine = std::max(highestLine, g_currentLine.load());
    moved = moved || DrvIsAxisBusy(1) == 1;
    if (i == 120) SaveScreen(frame.get(), "simrun_machining");
  }
  EXPECT_TRUE(moved);
  EXPECT_GE(highestLine, 8);
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_EQ(g_piecesDone, piecesBefore + 1);
  EXPECT_TRUE(frame->m_bRunFinished);
  EXPECT_EQ(LogCount(21), 1);
  EXPECT_EQ(Message(), Text(40284));
  EXPECT_NEAR(machine->Position(1), 40, 1e-3);
  EXPECT_NEAR(machine->Position(2), 30, 1e-3);
  EXPECT_NEAR(machine->Position(3), 5, 1e-3);
  EXPECT_EQ(InfoText(1044).toInt(), piecesBefore + 1);
  Machine(6000);  // the spindle's stop delay runs out
  EXPECT_FALSE(machine->SpindleTurning());
  SaveScreen(frame.get(), "simrun_finished");
}

// The example programs of the repository, each copied into the program
// folder as the README says, loaded and machined to its end by the
// simulated machine with nothing changed in them.
TEST_F(WholeProgram, TheExampleProgramsRunAsTheyStand) {
  Start();
  overlay->Set([](StatusOverlay& o) { o.inputClear = 0; });
  const std::string folder = frame->m_progFiles.CurrentFolder();
  const struct {
    const char* name;
    double lowestZ;  // the deepest the tool goes, work = machine here
  } examples[] = {{"pocket.nc", -2}, {"text.nc", -0.3}, {"arcs.nc", -6}, {"drill.nc", -8}};
  for (const auto& e : examples) {
    SCOPED_TRACE(e.name);
    std::ifstream in(std::string(VANTREL_EXAMPLES_DIR) + "/" + e.name, std::ios::binary);
    ASSERT_TRUE(in) << "examples/" << e.name;
    std::ofstream(root.host(folder + e.name), std::ios::binary) << in.rdbuf();
    const int piecesBefore = g_piecesDone;
    ASSERT_EQ(frame->m_progFiles.LoadSelectedProgram(e.name, folder), 1);
    Machine(100);
    ASSERT_TRUE(ButtonOn(1556));
    frame->m_wndMainToolBar->Button(1556)->click();
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
    double lowest = 1e9;
    for (int i = 0; i < 100000 && frame->m_runCtl.m_nRunState == RunState::AutoRun; ++i) {
      Machine(20);
      lowest = std::min(lowest, machine->Position(3));
    }
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 3);
    EXPECT_EQ(g_piecesDone, piecesBefore + 1);
    EXPECT_EQ(Message(), Text(40284)) << "finished, no alarm";
    EXPECT_NEAR(lowest, e.lowestZ, 0.1);  // sampled every 20 ms: up to 0.07 mm at 200 mm/min
    EXPECT_NEAR(machine->Position(1), 0, 1e-3);
    EXPECT_NEAR(machine->Position(2), 0, 1e-3);
    SaveScreen(frame.get(), QStringLiteral("example_%1").arg(QString::fromLatin1(e.name).section('.', 0, 0)));
  }
}
