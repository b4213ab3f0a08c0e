// The fixed tool setting: Z up, X and Y over the fixed tool setter, a fast
// descent, two touches of the probe, the touch recorded, and back to the
// work origin. The thread owns the machine monitor while it runs: the
// frame's timer is stopped and every poll runs one monitor pass instead.

#include "control/feedspeeds.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/motionframe.h"
#include "control/movewait.h"
#include "app/returnmoves.h"
#include "app/runcontrol.h"
#include "common/langstr.h"
#include "common/toolselection.h"
#include "driver/drv.h"
#include "screens/dlgtoolset.h"
#include "screens/workoffsets.h"

std::atomic<float> g_fixToolRefZ{0.0f};

namespace {

constexpr uint32_t kSettingPollMs = 5;

class FixedToolSetting {
 public:
  explicit FixedToolSetting(IMotionFrame& f) : m_f(f), m_d(f.Data()), m_p(f.Data().m_params) {}

  void Run() {
    Measure();
    Finish();
  }

 private:
  // Steps up to the report of the result; an early return leaves the run
  // state to the stop or the alarm handling that caused it.
  void Measure() {
    m_f.SetMonitorTimer(false);
    m_f.ShowMachineState(LangStr(40267));
    m_f.SetRunState(RunState::FixedToolSetting);
    EnterToolSetUiState(m_f);

    const float z0 = g_machinePos[2];
    SendZLiftAndPlungeSpeeds(m_p);
    while (AnyXyzBusy()) {
      DrvStopAxes(1, 2, 3);
      MotionSleep(kSettingPollMs);
    }

    // Z up to machine 0, X and Y over the tool setter, the fast descent.
    SetIdleProfileOfZ();
    if (!MoveZ(-z0)) return;
    const float dx = m_p.GetFloat(14502, 0) - g_machinePos[0];
    const float dy = m_p.GetFloat(14502, 1) - g_machinePos[1];
    if (Exceeds(dx) || Exceeds(dy)) {
      if (!Send([&] { DrvMoveTwoAxes(1, 2, dx, dy); })) return;
      if (!Wait({1, 2}, 5)) return;
    }
    const float fastTo = m_p.GetFloat(14502, 2);
    if (fastTo < g_machinePos[2]) {
      DrvSetAxisPlungeSpeed(3, m_p.GetFloat(14508));
      if (!MoveZ(fastTo - g_machinePos[2])) return;
    }

    // Two touches: the second, slower one after a back-off of 5 mm.
    m_stopText = 40486;
    m_f.ShowStatus(LangStr(40485), false);
    DrvSetAxisProfile(3, m_p.GetFloat(12500), m_p.GetFloat(14507), m_p.GetFloat(12501));
    if (!Probe()) return;
    if (!Send([] { DrvMoveAxis(3, 5.0f); })) return;
    if (!Wait({3}, 10)) return;
    if (!Probe()) return;
    if (g_toolSetStopRequest) {
      g_toolSetStopRequest = false;
      m_f.ShowStatus(LangStr(40311), false);
      return;
    }

    // A stop that came after the last touch: nothing is recorded.
    if (!MayMove()) return;
    RecordTouch();

    // Z up to machine 0, then X and Y back to the work origin.
    SetIdleProfileOfZ();
    if (!MoveZ(-g_machinePos[2])) return;
    SetIdleProfileOfZ();
    const float ox = -g_workPos[0], oy = -g_workPos[1];
    if (Exceeds(ox) || Exceeds(oy)) {
      if (!Send([&] { DrvMoveTwoAxes(1, 2, ox, oy); })) return;
      WaitForAxes(m_f, {1, 2}, {0, 10, 0, true});
    }
    m_f.RunMonitorPass();
    if (m_f.HasAxisFault(true)) return;

    m_f.SetRunState(RunState::Idle);
    m_f.ShowMachineState(LangStr(40269));
    m_f.ShowStatus(LangStr(40312), false);
  }

