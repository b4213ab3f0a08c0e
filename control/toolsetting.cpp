#include "control/toolsetting.h"

#include <functional>
#include <initializer_list>

#include "control/feedspeeds.h"
#include "control/globals.h"
#include "control/movewait.h"
#include "control/workoffsets.h"
#include "common/langstr.h"
#include "common/toolselection.h"
#include "driver/drv.h"

std::atomic<bool> g_toolSetStopRequest{false};
std::atomic<int> g_fixToolMode{0};
std::atomic<float> g_fixToolRefZ{0.0f};

namespace {

constexpr uint32_t kPollMs = 5;

// How a probe descent ended: the probe switched, the descent reached the
// lowest point it may reach without a contact, or the caller's checks (or
// the loss of the machine) ended it.
enum class ProbeTouch { Touched, NoContact, Ended };

// What the two tool settings do differently around the same descent. The
// callers name every field: gcc's -Wmissing-field-initializers (in -Wextra)
// warns about a designated initializer that leaves one out.
struct ProbeDescent {
  int headIndex = 2;                   // g_machinePos index of the touching Z head (Z1: 2)
  bool setProbeSpeed = true;           // Z's profile at the probe speed first
  bool pollXY = false;                 // the wait polls X and Y besides Z
  std::function<bool()> abortWait;     // at every poll: true ends the descent
  std::function<bool()> endAfterWait;  // after the closing monitor pass: true ends it
};

// One descent of Z until the probe switches. The monitor runs at every poll
// (the positions the touch is taken from are current). The descent goes no
// lower than the Z lower travel limit (21508): the wait stops Z there, and
// a descent that ended there touched nothing, so nothing may be taken from
// where it stopped.
ProbeTouch DescendToProbe(IMotionFrame& f, const ProbeDescent& how) {
  const CSysParam& p = f.Data().m_params;
  if (how.setProbeSpeed) DrvSetAxisProfile(3, p.GetFloat(12500), p.GetFloat(14507), p.GetFloat(12501));
  const float lowest_mm = p.GetFloat(21508);
  if (!WhileThreadHolds([] { DrvStartToolSetting(); })) return ProbeTouch::Ended;
  auto poll = [&how, lowest_mm] {
    if (g_machinePos[how.headIndex] <= lowest_mm) DrvStopAxis(3);
    return how.abortWait && how.abortWait();
  };
  const MoveWaitPauses pauses{kPollMs, kPollMs, 10, true};
  const bool waited = how.pollXY ? WaitForAxes(f, {1, 2, 3}, pauses, poll) : WaitForAxes(f, {3}, pauses, poll);
  if (!waited) return ProbeTouch::Ended;
  f.RunMonitorPass();
  if (how.endAfterWait && how.endAfterWait()) return ProbeTouch::Ended;
  return g_machinePos[how.headIndex] <= lowest_mm + 0.001f ? ProbeTouch::NoContact : ProbeTouch::Touched;
}

// --- The floating tool setting --------------------------------------------------
// The worker asks the UI thread for every monitor pass and every change of
// the screens or of the frame's offsets.

class FloatToolSetting {
 public:
  explicit FloatToolSetting(IMotionFrame& f) : m_f(f), m_d(f.Data()), m_p(f.Data().m_params) {}

