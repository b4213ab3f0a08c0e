#pragma once
// What the controller is doing: the run controller's state. The numbers are
// kept because they travel: the factory host's status record carries them,
// and the log and tests name states by them.

#include <cstdint>
#include <ostream>

enum class RunState : int32_t {
  AutoRun = 1,                    // a program runs on the machine
  AutoRunPaused = 2,              // ... paused
  Idle = 3,                       // nothing drives the machine
  Simulation = 5,                 // a program runs in the simulation
  SimulationPaused = 6,           // ... paused
  ReturnToWorkOrigin = 7,         // the return to the work origin moves
  ReturnToWorkOriginPaused = 8,   // ... paused
  ReturnToFixedPoint = 9,         // the return to the fixed point moves
  ReturnToFixedPointPaused = 10,  // ... paused
  CommandExecution = 11,          // typed commands run on the machine
  CommandExecutionPaused = 12,    // ... paused
  FixedToolSetting = 15,          // the fixed tool setting measures
  FloatingToolSetting = 21,       // the floating tool setting measures
  SingleAxisMove = 22,            // one axis moves to a position (tool change, axis move)
  ZHeadChange = 23,               // the Z heads change over
};

constexpr int32_t RunStateNumber(RunState s) { return static_cast<int32_t>(s); }

inline std::ostream& operator<<(std::ostream& out, RunState s) { return out << RunStateNumber(s); }
