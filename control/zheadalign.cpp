#include "control/zheadalign.h"

#include <algorithm>
#include <bit>
#include <string>

#include "common/langstr.h"
#include "control/globals.h"
#include "control/motionframe.h"
#include "driver/drv.h"

namespace {

// The safe height for the alignment's "high" heads, and how far a head's
// machine Z may be below 0 to count as high.
constexpr float kHighMachineZ = -10.0f;

}  // namespace

void SetZHeadSelected(FrameData& frame, int head, bool on) {
  DrvSetZHead(head, on ? 1 : 0);
  const uint16_t bit = static_cast<uint16_t>(1u << (head - 1));
  frame.m_wZHeadMask = static_cast<uint16_t>(on ? (frame.m_wZHeadMask | bit) : (frame.m_wZHeadMask & ~bit));
}

void SendZHeadMask(uint16_t mask) { DrvSelectZHeads(mask); }

void SelectZHeadsInForce(FrameData& frame) {
  const int n = frame.m_params.GetInt(31505);
  if (n >= 1 && n <= 8) {
    const uint16_t keep = static_cast<uint16_t>(0xFF00u | ((1u << n) - 1));
    frame.m_wZHeadMask = static_cast<uint16_t>(frame.m_wZHeadMask & keep);
  }
  DrvSelectZHeads(frame.m_wZHeadMask);
}

HeldStart StartZHeadAlign() {
  return StartHeldWorker(g_hZAlignThread, MachineAction::ZAlign, [] { ZHeadAlignThread(); });
}

void AlignZHeads(IMotionFrame& f) {
  FrameData& d = f.Data();
  const uint16_t saved = d.m_wZHeadMask;
  const unsigned heads = saved & 0xFFu;
  if (std::popcount(heads) == 1) {
    DrvSelectZHeads(saved);  // one head: nothing to align
    return;
  }
  f.SetRunState(RunState::ZHeadChange);
  f.ShowRunState(RunState::ZHeadChange, true);
  const CSysParam& p = d.m_params;
  const float safe = p.GetFloat(12005);
  float work[9] = {}, machine[9] = {};
  bool allHigh = true;
  float highest = -3.0e38f, lowest = 3.0e38f;
  for (int n = 1; n <= 8; ++n) {
    if (!(heads & (1u << (n - 1)))) continue;
    work[n] = g_workPos[n + 1];
    machine[n] = g_machinePos[n + 1];
    allHigh = allHigh && machine[n] > kHighMachineZ && work[n] > safe;
    highest = std::max(highest, work[n]);
    lowest = std::min(lowest, work[n]);
  }
  // Lowered only when every head stands above the safe height; otherwise
  // all raised to the highest.
  const float target = allHigh ? lowest : highest;
  // Heads with different offsets reach the target at different machine
  // heights: each must stay within the Z travel, or none moves.
  const float bottom = p.GetFloat(21508), top = p.GetFloat(21511);
  for (int n = 1; n <= 8; ++n) {
    if (!(heads & (1u << (n - 1)))) continue;
    const float goal = machine[n] + (target - work[n]);
    if (goal < bottom - 0.0005f || goal > top + 0.0005f) {
      f.ShowStatus("Z" + std::to_string(n) + " " + LangStr(42700), true);
      DrvSelectZHeads(saved);
      return;
    }
  }
  for (int n = 1; n <= 8; ++n) {
    if (!(heads & (1u << (n - 1)))) continue;
    // The next head moves only while the alignment still holds the machine:
    // a stop between two heads ends it before that head's move.
    const bool sent = WhileThreadHolds([&] {
      d.m_wZHeadMask = static_cast<uint16_t>(1u << (n - 1));
      DrvSelectZHeads(d.m_wZHeadMask);
      DrvMoveAxis(3, target - work[n]);
    });
    if (!sent) break;
    bool stopped = false;
    while (DrvIsAxisBusy(3) == 1) {
      if (f.GetRunState() == RunState::Idle || !MayMove()) {
        stopped = true;
        break;
      }
      MotionSleep(1);
    }
    if (stopped) break;
    MotionSleep(10);
    d.m_wZHeadMask = saved;
  }
  d.m_wZHeadMask = saved;
  DrvSelectZHeads(saved);
}

void ZHeadAlignThread() {
  if (IMotionFrame* f = MotionFrame()) {
    f->EnableManualAndMultiZ(false);
    AlignZHeads(*f);
    f->EnableManualAndMultiZ(true);
    f->SetRunState(RunState::Idle);
    // Back to idle without the idle texts and log entry of a run's end.
    f->RunOnUiThread(OnlyWhileHeld([f] {
      f->Data().m_bQuietIdle = true;
      f->ShowRunState(RunState::Idle, true);
    }));
  }
  EndHeldWorker(g_hZAlignThread);
}