  void Run() {
    bool pending[4] = {};
    const int count = m_p.GetInt(31003);
    if (m_p.GetInt(91001) == 1 && count >= 2 && count <= 4)
      for (int t = 0; t < count; ++t) pending[t] = true;
    int tool = g_toolSelection;

    for (;;) {
      int head = 0;
      if (!CheckHead(&head)) return;
      EnterToolSettingState(m_f);
      m_f.ShowMachineState(LangStr(40267));
      m_f.ShowModeText(LangStr(40013));
      m_f.ShowStatus(LangStr(40310), false);
      m_f.SetRunState(RunState::FloatingToolSetting);
      m_entered = true;

      // Whatever still moves is stopped first.
      while (AnyXyzBusy()) {
        DrvStopAxes(1, 2, 3);
        MotionSleep(kPollMs);
      }

      if (!Touch(head)) return Ending(m_contactMissing ? 0 : 40013, false);
      SetZProfile(12010);
      if (!WhileThreadHolds([] { DrvMoveAxis(3, 3.0f); })) return;
      WaitForAxes(m_f, {1, 2, 3}, {kPollMs, kPollMs, 10, true});
      m_f.RunMonitorPass();
      if (StopAsked()) return Ending(40013, true);
      if (!Touch(head)) return Ending(m_contactMissing ? 0 : 40423, true);
      if (!CheckHead(&head)) return;

      Record(head, tool);

      if (tool >= 1 && tool <= 4) pending[tool - 1] = false;
      int next = 0;
      if (m_p.GetInt(14509) == 0)
        for (int t = 1; t <= 4 && !next; ++t)
          if (pending[t - 1]) next = t;
      SetZProfile(12010);
      if (!next) break;
      if (!SwitchToolWhileSetting(m_f, tool, next)) return Ending(40423, false);
      tool = next;
    }

    if (!WhileThreadHolds([] { DrvMoveAxis(3, 10.0f); })) return;
    MotionSleep(kPollMs);
    while (AnyXyzBusy()) MotionSleep(kPollMs);
    if (StopAsked()) return Ending(40423, false);
    m_f.ShowMachineState(LangStr(40269));
    m_f.ShowModeText(LangStr(40013));
    m_f.ShowStatus(LangStr(40312), false);
    m_f.SetRunState(RunState::Idle);
    m_f.EnableIdleControls();
  }

 private:
  // The one head that touches: Z1 without multiple heads, else the single
  // head selected. Before anything moved a refusal leaves the screens as
  // they were; later it ends the tool setting.
  bool CheckHead(int* head) {
    if (m_p.GetInt(31504) == 0) {
      *head = 1;
      return true;
    }
    const uint16_t mask = m_d.m_wZHeadMask;
    for (int n = 1; n <= 8; ++n)
      if (mask == (1u << (n - 1))) {
        *head = n;
        return true;
      }
    m_f.ShowStatus(LangStr(mask == 0 ? 40843 : 40846), true);
    if (m_entered) {
      m_f.SetRunState(RunState::Idle);
      m_f.EnableIdleControls();
    }
    return false;
  }

  void SetZProfile(int speedParam) {
    DrvSetAxisProfile(3, m_p.GetFloat(12500), m_p.GetFloat(speedParam), m_p.GetFloat(12501));
  }

  // A touch with the head, each at the probe speed; the wait watches X and
  // Y too, and a stop is looked at only once Z stands. False when the
  // sequence must end (stop or no contact).
  bool Touch(int head) {
    const ProbeTouch touch = DescendToProbe(
        m_f,
        {.headIndex = head + 1, .setProbeSpeed = true, .pollXY = true, .abortWait = nullptr, .endAfterWait = [this] {
           return StopAsked();
         }});
    m_contactMissing = touch == ProbeTouch::NoContact;
    return touch == ProbeTouch::Touched;
  }

  bool StopAsked() const { return g_toolSetStopRequest || !MayMove(); }

  void Record(int head, int tool) {
    m_f.RunOnUiThread(OnlyWhileHeld([&] {
      float value = g_machinePos[head + 1] - m_d.m_workOrigin[2] - m_p.GetFloat(14500);
      if (value > -0.0001f && value < 0.0001f) value = 0.0f;
      const bool multiTool = m_p.GetInt(91001) == 1;
      if (multiTool) {
        if (tool >= 1 && tool <= 4) {
          ToolTableEntry e = m_p.GetToolEntry(tool - 1);
          e.offsetZ = value;
          m_p.SetToolEntry(tool - 1, e);
        }
        m_p.SaveToFile();
      }
      const bool multiZ = m_p.GetInt(31504) != 0;
      if (!multiZ && multiTool) return;
      if (head == 1) {
        m_d.m_activeOffset[2] = value;
        SaveWorkOffsets(m_f);
      } else {
        m_d.m_zHeadOffset[head - 2] = value;
        m_f.SaveCoordinateFile();
      }
    }));
  }

