// The frame's commands, hot keys and operator panel on the simulated
// machine: keys through the real keyboard filter, commands through the
// menu bar and the command route, and what reaches the machine.

#include <gtest/gtest.h>
#include "tests/testsupport/runstatenumbers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "control/globals.h"
#include "control/enablewords.h"
#include "control/hotkeytable.h"
#include "control/workerthread.h"
#include "control/statefiles.h"
#include "app/framecommands.h"
#include "app/mainframe.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/uisink.h"
#include "common/ui/dlgmessage.h"
#include "driver/drv.h"
#include "params/passwords.h"
#include "params/ui/dlgparameter.h"
#include "platform/system/files.h"
#include "platform/system/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/menu.h"
#include "simmachine/simmachine.h"
#include "tests/app/simframefixture.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

namespace {

class Sink : public IUiSink {
 public:
  void ShowStatusMessage(const std::string& text, int, int) override { status.push_back(text); }
  void MessageBox(const std::string& text) override { boxes.push_back(text); }
  std::vector<std::string> status, boxes;
};

class FrameCommands : public SimFrameFixture {
 protected:
  void SetUp() override {
    InstallMachine("\\硬盘2\\ProcessFile");
    SetPasswordHashIterationsForTest(10);
  }
  void TearDown() override {
    RemoveFrameAndMachine();
    SetPasswordHashIterationsForTest(0);
    EXPECT_EQ(g_dialogOpen, 0);
  }
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartFrame());
    frame->m_endProcessForRestart = [this] { ++restarts; };
    ActivateWithTimerStopped();
    frame->m_askConfirmation = [this](int number) {
      questions.push_back(number);
      return answer;
    };
    frame->m_runCtl.m_messageBox = [this](int id) { boxes.push_back(id); };
    SetUiSink(&sink);
    EXPECT_EQ(g_dialogOpen, 0) << "no dialog is open after start-up";
    machine->ClearCommandLog();
  }
  // Puts the run controller into a state with its screen layout.
  void EnterState(int state) {
    frame->m_runCtl.SetRunState(StateNo(state));
    frame->m_runCtl.ShowRunState(StateNo(state), true);
    machine->ClearCommandLog();
  }
  // True when the machine's log holds the requests that `call` makes (the
  // call itself is made afterwards, to learn them).
  bool Sent(const std::function<void()>& call) {
    const std::vector<SimLogEntry> log = machine->CommandLog();
    const size_t before = log.size();
    call();
    const auto all = machine->CommandLog();
    const std::vector<SimLogEntry> want(all.begin() + static_cast<long>(before), all.end());
    for (size_t i = 0; i + want.size() <= log.size(); ++i) {
      bool same = true;
      for (size_t k = 0; k < want.size() && same; ++k)
        same = log[i + k].code == want[k].code && log[i + k].input == want[k].input;
      if (same) return true;
    }
    return false;
  }
  // A key pressed on whatever window has the focus, as the keyboard does.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::activeModalWidget();
    if (!target) target = frame.get();
    QTest::keyClick(target, key, mods);
    ProcessEventsUntil([] { return false; }, 5);
  }
  void Panel(unsigned code) {
    frame->Msg().PostMessage(WM_PANEL_KEY, code, 0);
    // Delivered now, however busy the machine running the test is: the
    // key's handler posts the command on, which the next pass takes.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
    ProcessEventsUntil([] { return false; }, 5);
  }

  Sink sink;
  std::vector<int> questions, boxes;
  bool answer = true;
  int restarts = 0;
};

