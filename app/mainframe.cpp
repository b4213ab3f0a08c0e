#include "app/mainframe.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/controlgroups.h"
#include "screens/barlayout.h"
#include "screens/dlgfinetune.h"
#include "control/axismotion.h"
#include "control/enablewords.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/machinegate.h"
#include "control/workerthread.h"
#include "app/pageswitch.h"
#include "app/programload.h"
#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/ui/dlgcom.h"
#include "common/ui/dlgmessage.h"
#include "control/machinestart.h"
#include "control/workoffsets.h"
#include "files/dlgprogramedit.h"
#include "control/paramdownload.h"
#include "params/passwords.h"
#include "platform/ui/uiapp.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/system/timing.h"
#include "platform/ui/keyboard.h"
#include "view/viewcolors.h"
#include "view/viewstate.h"

namespace {

CMainFrame* g_mainFrame = nullptr;

using lang::Text;

}  // namespace

CMainFrame* AfxGetMainFrame() { return g_mainFrame; }

CMainFrame::CMainFrame() : m_uiSink(this) {
  g_mainFrame = this;
  setWindowTitle("Vantrel");
  m_wndAutoInfoBar = new CAutoInfoBar(this);
  m_wndOperBar = new COperBarSize(this);
  m_wndClockBar = new CDlgTitleBar(this);
  m_wndTabBar = new CDlgTabBar(this);
  m_wndMainToolBar = new CMainToolBar(this);
  m_wndMenuBar = new CDlgMenuBar(this);

  ResetCoreGlobals();
  g_filePasswordMode = false;
  g_closeBoxLocked = 0;
  CreateDataFolders();
  ResetViewState();
  LoadViewColors();
  m_trackView.SetRunStateSource(m_runCtl.m_nRunState.Source());
  m_params.SetLogHook([](const std::string& line) { std::fprintf(stderr, "Vantrel: %s\n", line.c_str()); });
  m_params.LoadFromFile();
  g_fixToolRefZ = m_params.GetFloat(91505);

  // What the parameters decide at construction.
  static const int kLimits[6] = {21506, 21509, 21507, 21510, 21508, 21511};
  for (int i = 0; i < 6; ++i) g_softLimitCache[i] = m_params.GetFloat(kLimits[i]);
  g_arcIjkIncremental = m_params.GetInt(15001) != 0 ? 1 : 0;
  m_wOrientation = static_cast<uint16_t>(m_params.GetInt(91506));
  m_params.SetInt(91000, 1);
  m_nRangeStart = 0;
  m_nRangeEnd = 0x7FFFFFFF;
  m_nToolNo = -1;

  // The shell's view options (our own registry; the host is not touched).
  auto& reg = plat::Registry::Instance();
  for (const char* name : {"ShowExt", "ShowSys", "ViewAll"}) reg.SetNumber("Explorer", name, 0);

  m_panelReader.SetKeyCallback(PanelKeyCallback);
  InstallKeyboardFilter();

  // Files the operator should not see in the file lists.
  for (const std::string& f : {GetCurrentFileRecordPath(), GetDropIntXPath(), GetProcessCoordPath(), GetLogPath()})
    if (plat::FileExists(f)) plat::SetFileAttributes(f, plat::FILE_ATTRIBUTE_HIDDEN | plat::FILE_ATTRIBUTE_NORMAL);

  m_endProcessForRestart = [] {
    plat::StartProgramBeside("Launchwick");
    std::_Exit(0);
  };
  m_restartPause = [](uint32_t ms) { plat::Sleep(ms); };
  m_askConfirmation = [this](int number) {
    g_messageDlgNo = number;
    CDlgMessage dlg(this);
    return dlg.DoModal() == IDOK;
  };
  SetUiSink(&m_uiSink);
  InstallProgramLoading(this);
  // Each event carries the file name of the program loaded at the time.
  m_log.SetProgramPathSource([this] { return m_strProgramPath.Copy(); });
  // A journal of temporaries the start-up clean-up had to set aside is
  // logged now, and one set aside later when it happens.
  ReportJournalSetAsides(&m_log);
}