  // The endings other than completion: the machine idle again. A stop shows
  // its message; a touch without contact has shown its own.
  void Ending(int modeText, bool liftProfile) {
    if (liftProfile) SetZProfile(12010);
    if (m_contactMissing) {
      SetZProfile(12010);
      m_f.ShowStatus(LangStr(42740), true);
      m_f.ShowModeText(LangStr(40013));
    } else {
      m_f.ShowStatus(LangStr(40311), false);
      m_f.ShowModeText(LangStr(modeText));
    }
    m_f.ShowMachineState(LangStr(40269));
    m_f.SetRunState(RunState::Idle);
    m_f.EnableIdleControls();
    g_toolSetStopRequest = false;
  }

  IMotionFrame& m_f;
  FrameData& m_d;
  CSysParam& m_p;
  bool m_entered = false;
  bool m_contactMissing = false;
};

// The fault and stop check of a tool-change move: a limit or the
// operator's stop (the idle state) ends the change.
bool MoveAborted(IMotionFrame& f) {
  if (!f.HasAxisFault(true) && f.GetRunState() != RunState::Idle && MayMove()) return false;
  f.ShowStatus("", false);
  return true;
}

// --- The fixed tool setting -----------------------------------------------------
// Z up, X and Y over the fixed tool setter, a fast descent, two touches of
// the probe, the touch recorded, and back to the work origin.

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
    EnterToolSettingState(m_f);

    const float z0 = g_machinePos[2];
    SendZLiftAndPlungeSpeeds(m_p);
    while (AnyXyzBusy()) {
      DrvStopAxes(1, 2, 3);
      MotionSleep(kPollMs);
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

    // Two touches: the second, slower one after a back-off of 5 mm at the
    // probe speed.
    m_stopText = 40486;
    m_f.ShowStatus(LangStr(40485), false);
    if (!Probe(true)) return;
    if (!Send([] { DrvMoveAxis(3, 5.0f); })) return;
    if (!Wait({3}, 10)) return;
    if (!Probe(false)) return;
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

  // A touch with Z1; the wait watches Z alone, with the fault and stop
  // checks at every poll. A descent without contact ends the setting there,
  // unless a stop came after it: the stop's own ending follows.
  bool Probe(bool setProbeSpeed) {
    switch (DescendToProbe(m_f, {.headIndex = 2,
                                 .setProbeSpeed = setProbeSpeed,
                                 .pollXY = false,
                                 .abortWait = [this] { return WaitEnds(); },
                                 .endAfterWait = [this] { return m_f.HasAxisFault(true); }})) {
      case ProbeTouch::Touched: return true;
      case ProbeTouch::Ended: return false;
      case ProbeTouch::NoContact: break;
    }
    if (g_toolSetStopRequest) return true;
    m_f.ShowStatus(LangStr(42740), true);
    m_f.SetRunState(RunState::Idle);
    m_f.ShowMachineState(LangStr(40269));
    return false;
  }

  // The fault and stop check at every poll of a measuring step. A stop once
  // the probing has begun shows its message.
  bool WaitEnds() {
    if (m_f.HasAxisFault(true)) return true;
    if (!g_toolSetStopRequest && MayMove()) return false;
    g_toolSetStopRequest = false;
    if (m_stopText) m_f.ShowStatus(LangStr(m_stopText), false);
    return true;
  }

  // A wait of the measuring steps: a monitor pass at every poll, with the
  // fault and stop checks; after it one more pass and the fault check.
  bool Wait(std::initializer_list<int> axes, uint32_t afterIssue) {
    if (!WaitForAxes(m_f, axes, {afterIssue, kPollMs, 10, true}, [this] { return WaitEnds(); })) return false;
    m_f.RunMonitorPass();
    return !m_f.HasAxisFault(true);
  }

  IMotionFrame& m_f;
  FrameData& m_d;
  CSysParam& m_p;
  int m_stopText = 0;  // the stop's message once the probing has begun
};

}  // namespace