TEST_F(FrameCommands, StopReachesTheMachineOverDialogsAndBusyCommands) {
  Start();
  const auto runStop = [] { DrvSetRunState(3); };
  const auto axesStop = [] { DrvStopAxes(1, 2, 3); };
  struct Case {
    const char* what;
    int state;
    bool layout;  // the state's layout (with its stop button) is on the screen yet
    bool viaPanel;
    std::function<void()> stopRequest;  // what a stop sends in that state; null: nothing is stopped
  } cases[] = {
      {"F11 in a run over a dialog", 1, true, false, runStop},
      {"panel stop in a run while a command is busy", 1, true, true, runStop},
      {"F11 in a return whose layout has not come yet", 7, false, false, axesStop},
      {"F11 while idle", 3, true, false, nullptr},
  };
  for (const Case& c : cases) {
    frame->m_runCtl.SetRunState(StateNo(c.state));
    if (c.layout) frame->m_runCtl.ShowRunState(StateNo(c.state), true);
    machine->ClearCommandLog();
    frame->m_bFrameCommandBusy = 1;
    CDlgMessage question(frame.get());
    g_messageDlgNo = 17;
    RunModal<CDlgMessage>(question, [&](CDlgMessage& d) {
      if (c.viaPanel) {
        Panel(0x92);  // pressed: nothing yet
        EXPECT_EQ(frame->m_runCtl.m_nRunState, c.state) << c.what;
        Panel(0x12);
      } else {
        Key(Qt::Key_F11);
      }
      EXPECT_TRUE(d.isVisible());
      d.OnCancel();
    });
    frame->m_bFrameCommandBusy = 0;
    if (c.stopRequest) {
      EXPECT_TRUE(Sent(c.stopRequest)) << c.what;
    } else {
      EXPECT_FALSE(Sent(runStop)) << c.what;
      EXPECT_FALSE(Sent(axesStop)) << c.what;
    }
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3) << c.what;
  }
}

TEST_F(FrameCommands, HotKeysByRunStateAndDialog) {
  Start();
  frame->m_params.SetInt(91001, 1);
  frame->m_params.SetInt(31003, 2);
  g_toolSelection = 3;
  g_toolOutputOn = false;
  const auto output3 = [] { DrvSetOutput(3, 1); };
  // F10 while idle and Ctrl+3 with two tools do nothing; F9 does nothing
  // while a run goes on, and F10 pauses it.
  Key(Qt::Key_F10);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  Key(Qt::Key_3, Qt::ControlModifier);
  EXPECT_FALSE(Sent(output3));
  frame->m_params.SetInt(31003, 3);
  Key(Qt::Key_3, Qt::ControlModifier);
  EXPECT_TRUE(Sent(output3)) << "tool 3 switched on";

  EnterState(1);
  Key(Qt::Key_F9);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
  Key(Qt::Key_F10);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 2);

  // The page keys.
  Key(Qt::Key_2, Qt::AltModifier);
  EXPECT_EQ(frame->m_wndTabBar->Tabs()->GetCurSel(), 1);
  Key(Qt::Key_F3, Qt::AltModifier);
  EXPECT_EQ(frame->m_wndOperBar->Tabs()->GetCurSel(), 2);

  // Shift+Tab: the go-to X field, the information bar's X, the go-to X again.
  QWidget* gotoX = plat::GetDlgItem(frame->m_dlgGotoPos, 1424);
  QWidget* infoX = plat::GetDlgItem(frame->m_wndAutoInfoBar, 1005);
  QWidget* expect[] = {gotoX, infoX, gotoX};
  for (QWidget* w : expect) {
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w);
  }

  // Over a dialog only the menu pages and the stop key act: Alt+O opens
  // menu page 0, Alt+2 and F10 do nothing.
  EnterState(1);
  CDlgMessage question(frame.get());
  g_messageDlgNo = 17;
  bool menuShown = false;
  RunModal<CDlgMessage>(question, [&](CDlgMessage& d) {
    Key(Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(frame->m_wndTabBar->Tabs()->GetCurSel(), 1);
    Key(Qt::Key_F10);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 1);
    Key(Qt::Key_O, Qt::AltModifier);
    menuShown = frame->m_wndMenuBar->IsMenuOpen() && frame->m_wndMenuBar->MenuWindow()->Page() == 0;
    SaveScreen(frame.get(), "frame_menu_auto");
    frame->m_wndMenuBar->CloseMenu();
    d.OnCancel();
  });
  EXPECT_TRUE(menuShown);
}

