#pragma once
// What the frame's commands need besides the frame: the dialogs of screens
// that come later, and the worker of the surface measurement. The command
// handlers themselves are CMainFrame methods (app/framecommands.cpp).

#include <functional>

#include "control/workerthread.h"

// Tests: starts in place of the servo tool (nullptr: the program beside
// this one); the program id goes to *pid.
void SetServoToolStarterForTest(std::function<bool(int* pid)> starter);
