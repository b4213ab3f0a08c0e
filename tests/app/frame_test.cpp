// The main frame on the simulated machine, in a temporary CE root.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "control/globals.h"
#include "control/interlock.h"
#include "control/statefiles.h"
#include "control/workerthread.h"
#include "app/mainframe.h"
#include "app/pageswitch.h"
#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "app/simsetup.h"
#include "app/vantrelapp.h"
#include "common/ui/dlgcom.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "driver/drv.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "simmachine/simmachine.h"
#include "tests/app/simframefixture.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

namespace {

class Frame : public SimFrameFixture {
 protected:
  void SetUp() override {
    SimFrameFixture::InstallMachine("\\硬盘2");  // no stick: the storage search gives up at once
    stateFile = root.dir() + "/sim.state";
    machine->SetLogReads(true);
  }
  void TearDown() override { RemoveFrameAndMachine(); }
  // A new process: a fresh machine object on the kept state file.
  void InstallMachine() {
    DrvClose();
    machine = SimMachine::Install(clock, stateFile);
    machine->SetLogReads(true);
  }
  void KeepInDriver(const DrvSnapshot& s) {
    ASSERT_TRUE(DrvOpen());
    DrvWriteSnapshot(s);
    DrvClose();
    InstallMachine();
  }
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartFrame());
    ProcessEventsUntil([] { return false; }, 50);
  }
  std::vector<uint16_t> Commands() {
    std::vector<uint16_t> out;
    for (const auto& e : machine->CommandLog()) out.push_back(static_cast<uint16_t>(e.code & 0xFFFF));
    return out;
  }

  std::string stateFile;
};

// Position of the first occurrence of `code` at or after `from`; -1 when none.
int Find(const std::vector<uint16_t>& log, uint16_t code, int from = 0) {
  for (size_t i = static_cast<size_t>(from); i < log.size(); ++i)
    if (log[i] == code) return static_cast<int>(i);
  return -1;
}

}  // namespace

TEST_F(Frame, StartUpSequenceOnTheMachine) {
  DrvSnapshot kept{};
  kept.language = 1;
  kept.currentLine = 57;
  kept.piecesDone = 3;
  kept.machinePos[0] = 12.5f;
  KeepInDriver(kept);
  CoordinateFile c;
  c.g00FixedSpeed = 1;
  plat::CreateDirectories("\\硬盘2\\ProcessFile");
  WriteCoordinateFile(GetCoordinatePath(), c);

  Start();
  EXPECT_EQ(g_language, 1);
  EXPECT_EQ(g_piecesDone, 3);
  auto log = Commands();
  // Start-up block, flag C2, snapshot; then the coordinates' G00 flag, the
  // kept values, the restart values, the download framed by config-done,
  // and the restored machine positions of all ten axes.
  int at = 0;
  for (uint16_t code : {0xc3, 0xc2, 0xfb, 0x69, 0xfb, 0xfb, 0x9d, 0x78, 0x8f, 0x03, 0x78, 0x09}) {
    int next = Find(log, code, at);
    ASSERT_GE(next, 0) << std::hex << code;
    at = next + 1;
  }
  int positions = 0;
  for (const auto& e : machine->CommandLog()) {
    if ((e.code & 0xFFFF) != 0x09) continue;
    ++positions;
    if ((e.code >> 16) == 0x1) {
      float x;
      std::memcpy(&x, e.input.data(), 4);
      EXPECT_FLOAT_EQ(x, 12.5f);
    }
  }
  EXPECT_EQ(positions, 10);
  // The manual mode page and the toolpath window page are shown.
  EXPECT_EQ(frame->m_wndOperBar->Tabs()->GetCurSel(), 1);
  EXPECT_TRUE(frame->m_dlgManual->isVisible());
  EXPECT_EQ(frame->m_wndTabBar->Tabs()->GetCurSel(), 0);
  EXPECT_TRUE(frame->m_dlgView->isVisible());
  EXPECT_EQ(frame->m_wndOperBar->Tabs()->GetItemText(1), QString::fromStdString(LoadLangString(40012, 1)));
  EXPECT_EQ(g_startupDone, 1);
  SaveScreen(frame.get(), "frame_startup_english");
}

