// The simulation in the whole program on the simulated machine: start-up,
// a program loaded from the program folder, F8 draws its path in the
// toolpath view while the monitor's timer rests, the statistics dialog
// shows the simulated extent, and F8 again returns to the idle screen with
// the timer running.

#include <algorithm>
#include <gtest/gtest.h>
#include "tests/testsupport/runstatenumbers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "app/mainframe.h"
#include "app/programload.h"
#include "app/simulationhost.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/ownerdraw.h"
#include "common/ui/statusline.h"
#include "control/globals.h"
#include "driver/drv.h"
#include "interp/progerror.h"
#include "interp/simulation.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/textfit.h"
#include "simmachine/simmachine.h"
#include "tests/app/simframefixture.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"
#include "view/viewstate.h"

namespace {

// A pocket outline: down at (10, 20), along the bottom, an arc up the
// right side, back along the top and down the left side, then up.
const char kProgram[] =
    "%\r\nG90G17G21\r\nG0X10Y20Z5\r\nG1Z-"
    "1F600\r\nG1X40Y20\r\nG2X40Y60I0J20\r\nG1X10Y60\r\nG1X10Y20\r\nG0Z5\r\nM30\r\n";

class SimulationFrame : public SimFrameFixture {
 protected:
  void SetUp() override {
    InstallMachine("\\硬盘2");
    ASSERT_NO_FATAL_FAILURE(StartFrame());
    // The end of the start-up shows the toolpath page.
    ASSERT_TRUE(ProcessEventsUntil([this] { return frame->m_dlgView->isVisible(); }));
  }
  void TearDown() override {
    startText->release = true;
    startText->goOn = true;
    ProcessEventsUntil([] { return !g_simThread; }, 60000);
    SetSimulationStatusHookForTest(nullptr);
    RemoveFrameAndMachine();
  }
  // F8 as the operator presses it: the hot key reaches the frame as a
  // posted message.
  void F8() { QTest::keyClick(frame.get(), Qt::Key_F8); }
  int Generation() { return frame->m_runCtl.SimulationGeneration(); }
  QString Status() { return frame->m_wndMainToolBar->GetMessageStatic()->text(); }
  bool ButtonOn(int id) { return frame->m_wndMainToolBar->Button(id)->isEnabled(); }
  // Holds the simulation thread's start text until released, as a machine
  // too busy to run the new thread at once does, and the thread itself
  // after it has posted the text until it may go on.
  struct Gate {
    std::atomic<bool> release{true}, posted{false}, goOn{true};
  };
  void HoldTheStartText() {
    SetSimulationStatusHookForTest([gate = startText](int textId, const std::function<void()>& show) {
      auto waitFor = [](const std::atomic<bool>& flag) {
        for (int i = 0; i < 20000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      };
      if (textId == kSimulatingTextId && !gate->posted) {
        waitFor(gate->release);
        show();
        gate->posted = true;
        waitFor(gate->goOn);
        return;
      }
      show();
    });
  }
  std::shared_ptr<Gate> startText = std::make_shared<Gate>();
};

int CountColour(const QImage& image, COLORREF c) {
  const QRgb want = plat::ToQColor(c).rgb() & 0xFFFFFF;
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == want;
  return n;
}

}  // namespace

TEST_F(SimulationFrame, F8DrawsTheLoadedProgramAndF8AgainReturnsToIdle) {
  // Start-up: the toolpath page, the monitor on its timer.
  EXPECT_TRUE(frame->m_dlgView->isVisible());
  EXPECT_TRUE(frame->m_wndViewMode->isVisible());
  EXPECT_TRUE(frame->Msg().HasTimer(1));
  EXPECT_EQ(g_viewMode, 7);

  std::ofstream(root.host(frame->m_progFiles.CurrentFolder() + "pocket.nc"), std::ios::binary) << kProgram;
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("pocket.nc"), 1);
  ASSERT_EQ(frame->m_nProgramType, 1);
  float offset[3];
  for (int i = 0; i < 3; ++i) offset[i] = g_machinePos[i] - g_workPos[i];

