#pragma once
// The main frame on the simulated machine for the run controller's tests.
// The machine sits behind a thin device of the test that can add status
// words the machine does not report by itself (a run's end with its end
// code, a tool-change request, alarm bits), so that the monitor's reactions
// can be driven step by step. The frame's 1 ms timer and the stop inputs'
// reading thread are stopped: the tests run the monitor themselves.

#include <gtest/gtest.h>
#include "tests/testsupport/runstatenumbers.h"

#include <QLabel>
#include <QTabBar>
#include <cstring>
#include <functional>
#include <mutex>

#include "control/globals.h"
#include "control/motionframe.h"
#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "app/mainframe.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "driver/drv.h"
#include "driver/drvcodes.h"
#include "files/progfilemanager.h"
#include "params/passwords.h"
#include "platform/system/device.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "screens/bars.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

// What the test adds to the machine's answers.
struct StatusOverlay {
  std::mutex mutex;
  uint16_t inputSet = 0;
  // The test decides when a run ends, asks for a tool or pauses, and what
  // the spindle does: the machine's own program run does not interfere.
  uint16_t inputClear = DRV_IN_RUN_ENDED | DRV_IN_TOOL_CHANGE_REQUEST | DRV_IN_EXTERNAL_PAUSE |
                        DRV_IN_SPINDLE_STARTING | DRV_IN_SPINDLE_STOPPING;
  uint32_t endCode = 0, errorLine = 0;
  int toolNumber = -1;  // -1: the machine's
  uint16_t status86 = 0, status87 = 0, status88 = 0;
  // Called with every command before the machine gets it, on the caller's
  // thread and outside the overlay's lock: a test holds a sender here.
  std::function<void(uint32_t code, const void* in, uint32_t inSize)> beforeCommand;

  void Set(const std::function<void(StatusOverlay&)>& change) {
    std::lock_guard lock(mutex);
    change(*this);
  }
};

class OverlayDevice final : public plat::IDevice {
 public:
  OverlayDevice(std::shared_ptr<SimMachine> machine, std::shared_ptr<StatusOverlay> overlay)
      : m_machine(std::move(machine)), m_overlay(std::move(overlay)) {}
  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    std::function<void(uint32_t, const void*, uint32_t)> before;
    {
      std::lock_guard lock(m_overlay->mutex);
      before = m_overlay->beforeCommand;
    }
    if (before) before(code, in, inSize);
    if (!m_machine->IoControl(code, in, inSize, out, outSize, returned)) return false;
    std::lock_guard lock(m_overlay->mutex);
    const StatusOverlay& o = *m_overlay;
    switch (DrvCodeCommand(code)) {
      case DRV_STATUS_BLOCK: {
        auto* s = static_cast<DrvStatusBlock*>(out);
        s->inputWord = static_cast<uint16_t>((s->inputWord & ~o.inputClear) | o.inputSet);
        if (o.inputSet & DRV_IN_RUN_ENDED) {
          s->endCode = o.endCode;
          s->errorLine = o.errorLine;
        }
        if (o.toolNumber >= 0) s->toolNumber = static_cast<uint16_t>(o.toolNumber);
        break;
      }
      case DRV_STATUS_86: *static_cast<uint16_t*>(out) |= o.status86; break;
      case DRV_STATUS_87: *static_cast<uint16_t*>(out) |= o.status87; break;
      case DRV_STATUS_88: *static_cast<uint16_t*>(out) |= o.status88; break;
      default: break;
    }
    return true;
  }

 private:
  std::shared_ptr<SimMachine> m_machine;
  std::shared_ptr<StatusOverlay> m_overlay;
};

class RunFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    SetStorageSearchSleepForTest([](uint32_t) {});
    plat::CreateDirectories("\\硬盘2\\ProcessFile");
    machine = SimMachine::Install(clock, root.dir() + "/sim.state");
    machine->SetOriginSwitch(3, 500.0, +1);  // Z lifts on pauses and returns, clear of its switch
    overlay = std::make_shared<StatusOverlay>();
    plat::RegisterDevice("VRP1:", [m = machine, o = overlay] { return std::make_shared<OverlayDevice>(m, o); });
    g_importAndLoadPending = -1;
    for (auto& h : g_axisHomed) h = 1;
    // The machine-move threads wait in the machine's time.
    SetMotionSleepForTest([this](uint32_t ms) { clock.Advance(ms); });
  }
  void TearDown() override {
    ProcessEventsUntil([] { return !g_workOriginThread && !g_fixedPointThread && !g_toolChangeThread; }, 5000);
    frame.reset();
    SetMotionSleepForTest(nullptr);
    DrvClose();
    SimMachine::Uninstall();
    ResetDataRootForTest();
    SetStorageSearchSleepForTest(nullptr);
    g_language = 0;
  }

  // The frame after its start-up, with a loaded program, the timer stopped
  // and the operator's boxes recorded.
  void Start() {
    StartDriverAndLanguage();
    frame = std::make_unique<CMainFrame>();
    frame->m_restartPause = [](uint32_t) {};
    ASSERT_TRUE(frame->OnCreate());
    frame->show();
    ProcessEventsUntil([] { return false; }, 30);
    frame->Msg().KillTimer(1);
    // The stop inputs are read by the test's own monitor passes only;
    // tests of the reader's thread start it again.
    frame->m_monitor.StopInputs().Stop();
    frame->m_askConfirmation = [this](int number) {
      questions.push_back(number);
      return answer;
    };
    frame->m_runCtl.m_messageBox = [this](int id) { boxes.push_back(id); };
    frame->m_runCtl.m_now = [this] { return now; };
    frame->m_runCtl.m_onAxesWait = [this] { clock.Advance(10); };
    programPath = "\\硬盘2\\ProcessFile\\part.nc";
    plat::WriteFileAtomic(programPath, std::string("G0 X1 Y1\nG1 X2 F600\nM30\n"));
    frame->m_strProgramPath = programPath;
    frame->m_nProgramType = 1;
    frame->m_params.SetInt(31003, 4);
    g_toolSelection = 2;
    Monitor(10);
    machine->SetLogReads(false);
    machine->ClearCommandLog();
  }

  void Monitor(int runs) {
    for (int i = 0; i < runs; ++i) frame->OnMachineTick();
  }
  // Monitor runs, then the commands they posted (the panel's start), each
  // as an event of its own.
  void MonitorAndPosted(int runs) {
    Monitor(runs);
    QCoreApplication::processEvents();
  }
  // Monitor runs until the run state is `state`; false after `limit` runs.
  bool MonitorUntilState(int state, int limit = 20) {
    for (int i = 0; i < limit; ++i) {
      if (frame->m_runCtl.m_nRunState == state) return true;
      frame->OnMachineTick();
    }
    return frame->m_runCtl.m_nRunState == state;
  }

  std::vector<uint32_t> Codes() {
    std::vector<uint32_t> out;
    for (const auto& e : machine->CommandLog()) out.push_back(e.code);
    return out;
  }
  int Count(uint32_t code) {
    int n = 0;
    for (uint32_t c : Codes()) n += c == code;
    return n;
  }
  std::vector<int> LogCodes() {
    std::vector<int> out;
    for (const auto& e : frame->m_log.Events()) out.push_back(e.code);
    return out;
  }
  int LogCount(int code) {
    int n = 0;
    for (int c : LogCodes()) n += c == code;
    return n;
  }
  QString Message() { return frame->GetMessageStatic()->text(); }
  QString MachineState() { return frame->GetRunStateStatic()->text(); }
  QString InfoText(int id) { return plat::GetDlgItemText(frame->m_wndAutoInfoBar, id); }
  static QString Text(int id) { return QString::fromStdString(LangStr(id)); }
  bool ButtonOn(int id) { return frame->m_wndMainToolBar->Button(id)->isEnabled(); }

  TempCeRoot root;
  plat::ManualClock clock;
  std::shared_ptr<SimMachine> machine;
  std::shared_ptr<StatusOverlay> overlay;
  std::unique_ptr<CMainFrame> frame;
  std::string programPath;
  std::vector<int> questions, boxes;
  bool answer = true;
  std::time_t now = 1700000000;
};

// A frame whose password checks take a few hash rounds instead of the real
// count, for tests that type passwords.
class QuickPasswordFrame : public RunFrame {
 protected:
  void SetUp() override {
    RunFrame::SetUp();
    SetPasswordHashIterationsForTest(10);
  }
  void TearDown() override {
    RunFrame::TearDown();
    SetPasswordHashIterationsForTest(0);
  }
};

// Full control codes as the command log records them.
inline uint32_t W(uint16_t command) { return DrvCode(DRV_ALL_AXES, command); }
inline uint32_t A(int axis, uint16_t command) { return DrvCode(DrvAxisBit(axis), command); }
inline uint32_t I(int index, uint16_t command) { return DrvCode(static_cast<uint16_t>(index), command); }
inline uint32_t Z(uint16_t command) { return command; }
