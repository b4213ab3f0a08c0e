// The menu's entries on the main frame over the simulated machine: every
// entry, run from its page as the operator runs it, reaches its dialog or
// its command; the saved work origins of the manual page's popups survive
// a restart, and one read back is kept wherever the work offset lives.

#include <QLineEdit>
#include <QSlider>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#include <QTest>

#include "app/framecommands.h"
#include "app/pageswitch.h"
#include "common/crc32.h"
#include "common/ui/dlgcom.h"
#include "control/enablewords.h"
#include "control/workerthread.h"
#include "control/statefiles.h"
#include "interp/simulation.h"
#include "params/passwords.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "platform/ui/menu.h"
#include "screens/autoinfobar.h"
#include "screens/dlgworkoffset.h"
#include "screens/menubar.h"
#include "tests/app/runfixture.h"

namespace {

class MenuActions : public QuickPasswordFrame {
 protected:
  void TearDown() override {
    SetServoToolStarterForTest(nullptr);
    QuickPasswordFrame::TearDown();
  }
  void Open() {
    Start();
    frame->m_endProcessForRestart = [this] { ++restarts; };
    frame->activateWindow();
  }
  void EnterState(int state) {
    frame->m_runCtl.SetRunState(StateNo(state));
    frame->m_runCtl.ShowRunState(StateNo(state), true);
  }
  CDlgMenuBar* Menu() { return frame->m_wndMenuBar; }
  CMenuCWnd* Panel() { return Menu()->MenuWindow(); }
  // The entry at `pos` of `page`, run as Enter on it runs it.
  void RunEntry(int page, int pos) {
    Menu()->OpenMenuPage(page);
    ASSERT_TRUE(Panel()->pages[page].enabled[pos]) << page << "/" << pos;
    Panel()->SetCurrent(pos);
    Panel()->OnEnter();
  }
  // The dialog a window is: its template.
  static int DialogId(QWidget* w) {
    if (auto* d = dynamic_cast<CDlgCom*>(w)) return d->TemplateId();
    if (dynamic_cast<CCSetG54G59OffSet*>(w)) return 257;
    return -1;
  }
  // A modeless program dialog left open by an entry: its template, closed.
  int CloseModeless() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<CDlgCom*>(w); d && d->isVisible() && d != QApplication::activeModalWidget()) {
        const int id = d->TemplateId();
        d->close();
        return id;
      }
    return 0;
  }
  // The popup that the next entry shows, closed without a choice.
  void ExpectPopup() {
    OnNextPopup([this](QWidget* w) {
      opened.push_back(-static_cast<int>(static_cast<plat::CMenu*>(w)->GetMenuItemID(0)));
      w->close();
    });
  }
  // Chooses the command of the popup that the next entry shows.
  void ChooseInPopup(unsigned id, QString* label = nullptr) {
    OnNextPopup([this, id, label](QWidget* w) {
      auto* menu = static_cast<plat::CMenu*>(w);
      for (int pos = 0; pos < menu->GetMenuItemCount(); ++pos)
        if (menu->GetMenuItemID(pos) == id) {
          if (label) *label = Panel()->popupTexts[0][pos];
          menu->setActiveAction(menu->ActionAt(pos));
          QTest::keyClick(menu, Qt::Key_Return);
          return;
        }
      ADD_FAILURE() << "no entry " << id;
    });
  }

  int restarts = 0;
  std::vector<int> opened;  // dialog templates, and popups as minus their first command
};

}  // namespace

