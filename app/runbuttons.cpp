// The run commands of the main tool bar: simulate, start, pause, resume
// from the breakpoint and stop.

#include <QPushButton>

#include "control/enablewords.h"
#include "app/mainframe.h"
#include "app/pageswitch.h"

void CMainFrame::OnStart() {
  if (!(m_wEnableToolbar & kTbStart)) return;
  if (m_wndTabBar->Tabs()->currentIndex() != 0) SelectWindowPage(0, this);
  if (!LoadToolIndexFile()) m_runCtl.StartAutoRun(false);
}

void CMainFrame::ConnectRunButtons() {
  auto onClick = [this](int id, std::function<void()> action) {
    if (QPushButton* b = m_wndMainToolBar->Button(id)) connect(b, &QPushButton::clicked, this, action);
  };
  auto toolpathPage = [this] {
    if (m_wndTabBar->Tabs()->currentIndex() != 0) SelectWindowPage(0, this);
  };
  onClick(1554, [this, toolpathPage] {
    toolpathPage();
    m_runCtl.StartSimulation();
  });
  onClick(1556, [this] { OnStart(); });
  onClick(1557, [this] { m_runCtl.PauseRun(); });
  onClick(1558, [this, toolpathPage] {
    toolpathPage();
    m_runCtl.ResumeFromBreakpoint();
  });
  onClick(1559, [this] { m_runCtl.StopRun(); });
}