TEST_F(FrameCommands, PanelKeys) {
  Start();
  // Feed override steps.
  struct Step {
    int from;
    unsigned code;
    int to;
  } steps[] = {{115, 0x24, 120}, {105, 0x24, 115}, {5, 0x34, 0}, {50, 0xA4, 50}, {50, 0xB4, 50}};
  for (const Step& s : steps) {
    frame->m_wndAutoInfoBar->SetFeedOverride(s.from);
    Panel(s.code);
    EXPECT_EQ(frame->m_wndAutoInfoBar->FeedOverride(), s.to) << std::hex << s.code;
  }
  // A digit key becomes a key stroke: pressed with the extended flag.
  std::vector<plat::KeyHookEvent> seen;
  const int hook = plat::SetKeyboardHook([&](const plat::KeyHookEvent& k) {
    seen.push_back(k);
    return true;
  });
  frame->m_dlgGotoPos->activateWindow();
  plat::GetDlgItem(frame->m_dlgGotoPos, 1424)->setFocus();
  Panel(0x96);
  Panel(0x16);
  ProcessEventsUntil([&] { return seen.size() >= 2; }, 3000);
  plat::UnhookKeyboard(hook);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].vk, UINT('0'));
  EXPECT_TRUE(seen[0].IsPress());
  EXPECT_TRUE(seen[0].extended);
  EXPECT_FALSE(seen[1].IsPress());
  EXPECT_FALSE(seen[1].extended);

  // Command keys wait while another frame command runs (the stop key does
  // not); page keys act on release.
  frame->m_bFrameCommandBusy = 1;
  Panel(0x15);
  EXPECT_NE(frame->m_wndTabBar->Tabs()->GetCurSel(), 1);
  frame->m_bFrameCommandBusy = 0;
  Panel(0x15);
  EXPECT_EQ(frame->m_wndTabBar->Tabs()->GetCurSel(), 1);
  EXPECT_EQ(frame->OnPanelCommand(0x14), 0x14) << "a command gives back its code";
}

TEST_F(FrameCommands, CommandRouteAndDirectCalls) {
  Start();
  // Reset is never carried out through the route; called directly while
  // idle it asks for the restart with the axes zeroed.
  frame->OnCommand(32834);
  ProcessEventsUntil([] { return false; }, 10);
  EXPECT_TRUE(questions.empty());
  answer = false;
  frame->OnReset();
  ProcessEventsUntil([&] { return !questions.empty(); }, 500);
  EXPECT_EQ(questions, std::vector<int>{40});
  questions.clear();

  // Advanced start without a program: dropped by the route, refused with
  // its message when called directly.
  frame->m_strProgramPath.clear();
  frame->OnCommand(32797);
  EXPECT_TRUE(boxes.empty());
  frame->OnAdvancedStart();
  EXPECT_EQ(boxes, std::vector<int>{40271});

  // Start with its tool-bar bit clear does nothing, also directly.
  EnterState(2);
  frame->m_wEnableToolbar = 0;
  frame->OnStart();
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 2);
  EnterState(3);

  // The Vietnamese command goes through only while parameter 91000 allows it;
  // a cancelled question changes nothing.
  frame->m_params.SetInt(91000, 0);
  SetIdleMenuWord(*frame);
  frame->OnCommand(32810);
  EXPECT_TRUE(questions.empty());
  frame->m_params.SetInt(91000, 1);
  SetIdleMenuWord(*frame);
  frame->OnCommand(32810);
  EXPECT_EQ(questions, std::vector<int>{43});
  EXPECT_EQ(g_language, 0);
  EXPECT_EQ(restarts, 0);
  answer = true;
  frame->OnCommand(32809);
  EXPECT_EQ(g_language, 1);
  EXPECT_EQ(restarts, 1);
}