// Every entry of every page: the dialog it opens (by its template; a
// popup by minus its first command) or what its command does.
TEST_F(MenuActions, EveryEntryReachesItsAction) {
  Open();
  plat::CreateDirectories("\\USB Storage");  // a stick for the upgrade
  int servoStarts = 0;
  SetServoToolStarterForTest([&](int* pid) {
    ++servoStarts;
    *pid = 0;
    return true;
  });
  answer = false;  // questions are answered No
  auto state = [this] { return RunStateNumber(frame->m_runCtl.m_nRunState); };
  auto slider = [this] { return plat::GetDlgItemAs<QSlider>(frame->m_wndAutoInfoBar, 1012)->value(); };
  struct Entry {
    const char* what;
    int page, pos;
    int runState;  // the state the entry is run in
    int dialog;    // 0: none
    std::function<void()> check;
  };
  const Entry entries[] = {
      {"reset", 0, 0, 3, 0,
       [&] {
         ProcessEventsUntil([&] { return !questions.empty(); }, 2000);
         EXPECT_EQ(questions, std::vector<int>{40});
         EXPECT_EQ(restarts, 0);
       }},
      {"start", 0, 1, 3, 0,
       [&] {
         EXPECT_EQ(state(), 1);
         frame->m_runCtl.StopRun();
       }},
      {"pause", 0, 2, 1, 0, [&] { EXPECT_EQ(state(), 2); }},
      {"stop", 0, 3, 1, 0, [&] { EXPECT_EQ(state(), 3); }},
      {"simulate", 0, 4, 3, 0,
       [&] {
         EXPECT_TRUE(frame->m_runCtl.m_bSimulationMode);
         EXPECT_EQ(frame->m_wndTabBar->Tabs()->GetCurSel(), 0);
         // A stopped simulation keeps the simulation mode; the entry again
         // leaves it once the simulation's thread has ended.
         frame->m_runCtl.StopRun();
         EXPECT_TRUE(ProcessEventsUntil([] { return !g_simThread; }, 20000));
         RunEntry(0, 4);
         EXPECT_FALSE(frame->m_runCtl.m_bSimulationMode);
       }},
      {"advanced start", 0, 6, 3, 162, nullptr},
      {"machining commands", 0, 7, 3, 0, [&] { EXPECT_EQ(CloseModeless(), 163); }},
      {"mirror and rotate", 0, 8, 3, 174, nullptr},
      {"array", 0, 9, 3, 173, nullptr},
      {"program statistics", 0, 10, 3, 203, nullptr},
      {"fine tune", 0, 11, 1, 179, nullptr},
      {"configuration", 0, 13, 3, -32826, nullptr},
      {"hand-wheel guide", 1, 0, 3, 0,
       [&] {
         EXPECT_TRUE(g_handwheelGuide);
         EXPECT_TRUE(Panel()->pages[1].checked[0]);
         RunEntry(1, 0);
         EXPECT_FALSE(g_handwheelGuide);
       }},
      {"homing", 1, 1, 3, 169, nullptr},
      // The two return moves start their workers: a worker that cannot
      // start is told.
      {"back to the work origin", 1, 2, 3, 0, [&] { EXPECT_EQ(boxes, std::vector<int>{40246}); }},
      {"save origin", 1, 4, 3, -32772, nullptr},
      {"read origin", 1, 5, 3, -32782, nullptr},
      {"offsets", 1, 7, 3, 176, nullptr},
      {"G54..G59", 1, 8, 3, 257, nullptr},
      {"back to the fixed point", 1, 9, 3, 0, [&] { EXPECT_EQ(boxes, std::vector<int>{40246}); }},
      {"fixed tool setting", 1, 10, 3, 258, nullptr},
      {"limit release", 1, 12, 3, 183, nullptr},
      {"multi-tool Z", 1, 17, 3, 260, nullptr},
      {"parameters", 2, 0, 3, 149, nullptr},
      {"factory settings", 2, 1, 3, 201, nullptr},
      {"back up parameters", 2, 2, 3, 152, nullptr},
      {"back up to the stick", 2, 3, 3, 152, nullptr},
      {"restore parameters", 2, 4, 3, 153, nullptr},
      {"restore from the stick", 2, 5, 3, 186, nullptr},
      {"manufacturer password", 2, 7, 3, 154, nullptr},
      {"upgrade", 5, 0, 3, 185, [&] { EXPECT_EQ(questions, std::vector<int>{39}); }},
      {"version", 5, 1, 3, 184, nullptr},
      {"language", 5, 3, 3, -32808, nullptr},
      {"logo", 5, 5, 3, 201, nullptr},
      {"soft keypad", 5, 6, 3, 0,
       [&] {
         EXPECT_EQ(Panel()->pages[5].caption[6], Text(40608));
         RunEntry(5, 6);
         EXPECT_EQ(Panel()->pages[5].caption[6], Text(40607));
       }},
      {"quick keys", 5, 7, 3, 213, nullptr},
      {"file password", 5, 8, 3, 154, nullptr},
      {"network", 5, 10, 3, 291, nullptr},
      {"servo management", 5, 12, 3, 0, [&] { EXPECT_EQ(servoStarts, 1); }},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.what);
    EnterState(e.runState);
    if (e.page == 1 && e.pos == 17) frame->m_dwEnableTools |= 0x10;  // a multi-tool machine
    opened.clear();
    questions.clear();
    boxes.clear();
    FailWorkerStartsForTest(e.page == 1 && (e.pos == 2 || e.pos == 9));
    if (e.dialog > 0) {
      OnNextModal([this](QWidget* w) {
        opened.push_back(DialogId(w));
        QMetaObject::invokeMethod(w, "reject");
      });
    } else if (e.dialog < 0) {
      ExpectPopup();
    }
    RunEntry(e.page, e.pos);
    if (e.dialog == 183 && opened.empty()) opened.push_back(CloseModeless());  // modeless
    if (e.dialog != 0) {
      ProcessEventsUntil([this] { return !opened.empty(); }, 5000);
      EXPECT_EQ(opened, std::vector<int>{e.dialog});
    }
    if (e.check) e.check();
    FailWorkerStartsForTest(false);
    EXPECT_FALSE(Menu()->IsMenuOpen());
    EnterState(3);
  }

  // The window page: the mode pages and the window pages, in page order.
  for (int pos : {0, 1, 2, 3, 5, 6, 7, 8, 9}) {
    RunEntry(3, pos);
    if (pos < 4)
      EXPECT_EQ(frame->m_wndOperBar->Tabs()->GetCurSel(), pos);
    else
      EXPECT_EQ(frame->m_wndTabBar->Tabs()->GetCurSel(), pos - 5);
  }
  // The feed rate page.
  const int rates[] = {0, 10, 20, 50, 90, 100, 120};
  for (int pos = 0; pos < 7; ++pos) {
    RunEntry(4, pos);
    EXPECT_EQ(slider(), rates[pos]);
    EXPECT_EQ(Menu()->FeedRatePercent(), rates[pos]);
  }
}

