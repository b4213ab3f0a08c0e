// The frame's commands: the handlers that the menu's command ids, the hot
// keys, the operator panel and the frame's private messages end in, with
// the conditions and confirmations of each.

#include "app/framecommands.h"

#include <QApplication>
#include <utility>

#include "app/controlgroups.h"
#include "control/machinegate.h"
#include "control/enablewords.h"
#include "control/framemenu.h"
#include "control/globals.h"
#include "control/motionframe.h"
#include "control/startupstate.h"
#include "app/mainframe.h"
#include "app/pageswitch.h"
#include "app/frameparamhost.h"
#include "app/programload.h"
#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/dlgmessage.h"
#include "params/passwords.h"
#include "params/ui/dlgparambackup.h"
#include "params/ui/dlgparameter.h"
#include "params/ui/dlgpassword.h"
#include "platform/ui/controls.h"
#include "files/dlgsoftupdate.h"
#include "files/progfilelist.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "screens/dlgarray.h"
#include "screens/dlgcycles.h"
#include "screens/dlgmirror.h"
#include "screens/dlgfinetune.h"
#include "screens/dlghome.h"
#include "screens/dlgtoolselect.h"
#include "screens/dlgtoolset.h"
#include "screens/dlgworkoffset.h"
#include "screens/helpscreens.h"
#include "screens/screenutil.h"
#include "control/workoffsets.h"

#include <algorithm>

namespace {

std::function<bool(int* pid)> g_servoToolStarter;
int g_servoToolPid = 0;

constexpr int kMsgNoThread = 40246;
constexpr int kMsgNoProgram = 40271;
constexpr int kMsgNoServoTool = 42781;

// Raises the frame's command-busy mark while a command runs and puts the
// mark back as it was when it ends (a command may run inside another's
// dialog).
class CommandBusy {
 public:
  explicit CommandBusy(int& flag) : m_flag(flag), m_saved(flag) { m_flag = 1; }
  ~CommandBusy() { m_flag = m_saved; }

 private:
  int& m_flag;
  int m_saved;
};

// What the advanced machining and run-range dialogs need of the frame.
class FrameCommandHost final : public ICommandHost {
 public:
  explicit FrameCommandHost(CMainFrame& frame) : m_frame(frame) {}
  FrameData& Data() override { return m_frame; }
  IMotionFrame& Motion() override { return m_frame.Motion(); }
  void StartCommandExecution() override { m_frame.m_runCtl.StartCommandExecution(); }
  void FocusFeedOverride() override {
    if (QWidget* slider = plat::GetDlgItem(m_frame.m_wndAutoInfoBar, 1012)) slider->setFocus();
  }
  void StartRangeRun() override {
    if (!MachineInterlock().IsFree()) return;  // another action drives the machine: nothing sent
    g_clearTrackOnStart = false;               // the path drawn so far stays
    if (!m_frame.LoadToolIndexFile()) m_frame.m_runCtl.StartAutoRun(true);
  }

 private:
  CMainFrame& m_frame;
};

// The array dialogs' view of the program folder and the file page.
ArrayFiles ProgramFolderFiles(CMainFrame& frame) {
  ArrayFiles files;
  files.fillProgramList = [](QTableWidget* list) {
    InitProgramListColumns(list);
    FillProgramList(list, GetProcessFileDir());
  };
  files.addFileToList = [&frame](const std::string& name) {
    if (frame.m_dlgFileManage && frame.m_dlgFileManage->FileList()->FindRow(name) < 0)
      frame.m_dlgFileManage->AddFileToList(name);
  };
  return files;
}

}  // namespace

void SetServoToolStarterForTest(std::function<bool(int* pid)> starter) {
  g_servoToolStarter = std::move(starter);
  g_servoToolPid = 0;
}

// ---- routing ----

