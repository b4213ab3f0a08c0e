#pragma once
// Program loading in the frame: the program-file manager's loads take
// effect in the frame's state and windows (program text page, title bar,
// tool bar progress, run controller, monitor timer), and the program
// statistics dialog shows the loaded program.

class CMainFrame;

// Connects the program-file manager to the frame and creates the frame's
// statistics dialog; the frame's constructor calls it once.
void InstallProgramLoading(CMainFrame* frame);

// Command 205: the statistics of the loaded program, modal.
void ShowProgramStats(CMainFrame* frame);
