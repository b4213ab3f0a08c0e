#pragma once
// The screen layout that goes with each run state: whether the manual and
// multi-Z controls are on, which tool-bar buttons are on, how the menu and
// machine-type enable words change and whether a tool may be selected.
// The texts and log entries of a state are written by the run controller.

#include <cstdint>

#include "common/runstate.h"
#include "control/enablewords.h"

enum class GroupSwitch : uint8_t { Unchanged, On, Off };

struct RunStateLayout {
  enum class Menu : uint8_t {
    Mask,      // word = (word AND menuAnd) OR menuOr
    Idle,      // the idle word (see SetIdleMenuWord)
    Finished,  // the word after a completed run: like Idle, but bit 26 set
  };
  bool known = false;                           // false: the state changes nothing on the screen
  GroupSwitch manual = GroupSwitch::Unchanged;  // manual and multi-Z controls
  ToolBarLooks toolbar{};
  Menu menu = Menu::Mask;
  uint32_t menuAnd = 0xFFFFFFFFu, menuOr = 0;
  bool machineTypes = false;  // bits 0..2 of the machine-type word set (else cleared)
  bool toolSelect = false;
};

// The layout of a run state. `full` is false only for the idle state shown
// while a simulation is being stopped; `breakpointAvailable` enables the
// resume button of the full idle layout.
RunStateLayout LayoutOfRunState(RunState state, bool full, bool breakpointAvailable);

// The layout of the simulation mode while it is switched on.
RunStateLayout SimulationModeLayout();

// The layout of an ended simulation whose mode stays on: after the end of
// the program the menus return as when idle; after a stop or an error the
// controls stay locked. Both offer the simulation and the start.
RunStateLayout SimulationStoppedLayout(bool programEnded);
// The layout after a run has completed (control groups on, no resume).
RunStateLayout FinishedRunLayout();

// Writes the layout's tool-bar, menu and machine-type words.
void ApplyRunStateWords(FrameData& frame, const RunStateLayout& layout);
