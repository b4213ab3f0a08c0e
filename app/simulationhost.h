#pragma once
// The frame's side of a simulation: the settings a simulation starts with,
// and the host through which its thread reaches the run controller, the
// toolpath view and the screen. Whatever the thread shows is posted to the
// UI thread and dropped there once a newer simulation has started, so that
// a thread that is still ending never writes over its successor's screen.

#include <functional>
#include <memory>

#include "interp/simulation.h"

class CMainFrame;

// The settings of a simulation of the loaded program, from the parameters
// and the frame's state at this moment (UI thread).
SimulationSettings MakeSimulationSettings(CMainFrame& frame, const std::string& path);

// The host of the simulation numbered `generation`.
std::unique_ptr<ISimulationHost> MakeSimulationHost(CMainFrame& frame, int generation);

// Test hook: while set, every status text the simulation thread shows goes
// through it on that thread, with the call that posts the text to the
// screen; the hook makes that call before it returns (it may wait first, to
// hold the text back).
void SetSimulationStatusHookForTest(std::function<void(int textId, const std::function<void()>& show)> hook);
