#include "interp/simulation.h"

std::atomic<bool> g_simRunning{false};
std::atomic<bool> g_simProgramEnd{false};

void SimulationThread(const SimulationContext& context) {
  g_simRunning = true;
  g_simRunning = false;
  if (context.reportEnd) context.reportEnd();
}

std::atomic<int> g_simStepsShort{500};
std::atomic<int> g_simStepsLong{1000};
std::atomic<int> g_simTextProgram{0};