TEST_F(Frame, ModeAndWindowPagesSwitch) {
  Start();
  struct Case {
    int mode;
    int window;
  } cases[] = {{0, 1}, {2, 3}, {1, 4}, {0, 0}};
  for (const auto& c : cases) {
    ClickTab(frame->m_wndOperBar->Tabs(), c.mode);
    ClickTab(frame->m_wndTabBar->Tabs(), c.window);
    QWidget* modes[] = {frame->m_dlgProgramView, frame->m_dlgManual, frame->m_dlgToolSet, frame->m_dlgImportFile};
    QWidget* windows[] = {frame->m_dlgView, frame->m_dlgFileManage, frame->m_dlgProgramEdit, frame->m_dlgLogList,
                          frame->m_dlgIOPort};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(modes[i]->isVisible(), i == c.mode) << c.mode;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(windows[i]->isVisible(), i == c.window) << c.window;
  }
  SaveScreen(frame.get(), "frame_pages_auto_toolpath");
}

TEST_F(Frame, EnterLeavesEveryPageAndTheGoToBarShown) {
  plat::CreateDirectory("\\USB Storage");  // a stick, so that its page opens without a notice
  Start();
  frame->activateWindow();
  ProcessEventsUntil([&] { return frame->isActiveWindow(); }, 1000);
  struct Case {
    const char* name;
    int mode, window;  // the page to select (-1: none)
    QWidget* page;
  } cases[] = {
      {"program_view", 0, -1, frame->m_dlgProgramView},
      {"manual", 1, -1, frame->m_dlgManual},
      {"tool_setting", 2, -1, frame->m_dlgToolSet},
      {"usb_files", 3, -1, frame->m_dlgImportFile},
      {"file_manager", -1, 1, frame->m_dlgFileManage},
      {"program_edit", -1, 2, frame->m_dlgProgramEdit},
      {"log", -1, 3, frame->m_dlgLogList},
      {"io", -1, 4, frame->m_dlgIOPort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mode >= 0) SelectModePage(c.mode, frame.get());
    if (c.window >= 0) SelectWindowPage(c.window, frame.get());
    ASSERT_TRUE(c.page->isVisible());
    // Enter on the page, and on each of its controls that takes the focus.
    std::vector<QWidget*> targets{c.page};
    for (QWidget* w : c.page->findChildren<QWidget*>())
      if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) targets.push_back(w);
    for (QWidget* target : targets) {
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Return);
      QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
      EXPECT_TRUE(c.page->isVisible()) << target->metaObject()->className();
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << target->metaObject()->className();
    }
    SaveScreen(frame.get(), QStringLiteral("frame_enter_on_%1").arg(c.name));
  }
  // The go-to bar keeps the typed target and stays.
  auto* x = plat::GetDlgItemAs<QLineEdit>(frame->m_dlgGotoPos, 1424);
  ASSERT_NE(x, nullptr);
  x->setFocus();
  QTest::keyClicks(x, "12");
  QTest::keyClick(x, Qt::Key_Return);
  EXPECT_TRUE(frame->m_dlgGotoPos->isVisible());
  EXPECT_EQ(x->text(), QStringLiteral("12"));
  SaveScreen(frame.get(), QStringLiteral("frame_enter_on_goto_bar"));
}

// What is typed into a field stays in it: neither the manual page's keys
// (J, the jog digits) nor a Shift+letter hot key (Shift+X sets the X origin)
// take a character from a field one can type in.
TEST_F(Frame, CharactersTypedIntoAFieldStayInIt) {
  Start();
  frame->activateWindow();
  ProcessEventsUntil([&] { return frame->isActiveWindow(); }, 1000);
  auto* x = plat::GetDlgItemAs<QLineEdit>(frame->m_dlgGotoPos, 1424);
  ASSERT_NE(x, nullptr);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    SelectModePage(mode, frame.get());
    x->clear();
    x->setFocus();
    for (QChar ch : QStringLiteral("j12.5")) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::ShiftModifier);
    ProcessEventsUntil([] { return false; }, 20);
    EXPECT_EQ(x->text(), QStringLiteral("12.5")) << "the field takes only numbers";
    EXPECT_EQ(frame->m_wndOperBar->Tabs()->GetCurSel(), mode);
  }
  EXPECT_FALSE(plat::FileExists(GetCoordinatePath())) << "no origin was set";
  // Off the field the keys act as before: J brings the manual page.
  frame->m_wndOperBar->setFocus();
  SelectModePage(0, frame.get());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_J);
  EXPECT_EQ(frame->m_wndOperBar->Tabs()->GetCurSel(), 1);
}

