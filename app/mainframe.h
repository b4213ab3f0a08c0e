#pragma once
// The main window of Vantrel and the one owner of the machine's state for
// the life of the process: its bars and pages, the parameter store (in
// FrameData), the log, the program files, the toolpath view and the run
// controller. Worker threads reach it through AfxGetMainFrame() and its
// message target; they never touch its widgets.

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "control/machinemonitor.h"
#include "control/axismotion.h"
#include "control/framedata.h"
#include "control/startupstate.h"
#include "app/framemotion.h"
#include "app/hotkeys.h"
#include "control/runcontrol.h"
#include "common/ui/statusline.h"
#include "common/ui/uisinkqt.h"
#include "common/ui/usbsearch.h"
#include "files/filepages.h"
#include "files/loglist.h"
#include "files/netlink.h"
#include "files/netrecv.h"
#include "files/progfilemanager.h"
#include "files/syslog.h"
#include "interp/ui/dlgprogramstats.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/msgtarget.h"
#include "screens/bars.h"
#include "screens/dlgtoolset.h"
#include "screens/dlgioport.h"
#include "screens/dlgmanual.h"
#include "screens/multizaxis.h"
#include "view/dlgview.h"
#include "view/trackview.h"

// Private messages of the frame.
inline constexpr UINT WM_STARTUP_HOMING = WM_USER + 150;
inline constexpr UINT WM_STARTUP_DONE = WM_USER + 159;
inline constexpr UINT WM_SIMULATION_END = WM_USER + 162;
inline constexpr UINT WM_SELECT_ENG_TOOLS = WM_USER + 163;
inline constexpr UINT WM_CONFIRM_RESTART = WM_USER + 164;
inline constexpr UINT WM_NET_FILE_HEADER = WM_USER + 175;
inline constexpr UINT WM_NET_SYNC = WM_USER + 176;
inline constexpr UINT WM_PANEL_KEY = WM_USER + 178;
inline constexpr UINT WM_PANEL_COMMAND = WM_USER + 179;

class CMainFrame : public QMainWindow, public FrameData, public IStartupTargets, public IStatusFrame {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // The creation sequence: the machine's start-up. False when a bar fails.
  bool OnCreate();

  // Bars and pages, in construction order.
  CAutoInfoBar* m_wndAutoInfoBar;
  COperBarSize* m_wndOperBar;
  CDlgTitleBar* m_wndClockBar;
  CDlgTabBar* m_wndTabBar;
  CTrackView m_trackView;
  dlgview* m_dlgView = nullptr;
  CMainToolBar* m_wndMainToolBar;
  CDlgProgramView* m_dlgProgramView = nullptr;
  CDlgToolSet* m_dlgToolSet = nullptr;
  CDlgManual* m_dlgManual = nullptr;
  CDlgLogList* m_dlgLogList = nullptr;
  CDlgProgramEdit* m_dlgProgramEdit = nullptr;
  CDlgFileManage* m_dlgFileManage = nullptr;
  CDlgImportFile* m_dlgImportFile = nullptr;
  CDlgIOPort* m_dlgIOPort = nullptr;
  CDlgGotoPos* m_dlgGotoPos = nullptr;
  CDlgMenuBar* m_wndMenuBar;
  CMultipleZAxis* m_wndMultiZ = nullptr;
  CViewMode* m_wndViewMode = nullptr;
  CSysLog m_log;
  CDlgProgramStats* m_dlgProgramStats = nullptr;  // made by InstallProgramLoading
  CProgFileManager m_progFiles;
  CUsbFileManager m_usbFiles;
  CFileOperation m_fileOps;
  // The frame of the axis motion and the machine-move threads: made before
  // the run controller and the monitor, which keep it. The frame's
  // destructor takes it out of reach before any member goes.
  CFrameMotion m_motionLink{*this};
  CRunControl m_runCtl{m_motionLink};
  CMachineMonitor m_monitor{m_motionLink, m_runCtl};
  CAxisMotion m_axisMotion;

  plat::MsgTarget& Msg() { return m_msg; }
  // The stick search of the U-disk page, off the UI thread.
  CUsbSearch& StickSearch() { return m_usbSearch; }

