// The frame's entries around the run start: the tool in force at the start
// line and the tool selection by hand. The run controller decides and
// sends; the frame shows the tool marks of its menu window.

#include "app/mainframe.h"

bool CMainFrame::LoadToolIndexFile() { return m_runCtl.SelectToolForStartLine(); }

void CMainFrame::SetToolMenuMark(int command, bool mark) {
  if (command >= 32821 && command <= 32824) m_wndMenuBar->SetToolSelected(command - 32820, mark);
}

void CMainFrame::OnSelectTool(int tool) { m_runCtl.SelectTool(tool); }
