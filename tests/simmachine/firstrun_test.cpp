// The README's first run, step by step as it is written, from a fresh data
// root on the simulated machine the program installs for itself (its
// origin and limit switches placed from the default parameters): the
// examples copied into the program folder, the homing question answered
// with "all axes", Z taken down to machine -20 with the go-to bar, that
// point made the work origin with Shift+F6, a program loaded from the
// program page, F8 to simulate it and F8 again to leave the simulation,
// then F9 to machine it to its end.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <fstream>

#include "app/mainframe.h"
#include "app/simsetup.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/dlgmessage.h"
#include "control/globals.h"
#include "control/movewait.h"
#include "control/workerslots.h"
#include "driver/drv.h"
#include "files/dlgfilemanage.h"
#include "files/progfilelist.h"
#include "interp/simulation.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "screens/dlghome.h"
#include "screens/maintoolbar.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

namespace {

QString Text(int id) { return QString::fromStdString(LangStr(id)); }

class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    SetStorageSearchSleepForTest([](uint32_t) {});
    // The machine's workers (homing, go-to) wait in the machine's time.
    SetMotionSleepForTest([this](uint32_t ms) { clock.Advance(ms); });
  }
  void TearDown() override {
    ProcessEventsUntil([] { return !g_simThread && !HomingThreadRunning(); }, 60000);
    frame.reset();
    DrvClose();
    SimMachine::Uninstall();
    SetMotionSleepForTest(nullptr);
    SetStorageSearchSleepForTest(nullptr);
    ResetDataRootForTest();
    g_language = 0;
  }

  // A key as the operator presses it on the main window.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
    QTest::keyClick(to, key, mods);
    ProcessEventsUntil([] { return false; }, 10);  // a hot key reaches the frame as a posted message
  }
  // The monitor's runs over `ms` of machine time, as its timer makes them.
  void Machine(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 20) {
      clock.Advance(20);
      frame->OnMachineTick();
    }
  }
  bool Idle() {
    return frame->m_runCtl.m_nRunState == RunState::Idle && !machine->Moving(1) && !machine->Moving(2) &&
           !machine->Moving(3);
  }
  QString Message() { return frame->GetMessageStatic()->text(); }
  float WorkZ() { return plat::GetDlgItemText(frame->m_wndAutoInfoBar, 1011).toFloat(); }
  float MachineZ() { return plat::GetDlgItemText(frame->m_wndAutoInfoBar, 1008).toFloat(); }
  // The information bar shows the position on one monitor run of eight:
  // under load that is more than any fixed wait, so the value is waited for.
  void WaitForMachineZ(float z) {
    ProcessEventsUntil([&] { return std::fabs(MachineZ() - z) < 1e-3f; }, 5000);
  }

  TempCeRoot root;
  plat::ManualClock clock;
  std::shared_ptr<SimMachine> machine;
  std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(FirstRun, TheReadmeWalkEndsInAFinishedRun) {
  // mkdir -p .../硬盘2/ProcessFile; cp examples/*.nc into it.
  ASSERT_TRUE(plat::CreateDirectories("\\硬盘2\\ProcessFile"));
  for (const char* name : {"pocket.nc", "text.nc", "arcs.nc", "drill.nc"}) {
    std::ifstream in(std::string(VANTREL_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::ofstream(root.host(std::string("\\硬盘2\\ProcessFile\\") + name), std::ios::binary) << in.rdbuf();
  }

  // The program starts: its machine, the frame, the homing question in
  // front; "全部轴(A)" homes every axis, then the question is closed.
  machine = InstallSimulatedMachine(clock, root.dir() + "/sim.state");
  StartDriverAndLanguage();
  ASSERT_EQ(g_language, 0);
  bool homed = false;
  OnNextModal([&](QWidget* w) {
    auto* home = dynamic_cast<CDlgHome*>(w);
    ASSERT_NE(home, nullptr);
    home->Button(CDlgHome::kAll)->click();
    homed = ProcessEventsUntil([] { return !HomingThreadRunning(); }, 20000);
    home->Button(CDlgHome::kClose)->click();
  });
  frame = std::make_unique<CMainFrame>();
  frame->m_restartPause = [](uint32_t) {};
  frame->m_bHomingAtStartup = true;
  ASSERT_TRUE(frame->OnCreate());
  frame->show();
  frame->activateWindow();
  ASSERT_TRUE(ProcessEventsUntil([&] { return homed && !frame->m_bHomingDialogOpen; }, 30000));
  for (int axis = 1; axis <= 3; ++axis) EXPECT_EQ(g_axisHomed[axis - 1], 1) << axis;
  frame->activateWindow();
  ProcessEventsUntil([this] { return frame->isActiveWindow(); }, 1000);
  WaitForMachineZ(0.0f);
  EXPECT_NEAR(MachineZ(), 0.0f, 1e-3f);
  const double zeroZ = machine->Position(3);  // the frame position of machine Z 0
  EXPECT_GT(machine->Switches(3).origin, zeroZ) << "the switch lies just above home";

  // Z down to machine -20 with the go-to bar: a click in its Z field, -20,
  // Enter. On a fresh root the work coordinates are the machine's.
  QLineEdit* zField = plat::GetDlgItemAs<QLineEdit>(frame->m_dlgGotoPos, 1426);
  QTest::mouseClick(zField, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), zField);
  QTest::keyClicks(zField, QStringLiteral("-20"));
  Key(Qt::Key_Return);
  ASSERT_TRUE(ProcessEventsUntil(
      [&] {
        clock.Advance(5);
        return machine->Position(3) - zeroZ < -19.999 && Idle() && !g_hGotoThread;
      },
      20000));
  WaitForMachineZ(-20.0f);
  EXPECT_NEAR(machine->Position(3) - zeroZ, -20.0, 1e-3);
  EXPECT_NEAR(MachineZ(), -20.0f, 1e-3f);

  // Shift+F6 makes the present point the work origin, after a question.
  OnNextModal([](QWidget* w) { plat::GetDlgItemAs<QAbstractButton>(w, kMessageOkId)->click(); });
  Key(Qt::Key_F6, Qt::ShiftModifier);
  ProcessEventsUntil([&] { return std::fabs(WorkZ()) < 1e-3f; }, 5000);
  EXPECT_NEAR(WorkZ(), 0.0f, 1e-3f);
  EXPECT_NEAR(MachineZ(), -20.0f, 1e-3f);

  // Alt+2, pocket.nc selected, Enter: loaded.
  Key(Qt::Key_2, Qt::AltModifier);
  CProgFileList* list = frame->m_dlgFileManage->FileList();
  ASSERT_TRUE(ProcessEventsUntil([&] { return list->FindRow("pocket.nc") >= 0; }));
  list->SelectOnly(list->FindRow("pocket.nc"));
  list->setFocus();
  Key(Qt::Key_Return);
  ASSERT_TRUE(ProcessEventsUntil([&] { return frame->m_strProgramPath == "\\硬盘2\\ProcessFile\\pocket.nc"; }));

  // F8 simulates it to its end; F8 again leaves the simulation.
  Key(Qt::Key_F8);
  ASSERT_TRUE(frame->m_runCtl.m_bSimulationMode);
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_simThread && !g_simRunning; }, 60000));
  ProcessEventsUntil([&] { return Message() == Text(40460); }, 5000);
  EXPECT_EQ(Message(), Text(40460));
  SaveScreen(frame.get(), "firstrun_simulated");
  Key(Qt::Key_F8);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->m_runCtl.m_bSimulationMode && frame->Msg().HasTimer(1); }));

  // F9 machines it: the monitor's runs follow the machine to the end.
  frame->Msg().KillTimer(1);
  const int piecesBefore = g_piecesDone;
  Key(Qt::Key_F9);
  ProcessEventsUntil([] { return false; }, 20);
  ASSERT_EQ(frame->m_runCtl.m_nRunState, RunState::AutoRun) << Message().toStdString();
  double highest = -1e9;
  for (int i = 0; i < 200000 && frame->m_runCtl.m_nRunState != RunState::Idle; ++i) {
    Machine(20);
    highest = std::max(highest, machine->Position(3));
    if (i % 50 == 0) QCoreApplication::processEvents();
  }
  ASSERT_EQ(frame->m_runCtl.m_nRunState, RunState::Idle);
  EXPECT_EQ(Message(), Text(40284)) << "finished, no alarm";
  EXPECT_EQ(g_piecesDone, piecesBefore + 1);
  // The highest point is the program's Z5, clear below the origin switch.
  EXPECT_NEAR(highest - zeroZ, -15.0, 1e-3);
  EXPECT_LT(highest, machine->Switches(3).origin);
  SaveScreen(frame.get(), "firstrun_finished");
}
