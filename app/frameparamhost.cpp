/*
 * Turns the parameter window's requests into calls on the frame's bars and panels, writes to its
 * fields and to program globals, and parameter sends. A restart is only posted to the frame, and a
 * restore must first pass the start check and the interlock.
 */
#include "app/frameparamhost.h"

#include "control/machinegate.h"
#include "control/globals.h"
#include "control/paramsettings.h"
#include "app/mainframe.h"

CSysParam& FrameParamHost::Params() { return m_frame.m_params; }

RunState FrameParamHost::GetRunState() const { return m_frame.m_runCtl.m_nRunState; }

bool FrameParamHost::RestoreWhileIdle(const std::function<void()>& restore) {
  // The verdict comes first: unless it is Allowed, restore is not run and the result is false.
  return MayStartNow(m_frame.Motion(), MachineAction::ParameterRestore) == StartVerdict::Allowed &&
         MachineInterlock().RunIfFree(MachineAction::ParameterRestore, restore);
}

// Returns before the question is asked. With wParam 0 the frame restarts without zeroing the
// machine positions, which it does only for 0x2FF.
void FrameParamHost::RequestRestart() { m_frame.Msg().PostMessage(WM_CONFIRM_RESTART, 0, 0); }

void FrameParamHost::SendParameter(int number) { SendParameterSetting(m_frame.m_params, number); }

// The leading :: picks the global function; without it this method would call itself without end.
void FrameParamHost::SendFilePassword() { ::SendFilePassword(); }

void FrameParamHost::EnableCycleButtons(bool enable) { m_frame.m_wndAutoInfoBar->EnableCycleButtons(enable); }

void FrameParamHost::EnableZAxisCount(int count) {
  // The panel exists when the multi-Z option was on at start; otherwise the
  // restart the option needs brings it.
  if (m_frame.m_wndMultiZ) m_frame.m_wndMultiZ->EnableAxisCount(count);
}

void FrameParamHost::EnableVietnameseCommand(bool enable) {
  // Only bit 17 changes: 0x5 becomes 0x20005 when enabled and 0x5 again when disabled.
  constexpr uint32_t kBit = 1u << 17;
  const uint32_t word = m_frame.m_dwEnableMenu;
  m_frame.m_dwEnableMenu = enable ? (word | kBit) : (word & ~kBit);
}

bool FrameParamHost::IsManualPageShown() const { return m_frame.m_wndOperBar->Tabs()->GetCurSel() == 1; }

void FrameParamHost::ShowInfoBarValue(int controlId, float value) { SetInfoBarFloat(controlId, value, &m_frame); }

void FrameParamHost::SetMultiZBeforeEdit(int value) { g_multiZBeforeEdit = value; }

void FrameParamHost::SetArcIjkIncremental(bool incremental) { g_arcIjkIncremental = incremental ? 1 : 0; }