void CMainFrame::InstallFrameCommands() {
  m_msg.OnMessage(WM_COMMAND, [this](WPARAM id, LPARAM) {
    OnCommand(static_cast<UINT>(id & 0xFFFF));
    return LRESULT(0);
  });
  m_msg.OnMessage(WM_HOTKEY, [this](WPARAM id, LPARAM) {
    OnHotKey(static_cast<int>(id));
    return LRESULT(1);
  });
  m_msg.OnMessage(WM_PANEL_KEY, [this](WPARAM code, LPARAM) { return OnPanelKey(code); });
  m_msg.OnMessage(WM_PANEL_COMMAND, [this](WPARAM code, LPARAM) { return OnPanelCommand(code); });
  m_msg.OnMessage(WM_STARTUP_HOMING, [this](WPARAM, LPARAM) {
    if (m_bHomingAtStartup) OnStartupHoming();
    return LRESULT(0);
  });
  m_msg.OnMessage(WM_SELECT_ENG_TOOLS, [this](WPARAM, LPARAM) {
    OnSelectEngTools();
    return LRESULT(0);
  });
  // A direction typed as 0 is refused with its numbered question.
  m_params.SetMessageDialogHook([this](int entry) { m_askConfirmation(entry); });
  CDlgMenuBar::Frame menu;
  menu.data = this;
  menu.target = m_msg.Ref();
  menu.runCommand = [this](int id) { RunMenuCommand(static_cast<UINT>(id)); };
  menu.hasHandler = [](int id) { return HasFrameHandler(static_cast<UINT>(id)); };
  menu.infoBar = m_wndAutoInfoBar;
  m_wndMenuBar->SetFrame(menu);
  CAutoInfoBar::Hooks info;
  info.redrawViewAtCurrent = [this] {
    m_trackView.MovePenToCurrent();
    m_trackView.CenterAndRedraw();
  };
  info.focusManualPage = [this] {
    if (m_dlgManual) m_dlgManual->setFocus();
  };
  info.takeMenuFeedMark = [this] { return std::exchange(m_wndMenuBar->m_feedRateFromMenu, false); };
  m_wndAutoInfoBar->SetHooks(std::move(info));
}

bool CMainFrame::IsFrameCommandEnabled(UINT id) const {
  if (id == 32797 && m_strProgramPath.empty()) return false;
  return IsCommandEnabled(*this, static_cast<int>(id));
}

void CMainFrame::OnCommand(UINT id) {
  if (!IsFrameCommandEnabled(id)) return;
  CommandBusy busy(m_bFrameCommandBusy);
  RunFrameCommand(id);
}

void CMainFrame::RunMenuCommand(UINT id) {
  // The menu has decided by its own enable rules, read again at the click.
  CommandBusy busy(m_bFrameCommandBusy);
  RunFrameCommand(id);
}

bool CMainFrame::HasFrameHandler(UINT id) {
  // The commands RunFrameCommand carries out; the menu greys the others.
  static const UINT kHandled[] = {32830, 32832, 32833, 32834, 32835, 32836, 32838, 32839, 32792, 32793,
                                  32794, 32819, 32795, 32829, 32796, 32922, 32797, 32798, 32800, 32918,
                                  205,   32816, 32803, 32805, 32820, 32814, 32815, 32813, 32825, 32806,
                                  32811, 32812, 32808, 32809, 32810, 32942, 32943, 32818, 32899, 32852,
                                  32853, 32854, 32858, 32908, 32856, 32857, 32855, 32889, 32941, 32944};
  if ((id >= 32782 && id <= 32791) || (id >= 32821 && id <= 32828)) return true;
  return std::find(std::begin(kHandled), std::end(kHandled), id) != std::end(kHandled);
}

