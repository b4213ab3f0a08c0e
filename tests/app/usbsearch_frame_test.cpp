// The stick search of the U-disk page runs on a worker: the window and the
// 1 ms machine monitor go on while it searches, and the list fills when it
// has found a stick.

#include <gtest/gtest.h>

#include <QListWidget>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/mainframe.h"
#include "app/pageswitch.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/afxmsgbox.h"
#include "driver/drv.h"
#include "driver/drvcodes.h"
#include "platform/system/files.h"
#include "platform/system/usbsticks.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

namespace {

class UsbSearchFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    plat::SetStickProbeRoot(root.dir() + "/no-probe");
    SetStorageSearchSleepForTest([](uint32_t) {});
    plat::CreateDirectories("\\硬盘2\\ProcessFile");
    machine = SimMachine::Install(clock, root.dir() + "/sim.state");
    machine->SetLogReads(true);
    StartDriverAndLanguage();
    frame = std::make_unique<CMainFrame>();
    frame->m_restartPause = [](uint32_t) {};
    ASSERT_TRUE(frame->OnCreate());
    frame->show();
    ProcessEventsUntil([] { return false; }, 50);
  }
  void TearDown() override {
    release = true;
    frame.reset();
    ProcessEventsUntil([] { return false; }, 20);
    DrvClose();
    SimMachine::Uninstall();
    SetStorageSearchSleepForTest(nullptr);
    ResetDataRootForTest();
  }
  size_t StatusReads() {
    size_t n = 0;
    for (const auto& e : machine->CommandLog()) n += DrvCodeCommand(e.code) == DRV_STATUS_BLOCK;
    return n;
  }
  // Every pause of the search waits until the test lets it go on.
  void HoldTheSearch() {
    SetStorageSearchSleepForTest([this](uint32_t) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }

  TempCeRoot root;
  plat::ManualClock clock;
  std::shared_ptr<SimMachine> machine;
  std::unique_ptr<CMainFrame> frame;
  std::atomic<bool> release{false};
};

}  // namespace

TEST_F(UsbSearchFrame, TheMonitorRunsWhileThePageSearchesAndTheListFillsAfter) {
  HoldTheSearch();
  SelectModePage(3, frame.get());
  EXPECT_TRUE(frame->m_dlgImportFile->isVisible());
  ASSERT_TRUE(frame->StickSearch().IsRunning());
  // The UI thread is free: the monitor reads the machine's status over and
  // over while the search waits between its passes.
  machine->ClearCommandLog();
  EXPECT_TRUE(ProcessEventsUntil([&] { return StatusReads() >= 20; }));
  EXPECT_TRUE(frame->StickSearch().IsRunning());
  SaveScreen(frame.get(), "usb_page_searching");

  // The stick arrives; the search finds it and the list shows its files.
  ASSERT_TRUE(plat::CreateDirectory("\\USB Storage2"));
  ASSERT_TRUE(plat::WriteFileAtomic("\\USB Storage2\\a.nc", std::string("G0 X1\n")));
  release = true;
  ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning(); }));
  EXPECT_EQ(GetUsbRoot(), "\\USB Storage2\\");
  QListWidget* list = frame->m_dlgImportFile->FileList();
  ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() == 1; }));
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("a.nc"));
}

TEST_F(UsbSearchFrame, WithoutAStickTheSearchEndsWithOneNotice) {
  HoldTheSearch();
  SelectModePage(3, frame.get());
  SelectModePage(3, frame.get());  // a second press starts no second search
  int notices = 0;
  OnNextModal([&](QWidget* box) {
    ++notices;
    SaveScreen(box, "usb_page_no_stick");
    QMetaObject::invokeMethod(box, "reject");
  });
  release = true;
  ASSERT_TRUE(ProcessEventsUntil([&] { return notices == 1 && !frame->StickSearch().IsRunning(); }));
  ProcessEventsUntil([] { return false; }, 50);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(GetUsbRoot(), "");
  EXPECT_EQ(frame->m_dlgImportFile->FileList()->count(), 0);
}