  // Monitor. OnMachineTick runs on the UI thread; called from a worker it
  // asks the UI thread for the run and waits for it.
  void OnMachineTick();
  // While the machine rests (idle, nothing holding it, nothing pending, the
  // driver's status unchanged for kQuietPasses runs) the monitor's timer
  // runs every kQuietPeriodMs instead of every 1 ms, each run doing the work
  // of the runs it stands for. A run that sees a change, a key or button
  // the operator presses and any action taking the machine bring the 1 ms
  // pace back at once, so nothing that moves the machine is watched at the
  // slower pace.
  static constexpr UINT kQuietPeriodMs = 20;
  static constexpr int kQuietPasses = 200;
  void WakeMonitor();
  // The stop inputs' reading thread, from the creation to the destructor.
  void StartStopInputReader();
  void UpdatePositions(int unused = 0);
  void UpdateSpindle();
  void CheckEmergencyStop();
  // True while a monitor pass runs: nothing modal is opened inside one.
  bool InMonitorPass() const { return m_monitorRunning; }
  void UpdateRunProgress();
  void ShowRunTimes();
  // The answer of the monitor's stick check: a stick that is gone empties
  // the U-disk list; another stick in its place fills it.
  void OnUsbPoll(bool present);
  // While the U-disk page is shown saying that no stick answers, a stick
  // put in after its search has ended is looked for every kStickLookMs:
  // one quick look on a worker, the list filled when a stick answers, no
  // box. The look ends by itself once the page or its answer is gone.
  static constexpr UINT kStickLookTimer = 2;
  static constexpr UINT kStickLookMs = 1000;
  void StartStickLook();

  // Run start, tool choice and tool selection by hand.
  void OnStart();
  bool LoadToolIndexFile();
  void OnSelectTool(int tool);
  void SetToolMenuMark(int command, bool mark);

  // Start-up done, simulation end, restart.
  void OnStartupDone();
  void OnSimulationEnd(bool keepMessage = false);
  void OnConfirmRestart(WPARAM wParam);
  // Hands the kept values to the driver and ends the process for the
  // launcher to start it again. An editor holding unsaved edits asks first;
  // when the save fails nothing happens, not even `beforeHandOver` (the
  // changes that the restart is to bring in), and nothing reaches the driver.
  // stillWanted, asked once the editor's edits are settled (its question
  // may have let a stop through), can call the restart off.
  void RestartThroughLauncher(const std::function<void()>& beforeHandOver = {},
                              const std::function<bool()>& stillWanted = {});
  void DownloadParameters();
  void ShowZHeads();
  // The information bar's Z as head 1..8 (0: no head, the label "Z"); the
  // monitor shows its positions afresh from here on.
  void ShowZHead(int head);
  void EnableCommandGroups(bool enable);

  // Frame commands (framecommands.cpp): the handlers that menu commands,
  // hot keys, panel keys and the private messages end in. OnCommand drops a
  // command its enable bit reports disabled; the keys call the handlers
  // directly.
  void InstallFrameCommands();
  bool IsFrameCommandEnabled(UINT id) const;
  void OnCommand(UINT id);
  void RunFrameCommand(UINT id);
  // A command chosen in the operator menu, whose own rules enabled it.
  void RunMenuCommand(UINT id);
  static bool HasFrameHandler(UINT id);
  void OnBackToWorkOrigin();
  void OnMeasureSurface();
  void OnSimulate();
  void OnReset();
  void OnPause();
  void OnResumeBreakpoint();
  void OnStop();
  void OnAdvancedStart();
  void OnExecuteCommand();
  void OnMirrorRotate();
  void OnArrayProcess();
  void OnProgramInfo();
  void OnFineTune();
  void OnMultiToolZ();
  void OnHoming();
  void OnStartupHoming();
  void OnSelectEngTools();
  void OnReadWorkOrigin(int slot);
  void OnSetOffset();
  void OnSetG54G59Offset();
  void OnBackToFixedPoint();
  void OnFixedToolSetting();
  void OnLimitRelease();
  void OnSetParameter();
  void OnRecoverMakerSettings();
  void OnBackupParam(bool toSystem);
  void OnRestoreParam(bool fromUsb);
  void ResetOriginAfterRestore();
  void OnModifyPassword(bool filePassword);
  void OnMachineType(int type);
  void OnLanguage(int language);
  void OnUpdateSoftware();
  void OnVersionInfo();
  void OnShortcutKeys();
  void OnBriefManual();
  void OnLogo();
  // The host link (netframe.cpp): the login thread, the clock bar's 100 ms
  // supervision, the status report and the received-file hand-off.
  void InstallNetwork();
  void StopNetwork();
  void StartNetThread();
  void OnNetworkTick();
  void OnNetSyncTimer();
  void BuildStatusRecord();
  void OnNetFileHeader(const NetFileHeader& header);
  void RunNetFileRecv(const NetFileHeader& header);
  void OnNetManage();
  void OnServoTool();
  // The pauses and waits of a file reception; null for real time (tests
  // put them on a manual clock).
  NetTiming* m_netTiming = nullptr;
  // Hot keys and the operator panel (hotkeys.cpp).
  void RegisterHotKeys();
  void UnregisterHotKeys();
  void OnHotKey(int id);
  LRESULT OnPanelKey(WPARAM code);
  LRESULT OnPanelCommand(WPARAM code);
  unsigned char m_bHomingDialogOpen = 0;
  unsigned char m_bExecRangeOpen = 0;
  // The homing dialog when the start-up asks for it (the program sets it;
  // frames made by tests leave it off).
  bool m_bHomingAtStartup = false;
  CPanelReader m_panelReader;

