#pragma once
// Enabling and disabling, as groups, the tool-bar buttons, the manual and
// tool-setting controls, the multi-Z panel and the tool selection, with the
// command enable words that go with them.

class CMainFrame;

void EnableToolBarButtons(CMainFrame* frame, bool origin, bool measure, bool simulate, bool start, bool pause,
                          bool resume, bool stop);
void EnableManualControls(CMainFrame* frame, bool enable);
void EnableMultiZControls(CMainFrame* frame, bool enable);
void SetToolSelectEnable(CMainFrame* frame, bool enable);
