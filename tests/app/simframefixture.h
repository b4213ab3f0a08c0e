#pragma once
// The main frame on the simulated machine for whole-program tests: a
// temporary CE root, a manual clock, the machine behind the driver, and the
// frame created as the program creates it at start-up. A fixture derives
// from it, calls InstallMachine in its SetUp and RemoveFrameAndMachine in
// its TearDown, and adds what its own tests need.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/mainframe.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "control/globals.h"
#include "driver/drv.h"
#include "platform/system/files.h"
#include "platform/system/timing.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

class SimFrameFixture : public ::testing::Test {
 protected:
  explicit SimFrameFixture(uint64_t clockStartMs = 0) : clock(clockStartMs) {}

  // A fresh data root holding `folder` (a CE path), storage searches that
  // do not wait, and the machine on the manual clock.
  void InstallMachine(const char* folder) {
    ResetDataRootForTest();
    SetStorageSearchSleepForTest([](uint32_t) {});
    plat::CreateDirectories(folder);
    DrvClose();
    machine = SimMachine::Install(clock, root.dir() + "/sim.state");
  }
  // The driver and the language started, then the frame.
  void StartFrame() {
    StartDriverAndLanguage();
    CreateFrame();
  }
  // The frame created and shown; a restart neither pauses nor ends the
  // test's process.
  void CreateFrame() {
    frame = std::make_unique<CMainFrame>();
    frame->m_restartPause = [](uint32_t) {};
    frame->m_endProcessForRestart = [] {};
    ASSERT_TRUE(frame->OnCreate());
    frame->show();
  }
  // The frame active, its start-up messages handled and its 1 ms timer
  // stopped: the test runs the monitor itself.
  void ActivateWithTimerStopped() {
    frame->activateWindow();
    ProcessEventsUntil([] { return false; }, 30);
    frame->Msg().KillTimer(1);
  }
  void RemoveFrameAndMachine() {
    frame.reset();
    DrvClose();
    SimMachine::Uninstall();
    ResetDataRootForTest();
    SetStorageSearchSleepForTest(nullptr);
    g_language = 0;
  }

  TempCeRoot root;
  plat::ManualClock clock;
  std::shared_ptr<SimMachine> machine;
  std::unique_ptr<CMainFrame> frame;
};
