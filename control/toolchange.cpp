#include "control/toolchange.h"

#include <string>

#include "control/feedspeeds.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/motionframe.h"
#include "control/movewait.h"
#include "control/workerslots.h"
#include "common/langstr.h"
#include "driver/drv.h"

std::atomic<int> g_toolChangeTarget{0};

namespace {

constexpr MoveWaitPauses kToolChangeWait{10, 5, 0, false};

bool ValidTool(int tool) { return tool >= 1 && tool <= 4; }

// False when the change was given up (a software limit, the operator's stop).
bool ChangeTool(IMotionFrame& f, int from, int to) {
  FrameData& d = f.Data();
  const CSysParam& p = d.m_params;
  auto abandoned = [&f] { return f.HasAxisFault(true) || f.GetRunState() == RunState::Idle || !MayMove(); };

  f.SetRunState(RunState::SingleAxisMove);
  f.EnableManualAndMultiZ(false);
  f.SetToolBarButtons({false, false, false, false, false, false, true});
  WhileThreadHolds([&d] {
    d.m_dwEnableMenu = (d.m_dwEnableMenu & ((1u << 25) | (1u << 31))) | 1u | (1u << 19);
    d.m_dwEnableMachineType = d.m_dwEnableMachineType & ~0x7u;
  });
  f.SetToolSelectEnable(false);
  f.ShowStatus(LangStr(40953) + "T" + std::to_string(from) + "---T" + std::to_string(to), false);

  // Every send goes out only while the change still holds the machine,
  // each by itself, so that a stop pressed during one refuses the next
  // (the stop waits for a send under way, never for a wait). The spindle
  // and an output switched off make the machine safer and always go.
  if (!WhileThreadHolds([&p] { SendZLiftAndPlungeSpeeds(p); })) return false;
  const float dz = p.GetFloat(31006) - g_machinePos[2];
  if (Exceeds(dz)) {
    if (!WhileThreadHolds([dz] { DrvMoveAxis(3, dz); })) return false;
    if (!WaitForAxes(f, {3}, kToolChangeWait, abandoned)) return false;
  }

  const bool spindleWasOn = d.m_bSpindleOn;
  if (spindleWasOn) {
    DrvSetSpindleStopDelay(p.GetFloat(31503));
    DrvSpindleOff();
    MotionSleep(500);
  }
  if (!WhileThreadHolds([&p] { DrvSetAxisProfile(3, p.GetFloat(12500), p.GetFloat(12006), p.GetFloat(12501)); }))
    return false;
  // The spindle's stop delay; the operator's stop or an emergency stop ends
  // the wait, and then no axis moves any more.
  while (d.m_bSpindleStopping && f.GetRunState() != RunState::Idle && !d.m_bEStopActive) MotionSleep(5);
  if (abandoned()) return false;

  if (p.GetInt(31005) == 1 && ValidTool(from)) {
    DrvSetOutput(from, 0);
    float dx = 0, dy = 0;
    if (ValidTool(to) && to != from) {
      const ToolTableEntry a = p.GetToolEntry(from - 1), b = p.GetToolEntry(to - 1);
      dx = b.offsetX - a.offsetX;
      dy = b.offsetY - a.offsetY;
    }
    if (Exceeds(dx) || Exceeds(dy)) {
      if (!WhileThreadHolds([&] { DrvMoveTwoAxes(1, 2, dx, dy); })) return false;
      if (!WaitForAxes(f, {1, 2}, kToolChangeWait, abandoned)) return false;
    }
  }

  if (!WhileThreadHolds([to] { DrvSetToolSelection(static_cast<uint16_t>(to)); })) return false;
  for (int k = 1; k <= 4; ++k) {
    if (k != to) {
      DrvSetOutput(k, 0);
    } else if (!WhileThreadHolds([k] { DrvSetOutput(k, 1); })) {
      return false;
    }
  }
  if (spindleWasOn) {
    if (!WhileThreadHolds([&p] { DrvSetSpindleSpeed(p.GetFloat(31501)); })) return false;
    if (!WhileThreadHolds([&p] { DrvSetSpindleStartDelay(p.GetFloat(31502)); })) return false;
    if (!WhileThreadHolds([] { DrvSpindleOn(); })) return false;
  }
  return true;
}

}  // namespace

void ToolChangeThread() {
  if (IMotionFrame* f = MotionFrame()) {
    const int from = g_toolChangeFrom, to = g_toolChangeTarget;
    if (ChangeTool(*f, from, to)) {
      g_toolChangeFrom = to;
      f->ShowStatus("", false);
      f->SetRunState(RunState::Idle);
      f->EnableIdleControls();
    } else {
      f->ShowStatus("", false);
      f->EnableIdleControls();
    }
  }
  EndHeldWorker(g_toolChangeThread);
}
