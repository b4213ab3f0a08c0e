#pragma once
// A simulation host with no screen, for the tests and benchmarks that run the
// simulation thread's body: the run state is kept, the last line remembered;
// everything shown on the screen is dropped. A host adds what it does with
// the points (and whatever else it records).

#include <string>

#include "interp/simulation.h"

class QuietSimulationHost : public ISimulationHost {
 public:
  RunState GetRunState() override { return m_state; }
  void SetRunState(RunState state) override { m_state = state; }
  bool SimMode() override { return true; }
  void LeaveSimMode() override {}
  bool IsMotionAlarm() override { return false; }
  void LogEvent(int) override {}
  void ShowStatus(int, int, int) override {}
  void RestartPen() override {}
  void ShowPosition(int, const float*, const float*) override {}
  void ShowPlannedTime(const std::string&) override {}
  void ShowIdlePosition(int) override {}
  void ShowStoppedLayout(bool) override {}
  void PostSimulationEnd() override {}
  void AbandonStart() override {}
  void SetCurrentLine(int line) override { m_lastLine = line; }
  void WaitBeforePoll() override {}
  int LastLine() const { return m_lastLine; }

 private:
  RunState m_state = RunState::Simulation;
  int m_lastLine = 0;
};
