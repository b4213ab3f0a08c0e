#pragma once
// The main frame on the simulated machine as the program installs it, for
// the benchmarks that run the whole program: homed, the work origin at the
// machine's zero, on a manual clock that the workers' machine moves wait
// in, started as the program starts it. QT_QPA_PLATFORM defaults to
// offscreen.

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/mainframe.h"
#include "app/simsetup.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "control/globals.h"
#include "control/motionframe.h"
#include "driver/drv.h"
#include "platform/system/files.h"
#include "platform/ui/uiapp.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/tempcefs.h"

struct BenchFrame {
  // `name` is the program's name for Qt; `shape` changes the installed
  // machine before the frame is made.
  explicit BenchFrame(const char* name, const std::function<void(SimMachine&)>& shape = {}) {
    std::strncpy(programName, name, sizeof programName - 1);
    if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<plat::UiApplication>(argc, argv);
    SetStorageSearchSleepForTest([](uint32_t) {});
    plat::CreateDirectories("\\硬盘2\\ProcessFile");
    machine = InstallSimulatedMachine(clock, root.dir() + "/sim.state");
    if (shape) shape(*machine);
    for (auto& h : g_axisHomed) h = 1;
    g_importAndLoadPending = -1;
    SetMotionSleepForTest([this](uint32_t ms) { clock.Advance(ms); });
    StartDriverAndLanguage();
    frame = std::make_unique<CMainFrame>();
    frame->m_restartPause = [](uint32_t) {};
    frame->OnCreate();
    frame->show();
  }
  ~BenchFrame() {
    frame.reset();
    SetMotionSleepForTest(nullptr);
    DrvClose();
    SimMachine::Uninstall();
    ResetDataRootForTest();
    SetStorageSearchSleepForTest(nullptr);
  }
  BenchFrame(const BenchFrame&) = delete;
  BenchFrame& operator=(const BenchFrame&) = delete;

  // What the event loop has been asked to do (the log page's refreshes,
  // the window timers).
  static void Events() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  int argc = 1;
  char programName[32] = {};
  char* argv[2] = {programName, nullptr};
  TempCeRoot root;
  plat::ManualClock clock;
  std::unique_ptr<plat::UiApplication> app;
  std::shared_ptr<SimMachine> machine;
  std::unique_ptr<CMainFrame> frame;
};