TEST_F(FrameCommands, ParameterWindowFromTheMenuBar) {
  Start();
  answer = false;  // the restart question is declined
  bool opened = false;
  OnNextModal([&](QWidget* window) {
    opened = true;
    auto* dlg = dynamic_cast<CDlgParameter*>(window);
    ASSERT_NE(dlg, nullptr);
    SaveScreen(frame.get(), "frame_with_parameter_window");
    QAbstractButton* maker = plat::GetDlgItemAs<QAbstractButton>(dlg, 1100);
    // An inner dialog that closes leaves the outer one counted: the start
    // key stays blocked.
    OnNextModal([](QWidget* prompt) { QMetaObject::invokeMethod(prompt, "reject"); });
    QTest::mouseClick(maker, Qt::LeftButton, {}, QPoint(6, maker->height() / 2));
    EXPECT_EQ(g_dialogOpen, 1);
    Key(Qt::Key_F9);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
    // A restart-only value at the manufacturer level (no password is set).
    OnNextModal([](QWidget* prompt) {
      QTest::mouseClick(plat::GetDlgItemAs<QAbstractButton>(prompt, IDOK), Qt::LeftButton);
    });
    QTest::mouseClick(maker, Qt::LeftButton, {}, QPoint(6, maker->height() / 2));
    ASSERT_EQ(dlg->ShownLevel(), 1);
    dlg->FindParam("N51503");
    OnNextModal([](QWidget* input) {
      plat::GetDlgItemAs<QLineEdit>(input, 1109)->setText("0.02");
      QTest::mouseClick(plat::GetDlgItemAs<QAbstractButton>(input, IDOK), Qt::LeftButton);
    });
    QTest::keyClick(dlg->List(), Qt::Key_Return);
    EXPECT_TRUE(questions.empty()) << "asked when the window closes";
    dlg->OnOK();
  });
  // The parameter page of the menu, its first entry by the keys.
  frame->m_wndMenuBar->OpenMenuPage(2);
  ASSERT_TRUE(frame->m_wndMenuBar->MenuWindow()->pages[2].enabled[0]);
  SaveScreen(frame.get(), "frame_menu_parameters");
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  ProcessEventsUntil([&] { return !questions.empty(); }, 3000);
  EXPECT_TRUE(opened);
  EXPECT_EQ(questions, std::vector<int>{40});
  EXPECT_EQ(restarts, 0);
  EXPECT_FLOAT_EQ(frame->m_params.GetFloat(51503), 0.02f);
  CSysParam saved;
  saved.LoadFromFile();
  EXPECT_FLOAT_EQ(saved.GetFloat(51503), 0.02f);
}

TEST_F(FrameCommands, RestoreZeroesTheOrigins) {
  Start();
  ASSERT_TRUE(frame->m_params.WriteBackup(GetUserParamDir() + "set.ini"));
  for (int i = 0; i < 3; ++i) {
    frame->m_workOrigin[i] = 10.0f + i;
    frame->m_activeOffset[i] = 1.0f;
  }
  OnNextModal([](QWidget* dlg) {
    SaveScreen(dlg, "frame_restore");
    auto* list = plat::GetDlgItemAs<QTableWidget>(dlg, 1115);
    for (int r = 0; r < list->rowCount(); ++r)
      if (list->item(r, 0)->text() == "set.ini") list->selectRow(r);
    OnNextModal([](QWidget* question) {
      QTest::mouseClick(plat::GetDlgItemAs<QAbstractButton>(question, kMessageOkId), Qt::LeftButton);
    });
    QTest::mouseClick(plat::GetDlgItemAs<QAbstractButton>(dlg, IDOK), Qt::LeftButton);
  });
  answer = false;
  frame->OnCommand(32795);
  for (int axis = 1; axis <= 3; ++axis) EXPECT_TRUE(Sent([axis] { DrvSetAxisPosition(axis, 0.0f); })) << axis;
  CoordinateFile saved;
  ASSERT_TRUE(ReadCoordinateFile(GetCoordinatePath(), &saved));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frame->m_workOrigin[i], 0.0f);
    EXPECT_EQ(saved.workOrigin[i], 0.0f);
    EXPECT_EQ(saved.activeOffset[i], 0.0f);
  }
  ProcessEventsUntil([&] { return !questions.empty(); }, 1000);
  EXPECT_EQ(questions, std::vector<int>{40});
}

