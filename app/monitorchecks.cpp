// The monitor's checks of every 5th run, as the frame runs them: the
// spindle, the emergency stop and the panel buttons, the run's progress.
// The control core reads the machine and decides; the frame adds what only
// it knows (a dialog being open) and posts the panel's start, which asks
// questions, as a command of its own.

#include "app/mainframe.h"
#include "common/langstr.h"
#include "common/ui/dlgcom.h"
#include "common/ui/langtext.h"
#include "control/globals.h"
#include "control/machinegate.h"
#include "control/toolchange.h"

void CMainFrame::UpdateSpindle() { m_monitor.UpdateSpindle(); }

void CMainFrame::CheckEmergencyStop() {
  if (!m_monitor.CheckStopInputs() || m_panelStartPosted) return;
  // The start asks questions; a pass opens nothing modal (the stop inputs
  // would go unread while it is up). It runs as a command of its own,
  // given when this pass read it: a stop since then calls it off.
  m_panelStartPosted = true;
  const uint64_t stops = MachineInterlock().CommandStopCount();
  m_msg.Ref().Post([this, stops] {
    OperatorCommand command(stops);
    OnPanelStart();
    m_panelStartPosted = false;
  });
}

void CMainFrame::OnPanelStart() {
  if (m_strProgramPath.empty())
    ShowStatusMessage(lang::Text(40271), 1, 1, this);
  else if (m_runCtl.m_nRunState != RunState::AutoRun && !g_toolChangeThread && !g_dialogOpen)
    OnStart();
}

void CMainFrame::ShowRunTimes() { m_monitor.ShowRunTimes(); }

void CMainFrame::UpdateRunProgress() { m_monitor.UpdateRunProgress(); }