  F8();
  ASSERT_TRUE(ProcessEventsUntil([this] { return Generation() == 1; }));
  EXPECT_TRUE(frame->m_runCtl.m_bSimulationMode);
  EXPECT_FALSE(frame->Msg().HasTimer(1));
  // The program runs to its end; the mode stays, the timer rests.
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread && !g_simRunning; }, 20000));
  ASSERT_TRUE(ProcessEventsUntil([this] { return Status() == QString::fromStdString(LangStr(40460)); }));
  ASSERT_TRUE(frame->m_trackView.WaitUntilIdle(10000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->m_runCtl.m_bSimulationMode);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_FALSE(frame->Msg().HasTimer(1));
  EXPECT_TRUE(ButtonOn(1554));
  EXPECT_TRUE(ButtonOn(1556));
  EXPECT_FALSE(ButtonOn(1557));

  // The path in the view ends where the program ends, at (10, 20, 5) of the work.
  const int n = frame->m_trackView.WorldCount();
  ASSERT_GT(n, 6);
  const TrackPoint last = frame->m_trackView.WorldEntry(n - 1);
  EXPECT_NEAR(last.a, 10 + offset[0], 1e-3);
  EXPECT_NEAR(last.b, 20 + offset[1], 1e-3);
  EXPECT_NEAR(last.c, 5 + offset[2], 1e-3);
  const QImage view = RenderWindow(frame->m_dlgView);
  EXPECT_GT(CountColour(view, g_viewColors.path), 150);
  SaveScreen(frame.get(), "simulation_whole_program_path");

  // The name of the view under the pointer on the bar, gone once the
  // pointer moves onto the view.
  auto move = [](QWidget* w, const QPoint& at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  CHoverButton* top = frame->m_wndViewMode->Button(0);
  move(top, QPoint(10, 10));
  ASSERT_TRUE(frame->m_wndViewMode->IsPopupOpen());
  EXPECT_TRUE(frame->m_wndViewMode->NameCaption()->geometry().isValid());
  EXPECT_EQ(frame->m_wndViewMode->NameCaption()->Caption(), QString::fromStdString(LangStr(40855)));
  QCoreApplication::processEvents();
  SaveScreen(frame.get(), "simulation_whole_program_view_name");
  move(frame->m_dlgView, QPoint(400, 300));
  EXPECT_FALSE(frame->m_wndViewMode->IsPopupOpen());
  EXPECT_TRUE(frame->m_wndViewMode->NameCaption()->geometry().isEmpty());

  // The statistics dialog: the extent of the simulated program.
  bool shown = false;
  OnNextModal([&](QWidget* w) {
    shown = true;
    auto text = [w](int id) { return plat::GetDlgItemText(w, id).toStdString(); };
    EXPECT_EQ(text(1428), "pocket.nc");
    EXPECT_EQ(text(1439), "10.000");
    EXPECT_EQ(text(1436), "40.000");
    EXPECT_EQ(text(1442), "30.000");
    EXPECT_EQ(text(1440), "20.000");
    EXPECT_EQ(text(1437), "60.000");
    EXPECT_EQ(text(1441), "-1.000");
    EXPECT_EQ(text(1438), "5.000");
    SaveScreen(w, "simulation_whole_program_statistics");
    QMetaObject::invokeMethod(w, "reject");
  });
  frame->OnProgramInfo();
  EXPECT_TRUE(shown);

  // F8 again: the idle screen, the timer running again, the path kept.
  // The view as the screen shows it (its own repaints, not a picture made
  // for the test) no longer says "Simulation".
  const QString simulationWord = QString::fromStdString(LangStr(40298));
  const QString memoryText = QString::fromStdString(LangStr(40875));
  std::vector<QString> drawn;
  plat::SetDrawnTextObserver([&](const plat::DrawnText& t) { drawn.push_back(t.text); });
  F8();
  ASSERT_TRUE(ProcessEventsUntil([this] { return frame->Msg().HasTimer(1); }));
  ProcessEventsUntil(
      [&] {
        return std::count_if(drawn.begin(), drawn.end(),
                             [&](const QString& t) { return t.startsWith(memoryText); }) > 0;
      },
      2000);
  plat::SetDrawnTextObserver(nullptr);
  EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const QString& t) { return t.startsWith(memoryText); }))
      << "the view is painted again";
  EXPECT_TRUE(std::none_of(drawn.begin(), drawn.end(), [&](const QString& t) { return t == simulationWord; }));
  EXPECT_EQ(frame->m_trackView.m_bSimDisplay, 0);
  EXPECT_FALSE(frame->m_runCtl.m_bSimulationMode);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_EQ(Status(), QString::fromStdString(LangStr(40266)));
  EXPECT_TRUE(ButtonOn(1552));
  EXPECT_TRUE(ButtonOn(1556));
  EXPECT_EQ(frame->m_trackView.WorldCount(), n);
  SaveScreen(frame.get(), "simulation_whole_program_idle");
}