void CMainFrame::RunFrameCommand(UINT id) {
  const int n = static_cast<int>(id);
  if (n >= 32782 && n <= 32791) return OnReadWorkOrigin(n - 32782);
  if (n >= 32821 && n <= 32824) return OnSelectTool(n - 32820);
  if (n >= 32826 && n <= 32828) return OnMachineType(n - 32826);
  switch (n) {
    case 32830: return OnBackToWorkOrigin();
    case 32832: return OnMeasureSurface();
    case 32833: return OnSimulate();
    case 32834: return OnReset();
    case 32835: return OnStart();
    case 32836: return OnPause();
    case 32838: return OnResumeBreakpoint();
    case 32839: return OnStop();
    case 32792: return OnSetParameter();
    case 32793: return OnRecoverMakerSettings();
    case 32794: return OnBackupParam(true);
    case 32819: return OnBackupParam(false);
    case 32795: return OnRestoreParam(false);
    case 32829: return OnRestoreParam(true);
    case 32796: return OnModifyPassword(false);
    case 32922: return OnModifyPassword(true);
    case 32797: return OnAdvancedStart();
    case 32798: return OnExecuteCommand();
    case 32800: return OnMirrorRotate();
    case 32918: return OnArrayProcess();
    case 205: return OnProgramInfo();
    case 32816: return OnFineTune();
    case 32803: return OnHoming();
    case 32805: return OnSetOffset();
    case 32820: return OnSetG54G59Offset();
    case 32814: return OnBackToFixedPoint();
    case 32815: return OnFixedToolSetting();
    case 32813: return OnLimitRelease();
    case 32825: return OnMultiToolZ();
    case 32806: return OnUpdateSoftware();
    case 32811: return OnVersionInfo();
    case 32812: return OnBriefManual();
    case 32808: return OnLanguage(0);
    case 32809: return OnLanguage(1);
    case 32810: return OnLanguage(2);
    case 32942: return OnLanguage(3);
    case 32943: return OnLanguage(4);
    case 32818: return OnLogo();
    case 32899: return OnShortcutKeys();
    case 32941: return OnNetManage();
    case 32944: return OnServoTool();
    case 32852: return SelectModePage(0, this);
    case 32853: return SelectModePage(1, this);
    case 32854: return SelectModePage(2, this);
    case 32858: return SelectModePage(3, this);
    case 32908: return SelectWindowPage(0, this);
    case 32856: return SelectWindowPage(1, this);
    case 32857: return SelectWindowPage(2, this);
    case 32855: return SelectWindowPage(3, this);
    case 32889: return SelectWindowPage(4, this);
    default: break;  // commands the menu window carries out itself, and those without an action
  }
}

// ---- machining ----

void CMainFrame::ShowToolpathPage() {
  if (m_wndTabBar->Tabs()->GetCurSel() != 0) SelectWindowPage(0, this);
}

void CMainFrame::OnBackToWorkOrigin() {
  if (m_wEnableToolbar & kTbOrigin) m_runCtl.StartReturnToWorkOrigin();
}

void CMainFrame::OnMeasureSurface() { StartFloatToolSetting(this, 4); }

void CMainFrame::OnSimulate() {
  ShowToolpathPage();
  m_runCtl.StartSimulation();
}

void CMainFrame::OnReset() {
  // A restart that also zeroes X, Y and Z1; never offered on the command
  // route, and refused again after its question when the machine is held.
  if (MayStartNow(m_motionLink, MachineAction::Reset) == StartVerdict::Allowed)
    m_msg.PostMessage(WM_CONFIRM_RESTART, 0x2FF, 0);
}

void CMainFrame::OnPause() {
  if (m_wEnableToolbar & kTbPause) m_runCtl.PauseRun();
}

void CMainFrame::OnResumeBreakpoint() {
  ShowToolpathPage();
  m_runCtl.ResumeFromBreakpoint();
}

void CMainFrame::OnStop() {
  if (!(m_wEnableToolbar & kTbStop)) return;
  MachineInterlock().NoteStop();
  m_runCtl.StopRun();
}

void CMainFrame::StopFromKey() {
  // F11 and the panel's stop key: whatever dialog is open or command runs.
  // Whatever drives the machine is stopped even where its layout leaves
  // the stop button off (a go-to before its layout, a search, a jog). With
  // nothing to stop it still calls off a start whose question is up.
  MachineInterlock().NoteStop();
  if ((m_wEnableToolbar & kTbStop) || m_runCtl.SomethingToStop()) m_runCtl.StopRun();
}

void CMainFrame::OnAdvancedStart() {
  if (m_bExecRangeOpen) return;
  if (m_strProgramPath.empty()) {
    m_runCtl.m_messageBox(kMsgNoProgram);
    return;
  }
  m_bExecRangeOpen = 1;
  // The dialog's OK starts the range run in an event of its own: a stop
  // while it is up calls that start off.
  StartOnTheWay start;
  FrameCommandHost host(*this);
  CDlgExecRange dlg(host, this);
  dlg.DoModal();
  m_bExecRangeOpen = 0;
}

void CMainFrame::OnExecuteCommand() { CDlgAdvProcess::Open(std::make_unique<FrameCommandHost>(*this), this); }
void CMainFrame::OnMirrorRotate() {
  CDlgMirrorRotate dlg(*this, this);
  dlg.DoModal();
}

