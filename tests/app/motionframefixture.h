#pragma once
// The main frame on the simulated machine for the tests of the jog buttons,
// the homing dialog and the machine-move threads: a manual clock that the
// motion code's pauses advance, and a gate that holds a worker at a chosen
// machine time until the test (the UI thread) has acted.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <QAbstractButton>

#include "control/globals.h"
#include "control/statefiles.h"
#include "app/mainframe.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "common/ui/dlgmessage.h"
#include "driver/drv.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

class MotionFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    SetStorageSearchSleepForTest([](uint32_t) {});
    plat::CreateDirectory("\\硬盘2");
    machine = SimMachine::Install(clock, root.dir() + "/sim.state");
    SetMotionSleepForTest([this](uint32_t ms) { Pause(ms); });
    StartDriverAndLanguage();
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->OnCreate());
    frame->show();
    frame->activateWindow();
    ProcessEventsUntil([this] { return frame->isActiveWindow(); }, 1000);
    // The origin switches out of the way of the moves.
    for (int axis = 1; axis <= 3; ++axis)
      machine->SetOriginSwitch(axis, axis < 3 ? -1000.0 : 1000.0, axis < 3 ? -1 : 1);
    machine->ClearCommandLog();
  }
  void TearDown() override {
    Open();
    frame.reset();
    DrvClose();
    SimMachine::Uninstall();
    SetMotionSleepForTest(nullptr);
    SetStorageSearchSleepForTest(nullptr);
    ResetDataRootForTest();
  }

  // A pause of the motion code: machine time; at the gate's time the thread
  // that pauses waits until the test opens the gate.
  void Pause(uint32_t ms) {
    clock.Advance(ms);
    std::unique_lock<std::mutex> lock(m_gateMutex);
    if (clock.NowMs() < m_gateAtMs || m_gateOpen) return;
    m_held = true;
    m_gateCv.notify_all();
    m_gateCv.wait_for(lock, std::chrono::seconds(10), [this] { return m_gateOpen; });
  }
  void HoldAt(uint64_t ms) {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_gateAtMs = ms;
    m_gateOpen = false;
    m_held = false;
  }
  bool Held() {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    return m_held;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_gateOpen = true;
    m_gateCv.notify_all();
  }

  void Run(uint64_t ms) {
    clock.Advance(ms);
    QCoreApplication::processEvents();
  }
  // Lets the machine run until its axes stand.
  void Settle() {
    for (int i = 0; i < 20000 && (machine->Moving(1) || machine->Moving(2) || machine->Moving(3)); ++i)
      clock.Advance(1);
    QCoreApplication::processEvents();
  }
  int Sent(uint16_t code, uint16_t high) {
    int n = 0;
    for (const auto& e : machine->CommandLog())
      if ((e.code & 0xFFFF) == code && (e.code >> 16) == high) ++n;
    return n;
  }
  bool Logged(int code) {
    for (const auto& e : frame->m_log.Events())
      if (e.code == code) return true;
    return false;
  }
  static void Click(QWidget* parent, int id) {
    auto* b = plat::GetDlgItemAs<QAbstractButton>(parent, id);
    ASSERT_NE(b, nullptr) << id;
    b->click();
  }
  // The next message dialog answered OK or Cancel.
  static void Answer(bool ok) {
    OnNextModal([ok](QWidget* w) { Click(w, ok ? kMessageOkId : kMessageCancelId); });
  }
  static CoordinateFile Coordinates() {
    CoordinateFile c;
    EXPECT_TRUE(ReadCoordinateFile(GetCoordinatePath(), &c));
    return c;
  }
  static WorkOffsetFile Offsets() {
    WorkOffsetFile w;
    EXPECT_EQ(ReadWorkOffsetFile(GetWorkOffsetPath(), &w), WorkOffsetRead::Ok);
    return w;
  }

  TempCeRoot root;
  plat::ManualClock clock;
  std::shared_ptr<SimMachine> machine;
  std::unique_ptr<CMainFrame> frame;

 private:
  std::mutex m_gateMutex;
  std::condition_variable m_gateCv;
  uint64_t m_gateAtMs = UINT64_MAX;
  bool m_gateOpen = false;
  bool m_held = false;
};