TEST_F(SimulationFrame, F8OffAndOnAtOnceRunsOneSimulation) {
  std::ofstream(root.host(frame->m_progFiles.CurrentFolder() + "pocket.nc"), std::ios::binary) << kProgram;
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("pocket.nc"), 1);
  // A whole simulation for comparison.
  F8();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Generation() == 1; }));
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread && !g_simRunning; }, 20000));
  const int points = frame->m_trackView.WorldCount();
  F8();
  ASSERT_TRUE(ProcessEventsUntil([this] { return frame->Msg().HasTimer(1); }));

  // With the feed override at 0 the simulation stands still: off and on
  // again while its thread still runs.
  g_simStepsShort = 0;
  const int generation = Generation();
  F8();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Generation() == generation + 1; }));
  ASSERT_TRUE(g_simThread);
  F8();
  F8();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Generation() == generation + 2; }));
  EXPECT_TRUE(frame->m_runCtl.m_bSimulationMode);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 5);
  EXPECT_TRUE(g_simRunning);
  EXPECT_FALSE(frame->Msg().HasTimer(1));
  g_simStepsShort = 500;
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread && !g_simRunning; }, 20000));
  ASSERT_TRUE(ProcessEventsUntil([this] { return Status() == QString::fromStdString(LangStr(40460)); }));
  // One path, drawn once; the mode on and the timer resting as after any
  // simulation that ran to its end.
  EXPECT_EQ(frame->m_trackView.WorldCount(), points);
  EXPECT_TRUE(frame->m_runCtl.m_bSimulationMode);
  EXPECT_FALSE(frame->Msg().HasTimer(1));
  F8();
  ASSERT_TRUE(ProcessEventsUntil([this] { return frame->Msg().HasTimer(1); }));
}

TEST_F(SimulationFrame, AFailedStartReturnsToIdleKeepingItsMessage) {
  std::ofstream(root.host(frame->m_progFiles.CurrentFolder() + "gone.nc"), std::ios::binary) << kProgram;
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("gone.nc"), 1);
  ASSERT_TRUE(plat::DeleteFile(frame->m_strProgramPath.str()));
  const int generation = Generation();
  F8();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Generation() == generation + 1; }));
  ASSERT_TRUE(ProcessEventsUntil([this] { return !g_simThread && frame->Msg().HasTimer(1); }, 20000));
  EXPECT_FALSE(frame->m_runCtl.m_bSimulationMode);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_FALSE(g_simRunning);
  EXPECT_EQ(Status(), QString::fromStdString(ProgramErrorText(301, 0, g_language)));
  EXPECT_TRUE(ButtonOn(1556));
  SaveScreen(frame.get(), "simulation_failed_start");
}