  // What a restart does after it has handed everything to the driver:
  // start the launcher and end the process. Tests replace it.
  std::function<void()> m_endProcessForRestart;
  // The pauses that let the driver take the kept values; tests shorten them.
  std::function<void(uint32_t ms)> m_restartPause;
  // The confirmation of a restart (the numbered message dialog); tests replace it.
  std::function<bool(int number)> m_askConfirmation;

  // IStartupTargets.
  void SetG00FixedSpeedCheck(bool on) override;
  void SetToolEntry(int index, const ToolIndexEntry& entry) override;
  void SetTitleInfo(const std::string& text) override;
  void AppendProgramPreview(const std::string& text) override;
  void SetStartLine(int line, int tool, bool resetView) override;
  bool GetEngSubType(int* type, const std::string& path) override;
  void ShowStatus(const std::string& text) override;

  // IStatusFrame.
  QLabel* GetMessageStatic() override;
  QWidget* GetMessageIcon() override;
  QLabel* GetModeStatic() override;
  QLabel* GetRunStateStatic() override;
  void SetMessageKind(int kind, int level) override;
  QWidget* GetAutoInfoBar() override;
  plat::MsgTargetRef GetSafeHwnd() const override;

  // The frame as the control core sees it (run state, axes, layouts).
  IMotionFrame& Motion();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildLayout();
  void OnTimer(UINT id);
  void InstallKeyboardFilter();
  bool FilterKey(const plat::KeyHookEvent& k);
  void NoteActivity(QEvent* e);
  void ShowToolpathPage();
  void StopFromKey();
  // True when the operator's stop has something to act on: a state other
  // than idle, an action holding the machine, a cycle still to come, or an
  // axis moving under a move the program started.
  void FocusGotoField();
  void RunHotKeyAction(int id);
  void LookForStick();

  plat::MsgTarget m_msg;
  CUiSinkQt m_uiSink;
  // Stick searches on workers: the U-disk page's, the start-up's, the
  // upgrade command's, and the monitor's check that the stick is still there.
  CUsbSearch m_usbSearch{m_msg.Ref()};
  CUsbSearch m_usbStartSearch{m_msg.Ref()};
  CUsbSearch m_usbCommandSearch{m_msg.Ref()};
  CUsbSearch m_usbPoll{m_msg.Ref()};
  int m_keyboardHook = 0;
  bool m_monitorRunning = false;
  // The panel's start read by a pass waits as a command of its own; the
  // program loads of the passes wait for it.
  bool m_panelStartPosted = false;
  void OnPanelStart();
  // The monitor's pace: the status of the last run and how many runs in a
  // row have found the machine at rest.
  bool MachineAtRest();
  void PaceMonitor();
  DrvStatusBlock m_restStatus{};
  int m_nRestPasses = 0;
  int m_mouseMoves = 0;
  uint32_t m_lastMessageTick = 0;
  QPoint m_lastCursor;
  void ConnectRunButtons();
  void ShowDisplays();

  // The last values the information bar shows (written only when changed).
  float m_lastTrackPos[3] = {1e30f, 1e30f, 1e30f};
  struct ShownValues {
    float workX, workY, workZ, machineX, machineY, machineZ, feed;
    int spindle = -1, tool = -1, motion = -1, wcs = -1;
  } m_shown{kNotShown, kNotShown, kNotShown, kNotShown, kNotShown, kNotShown, kNotShown};
  static constexpr float kNotShown = -3.0e38f;

  // The host link.
  NetSupervisor m_netSupervisor;
  NetStatusReporter m_netReporter;
  NetFileHeader m_netOfferedHeader;
  std::thread m_netLoginThread;
  std::atomic<bool> m_netLoginRunning{false};
  int m_netSyncBusy = 0;
  bool m_netRecvOpen = false;
  // An offer that came while the previous receive dialog was still closing.
  std::optional<NetFileHeader> m_netPendingHeader;
};

// The main frame of the process, or null before it exists and after it is gone.
CMainFrame* AfxGetMainFrame();