CMainFrame::~CMainFrame() {
  // The stop inputs' reader acts on the machine and posts here: it ends
  // before anything it uses goes.
  m_monitor.StopInputs().Stop();
  SetStopHeldListener(nullptr);
  ReportJournalSetAsides(nullptr);
  MachineInterlock().SetTakeListener(nullptr);
  UnregisterHotKeys();
  // Workers must not outlive the frame they report to: their waits on the
  // UI thread are released (the message target closes), the machine and
  // the searches are told to stop, and the frame waits for them to end.
  m_msg.Close();
  StopNetwork();
  StopMachineForExit(m_runCtl);
  // The machine keeps no limit switch off once the program has gone.
  CDlgLimitRelease::CloseCurrent();
  if (!CloseMachineAfterWorkers(3000)) std::fprintf(stderr, "Vantrel: a machine-move thread did not end\n");
  // Nothing reaches the frame through the motion link from here on.
  SetMotionFrame(nullptr);
  SetUiSink(nullptr);
  if (m_keyboardHook) plat::UnhookKeyboard(m_keyboardHook);
  qApp->removeEventFilter(this);
  m_trackView.ReleaseBuffers();
  if (g_mainFrame == this) g_mainFrame = nullptr;
}

void CMainFrame::BuildLayout() {
  // The panel's screen, 1024 x 768: the title, menu, tool and information
  // bars across the top; below them the window pages on the left and the
  // mode pages on the right. Every bar at its own place; the menu panel and
  // the tool tips lie over all of them.
  auto* screenArea = new QWidget(this);
  screenArea->setFixedSize(screen::kWidth, screen::kHeight);
  QPalette face = screenArea->palette();
  face.setColor(QPalette::Window, QColor(0xF7, 0xF7, 0xF7));
  screenArea->setPalette(face);
  screenArea->setAutoFillBackground(true);
  const std::pair<QWidget*, QRect> bars[] = {
      {m_wndClockBar, screen::kTitleBarRect},   {m_wndMenuBar, screen::kMenuBarRect},
      {m_wndMainToolBar, screen::kToolBarRect}, {m_wndAutoInfoBar, screen::kInfoBarRect},
      {m_wndTabBar, screen::kTabBarRect},       {m_wndOperBar, screen::kOperBarRect}};
  for (auto [bar, place] : bars) {
    bar->setParent(screenArea);
    bar->setGeometry(place);
    bar->show();
  }
  m_wndMenuBar->MenuWindow()->setParent(screenArea);
  m_wndMenuBar->MenuWindow()->hide();
  m_wndTabBar->SetOperBar(m_wndOperBar);
  setCentralWidget(screenArea);
  setFixedSize(screen::kWidth, screen::kHeight);
}

bool CMainFrame::OnCreate() {
  CreateUiFont();
  BuildLayout();
  BuildModeTabs(this, g_language);
  CreateModePages(this);
  BuildWindowTabs(this, g_language);
  m_dlgGotoPos = new CDlgGotoPos(this);
  m_dlgGotoPos->Create(this);
  connect(m_wndOperBar->Tabs(), &CColorTabBase::selectionChanged, this, [this](int) { SelectModePage(-1, this); });
  connect(m_wndTabBar->Tabs(), &CColorTabBase::selectionChanged, this, [this](int) { SelectWindowPage(-1, this); });
  ConnectRunButtons();

  m_usbStartSearch.Start(UsbSearchKind::Quiet, nullptr);
  m_wndAutoInfoBar->EnableCycleButtons(m_params.GetInt(12014) != 0);
  LoadStartupState(*this, *this);
  ReloadLastProgram(*this, *this);

  EnableToolBarButtons(this, true, true, true, true, false, g_breakpointAvailable != 0, false);
  SetIdleMenuWord(*this);
  SetToolSelectEnable(this, true);
  EnableManualControls(this, true);
  EnableMultiZControls(this, true);

  m_msg.OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) {
    OnTimer(static_cast<UINT>(id));
    return 0;
  });
  m_msg.OnMessage(WM_STARTUP_DONE, [this](WPARAM, LPARAM) {
    OnStartupDone();
    return 0;
  });
  m_msg.OnMessage(WM_SIMULATION_END, [this](WPARAM keepMessage, LPARAM) {
    OnSimulationEnd(keepMessage != 0);
    return 0;
  });
  m_msg.OnMessage(WM_CONFIRM_RESTART, [this](WPARAM w, LPARAM) {
    OnConfirmRestart(w);
    return 0;
  });
  InstallFrameCommands();
  InstallNetwork();
  m_msg.SetTimer(1, 1);
  StartStopInputReader();
  SetStopHeldListener([ref = m_msg.Ref(), this] {
    auto show = [this] { ShowStatusMessage(QString::fromStdString(LangStr(kMsgStopHeld)), 1, 1, this); };
    if (plat::IsUiThread())
      show();
    else
      ref.Post(show);
  });
  m_wndClockBar->Msg().SetTimer(1, 100);

  if (m_params.GetInt(15000) == 1 && IsEngProgramType(m_nProgramType)) m_msg.PostMessage(WM_SELECT_ENG_TOOLS);
  m_msg.PostMessage(WM_STARTUP_HOMING);

  SendRestartValues(*this);

  SetInfoBarInt(1044, g_piecesDone, this);
  SetInfoBarFloat(1005, g_workPos[0], this);
  SetInfoBarFloat(1010, g_workPos[1], this);
  SetInfoBarFloat(1006, m_axisPos[0], this);
  SetInfoBarFloat(1007, m_axisPos[1], this);
  ShowZHeads();
  SetInfoBarInt(1019, g_currentLine, this);
  SetInfoBarFloat(1016, m_fActualFeed, this);
  SetInfoBarFloat(1022, m_params.GetFloat(31501), this);
  SetInfoBarFloat(1024, 0.0f, this);

  DownloadParameters();
  RegisterHotKeys();
  ShowMachineStateText(Text(40269), this);
  m_wndMenuBar->LoadToolSelection();
  LoadUserPassword();
  RestoreAxisPositions(*this);
  CheckDataStorage();
  SelectModePage(1, this);
  m_msg.PostMessage(WM_STARTUP_DONE);

  m_dlgGotoPos->setGeometry(screen::GotoBarLeft(g_language), screen::kGotoBarTop, 277, 18);
  m_dlgGotoPos->show();
  m_dlgGotoPos->raise();
  qApp->installEventFilter(this);
  MachineInterlock().SetTakeListener([this] { WakeMonitor(); });
  // Every event handled on the UI thread is an operator command of its own
  // (a key, a click, a panel input, a monitor pass): a start whose question
  // was up when the operator stopped starts nothing.
  plat::UiApplication::SetEventWrapper([](const std::function<bool()>& deliver) {
    OperatorCommand command;
    return deliver();
  });
  g_startupDone = 1;
  return true;
}