TEST_F(Frame, AMouseClickOnASubMenuItemRunsItsCommand) {
  Start();
  std::vector<int> questions;
  frame->m_askConfirmation = [&](int number) {
    questions.push_back(number);
    return false;
  };
  // As a mouse clicks: the press and the release come in turns of the event loop.
  auto click = [](QMenu* menu, QAction* action) {
    const QPoint p = menu->actionGeometry(action).center();
    QTest::mousePress(menu, Qt::LeftButton, {}, p);
    QCoreApplication::processEvents();
    QTest::mouseRelease(menu, Qt::LeftButton, {}, p);
    QCoreApplication::processEvents();
  };
  bool clicked = false;
  OnNextPopup([&](QWidget* w) {
    auto* languages = static_cast<QMenu*>(w);
    SaveScreen(languages, "frame_menu_languages");
    for (QAction* a : languages->actions())
      if (plat::CMenu::CommandId(a) == 32809) {
        click(languages, a);
        clicked = true;
      }
  });
  // The help page's language entry opens its sub-menu.
  frame->m_wndMenuBar->OpenMenuPage(5);
  CMenuCWnd* panel = frame->m_wndMenuBar->MenuWindow();
  QTest::mouseClick(panel, Qt::LeftButton, {}, panel->ItemRect(3).center());
  ProcessEventsUntil([&] { return !questions.empty(); }, 3000);
  EXPECT_TRUE(clicked);
  EXPECT_EQ(questions, std::vector<int>{27}) << "English asks to switch the language";
  EXPECT_FALSE(frame->m_wndMenuBar->IsMenuOpen());
}

