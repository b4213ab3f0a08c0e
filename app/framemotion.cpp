#include "app/framemotion.h"

#include <QLabel>

#include "app/controlgroups.h"
#include "control/enablewords.h"
#include "control/interlock.h"
#include "app/mainframe.h"
#include "common/ui/statusline.h"
#include "platform/ui/controls.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CFrameMotion::CFrameMotion(CMainFrame& frame) : m_frame(frame) { SetMotionFrame(this); }

CFrameMotion::~CFrameMotion() {
  if (MotionFrame() == this) SetMotionFrame(nullptr);
}

void CFrameMotion::RunOnUiThread(const std::function<void()>& fn) {
  if (plat::IsUiThread())
    fn();
  else
    m_frame.Msg().Ref().Call(fn);
}

FrameData& CFrameMotion::Data() { return m_frame; }
RunState CFrameMotion::GetRunState() { return m_frame.m_runCtl.m_nRunState; }
void CFrameMotion::SetRunState(RunState state) {
  WhileThreadHolds([&] { m_frame.m_runCtl.SetRunState(state); });
}
bool CFrameMotion::SimulationMode() { return m_frame.m_runCtl.m_bSimulationMode; }

void CFrameMotion::ShowRunState(RunState state, bool full) {
  RunOnUiThread(OnlyWhileHeld([&] { m_frame.m_runCtl.ShowRunState(state, full); }));
}

void CFrameMotion::EnableIdleControls() {
  RunOnUiThread(OnlyWhileHeld([] { ::EnableIdleControls(); }));
}

bool CFrameMotion::HasAxisFault(bool softLimitsOnly) { return m_frame.m_runCtl.HasAxisFault(softLimitsOnly); }

bool CFrameMotion::CheckZHeadPlane() {
  bool inPlane = false;  // a frame that has gone lets nothing move
  RunOnUiThread([&] { inPlane = m_frame.m_runCtl.CheckZHeadPlane(); });
  return inPlane;
}

void CFrameMotion::RunMonitorPass() {
  RunOnUiThread([this] { m_frame.OnMachineTick(); });
}

void CFrameMotion::SetMonitorTimer(bool on) {
  RunOnUiThread([&] {
    if (on)
      m_frame.Msg().SetTimer(1, 1);
    else
      m_frame.Msg().KillTimer(1);
  });
}

void CFrameMotion::ShowStatus(const std::string& text, bool withIcon) {
  RunOnUiThread([&] {
    ShowStatusMessage(Q(text), withIcon ? 1 : 0, 1, &m_frame);
    if (withIcon)
      if (QWidget* icon = m_frame.GetMessageIcon()) icon->show();
  });
}

void CFrameMotion::ShowModeText(const std::string& text) { ShowJogModeText(Q(text), &m_frame); }
void CFrameMotion::ShowMachineState(const std::string& text) { ShowMachineStateText(Q(text), &m_frame); }

bool CFrameMotion::ManualPageShown() {
  bool shown = false;
  RunOnUiThread([&] { shown = m_frame.m_wndOperBar->Tabs()->GetCurSel() == 1; });
  return shown;
}

void CFrameMotion::SetZLabel(const std::string& name) { SetInfoBarText(1003, Q(name), &m_frame); }

void CFrameMotion::ShowHomedMark(int axis, bool shown) {
  if (axis < 1 || axis > 3) return;
  RunOnUiThread([&] {
    if (QWidget* mark = plat::GetDlgItem(m_frame.m_wndAutoInfoBar, 1456 + axis)) mark->setVisible(shown);
  });
}

void CFrameMotion::SetIoLamp(int index, bool on) {
  RunOnUiThread([&] { m_frame.m_dlgIOPort->SetPortLamp(index, on); });
}

void CFrameMotion::RefreshZHeadButtons() {
  RunOnUiThread([this] {
    if (m_frame.m_wndMultiZ) m_frame.m_wndMultiZ->RefreshAxisButtons();
  });
}

void CFrameMotion::EnableManualAndMultiZ(bool enable) {
  RunOnUiThread(OnlyWhileHeld([&] {
    EnableManualControls(&m_frame, enable);
    EnableMultiZControls(&m_frame, enable);
  }));
}

void CFrameMotion::SetToolBarButtons(const ToolBarLooks& l) {
  RunOnUiThread(OnlyWhileHeld(
      [&] { EnableToolBarButtons(&m_frame, l.origin, l.measure, l.simulate, l.start, l.pause, l.resume, l.stop); }));
}

void CFrameMotion::SetToolSelectEnable(bool enable) {
  RunOnUiThread(OnlyWhileHeld([&] { ::SetToolSelectEnable(&m_frame, enable); }));
}

void CFrameMotion::SaveCoordinateFile() {
  RunOnUiThread([this] { m_frame.m_wndAutoInfoBar->SaveCoordinateFile(); });
}

void CFrameMotion::LogEvent(int code) {
  m_frame.m_log.AddEvent(code, 0);
  m_frame.m_log.AppendToLogFile(code, 0);
}