void EnterToolSettingState(IMotionFrame& f) {
  f.RunOnUiThread(OnlyWhileHeld([&f] {
    f.SetToolBarButtons({false, false, false, false, false, false, true});
    f.EnableManualAndMultiZ(false);
    FrameData& d = f.Data();
    const uint32_t kept = (1u << 25) | (1u << 31);
    d.m_dwEnableMenu = (d.m_dwEnableMenu & kept) | 1u | (1u << 19);
    d.m_dwEnableMachineType = d.m_dwEnableMachineType & ~0x7u;
    f.SetToolSelectEnable(false);
  }));
}

void FloatToolSetThread() {
  if (IMotionFrame* f = MotionFrame()) FloatToolSetting(*f).Run();
  g_toolSetStopRequest = false;
}

bool SwitchToolWhileSetting(IMotionFrame& f, int current, int next) {
  CSysParam& p = f.Data().m_params;
  // Each send only while the setting still holds the machine; an output
  // switched off always goes.
  if (!WhileThreadHolds([&p] { SendZLiftAndPlungeSpeeds(p); })) return false;
  bool aborted = false;
  auto check = [&f, &aborted] { return aborted = MoveAborted(f); };
  const float dz = p.GetFloat(31006) - g_machinePos[2];
  if (dz > 0.001f || dz < -0.001f) {
    if (!WhileThreadHolds([dz] { DrvMoveAxis(3, dz); })) return false;
    WaitForAxes(f, {3}, {10, kPollMs, 0, false}, check);
    if (aborted) return false;
  }
  if (!WhileThreadHolds([&p] { DrvSetAxisProfile(3, p.GetFloat(12500), p.GetFloat(12006), p.GetFloat(12501)); }))
    return false;
  if (p.GetInt(31005) == 1) {
    if (current >= 1 && current <= 4) DrvSetOutput(current, 0);
    float dx = 0, dy = 0;
    if (current >= 1 && current <= 4 && next >= 1 && next <= 4 && next != current) {
      const ToolTableEntry a = p.GetToolEntry(current - 1), b = p.GetToolEntry(next - 1);
      dx = b.offsetX - a.offsetX;
      dy = b.offsetY - a.offsetY;
    }
    if (Exceeds(dx) || Exceeds(dy)) {
      if (!WhileThreadHolds([&] { DrvMoveTwoAxes(1, 2, dx, dy); })) return false;
      WaitForAxes(f, {1, 2}, {10, kPollMs, 0, false}, check);
      if (aborted) return false;
    }
  }
  if (next >= 1 && next <= 4) {
    if (!WhileThreadHolds([next] { DrvSetToolSelection(next); })) return false;
    for (int k = 1; k <= 4; ++k) {
      if (k != next) {
        DrvSetOutput(k, 0);
      } else if (!WhileThreadHolds([k] { DrvSetOutput(k, 1); })) {
        return false;
      }
    }
  }
  return true;
}

void FixedToolSetThread() {
  if (IMotionFrame* f = MotionFrame()) FixedToolSetting(*f).Run();
  EndHeldWorker(g_fixedToolSetThread);
}

HeldStart StartFloatToolSettingWorker() {
  if (MachineInterlock().IsFree()) g_toolSetStopRequest = false;
  return StartHeldWorker(g_hToolSetThread, MachineAction::ToolSetting, [] {
    FloatToolSetThread();
    EndHeldWorker(g_hToolSetThread);
  });
}

void ChooseFixedToolSetting(bool afterToolChange) { g_fixToolMode = afterToolChange ? 1 : 0; }

HeldStart StartFixedToolSetting() {
  // A stop meant for an earlier setting (or pressed with none running)
  // must not end this one at its first wait.
  if (!MachineInterlock().IsFree()) return HeldStart::Held;
  g_toolSetStopRequest = false;
  return StartHeldWorker(g_fixedToolSetThread, MachineAction::ToolSetting, FixedToolSetThread);
}