void CMainFrame::OnArrayProcess() {
  CDlgArrayProcess dlg(ProgramFolderFiles(*this), this);
  dlg.DoModal();
}
void CMainFrame::OnProgramInfo() { ShowProgramStats(this); }
void CMainFrame::OnFineTune() {
  CDlgFineTune dlg(this);
  dlg.DoModal();
}
void CMainFrame::OnMultiToolZ() {
  CDlgMulitToolZ dlg(this);
  dlg.DoModal();
}

// ---- manual ----

void CMainFrame::OnHoming() { OnStartupHoming(); }

void CMainFrame::OnStartupHoming() {
  // A search stopped by the last dialog ends on its own first: a new dialog
  // would let it go on.
  if (m_bHomingDialogOpen || MayOpenHomingNow(false) != HomingDialogVerdict::Open) return;
  g_closeBoxLocked = 1;
  m_bHomingDialogOpen = 1;
  {
    CDlgHome dlg(this);
    dlg.DoModal();
  }
  m_bHomingDialogOpen = 0;
  // The keys go back to the manual page (the dialog may have opened before
  // anything had the focus).
  if (m_wndOperBar->Tabs()->GetCurSel() == 1) m_dlgManual->setFocus();
}

void CMainFrame::OnSelectEngTools() {
  std::vector<ToolIndexEntry> tools;
  for (int i = 0; i < g_toolEntryCount && i < 10; ++i) tools.push_back(m_progFiles.ToolEntry(i));
  CDlgEngToolSelect dlg(std::move(tools), this);
  dlg.DoModal();
}

void CMainFrame::OnReadWorkOrigin(int slot) {
  // A work origin read back is kept as the origin operations keep theirs:
  // in "Coordinate.ini", the active system's record and the driver, so
  // that a restart or a change of system does not lose it. Never under a
  // run or another move.
  IMotionFrame* motion = MotionFrame();
  if (!motion) return;
  screenutil::ChangeFrameIfIdle(*motion, [&] {
    if (!LoadToolOrigin(*this, slot)) return;
    m_wndAutoInfoBar->SaveCoordinateFile();
    SaveActiveWorkOffset(*this);
  });
}

void CMainFrame::OnSetOffset() {
  CDlgSetOffset dlg(this);
  dlg.DoModal();
}

void CMainFrame::OnSetG54G59Offset() {
  CCSetG54G59OffSet dlg(this);
  dlg.DoModal();
}
void CMainFrame::OnBackToFixedPoint() { m_runCtl.StartReturnToFixedPoint(); }
void CMainFrame::OnLimitRelease() { CDlgLimitRelease::Open(this); }

void CMainFrame::OnFixedToolSetting() {
  {
    CDlgFixTool choice(this);
    if (choice.DoModal() != IDOK) return;
  }
  if (!m_askConfirmation(24)) return;  // is the tool-setting block in its place?
  const HeldStart start = StartFixedToolSetting();
  if (start == HeldStart::Busy || start == HeldStart::Held) return;
  const bool started = start == HeldStart::Started;
  EnableToolBarButtons(this, false, false, false, false, false, false, true);
  m_dwEnableMenu = m_dwEnableMenu & ~((1u << 17) | (1u << 29));
  if (IMotionFrame* motion = MotionFrame()) EnterToolSettingState(*motion);
  if (!started) m_runCtl.m_messageBox(kMsgNoThread);
}

// ---- parameters and passwords ----

void CMainFrame::OnSetParameter() {
  FrameParamHost host(*this);
  CDlgParameter dlg(host, this);
  dlg.DoModal();
}

void CMainFrame::OnRecoverMakerSettings() {
  g_manufacturerAccess = false;
  g_developerAccess = true;
  {
    CDlgPassword password(this);
    if (password.DoModal() != IDOK) return;
  }
  if (!m_askConfirmation(14)) return;
  // Called off by a stop while the question was up, without a word.
  const StartVerdict verdict = RestoreFactorySettings(m_motionLink);
  if (verdict == StartVerdict::Stopped) return;
  if (verdict != StartVerdict::Allowed) {
    m_runCtl.m_messageBox(40356);
    return;
  }
  m_msg.PostMessage(WM_CONFIRM_RESTART, 0, 0);
}

void CMainFrame::OnBackupParam(bool toSystem) {
  FrameParamHost host(*this);
  CDlgParamBackup dlg(host, this);
  dlg.SetBackupToSystem(toSystem);
  dlg.DoModal();
}