// The language popup shows each entry as the enable word has it: Traditional
// Chinese, which the start-up leaves off, is grey and chooses nothing; the
// others can be chosen. Checked from English and Vietnamese.
TEST_F(MenuActions, TheLanguagePopupGreysWhatTheEnableWordRefuses) {
  for (uint32_t language : {1u, 2u}) {
    SCOPED_TRACE(language);
    frame.reset();
    DrvOpen();
    DrvSnapshot snap{};
    DrvReadSnapshot(&snap);
    snap.language = language;
    DrvWriteSnapshot(snap);
    DrvClose();
    Open();
    ASSERT_EQ(g_language, static_cast<int>(language));
    EnterState(3);
    ASSERT_FALSE(IsCommandEnabled(*frame, 32942));
    for (bool traditionalOn : {false, true}) {
      if (traditionalOn) frame->m_dwEnableMenu |= 1u << 18;
      std::vector<std::pair<unsigned, bool>> shown;
      OnNextPopup([&](QWidget* w) {
        auto* menu = static_cast<plat::CMenu*>(w);
        for (int pos = 0; pos < menu->GetMenuItemCount(); ++pos)
          shown.emplace_back(menu->GetMenuItemID(pos), !(menu->GetMenuState(pos) & MF_GRAYED));
        if (!traditionalOn) {
          SaveScreen(w, QStringLiteral("menu_language_popup_lang%1").arg(language));
          // A click on the grey entry chooses nothing: the popup stays.
          QAction* grey = menu->ActionAt(3);
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(grey).center());
          EXPECT_TRUE(menu->isVisible());
        }
        w->close();
      });
      RunEntry(5, 3);
      const std::vector<std::pair<unsigned, bool>> want = {
          {32808, true}, {32809, true}, {32810, true}, {32942, traditionalOn}, {32943, true}};
      EXPECT_EQ(shown, want);
      EXPECT_TRUE(questions.empty()) << "no language was chosen";
      EXPECT_EQ(restarts, 0);
    }
  }
}

