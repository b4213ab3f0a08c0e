/*
 * Carries out on the frame what the motion and run code asks for through the motion-frame
 * interface. Calls that may come from a worker go through RunOnUiThread, which runs them in place
 * on the UI thread and otherwise hands them to the frame's message target. Several that change the
 * run state or the controls are also wrapped in OnlyWhileHeld. The run's own calls, further down,
 * touch the widgets directly and so must come on the UI thread. The object makes itself the
 * current motion frame for as long as it lives.
 */
#include "app/framemotion.h"

#include <QLabel>

#include "app/controlgroups.h"
#include "control/enablewords.h"
#include "control/interlock.h"
#include "app/mainframe.h"
#include "app/simulationhost.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/langtext.h"
#include "common/ui/statusline.h"
#include "control/runlayout.h"
#include "screens/bars.h"
#include "platform/ui/controls.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CFrameMotion::CFrameMotion(CMainFrame& frame) : m_frame(frame) { SetMotionFrame(this); }

CFrameMotion::~CFrameMotion() {
  // Withdraws only its own registration: if another object has been set since, that one stays in
  // force.
  if (MotionFrame() == this) SetMotionFrame(nullptr);
}

// Callers pass lambdas that capture locals by reference and read the results afterwards, so the
// call has to be a waiting one. A posted call would run after those locals are gone.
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
  // OnlyWhileHeld is evaluated here on the calling thread, before the hop; only the function it
  // returns goes to the UI thread. Moving it inside the lambda would make it run on the UI thread
  // instead.
  RunOnUiThread(OnlyWhileHeld([&] { m_frame.m_runCtl.ShowRunState(state, full); }));
}

void CFrameMotion::EnableIdleControls() {
  RunOnUiThread(OnlyWhileHeld([this] { m_frame.m_runCtl.ApplyIdleLayout(); }));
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
    ::ShowStatusMessage(Q(text), withIcon ? 1 : 0, 1, &m_frame);
    // The icon is only shown here; a later call with withIcon false does not hide it.
    if (withIcon)
      if (QWidget* icon = m_frame.GetMessageIcon()) icon->show();
  });
}

void CFrameMotion::ShowModeText(const std::string& text) { ShowJogModeText(Q(text), &m_frame); }
void CFrameMotion::ShowMachineState(const std::string& text) { ShowMachineStateText(Q(text), &m_frame); }

bool CFrameMotion::ManualPageShown() {
  // Stays false if the call does not run, so the manual page then counts as not shown.
  bool shown = false;
  RunOnUiThread([&] { shown = m_frame.m_wndOperBar->Tabs()->GetCurSel() == 1; });
  return shown;
}

void CFrameMotion::SetZLabel(const std::string& name) { ::SetInfoBarText(1003, Q(name), &m_frame); }

void CFrameMotion::ShowHomedMark(int axis, bool shown) {
  // The marks have consecutive ids, axis 1 at 1457 to axis 3 at 1459; any other axis would reach
  // an unrelated id.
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
  // Both groups change in one UI call, so no other UI event comes between them.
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
  // The leading :: is needed: without it the name means this method, which takes no frame.
  RunOnUiThread(OnlyWhileHeld([&] { ::SetToolSelectEnable(&m_frame, enable); }));
}

void CFrameMotion::SaveCoordinateFile() {
  RunOnUiThread([this] { m_frame.m_wndAutoInfoBar->SaveCoordinateFile(); });
}

// Runs on the caller's thread, without a hop to the UI thread.
void CFrameMotion::LogEvent(int code, int detail) {
  m_frame.m_log.AddEvent(code, detail);
  m_frame.m_log.AppendToLogFile(code, detail);
}

// The run's own calls come on the UI thread: nothing below waits for it.

bool CFrameMotion::AskConfirmation(int number) { return m_frame.m_askConfirmation(number); }

void CFrameMotion::ShowNotice(int textId) {
  // Captures by value, because a posted box opens after this method has returned and its parameter
  // is gone.
  auto show = [this, textId] {
    CAfxMsgBox box(lang::Text(textId), &m_frame);
    box.DoModal();
  };
  // A box opened inside a monitor pass would hold the pass, and what it
  // reads, until it is closed: it comes after the pass.
  if (m_frame.InMonitorPass())
    m_frame.Msg().Ref().Post(show);
  else
    show();
}

