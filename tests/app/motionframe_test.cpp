// The homing dialog and the machine-move threads on their worker threads,
// with the main frame on the simulated machine: the screen work of a worker
// runs on the UI thread while the worker waits.

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "common/langstr.h"
#include "common/ui/dlgmessage.h"
#include "platform/ui/controls.h"
#include "screens/dlghome.h"
#include "tests/app/motionframefixture.h"
#include "tests/testsupport/runstatenumbers.h"

namespace {

class MotionOnFrame : public MotionFrameTest {
 protected:
  void SetUp() override {
    MotionFrameTest::SetUp();
    for (auto& h : g_axisHomed) h = 0;
  }
  QString Message() { return frame->GetMessageStatic()->text(); }
  static QString T(int id) { return QString::fromStdString(LangStr(id)); }
  void Click(QWidget* dlg, int id) { QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(dlg, id), Qt::LeftButton); }
};

TEST_F(MotionOnFrame, HomingDialogSearchesAndItsCloseButtonStopsASearch) {
  // Z back to its switch from 5 mm below it, then closed midway through X.
  machine->SetOriginSwitch(3, 5.0, 1);
  machine->SetOriginSwitch(1, -50.0, -1);
  CDlgHome dlg(frame.get());
  RunModal<CDlgHome>(dlg, [&](CDlgHome& d) {
    SaveScreen(&d, "homing_dialog");
    Click(&d, 1220);
    ProcessEventsUntil([] { return !HomingThreadRunning(); }, 60000);
    EXPECT_EQ(g_axisHomed[2], 1);
    EXPECT_NEAR(machine->Position(3), 0.0, 1e-6);  // its machine coordinate is 0

    HoldAt(clock.NowMs() + 300);
    Click(&d, 1218);
    ASSERT_TRUE(ProcessEventsUntil([this] { return Held(); }));
    EXPECT_TRUE(machine->Moving(1));
    // Stopping a search is asked first.
    Answer(true);
    Click(&d, 1221);
    Open();
  });
  ProcessEventsUntil([] { return !HomingThreadRunning(); }, 60000);
  ProcessEventsUntil([this] { return Message() == T(40314); }, 5000);
  EXPECT_EQ(Message(), T(40314));
  EXPECT_TRUE(Logged(23));
  EXPECT_EQ(g_axisHomed[0], 0);
  EXPECT_EQ(g_homingAllowed, 0);
  Settle();
  EXPECT_FALSE(machine->Moving(1));
  // The homed Z is reported to the driver as the dialog closes.
  EXPECT_EQ(Sent(DRV_AXIS_SWITCH_43, 4), 1);
}

TEST_F(MotionOnFrame, FixedToolSettingRunsTheMonitorAndGivesItBack) {
  frame->m_params.SetFloat(14502, 30.0f, 0);
  frame->m_params.SetFloat(14502, 20.0f, 1);
  frame->m_params.SetFloat(14502, -15.0f, 2);
  frame->m_params.SetFloat(14507, 1500.0f);
  frame->m_params.SetFloat(14508, 3000.0f);
  machine->SetProbeHeight(-20.0);
  g_fixToolMode = 0;
  ASSERT_TRUE(StartWorkerThread(g_fixedToolSetThread, FixedToolSetThread));
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_fixedToolSetThread; }, 60000));
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_TRUE(frame->Msg().HasTimer(1));
  EXPECT_NEAR(g_fixToolRefZ, -20.0f, 0.01);
  ProcessEventsUntil([this] { return Message() == T(40312); }, 5000);
  EXPECT_EQ(Message(), T(40312));
  EXPECT_NEAR(machine->Position(3), 0.0, 1e-3);
  SaveScreen(frame.get(), "fixed_tool_setting_done");
}

TEST_F(MotionOnFrame, ReturnToWorkOriginStartedByTheRunController) {
  DrvSetAxisPosition(1, 40.0f);
  DrvSetAxisPosition(2, -25.0f);
  frame->OnMachineTick();
  frame->m_runCtl.StartReturnToWorkOrigin();
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_workOriginThread; }, 60000));
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_NEAR(machine->Position(1), 0.0, 1e-3);
  EXPECT_NEAR(machine->Position(2), 0.0, 1e-3);
  EXPECT_TRUE(Logged(19));
  ProcessEventsUntil([this] { return Message() == T(40300); }, 5000);
  EXPECT_EQ(Message(), T(40300));

  // No thread to be had: the message and nothing else.
  int shown = 0;
  frame->m_runCtl.m_messageBox = [&](int id) { shown = id; };
  FailWorkerStartsForTest(true);
  frame->m_runCtl.StartReturnToFixedPoint();
  FailWorkerStartsForTest(false);
  EXPECT_EQ(shown, 40246);
  EXPECT_FALSE(g_fixedPointThread);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
}

}  // namespace
