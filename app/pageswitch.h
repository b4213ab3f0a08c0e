#pragma once
// The two page groups of the main window: the mode pages on tab control
// 1048 of the operation bar and the window pages on tab control 1448 of the
// lower tab bar. Exactly one page of each group is shown.

class CMainFrame;

void BuildModeTabs(CMainFrame* frame, int language);
void CreateModePages(CMainFrame* frame);
void BuildWindowTabs(CMainFrame* frame, int language);
// A negative number re-applies the tab's current selection.
void SelectModePage(int mode, CMainFrame* frame);
void SelectWindowPage(int page, CMainFrame* frame);
// A stick search found a stick: the U-disk page drops its "no stick" answer
// and, while it is the mode page shown, lists the stick's root.
void ShowFoundStick(CMainFrame* frame);
// True while the multi-Z option is in force (parameter 31504, or its value
// before the last value-dialog edit).
bool MultiZInForce(const CMainFrame& frame);