void CFrameMotion::ShowStatusMessage(const std::string& text, int kind) {
  ::ShowStatusMessage(Q(text), kind, 1, &m_frame);
}

void CFrameMotion::SetInfoBarText(int id, const std::string& text) { ::SetInfoBarText(id, Q(text), &m_frame); }
void CFrameMotion::SetInfoBarInt(int id, int value) { ::SetInfoBarInt(id, value, &m_frame); }
void CFrameMotion::SetInfoBarFloat(int id, float value) { ::SetInfoBarFloat(id, value, &m_frame); }

// Applies a whole run-state layout in one go. The group calls write enable words of their own (the
// tool-bar word, bit 25 of the menu word), so the layout's words are applied after them and the
// tool selection comes last.
void CFrameMotion::ShowLayout(const RunStateLayout& l) {
  CMainFrame* f = &m_frame;
  // Unchanged leaves both groups as they are, which differs from switching them off.
  if (l.manual != GroupSwitch::Unchanged) {
    EnableManualControls(f, l.manual == GroupSwitch::On);
    EnableMultiZControls(f, l.manual == GroupSwitch::On);
  }
  const ToolBarLooks& t = l.toolbar;
  EnableToolBarButtons(f, t.origin, t.measure, t.simulate, t.start, t.pause, t.resume, t.stop);
  ApplyRunStateWords(*f, l);
  ::SetToolSelectEnable(f, l.toolSelect);
}

void CFrameMotion::FocusManualPage() { m_frame.m_dlgManual->setFocus(); }

void CFrameMotion::ResetProgramView(int endLine) {
  m_frame.m_dlgProgramView->ResetView(0);
  m_frame.m_dlgProgramView->SetBufferEndLine(endLine);
}

void CFrameMotion::ClearProgramName() { m_frame.m_wndClockBar->SetInfoText(QString()); }

// Clears the drawn path and its unit count together, so that the next run does not count on from
// the last.
void CFrameMotion::ClearRunTrack() {
  m_frame.m_trackView.m_nRunUnits = 0;
  m_frame.m_trackView.Clear();
}

void CFrameMotion::BeginSimulationView() {
  m_frame.m_trackView.Clear();
  m_frame.m_trackView.m_nRunUnits = 0;
  m_frame.m_trackView.CenterAndRedraw();
}

void CFrameMotion::ShowSimulationMode(bool on) {
  m_frame.m_wndMainToolBar->SetIndicatorState(on);
  m_frame.m_trackView.m_bSimDisplay = on ? 1 : 0;
}

// Posted, not called: the caller goes on at once and the end is handled later from the frame's
// message queue. The failure travels as 1 in the first message parameter.
void CFrameMotion::PostSimulationEnd(bool failed) { m_frame.Msg().PostMessage(WM_SIMULATION_END, failed ? 1 : 0); }

// Stops the same timer 1 that SetMonitorTimer starts, so monitor passes stay off until it is set
// again.
void CFrameMotion::RestMonitorForSimulation() { m_frame.Msg().KillTimer(1); }

SimulationSettings CFrameMotion::MakeSimulationSettings(const std::string& path) {
  return ::MakeSimulationSettings(m_frame, path);
}

std::shared_ptr<ISimulationHost> CFrameMotion::MakeSimulationHost(int generation) {
  return ::MakeSimulationHost(m_frame, generation);
}

ToolIndexEntry CFrameMotion::ToolEntry(int index) { return m_frame.m_progFiles.ToolEntry(index); }

void CFrameMotion::SelectModeButton(int id) { m_frame.m_dlgManual->SelectModeButton(id); }

void CFrameMotion::SetSpindleButton(const std::string& text, bool pressed) {
  m_frame.m_wndAutoInfoBar->SetSpindleButton(Q(text), pressed);
}

// Tool 1 becomes command 32821. SetToolMenuMark takes 32821 to 32824, so a tool outside 1 to 4
// changes nothing.
void CFrameMotion::ShowToolSelected(int tool, bool selected) { m_frame.SetToolMenuMark(32820 + tool, selected); }
