#pragma once
// The bars of the main window: title and clock, menu bar, main tool bar,
// automatic information bar, operation bar (mode tabs), lower tab bar
// (window tabs) and the go-to bar. Controls carry the ids the rest of the
// program writes into.

#include <QTabBar>
#include <QWidget>
#include <atomic>
#include <functional>

#include "platform/ui/dialog.h"
#include "platform/ui/msgtarget.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;

// Dialog bar 136: coordinates, line, feed, spindle speed, pieces, times.
class CAutoInfoBar : public QWidget {
 public:
  explicit CAutoInfoBar(QWidget* parent);
  void EnableCycleButtons(bool enable);
  void SetFeedOverride(int percent);
  int FeedOverride() const;
  void SetG00FixedSpeedCheck(bool on);
  void ShowHomedMarks(bool x, bool y, bool z);
  void SetSpindleButton(const QString& text, bool pressed);
  // The work origin of all axes or of one at the current position, the
  // tool offsets and the Z of all tools: least stand-ins (they do nothing
  // yet) that the hot keys call; the operator screens fill them.
  void OnSetOriginXYZ();
  void OnSetOriginX();
  void OnSetOriginY();
  void OnSetOriginZ();
  void OnSetOriginXY();
  void OnSetToolOffsetX();
  void OnSetToolOffsetY();
  void OnSetAllToolsZ();

 private:
  QSlider* m_feedSlider;
  QCheckBox* m_g00;
  QPushButton* m_spindle;
};

// Dialog bar 284: the tool buttons and the status line's fields.
class CMainToolBar : public QWidget {
 public:
  explicit CMainToolBar(QWidget* parent);
  QLabel* GetMessageStatic() const { return m_message; }
  QWidget* GetMessageIcon() const { return m_icon; }
  QLabel* GetModeStatic() const { return m_mode; }
  QLabel* GetRunStateStatic() const { return m_state; }
  // The load progress bar (0..10,000), hidden but while a program is scanned.
  QProgressBar* GetProgressBar() const { return m_progress; }
  void SetButtonLooks(bool origin, bool measure, bool simulate, bool start, bool pause, bool resume, bool stop);
  void SetIndicatorState(bool on) { m_indicator = on; }
  void SetMessageKind(int kind);
  QPushButton* Button(int id) const;

 private:
  QLabel* m_message;
  QWidget* m_icon;
  QLabel* m_mode;
  QLabel* m_state;
  QProgressBar* m_progress;
  bool m_indicator = false;
};

// Dialog bar 146: the program shown and the clock.
class CDlgTitleBar : public QWidget {
 public:
  explicit CDlgTitleBar(QWidget* parent);
  void SetInfoText(const QString& text);
  QString InfoText() const;
  plat::MsgTarget& Msg() { return m_msg; }

 private:
  void UpdateClock();
  QLabel* m_info;
  QLabel* m_clock;
  plat::MsgTarget m_msg;
};

// A bar holding a tab control whose pages are child windows of it.
class CTabHostBar : public QWidget {
 public:
  CTabHostBar(QWidget* parent, int tabId);
  QTabBar* Tabs() const { return m_tabs; }
  // The area below the tab items where the pages lie.
  QWidget* PageArea() const { return m_area; }
  // Makes a page a child of the page area filling it (only the shown page
  // takes the space). A narrow side bar sits at the left of the page next to it.
  void AddPage(QWidget* page);
  void AddSideBar(QWidget* bar, QWidget* pageBeside);

 private:
  QTabBar* m_tabs;
  QWidget* m_area;
};

// Dialog bar 138: the mode tabs (tab control 1048).
class COperBarSize : public CTabHostBar {
 public:
  explicit COperBarSize(QWidget* parent) : CTabHostBar(parent, 1048) {}
};

// Dialog bar 188: the window tabs (tab control 1448) and the expand button 1371.
class CDlgTabBar : public CTabHostBar {
 public:
  explicit CDlgTabBar(QWidget* parent);
  bool IsExpanded() const;
  void RestoreNormalLayout();

 private:
  QPushButton* m_expand;
};

// Dialog bar 236: the menu bar. Until the operator screens' menu window
// comes it shows the frame menu's six pages as buttons, each opening its
// page as a pop-up whose items go to the frame as commands.
class CDlgMenuBar : public QWidget {
 public:
  explicit CDlgMenuBar(QWidget* parent);
  bool IsMenuOpen() const { return m_menuOpen; }
  void CloseMenu();
  void LoadToolSelection();
  void SetToolSelected(int tool, bool mark);
  bool ToolSelected(int tool) const { return tool >= 1 && tool <= 4 && m_toolSelected[tool - 1]; }
  // Where the chosen commands go (WM_COMMAND) and which are enabled.
  void SetCommandTarget(const plat::MsgTargetRef& target, std::function<bool(int)> isEnabled);
  // Opens page 0..5 of the menu under its button; returns when it closes.
  void OpenMenuPage(int page);

 private:
  bool m_menuOpen = false;
  bool m_toolSelected[4] = {};
  plat::MsgTargetRef m_target;
  std::function<bool(int)> m_isEnabled;
  QPushButton* m_pages[6] = {};
  QWidget* m_menu = nullptr;
};

// Set while the go-to bar's move thread exists.
extern std::atomic<bool> g_hGotoThread;
// The menu bar's hand-wheel guide mode is on.
extern std::atomic<bool> g_handwheelGuide;
// The tool chosen in the tool choice of an .eng program (g_engToolChosen
// tells that one was chosen).
extern std::atomic<bool> g_engToolChosen;
extern std::atomic<int> g_engTool;

// Dialog 202: the go-to-position bar; field 1424 takes X.
class CDlgGotoPos : public plat::CDialog {
 public:
  explicit CDlgGotoPos(QWidget* parent);
};
