#pragma once
// What the frame's commands need besides the frame: the dialogs of screens
// that come later, and the worker of the surface measurement. The command
// handlers themselves are CMainFrame methods (app/framecommands.cpp).

#include <functional>

#include "control/workerthread.h"

// A dialog of a later operator screen, by its template id: 162 execution
// range, 163 advanced machining (modeless), 185 software upgrade.
// Until those screens exist it opens nothing and answers IDCANCEL; each
// screen puts its dialog in place of the call.
int RunLaterDialog(int templateId);
// Tests: starts in place of the servo tool (nullptr: the program beside
// this one); the program id goes to *pid.
void SetServoToolStarterForTest(std::function<bool(int* pid)> starter);
// Tests: answers in place of the later dialogs (nullptr: back to IDCANCEL).
void SetLaterDialogHookForTest(std::function<int(int templateId)> hook);
