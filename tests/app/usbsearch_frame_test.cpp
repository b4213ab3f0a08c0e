// The stick search of the U-disk page runs on a worker: the window and the
// 1 ms machine monitor go on while it searches, and the list fills when it
// has found a stick. Without a stick the page says so at once; no box comes
// up when the search ends.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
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
  // No stick answered the first look: the page says so meanwhile, as soon
  // as that look has ended (on a loaded machine, after more of the
  // monitor's reads), while the search goes on.
  EXPECT_TRUE(ProcessEventsUntil([&] { return frame->m_dlgImportFile->StickAnswer()->isVisible(); }));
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
  EXPECT_FALSE(frame->m_dlgImportFile->StickAnswer()->isVisible());

  // A stick there already fills the list at the first look.
  SelectModePage(1, frame.get());
  list->clear();
  SelectModePage(3, frame.get());
  ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() == 1 && !frame->StickSearch().IsRunning(); }));
  EXPECT_FALSE(frame->m_dlgImportFile->StickAnswer()->isVisible());
}

// Without a stick the answer is on the U-disk page before the search ends,
// in every language; the operator goes on to another screen meanwhile and
// no box comes up over it when the search ends.
TEST_F(UsbSearchFrame, WithoutAStickThePageSaysSoAtOnceAndNoBoxFollows) {
  for (int language = 0; language <= 4; ++language) {
    SCOPED_TRACE(language);
    g_language = language;
    release = false;
    HoldTheSearch();
    frame->m_dlgImportFile->ShowStickAnswer(true);  // a language is chosen before the start
    SelectModePage(3, frame.get());
    SelectModePage(3, frame.get());  // a second press starts no second search
    QLabel* answer = frame->m_dlgImportFile->StickAnswer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return answer->isVisible(); }));
    EXPECT_TRUE(frame->StickSearch().IsRunning());
    EXPECT_EQ(answer->text(), QString::fromStdString(LangStr(40254)));
    // The whole text on the page, at a readable size.
    EXPECT_GE(QFontInfo(answer->font()).pixelSize(), 10);
    const QRect need =
        QFontMetrics(answer->font()).boundingRect(answer->contentsRect(), Qt::TextWordWrap, answer->text());
    EXPECT_LE(need.height(), answer->contentsRect().height());
    SaveScreen(frame.get(), QStringLiteral("usb_page_no_stick_%1").arg(language));

    SelectModePage(1, frame.get());  // the operator goes on
    bool boxShown = false;
    release = true;
    ASSERT_TRUE(ProcessEventsUntil([&] {
      boxShown = boxShown || QApplication::activeModalWidget() != nullptr;
      return !frame->StickSearch().IsRunning();
    }));
    ProcessEventsUntil(
        [&] {
          boxShown = boxShown || QApplication::activeModalWidget() != nullptr;
          return false;
        },
        50);
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(GetUsbRoot(), "");
    EXPECT_EQ(frame->m_dlgImportFile->FileList()->count(), 0);
    SetStorageSearchSleepForTest([](uint32_t) {});
  }
  g_language = 0;
}

// A stick put in after the page's search has ended (its 201 passes, 8 s of
// pauses) is listed while the page waits with its "no stick" answer: the
// page looks for one about once a second, with no box. Away from the page
// nothing looks; back on it, the stick is listed at the first look.
TEST_F(UsbSearchFrame, AStickPutInAfterTheSearchIsListedWhileThePageWaits) {
  std::atomic<uint32_t> paused{0};
  SetStorageSearchSleepForTest([&](uint32_t ms) { paused += ms; });
  auto boxShown = [] { return QApplication::activeModalWidget() != nullptr; };
  SelectModePage(3, frame.get());
  ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning(); }));
  EXPECT_EQ(paused, 200u * 40u);
  QLabel* answer = frame->m_dlgImportFile->StickAnswer();
  QListWidget* list = frame->m_dlgImportFile->FileList();
  EXPECT_TRUE(answer->isVisible());
  // Looks that find nothing change nothing.
  ProcessEventsUntil(boxShown, 2500);
  EXPECT_FALSE(boxShown());
  EXPECT_TRUE(answer->isVisible());
  EXPECT_EQ(GetUsbRoot(), "");

  // The stick comes, 12 s after the page was opened.
  ASSERT_TRUE(plat::CreateDirectory("\\USB Storage2"));
  ASSERT_TRUE(plat::WriteFileAtomic("\\USB Storage2\\late.nc", std::string("G0 X1\n")));
  ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() == 1 || boxShown(); }, 5000));
  EXPECT_FALSE(boxShown());
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("late.nc"));
  EXPECT_FALSE(answer->isVisible());
  EXPECT_EQ(GetUsbRoot(), "\\USB Storage2\\");
  SaveScreen(frame.get(), "usb_page_late_stick");

  // Pulled out while another page is shown: the monitor's check notices,
  // and nothing looks for a stick until the page is shown again.
  SelectModePage(1, frame.get());
  ASSERT_TRUE(plat::DeleteFile("\\USB Storage2\\late.nc"));
  ASSERT_TRUE(plat::RemoveDirectory("\\USB Storage2"));
  ASSERT_TRUE(ProcessEventsUntil([] { return GetUsbRoot().empty(); }));
  ASSERT_TRUE(plat::CreateDirectory("\\USB Storage3"));
  ProcessEventsUntil([] { return !GetUsbRoot().empty(); }, 2500);
  EXPECT_EQ(GetUsbRoot(), "");
  SelectModePage(3, frame.get());
  ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning() && !answer->isVisible(); }));
  EXPECT_EQ(GetUsbRoot(), "\\USB Storage3\\");
  SetStorageSearchSleepForTest([](uint32_t) {});
}