TEST_F(Frame, TheInstalledMachineStopsAtItsLimitSwitches) {
  DrvClose();
  machine = InstallSimulatedMachine(clock, stateFile);
  Start();
  // A new machine stands at frame position 0 on every axis.
  double zeroAt[4];
  for (int axis = 1; axis <= 3; ++axis) zeroAt[axis] = machine->Position(axis);
  struct Case {
    const char* what;
    int axis;
    std::function<void()> move;
    int latched;     // DrvGetSoftLimitState afterwards
    double stopsAt;  // frame position
  } cases[] = {
      // Z a few millimetres above its origin switch (5), X a few below its
      // switch (-5), which lies below the travel range from homing's 0 (-1).
      {"a lift of Z", 3, [] { DrvMoveAxis(3, 30.0f); }, 1, 8},
      {"a jog of Z up, on the switch", 3, [] { DrvJogAxis(3, 1); }, 1, 8},
      {"a jog of X down", 1, [] { DrvJogAxis(1, -1); }, -1, -8},
      {"a jog of Y up", 2, [] { DrvJogAxis(2, 1); }, 1, -1 + 2500 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.move();
    for (int i = 0; i < 2000 && (i == 0 || machine->Moving(c.axis)); ++i) clock.Advance(100);
    EXPECT_FALSE(machine->Moving(c.axis));
    EXPECT_NEAR(machine->Position(c.axis) - zeroAt[c.axis], c.stopsAt, 1e-6);
    EXPECT_EQ(DrvGetSoftLimitState(c.axis), c.latched);
  }
  // The program's machine keeps no log of what it was sent: a log that
  // grows with every run would hold megabytes after a few hours.
  EXPECT_TRUE(machine->CommandLog().empty());
}

TEST_F(Frame, RestartHandsTheKeptValuesToTheNextStart) {
  Start();
  bool ended = false;
  frame->m_endProcessForRestart = [&] { ended = true; };
  g_piecesDone = 5;
  g_currentLine = 120;
  g_programSize = 400;
  g_language = 4;
  DrvSetAxisPosition(1, 33.0f);
  frame->OnMachineTick();
  frame->RestartThroughLauncher();
  EXPECT_TRUE(ended);
  auto log = Commands();
  int f5 = Find(log, 0xf5);
  ASSERT_GE(f5, 0);
  EXPECT_GT(Find(log, 0x9d, f5), f5);
  EXPECT_GT(Find(log, 0xfc, f5), f5);
  auto keptValues = machine->KeptRestartValues();
  EXPECT_EQ(keptValues.piecesDone, 5u);
  EXPECT_EQ(keptValues.language, 4u);

  // The next process: a new machine object on the kept file, a new frame.
  frame.reset();
  g_piecesDone = 0;
  g_currentLine = 0;
  g_language = 0;
  InstallMachine();
  Start();
  EXPECT_EQ(g_language, 4);
  EXPECT_EQ(g_piecesDone, 5);
  EXPECT_EQ(g_currentLine, 120);
  EXPECT_FLOAT_EQ(frame->m_axisPos[0], 33.0f);
  SaveScreen(frame.get(), "frame_after_restart_russian");
}

TEST_F(Frame, ConfirmedResetZeroesTheAxesThenRestarts) {
  Start();
  int restarts = 0;
  bool answer = false;
  frame->m_endProcessForRestart = [&] { ++restarts; };
  frame->m_askConfirmation = [&](int number) {
    EXPECT_EQ(number, 40);
    return answer;
  };
  DrvSetAxisPosition(1, 10.0f);
  frame->OnConfirmRestart(0x2FF);  // cancelled: nothing happens
  EXPECT_EQ(restarts, 0);
  EXPECT_DOUBLE_EQ(machine->Position(1), 10.0);
  answer = true;
  frame->OnConfirmRestart(0);  // only a restart
  EXPECT_EQ(restarts, 1);
  EXPECT_DOUBLE_EQ(machine->Position(1), 10.0);
  ASSERT_TRUE(DrvOpen());
  frame->OnConfirmRestart(0x2FF);
  EXPECT_EQ(restarts, 2);
  EXPECT_DOUBLE_EQ(machine->Position(1), 0.0);
}

TEST_F(Frame, DamagedStateFilesGiveDefaultsAndANotice) {
  plat::CreateDirectories("\\硬盘2\\ProcessFile");
  for (const std::string& path : {GetCoordinatePath(), GetToolIndexPath(), GetCurrentFileRecordPath()}) {
    std::vector<uint8_t> junk(300, 0x41);
    junk.insert(junk.end(), {1, 2, 3, 4, '8', '8', 0});  // a trailer that does not match
    plat::WriteFileAtomic(path, junk);
  }
  Start();
  EXPECT_TRUE(frame->m_strProgramPath.empty());
  EXPECT_FALSE(plat::FileExists(GetCoordinatePath()));
  EXPECT_FALSE(frame->GetMessageStatic()->text().isEmpty());
}

TEST_F(Frame, AWakingKeyIsSwallowed) {
  Start();
  machine->ClearCommandLog();
  g_screenAsleep = 1;
  plat::SendKeyStroke('A', true);
  ProcessEventsUntil([] { return g_screenAsleep == 0; }, 1000);
  EXPECT_EQ(g_screenAsleep, 0);
  EXPECT_GE(Find(Commands(), 0xf1), 0);
}

TEST_F(Frame, NoDialogCountsAsOpenAfterStartUp) {
  Start();
  // Dialogs the frame keeps as members are not open: the external start
  // button and the hot keys must work.
  EXPECT_EQ(g_dialogOpen, 0);
}

TEST_F(Frame, ClosingTheFrameLeavesNoMachineMoveThread) {
  Start();
  // Origin switches far away, so that no axis starts on its switch.
  machine->SetOriginSwitch(1, -1000, -1);
  machine->SetOriginSwitch(2, -1000, -1);
  machine->SetOriginSwitch(3, 1000, 1);
  // A return to a work origin far away: the move takes machine time that the
  // manual clock never gives it, so the thread is still waiting at the close.
  frame->m_workOrigin[0] = -500.0f;
  frame->OnMachineTick();
  frame->m_runCtl.StartReturnToWorkOrigin();
  ASSERT_TRUE(ProcessEventsUntil(
      [&] {
        clock.Advance(1);
        return machine->Moving(1);
      },
      60000))
      << "work X " << g_workPos[0].load() << ", run state " << frame->m_runCtl.m_nRunState;
  // Machine time goes on while the frame closes, as it does on a machine.
  std::atomic<bool> closed{false};
  std::thread time([&] {
    while (!closed) {
      clock.Advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  frame.reset();
  closed = true;
  time.join();
  EXPECT_TRUE(WaitForWorkersToEnd(0));
  EXPECT_FALSE(g_workOriginThread);
  EXPECT_FALSE(machine->Moving(1));
}

namespace {

TEST_F(Frame, EventsReachTheLogPageAndFileAndOutliveARestart) {
  Start();
  SelectWindowPage(3, frame.get());
  CDlgLogList* page = frame->m_dlgLogList;
  page->LogList()->OnShowInfo();  // the operator hides information events
  ASSERT_EQ(page->LogList()->Filter(), 110);

  // The monitor reports the emergency stop; a worker reports an axis homed.
  machine->SetEmergencyStop(true);
  for (int i = 0; i < 10 && frame->m_log.Events().empty(); ++i) frame->OnMachineTick();
  machine->SetEmergencyStop(false);
  std::thread worker([this] {
    frame->m_log.AddEvent(7, 0);
    frame->m_log.AppendToLogFile(7, 0);
  });
  worker.join();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !page->FromMemory(); }));
  // Every event but the information ones is listed, the worker's last.
  const auto events = frame->m_log.Events();
  ASSERT_EQ(events.back().code, 7);
  int shown = 0;
  for (const LogEntry& e : events) shown += FilterShows(110, EventClassOf(e.code));
  ASSERT_GE(shown, 1);
  EXPECT_EQ(page->RowCount(), shown) << "the chosen filter holds for the refresh after an event";
  bool emergency = false;
  for (int i = 0; i < shown; ++i) emergency |= page->CellText(i, 1) == QString::fromStdString(LangStr(40301));
  EXPECT_TRUE(emergency);

  SelectWindowPage(0, frame.get());
  SelectWindowPage(3, frame.get());
  EXPECT_EQ(page->RowCount(), shown) << "and for the next selection of the page";
  SaveScreen(frame.get(), "frame_log_page");

  // Through the launcher: the file holds both events for the next start.
  frame->m_endProcessForRestart = [] {};
  frame->RestartThroughLauncher();
  frame.reset();
  InstallMachine();
  Start();
  SelectWindowPage(3, frame.get());
  EXPECT_EQ(frame->m_dlgLogList->RowCount(), static_cast<int>(events.size()));
  EXPECT_EQ(frame->m_dlgLogList->CellText(0, 1), QString::fromStdString(LangStr(40303)));
}

TEST_F(Frame, AMachineAtRestIsWatchedLessOftenYetEveryChangeIsShown) {
  Start();
  auto atRest = [this] { return frame->Msg().TimerPeriod(1) == CMainFrame::kQuietPeriodMs; };
  auto message = [this] { return frame->m_wndMainToolBar->GetMessageStatic()->text(); };
  auto info = [this](int id) { return plat::GetDlgItemText(frame->m_wndAutoInfoBar, id); };
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<bool()> shown;
    std::function<void()> undo;
  };
  const Case cases[] = {
      {"the emergency-stop input", [this] { machine->SetEmergencyStop(true); },
       [&] { return message() == QString::fromStdString(LangStr(40301)) && frame->m_dlgIOPort->Lamp(0); },
       [this] { machine->SetEmergencyStop(false); }},
      {"a position", [] { DrvSetAxisPosition(1, 12.5f); }, [&] { return info(1006) == "12.500"; }, [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Idle, nothing pending, the status unchanged: the slower pace.
    ASSERT_TRUE(ProcessEventsUntil(atRest, 10000));
    c.act();
    ASSERT_TRUE(ProcessEventsUntil(c.shown));
    // The run that saw the change brought the 1 ms pace back.
    EXPECT_EQ(frame->Msg().TimerPeriod(1), 1u);
    c.undo();
  }
  const auto events = frame->m_log.Events();
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const LogEntry& e) { return e.code == 22; }), 1);
  // Before anything moves the machine the 1 ms pace is back.
  const std::pair<const char*, std::function<void()>> wakers[] = {
      {"a key the operator presses", [this] { QTest::keyClick(frame.get(), Qt::Key_Shift); }},
      {"an action taking the machine",
       [] { MachineInterlock().Release(MachineInterlock().Take(MachineAction::Goto)); }},
  };
  for (const auto& [what, wake] : wakers) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(ProcessEventsUntil(atRest, 10000));
    wake();
    EXPECT_EQ(frame->Msg().TimerPeriod(1), 1u);
  }
}

}  // namespace
