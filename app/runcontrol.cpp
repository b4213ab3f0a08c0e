#include "app/runcontrol.h"

#include "app/core/globals.h"
#include "app/mainframe.h"

void CRunControl::SetStartLine(int line, int tool, bool resetView) {
  m_nStartLine = line;
  m_nStartTool = tool;
  g_breakpointAvailable = line > 0 ? 1 : 0;
  if (resetView) m_frame.m_dlgProgramView->ResetView(0);
}

std::string CRunControl::GetProgramPath() const { return m_frame.m_strProgramPath; }
