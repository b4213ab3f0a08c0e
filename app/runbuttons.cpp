// The run commands of the main tool bar: simulate, start, pause, resume
// from the breakpoint and stop.

#include "control/enablewords.h"
#include "app/mainframe.h"
#include "app/pageswitch.h"

void CMainFrame::OnStart() {
  if (!(m_wEnableToolbar & kTbStart)) return;
  if (m_wndTabBar->Tabs()->GetCurSel() != 0) SelectWindowPage(0, this);
  if (!LoadToolIndexFile()) m_runCtl.StartAutoRun(false);
}

void CMainFrame::ConnectRunButtons() {
  // A button whose enable bit is clear does nothing; reset (1555) never
  // does anything.
  m_wndMainToolBar->SetButtonHandler([this](int id) {
    const uint16_t bits = m_wEnableToolbar;
    switch (id) {
      case 1552: return OnBackToWorkOrigin();
      case 1553:
        if (bits & kTbMeasure) OnMeasureSurface();
        return;
      case 1554:
        if (bits & kTbSimulate) OnSimulate();
        return;
      case 1556: return OnStart();
      case 1557: return OnPause();
      case 1558:
        if (bits & kTbResume) OnResumeBreakpoint();
        return;
      case 1559: return OnStop();
      default: return;
    }
  });
}
