#pragma once
// The frame's part of a simulation as the benchmarks need it: a simulation
// that runs to the program's end with no screen. The run state is kept, the
// last line read remembered; everything shown on the screen is dropped.
// A benchmark's host adds what it does with the points.

#include <string>

#include "common/uisink.h"
#include "interp/simulation.h"

// Status lines and message boxes go nowhere.
class QuietSink final : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string&) override {}
};

class BenchSimulationHost : public ISimulationHost {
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