TEST_F(SimulationFrame, PauseResumeAndStopFromTheToolBarAndTheKeys) {
  std::ofstream(root.host(frame->m_progFiles.CurrentFolder() + "pocket.nc"), std::ios::binary) << kProgram;
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("pocket.nc"), 1);
  // The feed override at 0 holds the simulation where it is.
  g_simStepsShort = 0;
  F8();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Generation() == 1; }));
  auto& run = frame->m_runCtl;
  auto logged = [this] { return frame->m_log.Events().back().code; };
  EXPECT_EQ(logged(), 4);
  struct Step {
    const char* what;
    std::function<void()> act;
    int state, log, text;
  };
  const Step steps[] = {
      {"pause button", [this] { frame->m_wndMainToolBar->Button(1557)->click(); }, 6, 5, 40265},
      {"start button", [this] { frame->m_wndMainToolBar->Button(1556)->click(); }, 5, 4, 40264},
      {"F10", [this] { QTest::keyClick(frame.get(), Qt::Key_F10); }, 6, 5, 40265},
      {"F9", [this] { QTest::keyClick(frame.get(), Qt::Key_F9); }, 5, 4, 40264},
      {"F11", [this] { QTest::keyClick(frame.get(), Qt::Key_F11); }, 3, 6, 40266},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    ASSERT_TRUE(ProcessEventsUntil([&] { return run.m_nRunState == s.state; }));
    EXPECT_EQ(logged(), s.log);
    EXPECT_EQ(Status(), QString::fromStdString(LangStr(s.text)));
    EXPECT_FALSE(frame->Msg().HasTimer(1));
  }
  // The stop ends the thread; the mode and the path stay until F8.
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread; }, 20000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(run.m_bSimulationMode);
  EXPECT_FALSE(frame->Msg().HasTimer(1));
  EXPECT_EQ(Status(), QString::fromStdString(LangStr(40266)));
  g_simStepsShort = 500;
  F8();
  ASSERT_TRUE(ProcessEventsUntil([this] { return frame->Msg().HasTimer(1); }));
  EXPECT_FALSE(run.m_bSimulationMode);
}

// F9 right after F11, while the stopped simulation's thread is still
// ending: a fresh simulation starts once that thread has gone, instead of
// "resuming" into a thread that is about to end, which would leave the
// simulation state with nothing behind it.
TEST_F(SimulationFrame, AStartWhileTheStoppedThreadEndsStartsAFreshSimulation) {
  std::ofstream(root.host(frame->m_progFiles.CurrentFolder() + "pocket.nc"), std::ios::binary) << kProgram;
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("pocket.nc"), 1);
  std::atomic<bool> ending{false};
  SetSimulationStatusHookForTest([&ending](int textId, const std::function<void()>& show) {
    if (textId == 40266 && !ending) {
      ending = true;  // the thread has left its loop and is ending
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    show();
  });
  g_simStepsShort = 0;  // held where it is
  F8();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Generation() == 1 && g_simRunning; }));
  auto& run = frame->m_runCtl;
  run.StopRun();
  ASSERT_TRUE(ProcessEventsUntil([&] { return ending.load(); }, 20000));
  run.StartAutoRun(false);
  EXPECT_EQ(Generation(), 2) << "a fresh simulation";
  EXPECT_EQ(run.m_nRunState, 5);
  ProcessEventsUntil([] { return false; }, 300);
  EXPECT_TRUE(g_simThread) << "a thread runs behind the simulation state";
  run.StopRun();
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread; }, 20000));
  EXPECT_EQ(run.m_nRunState, 3);
  g_simStepsShort = 500;
  F8();
  ASSERT_TRUE(ProcessEventsUntil([this] { return frame->Msg().HasTimer(1); }));
}

TEST_F(SimulationFrame, TheThreadsLateStartTextLeavesAPauseOrAStopShown) {
  std::ofstream(root.host(frame->m_progFiles.CurrentFolder() + "pocket.nc"), std::ios::binary) << kProgram;
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("pocket.nc"), 1);
  HoldTheStartText();
  g_simStepsShort = 0;
  struct Case {
    const char* what;
    Qt::Key key;  // none: the simulation is left running
    int state, text;
  };
  const Case cases[] = {
      {"paused", Qt::Key_F10, 6, 40265},
      {"stopped", Qt::Key_F11, 3, 40266},
      {"left running", Qt::Key_unknown, 5, kSimulatingTextId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startText->release = false;
    startText->posted = false;
    startText->goOn = false;
    ShowStatusMessage(QString(), 0, 1, frame.get());
    const int generation = Generation();
    F8();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Generation() == generation + 1; }));
    if (c.key != Qt::Key_unknown) QTest::keyClick(frame.get(), c.key);
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame->m_runCtl.m_nRunState == c.state; }));
    startText->release = true;
    ASSERT_TRUE(ProcessEventsUntil([this] { return startText->posted.load(); }, 20000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->m_runCtl.m_nRunState, c.state);
    EXPECT_EQ(Status().toStdString(), LangStr(c.text));
    startText->goOn = true;
    // Off again: stopped, then F8 leaves the mode.
    if (frame->m_runCtl.m_nRunState != RunState::Idle) QTest::keyClick(frame.get(), Qt::Key_F11);
    ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread; }, 20000));
    F8();
    ASSERT_TRUE(ProcessEventsUntil([this] { return frame->Msg().HasTimer(1); }));
  }
  g_simStepsShort = 500;
}

