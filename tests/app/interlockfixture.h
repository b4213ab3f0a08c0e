#pragma once
// The frame on the simulated machine for the interlock's tests: a gate
// that holds a worker at its next pause while the test acts, the ways to
// stop, and the sends that must never follow a stop.

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <condition_variable>
#include <mutex>

#include "control/axismotion.h"
#include "control/interlock.h"
#include "common/ui/dlgmessage.h"
#include "screens/autoinfobar.h"
#include "screens/dlghome.h"
#include "screens/dlgtoolset.h"
#include "screens/dlgfinetune.h"
#include "screens/dlggotopos.h"
#include "screens/menubar.h"
#include "screens/multizaxis.h"
#include "screens/dlgcycles.h"
#include "control/machinegate.h"
#include "control/toolsetting.h"
#include "control/hotkeytable.h"
#include "interp/progerror.h"
#include "tests/app/runfixture.h"

#include <string>
#include <vector>

// Holds a worker at its next pause until the test opens the gate; the
// machine's time goes on by the pauses.
class Gate {
 public:
  explicit Gate(plat::ManualClock& clock) : m_clock(clock) {}
  void Pause(uint32_t ms) {
    m_clock.Advance(ms);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_closed) return;
    m_held = true;
    m_cv.notify_all();
    m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return !m_closed; });
    m_held = false;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
    m_cv.notify_all();
  }
  bool Held() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
  }

 private:
  plat::ManualClock& m_clock;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_closed = false, m_held = false;
};

inline bool AnyWorker() {
  return g_workOriginThread || g_fixedPointThread || g_toolChangeThread || g_hGotoThread || g_fixedToolSetThread ||
         g_hZAlignThread || g_hToolSetThread || HomingThreadRunning();
}

class Interlock : public RunFrame {
 protected:
  void SetUp() override {
    RunFrame::SetUp();
    SetMotionSleepForTest([this](uint32_t ms) { gate.Pause(ms); });
    Start();
    frame->m_params.SetInt(11002, 0);  // the origin keys ask nothing
    // The origin switches out of the way of the returns and go-tos.
    for (int axis = 1; axis <= 3; ++axis)
      machine->SetOriginSwitch(axis, axis < 3 ? -1000.0 : 1000.0, axis < 3 ? -1 : 1);
  }
  void TearDown() override {
    gate.Open();
    RunFrame::TearDown();
  }

  // The machine back at rest and free between two cells.
  void Rest() {
    gate.Open();
    if (frame->m_runCtl.m_nRunState != RunState::Idle || !MachineInterlock().IsFree()) frame->m_runCtl.StopRun();
    ASSERT_TRUE(ProcessEventsUntil([] { return !AnyWorker() && MachineInterlock().IsFree(); }, 60000));
    for (int i = 0; i < 20000 && (machine->Moving(1) || machine->Moving(2) || machine->Moving(3)); ++i)
      clock.Advance(1);
    Monitor(10);
    ASSERT_TRUE(MachineInterlock().IsFree());
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 3);
    g_cycleCount = 1;
    boxes.clear();
    questions.clear();
  }

  // A worker started by `start`, held at its first pause after it began.
  void HoldWorker(const std::function<void()>& start) {
    gate.Close();
    start();
    ASSERT_TRUE(ProcessEventsUntil([this] { return gate.Held(); }, 60000))
        << "state " << frame->m_runCtl.m_nRunState << " holder " << static_cast<int>(MachineInterlock().Holder())
        << " work " << g_workPos[0] << "," << g_workPos[1] << "," << g_workPos[2] << " status "
        << Message().toStdString();
  }

  void AwayFromOrigin() {
    DrvSetAxisPosition(1, 40.0f);
    DrvSetAxisPosition(2, -25.0f);
    Monitor(10);
  }

  // A go-to that lifts Z by dz from where it stands (Z first, then a pause).
  void GoTo(float dz) {
    auto* bar = frame->m_dlgGotoPos;
    bar->Edit(1424)->setText("");
    bar->Edit(1425)->setText("");
    bar->Edit(1426)->setText(QString::number(g_workPos[2] + dz, 'f', 3));
    bar->OnGotoStart();
  }

  float OriginX() { return frame->m_workOrigin[0]; }

  Gate gate{clock};
};

// ---- stop always wins ----

// What must never reach the driver once the operator has stopped: a run
// start or run state, a move, a jog, a step, a search, the spindle on, an
// output on, a tool selection. The stop's own sends (run state 3, the
// restart values, the axes stopped, hand-wheel mode) are expected.
inline std::string ForbiddenAfterStop(const SimLogEntry& e) {
  const uint16_t command = e.code & 0xFFFF;
  const unsigned value = e.input.size() >= 2 ? e.input[0] | (e.input[1] << 8) : 0;
  switch (command) {
    case DRV_RUN_BLOCK: return "run block";
    case DRV_RUN_STATE: return value == 3 || value == 4 ? "" : "run state " + std::to_string(value);
    case DRV_MOVE: return "move";
    case DRV_JOG_PLUS:
    case DRV_JOG_MINUS: return "jog";
    case DRV_STEP: return "step";
    case DRV_HOME_PLUS:
    case DRV_HOME_MINUS: return "search";
    case DRV_SPINDLE_ON: return "spindle on";
    case DRV_TOOL_SELECTION: return "tool selection";
    case DRV_OUTPUT: return value != 0 ? "output on" : "";
    default: return "";
  }
}