  // The touch is written only while the setting still holds the machine:
  // a stop that overtook it records nothing.
  void RecordTouch() {
    m_f.RunOnUiThread(OnlyWhileHeld([this] {
      if (g_fixToolMode == 0) {
        const float workZ = g_workPos[2];
        g_fixToolRefZ = workZ;
        m_p.SetFloat(91505, workZ);
        m_p.SaveToFile();
        return;
      }
      // The reference is a work Z: the new offset brings the touch back to
      // it, with the common Z taken off like every work coordinate.
      const float z = g_machinePos[2] - m_d.m_workOrigin[2] - g_fixToolRefZ;
      m_d.m_activeOffset[2] = z;
      const int tool = g_toolSelection;
      if (m_p.GetInt(91001) == 1 && tool >= 1 && tool <= 4) {
        ToolTableEntry e = m_p.GetToolEntry(tool - 1);
        e.offsetZ = z;
        m_p.SetToolEntry(tool - 1, e);
        m_p.SaveToFile();
      }
      SaveWorkOffsets(m_f);
    }));
    if (g_fixToolMode != 0) MotionSleep(5);
  }

  // The idle layout with the tool bar of an idle machine, and the monitor
  // given back: on every way out.
  // A setting the stop has overtaken leaves the screen and the speeds to
  // whoever drives the machine by then; the monitor always comes back.
  void Finish() {
    if (MayMove()) {
      m_f.SetToolBarButtons({true, true, true, true, false, g_breakpointAvailable != 0, false});
      WhileThreadHolds([this] {
        uint32_t menu = m_d.m_dwEnableMenu;
        menu = (menu & ((1u << 25) | (1u << 31))) | 0x0001FFFFu | 0x01F80000u | 0x7C000000u;
        if (m_p.GetInt(91000) != 0) menu |= 1u << 17;
        m_d.m_dwEnableMenu = menu;
        m_d.m_dwEnableMachineType = m_d.m_dwEnableMachineType & ~0x7u;
      });
      m_f.SetToolSelectEnable(true);
      m_f.EnableManualAndMultiZ(true);
      Send([this] { SendZLiftAndPlungeSpeeds(m_p); });
    }
    m_f.SetMonitorTimer(true);
  }

  // A command of the setting, sent only while it still holds the machine.
  static bool Send(const std::function<void()>& fn) { return WhileThreadHolds(fn); }

  void SetIdleProfileOfZ() { DrvSetAxisProfile(3, m_p.GetFloat(12500), m_p.GetFloat(12006), m_p.GetFloat(12501)); }

  bool MoveZ(float dz) {
    if (!Exceeds(dz)) return true;
    if (!Send([dz] { DrvMoveAxis(3, dz); })) return false;
    return Wait({3}, 5);
  }

  // One probe descent. A descent that reached the Z lower travel limit
  // touched nothing: the setting ends there, and neither a reference nor an
  // offset is taken from where Z stopped.
  bool Probe() {
    const ProbeBound bound(m_p);
    if (!Send([] { DrvStartToolSetting(); })) return false;
    if (!Wait({3}, 5, &bound)) return false;
    if (!bound.Reached(g_machinePos[2]) || g_toolSetStopRequest) return true;
    m_f.ShowStatus(LangStr(42740), true);
    m_f.SetRunState(RunState::Idle);
    m_f.ShowMachineState(LangStr(40269));
    return false;
  }

  // A wait of the measuring steps: a monitor pass at every poll, with the
  // fault and stop checks; after it one more pass and the fault check.
  bool Wait(std::initializer_list<int> axes, uint32_t afterIssue, const ProbeBound* bound = nullptr) {
    auto check = [this, bound] {
      if (bound) bound->Poll(g_machinePos[2]);
      if (m_f.HasAxisFault(true)) return true;
      if (!g_toolSetStopRequest && MayMove()) return false;
      g_toolSetStopRequest = false;
      if (m_stopText) m_f.ShowStatus(LangStr(m_stopText), false);
      return true;
    };
    if (!WaitForAxes(m_f, axes, {afterIssue, kSettingPollMs, 10, true}, check)) return false;
    m_f.RunMonitorPass();
    return !m_f.HasAxisFault(true);
  }

  IMotionFrame& m_f;
  FrameData& m_d;
  CSysParam& m_p;
  int m_stopText = 0;  // the stop's message once the probing has begun
};

}  // namespace

void FixedToolSetThread() {
  if (IMotionFrame* f = MotionFrame()) FixedToolSetting(*f).Run();
  EndHeldWorker(g_fixedToolSetThread);
}

HeldStart StartFixedToolSetting() {
  // A stop meant for an earlier setting (or pressed with none running)
  // must not end this one at its first wait.
  if (!MachineInterlock().IsFree()) return HeldStart::Held;
  g_toolSetStopRequest = false;
  return StartHeldWorker(g_fixedToolSetThread, MachineAction::ToolSetting, FixedToolSetThread);
}