void CMainFrame::StartStopInputReader() {
  // The stop inputs are read besides, whatever this thread is inside of;
  // what the reader acted on is shown from here.
  m_monitor.StopInputs().Start([ref = m_msg.Ref(), this] {
    ref.Post([this] {
      WakeMonitor();  // the inputs changed: the monitor watches at its full pace
      if (!m_monitorRunning) m_monitor.FinishStops();
    });
  });
}

void CMainFrame::DownloadParameters() {
  DownloadContext ctx;
  ctx.zHeadMask = m_wZHeadMask;
  ctx.toolSelection = static_cast<uint16_t>(g_toolSelection.load());
  ctx.restartValues = m_restartValues;
  ctx.loadWorkOffsets = [this] { LoadWorkOffsets(*this); };
  ctx.loadUserPassword = [] { LoadUserPassword(); };
  ::DownloadParameters(m_params, ctx);
}

void CMainFrame::ShowZHeads() {
  // The head shown: Z1 without the multi-Z option or when Z1 is selected,
  // else the lowest selected of Z2..Z7, else Z8.
  const bool multiZ = m_params.GetInt(31504) != 0;
  const uint16_t heads = m_wZHeadMask;
  int head = 0;
  if (multiZ && !(heads & 1u)) {
    head = 7;
    for (int h = 1; h <= 6; ++h) {
      if (heads & (1u << h)) {
        head = h;
        break;
      }
    }
  }
  if (multiZ) SetInfoBarText(1003, QStringLiteral("Z%1").arg(head + 1), this);
  SetInfoBarFloat(1011, g_workPos[2 + head], this);
  SetInfoBarFloat(1008, m_axisPos[2 + head], this);
}

void CMainFrame::ShowZHead(int head) {
  m_shown.workZ = m_shown.machineZ = kNotShown;
  if (head < 1 || head > 8) {
    SetInfoBarText(1003, QStringLiteral("Z"), this);
    return;
  }
  SetInfoBarText(1003, QStringLiteral("Z%1").arg(head), this);
  SetInfoBarFloat(1011, g_workPos[head + 1], this);
  SetInfoBarFloat(1008, m_axisPos[head + 1], this);
}

void CMainFrame::EnableCommandGroups(bool enable) {
  SetToolSelectEnable(this, enable);
  EnableManualControls(this, enable);
  EnableMultiZControls(this, enable);
  if (enable) {
    EnableToolBarButtons(this, true, true, true, true, false, true, false);
    SetIdleMenuWord(*this);
  } else {
    EnableToolBarButtons(this, false, false, false, false, false, false, false);
    SetLockedMenuWord(*this);
  }
}

void CMainFrame::OnTimer(UINT id) {
  if (id == kStickLookTimer) return LookForStick();
  OnMachineTick();
}

void CMainFrame::OnStartupDone() {
  SelectWindowPage(0, this);
  OnMachineTick();
  m_trackView.CenterAndRedraw();
}