// A rate chosen in the menu goes the slider's own way: the slider, its
// text, the simulation's drawing batches and every command to the driver
// come out as when the bar's override takes the same rate, with the
// hand-wheel guide off and on.
TEST_F(MenuActions, FeedRateFromTheMenuTakesTheSlidersRoute) {
  Open();
  EnterState(3);
  frame->m_params.SetFloat(12007, 2000);
  CAutoInfoBar* bar = frame->m_wndAutoInfoBar;
  struct Seen {
    int slider, shortSteps, longSteps;
    QString text;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> commands;
  };
  const auto seen = [&] {
    Seen s{bar->FeedOverride(), g_simStepsShort.load(), g_simStepsLong.load(), plat::GetDlgItemText(bar, 1018), {}};
    for (const SimLogEntry& e : machine->CommandLog()) s.commands.emplace_back(e.code, e.input);
    return s;
  };
  const int rates[] = {0, 10, 20, 50, 90, 100, 120};
  for (bool guide : {false, true}) {
    for (int pos = 0; pos < 7; ++pos) {
      SCOPED_TRACE(testing::Message() << "guide " << guide << " rate " << rates[pos]);
      const int before = rates[pos] == 50 ? 70 : 50;
      g_handwheelGuide = guide;
      bar->SetFeedOverride(before);
      g_simStepsShort = g_simStepsLong = -1;
      machine->ClearCommandLog();
      RunEntry(4, pos);
      const Seen menu = seen();
      if (pos == 6 && !guide) SaveScreen(frame.get(), "menu_feed_rate_chosen");
      bar->SetFeedOverride(before);
      g_simStepsShort = g_simStepsLong = -1;
      machine->ClearCommandLog();
      bar->SetFeedOverride(rates[pos]);
      const Seen slider = seen();
      g_handwheelGuide = false;
      EXPECT_EQ(menu.slider, rates[pos]);
      EXPECT_NE(menu.shortSteps, -1);
      EXPECT_FALSE(menu.commands.empty());
      EXPECT_EQ(menu.slider, slider.slider);
      EXPECT_EQ(menu.text, slider.text);
      EXPECT_EQ(menu.shortSteps, slider.shortSteps);
      EXPECT_EQ(menu.longSteps, slider.longSteps);
      EXPECT_EQ(menu.commands, slider.commands);
    }
  }
}

TEST_F(MenuActions, ServoManagementStartsOneServoToolAtATime) {
  Open();
  std::vector<int> pids;
  bool fails = false;
  SetServoToolStarterForTest([&](int* pid) {
    if (fails) return false;
    // A process of the test's own in place of the servo tool: it waits
    // until the test ends it.
    const pid_t child = ::fork();
    if (child == 0) {
      ::pause();
      std::_Exit(0);
    }
    *pid = static_cast<int>(child);
    pids.push_back(*pid);
    return child > 0;
  });
  RunEntry(5, 12);
  ASSERT_EQ(pids.size(), 1u);
  RunEntry(5, 12);
  EXPECT_EQ(pids.size(), 1u) << "no second servo tool while the first runs";
  EXPECT_TRUE(boxes.empty());
  ::kill(pids[0], SIGTERM);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !plat::ProgramRunning(pids[0]); }, 10000));
  fails = true;
  RunEntry(5, 12);
  EXPECT_EQ(boxes, std::vector<int>{42781}) << "a start that fails is told";
}

