#pragma once
// The program-file page's view of the frame.

class CMainFrame;

// Connects the frame's program-file page to the frame; called once the page
// has been created.
void InstallFilePage(CMainFrame* frame);