TEST_F(FrameCommands, HomingDialogOpensOnce) {
  Start();
  int homingDialogs = 0;
  OnNextModal([&](QWidget* dlg) {
    ++homingDialogs;
    SaveScreen(dlg, "frame_homing");
    // A second request while it is open does nothing.
    frame->m_bHomingAtStartup = true;
    frame->Msg().PostMessage(WM_STARTUP_HOMING);
    ProcessEventsUntil([] { return false; }, 20);
    EXPECT_EQ(QApplication::activeModalWidget(), dlg);
    QMetaObject::invokeMethod(dlg, "reject");
  });
  Key(Qt::Key_Home, Qt::ControlModifier);
  ProcessEventsUntil([&] { return homingDialogs > 0 && !frame->m_bHomingDialogOpen; }, 1000);
  EXPECT_EQ(homingDialogs, 1);
  EXPECT_EQ(frame->m_bHomingDialogOpen, 0);
}

TEST_F(FrameCommands, PanelHomingKeyWaitsUntilXYAndZStand) {
  // While X, Y or Z moves the panel's homing key is not taken (its code
  // comes back as 0) and no dialog opens; once they stand it opens.
  Start();
  int homingDialogs = 0;
  OnNextModal([&](QWidget* dlg) {
    ++homingDialogs;
    SaveScreen(dlg, "frame_homing_panel_key");
    QMetaObject::invokeMethod(dlg, "reject");
  });
  for (int axis = 1; axis <= 3; ++axis) {
    DrvMoveAxis(axis, 50.0f);
    ASSERT_TRUE(machine->Moving(axis)) << axis;
    EXPECT_EQ(frame->OnPanelCommand(kPanelHoming), 0) << axis;
    EXPECT_EQ(homingDialogs, 0) << axis;
    DrvStopAxes(1, 2, 3);
    for (int ms = 0; ms < 60000 && machine->Moving(axis); ++ms) clock.Advance(1);
    ASSERT_FALSE(machine->Moving(axis)) << axis;
  }
  EXPECT_EQ(frame->OnPanelCommand(kPanelHoming), kPanelHoming);
  ProcessEventsUntil([&] { return homingDialogs > 0 && !frame->m_bHomingDialogOpen; }, 1000);
  EXPECT_EQ(homingDialogs, 1);
}

TEST_F(FrameCommands, MachineTypeNeedsTheDeveloperPassword) {
  if (!SetDeveloperPassword("dev", plat::Registry::Instance()))
    GTEST_SKIP() << "the registry lives in an earlier test's root: run each test in its own process (ctest)";
  Start();
  struct Case {
    const char* password;
    bool restarts;
  } cases[] = {{nullptr, false}, {"dev", true}};
  for (const Case& c : cases) {
    OnNextModal([&](QWidget* dlg) {
      if (!c.password) return (void)QMetaObject::invokeMethod(dlg, "reject");
      plat::GetDlgItemAs<QLineEdit>(dlg, 1418)->setText(c.password);
      QTest::mouseClick(plat::GetDlgItemAs<QAbstractButton>(dlg, IDOK), Qt::LeftButton);
    });
    frame->OnCommand(32827);
    EXPECT_EQ(restarts, c.restarts ? 1 : 0);
  }
  EXPECT_EQ(questions, std::vector<int>{40});
  EXPECT_EQ(frame->m_params.GetInt(91500), 1);
  EXPECT_EQ(frame->m_params.GetInt(91501), 0);
  EXPECT_EQ(frame->m_params.GetInt(41500, 0), 0);
  CSysParam saved;
  saved.LoadFromFile();
  EXPECT_EQ(saved.GetInt(91500), 1);
}