void CMainFrame::OnSimulationEnd(bool keepMessage) {
  // Both the switch-off and the ending thread announce the end: the first
  // one restores the screen. One that comes after a new simulation has
  // started belongs to the old one.
  if (m_runCtl.m_bSimulationMode || !m_runCtl.m_bSimulationScreen) return;
  m_runCtl.m_bSimulationScreen = false;
  m_runCtl.OnSimulationStopped(keepMessage);
  // The simulation's word goes with the mode: the view is painted again
  // without it (nothing else repaints a view whose path has not changed).
  m_dlgView->update();
  m_msg.SetTimer(1, 1);
}

void CMainFrame::OnConfirmRestart(WPARAM wParam) {
  if (!m_askConfirmation(40)) return;
  if (wParam != 0x2FF) return RestartThroughLauncher();
  // The reset zeroes X, Y and Z1 and closes the driver: only while nothing
  // drives the machine (a go-to, a search, a run started while the question
  // was up). It keeps the machine until the process ends.
  const CMachineInterlock::Token hold = MachineInterlock().Take(MachineAction::Reset);
  if (!hold) {
    ShowStatusMessage(QString::fromStdString(LangStr(40356)), 1, 1, this);
    return;
  }
  // Zeroed only once the editor's edits are settled and the restart goes
  // on, and only while the reset still holds the machine: a stop or an
  // emergency stop during the editor's question calls it off.
  RestartThroughLauncher(
      [this] {
        ZeroMachinePositions();
        OnMachineTick();
      },
      [hold] { return MachineInterlock().Holds(hold); });
  MachineInterlock().Release(hold);  // a restart that did not end the process
}

void CMainFrame::RestartThroughLauncher(const std::function<void()>& beforeHandOver,
                                        const std::function<bool()>& stillWanted) {
  // The process ends without looking back: edits not yet saved would be lost.
  if (m_dlgProgramEdit && !m_dlgProgramEdit->SettleBeforeLeaving()) return;
  if (stillWanted && !stillWanted()) return;
  if (beforeHandOver) beforeHandOver();
  HandMachineToLauncher(*this, m_restartPause);
  m_trackView.ReleaseBuffers();
  m_log.Flush();  // the process ends without destructors
  m_endProcessForRestart();
}

// --- What the loaders hand over ------------------------------------------------

void CMainFrame::SetG00FixedSpeedCheck(bool on) { m_wndAutoInfoBar->SetG00FixedSpeedCheck(on); }
void CMainFrame::SetToolEntry(int index, const ToolIndexEntry& e) { m_progFiles.SetToolEntry(index, e); }
void CMainFrame::SetTitleInfo(const std::string& t) { m_wndClockBar->SetInfoText(QString::fromStdString(t)); }
void CMainFrame::AppendProgramPreview(const std::string& t) {
  m_dlgProgramView->AppendText(QString::fromStdString(t));
}
void CMainFrame::SetStartLine(int line, int tool, bool resetView) { m_runCtl.SetStartLine(line, tool, resetView); }
bool CMainFrame::GetEngSubType(int* type, const std::string& path) {
  return CProgFileManager::GetEngSubType(type, path);
}
void CMainFrame::ShowStatus(const std::string& t) { ShowStatusMessage(QString::fromStdString(t), 0, 1, this); }

// --- The status line's fields ----------------------------------------------------

QLabel* CMainFrame::GetMessageStatic() { return m_wndMainToolBar->GetMessageStatic(); }
QWidget* CMainFrame::GetMessageIcon() { return m_wndMainToolBar->GetMessageIcon(); }
QLabel* CMainFrame::GetModeStatic() { return m_wndMainToolBar->GetModeStatic(); }
QLabel* CMainFrame::GetRunStateStatic() { return m_wndMainToolBar->GetRunStateStatic(); }
void CMainFrame::SetMessageKind(int kind, int) { m_wndMainToolBar->SetMessageKind(kind); }
QWidget* CMainFrame::GetAutoInfoBar() { return m_wndAutoInfoBar; }
plat::MsgTargetRef CMainFrame::GetSafeHwnd() const { return m_msg.Ref(); }

IMotionFrame& CMainFrame::Motion() { return m_motionLink; }

// --- Keyboard filter and inactivity ----------------------------------------------

void CMainFrame::InstallKeyboardFilter() {
  m_keyboardHook = plat::SetKeyboardHook([this](const plat::KeyHookEvent& k) { return FilterKey(k); });
}