struct StopHolder {
  const char* name;
  std::function<void()> take;
};

struct StopKind {
  const char* name;
  std::function<bool()> press;  // false: the layout leaves this stop off
};

class StopWins : public Interlock {
 protected:
  // The operator's ways to stop. Over a modal dialog the tool bar is out
  // of reach; the others act there too.
  std::vector<StopKind> Stops(bool toolBar) {
    std::vector<StopKind> out = {
        {"F11",
         [this] {
           frame->OnHotKey(kHkStop);
           return true;
         }},
        {"panel stop key",
         [this] {
           frame->OnPanelKey(kPanelStop);
           QCoreApplication::processEvents();
           return true;
         }},
        {"panel stop input",
         [this] {
           machine->SetExternalStop(true);
           Monitor(30);  // held down: one stop
           machine->SetExternalStop(false);
           Monitor(5);
           return true;
         }},
        {"emergency stop",
         [this] {
           machine->SetEmergencyStop(true);
           Monitor(10);
           machine->SetEmergencyStop(false);
           Monitor(10);
           return true;
         }},
    };
    if (toolBar)
      out.push_back({"tool-bar Stop", [this] {
                       if (!ButtonOn(1559)) return false;
                       frame->OnStop();
                       return true;
                     }});
    return out;
  }

  void SetUp() override {
    Interlock::SetUp();
    if (HasFatalFailure()) return;
    CAxisMotion().SetJogSpeed(1, false);
  }

  // A repeated run of three cycles, one second apart.
  void RepeatedRun() {
    frame->m_params.SetInt(12014, 1);
    frame->m_params.SetInt(12000, 0);
    g_cycleCount = 3;
    g_cycleInterval = 1;
    frame->m_nCyclesDone = 0;
  }
  // The first cycle ends normally; `after` is the action after machining.
  // With a return it is held at its first pause.
  void EndFirstCycle(int after) {
    RepeatedRun();
    frame->m_params.SetInt(12000, after);
    DrvSetAxisPosition(3, -3.0f);  // the tool in the work
    AwayFromOrigin();
    frame->OnStart();
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
    if (after != 0) gate.Close();
    overlay->Set([](StatusOverlay& o) {
      o.inputSet = DRV_IN_RUN_ENDED;
      o.endCode = DRV_END_CODE_NORMAL;
    });
    Monitor(5);
    overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
    ASSERT_TRUE(frame->m_bNextCyclePending);
    if (after != 0) ASSERT_TRUE(ProcessEventsUntil([this] { return gate.Held(); }, 60000));
  }
  void MultiTool() {
    auto& p = frame->m_params;
    p.SetInt(91001, 1);
    p.SetInt(31003, 4);
    p.SetInt(31005, 1);
    p.SetFloat(31006, 5.0f);  // the tool-change height, above where Z stands
    p.SetFloat(31502, 0.0f);
    p.SetFloat(31503, 0.0f);
    g_toolSelection = 1;
    g_toolChangeFrom = 1;
  }
  void ThreeHeads() {
    frame->m_params.SetInt(31504, 1);
    frame->m_params.SetInt(31505, 3);
    frame->m_wZHeadMask = 0x7;
    for (int n = 3; n <= 5; ++n) DrvSetAxisPosition(n, -1.0f * n);
    Monitor(10);
  }
  void ProbeSetup() {
    frame->m_params.SetFloat(14502, 10.0f, 0);
    frame->m_params.SetFloat(14502, 10.0f, 1);
    frame->m_params.SetFloat(14502, -5.0f, 2);
    machine->SetProbeHeight(-8.0);
    g_fixToolMode = 0;
  }

  // Let everything that still runs end, the axes come to rest and the
  // monitor pass well beyond the cycle interval.
  void AfterTheStop() {
    gate.Open();
    ASSERT_TRUE(ProcessEventsUntil([] { return !AnyWorker(); }, 60000));
    for (int i = 0; i < 20000 && (machine->Moving(1) || machine->Moving(2) || machine->Moving(3)); ++i)
      clock.Advance(1);
    Monitor(400);  // the interval is 100 passes
  }
  std::vector<std::string> ForbiddenSends() {
    std::vector<std::string> out;
    for (const SimLogEntry& e : machine->CommandLog())
      if (std::string what = ForbiddenAfterStop(e); !what.empty()) out.push_back(what);
    return out;
  }
};

// ---- the simulation mode, the questions and the emergency stop ----

// The operator's command as the program receives it: an event handled on
// the UI thread, with everything it asks on the way.
class StopWinsAsOperator : public StopWins {
 protected:
  void AsOperator(const std::function<void()>& command) {
    bool done = false;
    frame->Msg().Ref().Post([&] {
      command();
      done = true;
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return done; }, 60000));
  }
  void SimulationModeOff() {
    if (!frame->m_runCtl.m_bSimulationMode) return;
    frame->m_runCtl.StartSimulation();
    ASSERT_TRUE(ProcessEventsUntil([this] { return !g_simThread && !frame->m_runCtl.m_bSimulationScreen; }, 60000));
    frame->Msg().KillTimer(1);  // the test runs the monitor itself
  }
  void ReleaseInputs() {
    machine->SetEmergencyStop(false);
    machine->SetExternalStop(false);
    machine->SetExternalStart(false);
    Monitor(10);
    for (auto& h : g_axisHomed) h = 1;  // the emergency stop cleared the marks
  }
};
