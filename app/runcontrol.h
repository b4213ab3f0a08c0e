#pragma once
// The run controller: the run state and the start line. Starting, pausing
// and stopping runs, with their screen layouts, grow here.

#include <atomic>
#include <string>

class CMainFrame;

class CRunControl {
 public:
  explicit CRunControl(CMainFrame& frame) : m_frame(frame) {}

  // 1 run, 2 paused, 3 idle, 5 simulation, 6 simulation paused, 7..12
  // returns and command execution, 15 and 21 tool setting, 22 single-axis
  // move, 23 Z-head change.
  std::atomic<int> m_nRunState{3};
  std::atomic<bool> m_bSimMode{false};

  void SetStartLine(int line, int tool, bool resetView);
  int StartLine() const { return m_nStartLine; }
  int StartTool() const { return m_nStartTool; }
  std::string GetProgramPath() const;

 private:
  CMainFrame& m_frame;
  int m_nStartLine = 0;
  int m_nStartTool = 0;
};