bool CMainFrame::FilterKey(const plat::KeyHookEvent& k) {
  if (k.IsPress()) {
    g_idleTime = 0;
    if (WakeScreen()) return true;  // the key that wakes the screen does nothing else
  }
  if (k.vk == VK_LWIN || k.vk == VK_RWIN) {
    g_winKeyDown = k.IsPress() ? 1 : 0;
    return !k.IsPress();
  }
  if (g_winKeyDown && k.IsPress()) {
    switch (k.vk) {
      case VK_RETURN:
      case 'C':
      case 'E':
      case 'I':
      case 'K':
      case 'M':
      case 'R': return true;
      default: break;
    }
  }
  if (k.vk == VK_ESCAPE) return true;
  if (k.vk == VK_TAB && k.altDown) return true;
  return false;
}

void CMainFrame::NoteActivity(QEvent* e) {
  int minutes = m_params.GetInt(17500);
  if (minutes <= 0) return;
  uint32_t now = plat::GetTickCount();
  if (e->type() == QEvent::MouseMove) {
    QPoint pos = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
    if (pos != m_lastCursor) {
      QPoint d = pos - m_lastCursor;
      if (now - m_lastMessageTick < 100 && (std::abs(d.x()) > 3 || std::abs(d.y()) > 3)) {
        WakeScreen();
        g_idleTime = 0;
      }
      m_lastCursor = pos;
    }
  }
  if (m_lastMessageTick != 0)
    CountIdleTime(static_cast<double>(static_cast<uint32_t>(now - m_lastMessageTick)),
                  minutes);  // wraps like the tick
  m_lastMessageTick = now;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseMove: {
      NoteActivity(e);
      const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
      if (!QRect(m_wndMainToolBar->mapToGlobal(QPoint(0, 0)), m_wndMainToolBar->size()).contains(at))
        m_wndMainToolBar->DropHoverHighlight();
      // The name of a view shows while the pointer rests on its button.
      if (m_wndViewMode && m_wndViewMode->IsPopupOpen() && !m_wndViewMode->IsOverButton(at))
        m_wndViewMode->ClosePopup();
      // A stream of mouse events must not starve the monitor during a run.
      if (m_runCtl.m_nRunState == RunState::AutoRun && ++m_mouseMoves % 6 == 0) OnMachineTick();
      break;
    }
    case QEvent::MouseButtonPress: {
      NoteActivity(e);
      WakeMonitor();
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton) m_wndMenuBar->CloseMenuOnOutsideClick(m->globalPosition().toPoint());
      break;
    }
    case QEvent::KeyPress: {
      NoteActivity(e);
      WakeMonitor();
      auto* k = static_cast<QKeyEvent*>(e);
      UINT vk = plat::VirtualKeyOf(*k);
      if (m_wndMenuBar->IsMenuOpen()) {
        // The arrow keys and Enter belong to the open menu, not to the page
        // under it.
        if (g_dialogOpen) {
          m_wndMenuBar->CloseMenu();
          break;
        }
        // While a submenu's popup is up, the keys choose in it.
        if (m_wndMenuBar->MenuWindow()->OpenPopup()) break;
        if (!k->isAutoRepeat() || vk != VK_RETURN)
          if (m_wndMenuBar->OnMenuKey(vk)) return true;
        break;
      }
      // A character typed into a text field is the field's, wherever it is.
      if (plat::TypesIntoFocusedField(*k)) break;
      // Ctrl or Alt with a letter in a text field is the field's own command
      // (the editor's Ctrl+H replace): the manual page must not take the
      // focus from it, or the capitals typed next would set origins.
      if ((k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && plat::EditableFieldHasFocus()) break;
      if (vk == 'J') {
        SelectModePage(1, this);
        if (m_wndTabBar->IsExpanded()) m_wndTabBar->RestoreNormalLayout();
      }
      static const UINT kManualKeys[] = {'J',
                                         '1',
                                         '2',
                                         '4',
                                         '6',
                                         '8',
                                         '9',
                                         'H',
                                         VK_NUMPAD0 + 1,
                                         VK_NUMPAD0 + 2,
                                         VK_NUMPAD0 + 4,
                                         VK_NUMPAD0 + 6,
                                         VK_NUMPAD0 + 8,
                                         VK_NUMPAD0 + 9,
                                         VK_DECIMAL};
      // A jog key held on the page's button keeps that button's focus: taking
      // it would end the jog the key holds.
      const bool onManualPage = m_dlgManual->isAncestorOf(focusWidget());
      for (UINT m : kManualKeys)
        if (vk == m && m_wndOperBar->Tabs()->GetCurSel() == 1 && !onManualPage) m_dlgManual->setFocus();
      break;
    }
    default: break;
  }
  return QMainWindow::eventFilter(watched, e);
}
