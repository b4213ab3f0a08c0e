#pragma once
// The simulation of a loaded program: read, plan and draw it without
// moving the machine. Until the simulation proper is built the thread ends
// at once, as at the end of an empty program, and reports its end.

#include <atomic>
#include <functional>
#include <string>

// Set while the simulation thread runs.
extern std::atomic<bool> g_simRunning;
// Set when the simulation's reader has reached the end of the program.
extern std::atomic<bool> g_simProgramEnd;

// What the simulation thread needs of the controller.
struct SimulationContext {
  std::function<int()> runState;            // 5 run, 6 pause, 3 end
  std::function<std::string()> programPath;
  std::function<void()> reportEnd;          // the frame's simulation-end message
};

// The body of the simulation thread.
void SimulationThread(const SimulationContext& context);

// The simulation's pacing, set by the information bar's feed override:
// planner passes per display refresh, which are also the points the toolpath
// view collects into one polyline: the short count for G-code and Eng550
// programs (g_simTextProgram set), the long one for the others.
extern std::atomic<int> g_simStepsShort;
extern std::atomic<int> g_simStepsLong;
extern std::atomic<int> g_simTextProgram;