void CMainFrame::OnRestoreParam(bool fromUsb) {
  FrameParamHost host(*this);
  int result;
  if (fromUsb) {
    CDlgParamRestoreUsb dlg(host, this);
    result = dlg.DoModal();
  } else {
    CDlgParamRestore dlg(host, this);
    result = dlg.DoModal();
  }
  if (result == IDOK)
    MachineInterlock().RunIfFree(MachineAction::ParameterRestore, [this] { ResetOriginAfterRestore(); });
}

void CMainFrame::ResetOriginAfterRestore() {
  ZeroMachineAndFrame(*this);
  if (IMotionFrame* motion = MotionFrame()) motion->SaveCoordinateFile();
}

void CMainFrame::OnModifyPassword(bool filePassword) {
  g_filePasswordMode = filePassword;
  FrameParamHost host(*this);
  CDlgChangePassword dlg(host, this);
  dlg.DoModal();
}

// ---- machine type, language, software, logo ----

void CMainFrame::OnMachineType(int type) {
  g_developerAccess = true;
  {
    CDlgPassword password(this);
    if (password.DoModal() != IDOK) return;
  }
  if (type < 0 || type > 2 || !m_askConfirmation(40)) return;
  // The new type is stored only when the restart goes ahead.
  RestartThroughLauncher([this, type] {
    switch (type) {
      case 0:  // standard table
        m_params.SetInt(91500, 0);
        m_params.SetInt(91501, 0);
        m_params.SetInt(41500, 1, 0);
        m_params.SetInt(41500, 1, 1);
        break;
      case 1:  // rotary table on X
        m_params.SetInt(91500, 1);
        m_params.SetInt(91501, 0);
        m_params.SetInt(41500, 0, 0);
        break;
      default:  // 2: rotary table on Y
        m_params.SetInt(91500, 1);
        m_params.SetInt(91501, 1);
        m_params.SetInt(41500, 0, 1);
        break;
    }
    m_params.SaveToFile();
  });
}

void CMainFrame::OnLanguage(int language) {
  static constexpr int kQuestions[kLanguageCount] = {26, 27, 43, 54, 56};
  if (language < 0 || language >= kLanguageCount || !m_askConfirmation(kQuestions[language])) return;
  RestartThroughLauncher([language] { g_language = language; });
}

void CMainFrame::OnUpdateSoftware() {
  if (m_askConfirmation(39)) OnBackupParam(true);
  m_usbCommandSearch.Start(UsbSearchKind::Full, [this](bool found) {
    if (!found) return;
    CDlgSoftUpdate dlg(this);
    // Once the new image is in place: the data files of the old system go
    // and the parameters start from their defaults.
    dlg.m_resetForNewSystem = [this] {
      for (const std::string& f :
           {GetCurrentFileRecordPath(), GetToolIndexPath(), GetDropIntXPath(), GetProcessCoordPath()})
        plat::DeleteFile(f);
      // Through the log: its writer would bring back the events still
      // queued for the file.
      m_log.DeleteLogFile();
      m_params.SetDefaults();
      m_params.SaveToFile();
    };
    dlg.DoModal();
  });
}

void CMainFrame::OnVersionInfo() {
  CDlgVersionInfo dlg(this);
  dlg.DoModal();
}

void CMainFrame::OnShortcutKeys() {
  CQuickKeyForm dlg(this);
  dlg.DoModal();
}

void CMainFrame::OnBriefManual() {
  CDlgBriefManual dlg(this);
  dlg.DoModal();
}

void CMainFrame::OnServoTool() {
  // The servo tool runs beside the controller; one at a time, as both
  // would talk to the same drive.
  if (plat::ProgramRunning(g_servoToolPid)) return;
  g_servoToolPid = 0;
  const bool started = g_servoToolStarter ? g_servoToolStarter(&g_servoToolPid)
                                          : plat::StartProgramBeside("Axitune", &g_servoToolPid);
  if (!started) m_runCtl.m_messageBox(kMsgNoServoTool);
}

void CMainFrame::OnLogo() {
  g_developerAccess = false;
  CDlgPassword password(this);  // opens the logo dialog itself on the right password
  password.DoModal();
  m_wndClockBar->InvalidateTitle();  // a new title picture shows at once
}