// A simulation keeps the monitor off, yet the emergency stop and the
// panel's stop input are still read while it runs: each ends it.
TEST_F(SimulationFrame, TheEmergencyStopAndThePanelStopAreReadWhileSimulating) {
  std::ofstream(root.host(frame->m_progFiles.CurrentFolder() + "pocket.nc"), std::ios::binary) << kProgram;
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("pocket.nc"), 1);
  g_simStepsShort = 0;  // the simulation stays where it is until stopped
  auto& run = frame->m_runCtl;
  const struct {
    const char* name;
    std::function<void(bool)> press;
    int logged;  // the event the stop leaves in the log
  } inputs[] = {
      {"emergency stop", [this](bool down) { machine->SetEmergencyStop(down); }, 22},
      {"panel stop input", [this](bool down) { machine->SetExternalStop(down); }, 6},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.name);
    // The first starts with F8; the mode then stays on and F9 starts again.
    if (run.m_bSimulationMode)
      QTest::keyClick(frame.get(), Qt::Key_F9);
    else
      F8();
    ASSERT_TRUE(ProcessEventsUntil([&] { return run.m_nRunState == 5 && g_simRunning; }));
    EXPECT_FALSE(frame->Msg().HasTimer(1)) << "the monitor rests while simulating";
    in.press(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return run.m_nRunState == 3; }, 5000));
    ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread; }, 20000));
    bool logged = false;
    for (const auto& e : frame->m_log.Events()) logged = logged || e.code == in.logged;
    EXPECT_TRUE(logged);
    in.press(false);
    ProcessEventsUntil([] { return false; }, 50);
    EXPECT_TRUE(run.m_bSimulationMode) << "the mode stays until F8";
  }
  EXPECT_FALSE(frame->m_bEStopActive) << "released";
  g_simStepsShort = 500;
  F8();
  ASSERT_TRUE(ProcessEventsUntil([this] { return frame->Msg().HasTimer(1); }));
}

// A simulation that meets a travel limit (17000 and Z's travel check on)
// leaves the simulation mode itself and says why on the idle screen. What
// follows says what holds then: the next simulation its own texts, and the
// end of that one, left with F8, "Simulation Stop".
TEST_F(SimulationFrame, AnAlarmOfASimulationDoesNotOutliveIt) {
  std::ofstream(root.host(frame->m_progFiles.CurrentFolder() + "pocket.nc"), std::ios::binary) << kProgram;
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("pocket.nc"), 1);
  frame->m_params.SetInt(17000, 1);
  frame->m_params.SetInt(21503, 1, 2);  // Z's upper limit 0; the program rapids to Z5
  F8();
  ASSERT_TRUE(ProcessEventsUntil([this] { return Generation() == 1; }));
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread && !g_simRunning; }, 20000));
  ASSERT_TRUE(ProcessEventsUntil([&] { return Status() == QString::fromStdString(LangStr(40282)); }));
  EXPECT_FALSE(frame->m_runCtl.m_bSimulationMode);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  ASSERT_TRUE(ProcessEventsUntil([this] { return frame->Msg().HasTimer(1); }));

  frame->m_params.SetInt(17000, 0);
  F8();
  ASSERT_TRUE(ProcessEventsUntil([this] { return Generation() == 2; }));
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread && !g_simRunning; }, 20000));
  ASSERT_TRUE(ProcessEventsUntil([this] { return Status() == QString::fromStdString(LangStr(40460)); }));
  EXPECT_TRUE(frame->m_runCtl.m_bSimulationMode);
  F8();
  ASSERT_TRUE(ProcessEventsUntil([this] { return frame->Msg().HasTimer(1); }));
  ProcessEventsUntil([] { return false; }, 50);
  EXPECT_FALSE(frame->m_runCtl.m_bSimulationMode);
  EXPECT_EQ(Status(), QString::fromStdString(LangStr(40266)));
  SaveScreen(frame.get(), "simulation_left_after_an_alarm");
}
