// The floating tool setting: the selected Z head is lowered onto a loose
// setter block lying on the workpiece, touches it twice and the touch
// becomes the Z work offset (or a tool's Z offset, tool after tool when
// several tools are mounted). The worker asks the UI thread for every
// monitor pass and every change of the screens or of the frame's offsets.

#include "control/feedspeeds.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/movewait.h"
#include "common/langstr.h"
#include "driver/drv.h"
#include "screens/dlgtoolset.h"
#include "screens/workoffsets.h"

namespace {

constexpr uint32_t kPollMs = 5;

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
      EnterToolSetUiState(m_f);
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

      SetZProfile(14507);
      if (!Touch(head)) return Ending(m_contactMissing ? 0 : 40013, false);
      SetZProfile(12010);
      if (!WhileThreadHolds([] { DrvMoveAxis(3, 3.0f); })) return;
      WaitWithMonitor();
      if (StopAsked()) return Ending(40013, true);
      SetZProfile(14507);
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
      if (!CDlgToolSet::SwitchTool(m_f, tool, next)) return Ending(40423, false);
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

  // The monitor runs on the UI thread at every poll, so that the machine
  // positions the result comes from are current.
  void WaitWithMonitor(const std::function<bool()>& check = {}) {
    WaitForAxes(m_f, {1, 2, 3}, {kPollMs, kPollMs, 10, true}, check);
    m_f.RunMonitorPass();
  }

  // One descent until the probe switches. It may go no lower than the Z
  // lower travel limit: reaching it means no contact, and no offset is
  // written from it. False when the sequence must end (stop or no contact).
  bool Touch(int head) {
    const ProbeBound bound(m_p);
    if (!WhileThreadHolds([] { DrvStartToolSetting(); })) return false;
    WaitWithMonitor([head, &bound] {
      bound.Poll(g_machinePos[head + 1]);
      return false;
    });
    if (StopAsked()) return false;
    if (bound.Reached(g_machinePos[head + 1])) {
      m_contactMissing = true;
      return false;
    }
    return true;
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

}  // namespace

void FloatToolSetThread() {
  if (IMotionFrame* f = MotionFrame()) FloatToolSetting(*f).Run();
  g_toolSetStopRequest = false;
}

bool CDlgToolSet::SwitchTool(IMotionFrame& f, int current, int next) {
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
