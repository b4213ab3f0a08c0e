// The whole program on the simulated machine: start-up, a program loaded
// from the file page's folder, started with the tool bar's start button,
// machined by the machine in its own time, and its completion counted by
// the monitor.

#include <gtest/gtest.h>

#include <QPushButton>
#include <fstream>

#include "app/core/globals.h"
#include "app/mainframe.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "driver/drv.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "screens/bars.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

namespace {

class WholeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    SetStorageSearchSleepForTest([](uint32_t) {});
    plat::CreateDirectory("\\硬盘2");
    machine = SimMachine::Install(clock, root.dir() + "/sim.state");
  }
  void TearDown() override {
    frame.reset();
    DrvClose();
    SimMachine::Uninstall();
    ResetDataRootForTest();
    SetStorageSearchSleepForTest(nullptr);
    g_language = 0;
  }
  // The monitor's runs over `ms` of machine time, as its timer would make them.
  void Machine(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 20) {
      clock.Advance(20);
      frame->OnMachineTick();
    }
  }

  TempCeRoot root;
  plat::ManualClock clock{1000};
  std::shared_ptr<SimMachine> machine;
  std::unique_ptr<CMainFrame> frame;
};

const char kPart[] =
    "%\n"
    "G90G54G17\n"
    "T1\n"
    "M3S12000\n"
    "G0X10Y20Z3\n"
    "G1Z-1F600\n"
    "G1X30\n"
    "G2X40Y30I0J10\n"
    "G0Z3\n"
    "M5\n"
    "M30\n";

}  // namespace

TEST_F(WholeProgram, StartUpLoadRunAndCompletionCountedByTheMonitor) {
  StartDriverAndLanguage();
  frame = std::make_unique<CMainFrame>();
  frame->m_restartPause = [](uint32_t) {};
  ASSERT_TRUE(frame->OnCreate());
  frame->show();
  ProcessEventsUntil([] { return false; }, 30);
  frame->Msg().KillTimer(1);  // the test makes the monitor's runs
  frame->m_runCtl.m_onAxesWait = [this] { clock.Advance(10); };  // a stop waits in machine time
  for (auto& homed : g_axisHomed) homed = 1;
  const int piecesBefore = g_piecesDone;

  const std::string folder = frame->m_progFiles.CurrentFolder();
  std::ofstream(root.host(folder + "part.nc"), std::ios::binary) << kPart;
  ASSERT_EQ(frame->m_progFiles.LoadSelectedProgram("part.nc", folder), 1);
  EXPECT_EQ(frame->m_strProgramPath, folder + "part.nc");
  Machine(100);

  QPushButton* start = frame->m_wndMainToolBar->Button(1556);
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(start->isEnabled());
  start->click();
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);

  // The machine works through the program: lines advance, the axes move.
  int highestLine = 0;
  bool moved = false;
  for (int i = 0; i < 3000 && frame->m_runCtl.m_nRunState == 1; ++i) {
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
  bool finishedLogged = false;
  for (const auto& e : frame->m_log.Events()) finishedLogged = finishedLogged || e.code == 21;
  EXPECT_TRUE(finishedLogged);
  EXPECT_NEAR(machine->Position(1), 40, 1e-3);
  EXPECT_NEAR(machine->Position(2), 30, 1e-3);
  EXPECT_NEAR(machine->Position(3), 3, 1e-3);
  EXPECT_EQ(plat::GetDlgItemText(frame->m_wndAutoInfoBar, 1044).toInt(), piecesBefore + 1);
  Machine(6000);  // the spindle's stop delay runs out
  EXPECT_FALSE(machine->SpindleTurning());
  SaveScreen(frame.get(), "simrun_finished");
}