// Factory settings, after the developer password and the question: machine
// zero without work origin and offset, the default parameters, and the
// restart; a No to the question changes nothing.
TEST_F(MenuActions, FactorySettingsStartFromMachineZero) {
  if (!SetDeveloperPassword("dev", plat::Registry::Instance()))
    GTEST_SKIP() << "the registry lives in an earlier test's root: run each test in its own process (ctest)";
  Open();
  frame->m_params.SetFloat(12007, 1234.0f);
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    DrvSetAxisPosition(1, 50.0f);
    frame->m_activeOffset[0] = 5.0f;
    frame->m_workOrigin[1] = 6.0f;
    questions.clear();
    answer = yes;
    OnNextModal([](QWidget* dlg) {
      plat::GetDlgItemAs<QLineEdit>(dlg, 1418)->setText("dev");
      QTest::mouseClick(plat::GetDlgItemAs<QAbstractButton>(dlg, IDOK), Qt::LeftButton);
    });
    RunEntry(2, 1);
    ProcessEventsUntil([&] { return !yes || questions.size() == 2; }, 2000);
    EXPECT_EQ(questions, (yes ? std::vector<int>{14, 40} : std::vector<int>{14}));
    EXPECT_NEAR(machine->Position(1), yes ? 0.0 : 50.0, 1e-6);
    EXPECT_FLOAT_EQ(frame->m_activeOffset[0], yes ? 0.0f : 5.0f);
    EXPECT_FLOAT_EQ(frame->m_workOrigin[1], yes ? 0.0f : 6.0f);
    EXPECT_EQ(frame->m_params.GetFloat(12007) == 1234.0f, !yes);
    EXPECT_EQ(restarts, yes ? 1 : 0);
  }
}

// The origin popups: a slot saved from the work offset, shown in both
// popups, read back into the offset and kept in "Coordinate.ini", the
// active "GCodeSetOff.ini" record and the driver, across a restart.
TEST_F(MenuActions, SavedWorkOriginsSurviveARestartAndAReadOneIsKept) {
  Open();
  g_activeWcs = 54;
  frame->m_activeOffset[0] = 12.5f;
  frame->m_activeOffset[1] = 0.0f;
  frame->m_activeOffset[2] = -1.25f;
  QString label;
  ChooseInPopup(32775, &label);  // save slot 3
  RunEntry(1, 4);
  EXPECT_EQ(label, "3:(0.000,0.000,0.000)") << "the labels are read before the popup shows";
  std::vector<uint8_t> file;
  ASSERT_TRUE(plat::ReadWholeFile(GetToolOrgPath(), &file));
  EXPECT_EQ(file.size(), 167u);
  EXPECT_TRUE(EndsInCrcTrailer(file));
  ChooseInPopup(32772);  // and slot 0
  RunEntry(1, 4);
  ASSERT_TRUE(plat::ReadWholeFile(GetToolOrgPath(), &file));
  EXPECT_EQ(file.size(), 167u) << "the file does not grow with each save";

  // A restart; the offset has moved since.
  frame.reset();
  DrvClose();
  Open();
  g_activeWcs = 54;
  for (float& v : frame->m_activeOffset) v = 7.0f;
  machine->ClearCommandLog();
  ChooseInPopup(32785, &label);  // read slot 3
  RunEntry(1, 5);
  EXPECT_EQ(label, "3:(12.500,0.000,-1.250)");
  EXPECT_FLOAT_EQ(frame->m_activeOffset[0], 12.5f);
  EXPECT_FLOAT_EQ(frame->m_activeOffset[1], 0.0f);
  EXPECT_FLOAT_EQ(frame->m_activeOffset[2], -1.25f);
  CoordinateFile c;
  ASSERT_TRUE(ReadCoordinateFile(GetCoordinatePath(), &c));
  EXPECT_FLOAT_EQ(c.activeOffset[0], 12.5f);
  EXPECT_FLOAT_EQ(c.activeOffset[2], -1.25f);
  WorkOffsetFile w;
  ASSERT_EQ(ReadWorkOffsetFile(GetWorkOffsetPath(), &w), WorkOffsetRead::Ok);
  EXPECT_DOUBLE_EQ(w.records[0].x, 12.5);
  EXPECT_DOUBLE_EQ(w.records[0].z, -1.25);
  EXPECT_GE(Count(Z(0x97)), 1) << "the driver has the offset";

  // The next start has it without reading the slot again.
  frame.reset();
  DrvClose();
  Open();
  EXPECT_FLOAT_EQ(frame->m_activeOffset[0], 12.5f);
  EXPECT_FLOAT_EQ(frame->m_activeOffset[2], -1.25f);
  EXPECT_DOUBLE_EQ(frame->m_wcsTable.records[0].x, 12.5);
}