TEST_F(FrameCommands, CommandsAroundTheRangeAndToolSettingDialogs) {
  Start();
  // A second advanced start while the range dialog is open opens nothing.
  frame->m_strProgramPath = "\\硬盘2\\ProcessFile\\part.nc";
  int rangeDialogs = 0;
  OnNextModal([&](QWidget* w) {
    ++rangeDialogs;
    EXPECT_EQ(frame->m_bExecRangeOpen, 1);
    frame->OnAdvancedStart();
    EXPECT_EQ(QApplication::activeModalWidget(), w);
    QMetaObject::invokeMethod(w, "reject");
  });
  frame->OnAdvancedStart();
  EXPECT_EQ(rangeDialogs, 1);
  EXPECT_EQ(frame->m_bExecRangeOpen, 0);

  // Fixed tool setting: nothing after Cancel; after OK only Stop is left on,
  // and a thread that cannot be made is reported.
  const uint16_t idleToolbar = frame->m_wEnableToolbar;
  OnNextModal([](QWidget* w) { QMetaObject::invokeMethod(w, "reject"); });
  frame->OnFixedToolSetting();
  EXPECT_EQ(frame->m_wEnableToolbar, idleToolbar);
  // After OK the operator confirms that the tool-setting block is in place;
  // No starts nothing.
  answer = false;
  OnNextModal([](QWidget* w) { plat::GetDlgItemAs<QPushButton>(w, IDOK)->click(); });
  frame->OnFixedToolSetting();
  EXPECT_EQ(questions, std::vector<int>{24});
  EXPECT_EQ(frame->m_wEnableToolbar, idleToolbar);
  answer = true;
  FailWorkerStartsForTest(true);
  OnNextModal([](QWidget* w) { plat::GetDlgItemAs<QPushButton>(w, IDOK)->click(); });
  frame->OnFixedToolSetting();
  FailWorkerStartsForTest(false);
  EXPECT_EQ(frame->m_wEnableToolbar & (kTbOrigin | kTbSimulate | kTbStart | kTbStop), kTbStop);
  EXPECT_EQ(frame->m_dwEnableMenu & ((1u << 17) | (1u << 29)), 0u);
  EXPECT_EQ(boxes, std::vector<int>{40246});
}

TEST_F(FrameCommands, InformationBarShowsTheSelectedZHead) {
  Start();
  frame->m_params.SetInt(31504, 1);
  struct Case {
    uint16_t heads;
    const char* label;
    int axis;  // index of the head in the positions
  } cases[] = {{0x0001, "Z1", 2}, {0x000C, "Z3", 4}, {0x0080, "Z8", 9}, {0x0000, "Z8", 9}};
  for (const Case& c : cases) {
    frame->m_wZHeadMask = c.heads;
    g_workPos[c.axis] = 10.5f + c.axis;
    frame->m_axisPos[c.axis] = 20.25f + c.axis;
    frame->ShowZHeads();
    auto text = [&](int id) { return plat::GetDlgItemText(frame->m_wndAutoInfoBar, id); };
    EXPECT_EQ(text(1003), QString::fromLatin1(c.label)) << c.heads;
    EXPECT_EQ(text(1011), QString::number(10.5 + c.axis, 'f', 3)) << c.heads;
    EXPECT_EQ(text(1008), QString::number(20.25 + c.axis, 'f', 3)) << c.heads;
  }
}

}  // namespace
