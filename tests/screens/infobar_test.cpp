// The automatic information bar on the main frame over the simulated
// machine: its displays, the override sliders, the origin and offset
// operations with their files and driver records, the set-value buttons and
// the speed and cycle dialogs, pictures of the bar in every language.

#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>
#include <QSlider>
#include <QTest>
#include <cstring>

#include "common/langstr.h"
#include "common/ui/dlgmessage.h"
#include "common/uisink.h"
#include "control/feedspeeds.h"
#include "control/hotkeytable.h"
#include "control/statefiles.h"
#include "interp/simulation.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "screens/barlayout.h"
#include "screens/dlgspeed.h"
#include "tests/app/motionframefixture.h"

namespace {

// Keeps the texts of message boxes for the tests, which mostly look at the last one, as a dialog
// can be refused several times in a row.
class BoxSink : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string& text) override { boxes.push_back(text); }
  std::vector<std::string> boxes;
};

class InfoBar : public MotionFrameTest {
 protected:
  void SetUp() override {
    MotionFrameTest::SetUp();
    frame->Msg().KillTimer(1);  // the tests run the monitor themselves
    // With 0 the origin operations ask no question, so tests can call them without preparing an
    // answer.
    frame->m_params.SetInt(11002, 0);
    g_activeWcs = 54;
    g_toolSelection = 1;
    bar = frame->m_wndAutoInfoBar;
    // Set after the base SetUp, because the frame installs its own sink at start-up and would
    // replace this one.
    previousSink = SetUiSink(&sink);
  }
  void TearDown() override {
    SetUiSink(previousSink);
    MotionFrameTest::TearDown();
  }
  // Sets axis positions, counted from 1, in the driver and then runs nine monitor ticks, since the
  // displays follow the monitor and not the driver itself.
  void PlaceAt(std::initializer_list<std::pair<int, float>> axes) {
    for (auto [axis, v] : axes) DrvSetAxisPosition(axis, v);
    for (int i = 0; i < 9; ++i) frame->OnMachineTick();
  }
  QString Text(int id) { return plat::GetDlgItemText(bar, id); }
  static QString Lang(int id) { return QString::fromStdString(LangStr(id)); }
  // Work-offset records the driver was sent, in order.
  std::vector<DrvWorkOffsetRecord> SentOffsets() {
    std::vector<DrvWorkOffsetRecord> out;
    for (const auto& e : machine->CommandLog())
      if ((e.code & 0xFFFF) == DRV_WORK_OFFSET && e.input.size() == sizeof(DrvWorkOffsetRecord)) {
        DrvWorkOffsetRecord r;
        std::memcpy(&r, e.input.data(), sizeof r);
        out.push_back(r);
      }
    return out;
  }
  // A later command overwrites an earlier one. -1 means that no such command with at least four
  // bytes was sent.
  float LastFloatSent(uint16_t command) {
    float v = -1;
    for (const auto& e : machine->CommandLog())
      if ((e.code & 0xFFFF) == command && e.input.size() >= 4) std::memcpy(&v, e.input.data(), 4);
    return v;
  }

  CAutoInfoBar* bar = nullptr;
  BoxSink sink;
  IUiSink* previousSink = nullptr;
};

// The work display is the machine position less work origin and active offset: X 12.5 - 10 = 2.5,
// Y -3.25 - 5 = -8.25.
TEST_F(InfoBar, DisplaysFromTheStatusBlock) {
  struct Case {
    const char* what;
    std::function<void(CMainFrame&)> setup;
    std::initializer_list<std::pair<int, float>> axes;
    std::initializer_list<std::pair<int, const char*>> shown;
  } cases[] = {
      {"millimetres with offsets",
       [](CMainFrame& f) {
         f.m_workOrigin[0] = 10;
         f.m_activeOffset[1] = 5;
       },
       {{1, 12.5f}, {2, -3.25f}, {3, -7}},
       {{1006, "12.500"}, {1005, "2.500"}, {1007, "-3.250"}, {1010, "-8.250"}, {1008, "-7.000"}, {1011, "-7.000"}}},
      {"rotary X in degrees",
       [](CMainFrame& f) {
         f.m_params.SetInt(91500, 1);
         f.m_params.SetInt(22500, 0);
         f.m_params.SetInt(91501, 0);
         // The parameter is a diameter, so one turn is 100 mm of travel and 25 mm shows as 90
         // degrees.
         f.m_params.SetFloat(22504, 100.0f / 3.1415926f);  // 100 mm a turn
       },
       {{1, 25}, {2, 4}},
       {{1006, "90.000"}, {1005, "90.000"}, {1007, "4.000"}}},
      {"the selected Z head",
       [](CMainFrame& f) {
         f.m_params.SetInt(31504, 1);
         // Bit 0 stands for axis 3 and bit 1 for axis 4, so the display takes -6 from axis 4 and,
         // with the head's offset of 1, shows -7 as the work position.
         f.m_wZHeadMask = 0x2;
         f.m_zHeadOffset[0] = 1;
       },
       {{3, -2}, {4, -6}},
       {{1008, "-6.000"}, {1011, "-7.000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup(*frame);
    PlaceAt(c.axes);
    for (auto [id, text] : c.shown) EXPECT_EQ(Text(id), QString(text)) << id;
    // The cases share one frame, so what a case switched on is taken back before the next.
    frame->m_params.SetInt(91500, 0);
    frame->m_params.SetInt(31504, 0);
    frame->m_wZHeadMask = 0x1;
    for (float& v : frame->m_workOrigin) v = 0;
    for (float& v : frame->m_activeOffset) v = 0;
  }
}

// The range is 0 to 120, a page is 10 and an arrow key or wheel notch is 1. Steps stop at the
// ends: page down from 115 gives 120, not 125. Page up lowers the value. A click beside the handle
// moves one page, so 60 becomes 50, not the place clicked.
TEST_F(InfoBar, FeedSliderAtBothEndsKeysClicksDragsAndWheel) {
  QSlider* s = plat::GetDlgItemAs<QSlider>(bar, 1012);
  const QRect r = s->rect();
  struct Step {
    const char* what;
    int from;
    std::function<void()> act;
    int to;
  } steps[] = {
      {"page up near 0", 6, [&] { QTest::keyClick(s, Qt::Key_PageUp); }, 0},
      {"page down near the top", 115, [&] { QTest::keyClick(s, Qt::Key_PageDown); }, 120},
      {"left at 0 stays", 0, [&] { QTest::keyClick(s, Qt::Key_Left); }, 0},
      {"right at 120 stays", 120, [&] { QTest::keyClick(s, Qt::Key_Right); }, 120},
      {"right", 50, [&] { QTest::keyClick(s, Qt::Key_Right); }, 51},
      {"click right of 115", 115,
       [&] { QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(r.right() - 1, r.center().y())); }, 120},
      {"click right of 120", 120,
       [&] { QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(r.right() - 1, r.center().y())); }, 120},
      {"click left of 5", 5, [&] { QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(1, r.center().y())); }, 0},
      {"click left of 60", 60, [&] { QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(1, r.center().y())); }, 50},
      {"drag past the left end", 80,
       [&] {
         QTest::mousePress(s, Qt::LeftButton, {}, QPoint(r.center()));
         QTest::mouseMove(s, QPoint(-40, r.center().y()));
         QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(-40, r.center().y()));
       },
       0},
      {"drag past the right end", 30,
       [&] {
         QTest::mousePress(s, Qt::LeftButton, {}, QPoint(r.center()));
         QTest::mouseMove(s, QPoint(r.right() + 60, r.center().y()));
         QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(r.right() + 60, r.center().y()));
       },
       120},
      {"wheel up a notch", 70,
       [&] {
         // An angle of 120 is one notch of a usual wheel in Qt.
         QWheelEvent wheel(QPointF(r.center()), QPointF(s->mapToGlobal(r.center())), QPoint(), QPoint(0, 120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(s, &wheel);
       },
       71},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    // The start value is set before the log is cleared, so it does not count as something the step
    // sent.
    bar->SetFeedOverride(st.from);
    machine->ClearCommandLog();
    st.act();
    EXPECT_EQ(s->value(), st.to);
    EXPECT_EQ(Text(1018), QString("%1%").arg(st.to));
    if (st.to != st.from) {
      EXPECT_NEAR(machine->FeedOverride(), st.to * 0.01, 1e-6);
    }
  }
}

// Up to 5 percent both step counts equal the percentage. From 6 on the short one is ten times and
// the long one thirty times as large, so 6 gives 60 and 180.
TEST_F(InfoBar, FeedOverridePacesTheSimulationAndTheGuide) {
  const struct {
    int percent, small, large;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {5, 5, 5}, {6, 60, 180}, {100, 1000, 3000}, {120, 1200, 3600}};
  for (const auto& c : cases) {
    bar->SetFeedOverride(c.percent);
    EXPECT_EQ(g_simStepsShort, c.small) << c.percent;
    EXPECT_EQ(g_simStepsLong, c.large) << c.percent;
  }
  // With the hand-wheel guide on the override becomes the X speed.
  frame->m_params.SetFloat(12007, 2000);
  // While this is on, the override goes out as an axis speed, 50 percent of the 2000 in 12007, and
  // no feed override command is sent.
  g_handwheelGuide = true;
  machine->ClearCommandLog();
  bar->SetFeedOverride(50);
  g_handwheelGuide = false;
  EXPECT_FLOAT_EQ(LastFloatSent(DRV_AXIS_SPEED), 1000.0f);
  EXPECT_EQ(Sent(DRV_FEED_OVERRIDE, 0xFFFF), 0);
}

// Whichever way the override changes, the slider, the value the moves are
// scaled by and the machine's ratio are one number.
TEST_F(InfoBar, TheSliderTheKeptOverrideAndTheMachineAgree) {
  QSlider* s = plat::GetDlgItemAs<QSlider>(bar, 1012);
  // The steps build on each other: each one starts from the value the one before left, so their
  // order cannot change. A panel key moves by 10 and stops at the ends, as from 119 to 120.
  const struct {
    const char* what;
    std::function<void()> act;
    int to;
  } steps[] = {
      {"set 37", [&] { bar->SetFeedOverride(37); }, 37},
      {"set below the range", [&] { bar->SetFeedOverride(-5); }, 0},
      {"set above the range", [&] { bar->SetFeedOverride(500); }, 120},
      {"panel key down", [&] { frame->OnPanelCommand(kPanelFeedDown); }, 110},
      {"panel key down again", [&] { frame->OnPanelCommand(kPanelFeedDown); }, 100},
      {"slider key left", [&] { QTest::keyClick(s, Qt::Key_Left); }, 99},
      {"panel key up", [&] { frame->OnPanelCommand(kPanelFeedUp); }, 109},
      {"panel key up at the top", [&] { frame->OnPanelCommand(kPanelFeedUp); }, 119},
      {"panel key up past the top", [&] { frame->OnPanelCommand(kPanelFeedUp); }, 120},
      {"the slider moved by itself", [&] { s->setValue(42); }, 42},
      {"set the lowest", [&] { bar->SetFeedOverride(-2147483647 - 1); }, 0},
      {"panel key down at the bottom", [&] { frame->OnPanelCommand(kPanelFeedDown); }, 0},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.what);
    st.act();
    EXPECT_EQ(s->value(), st.to);
    EXPECT_EQ(FeedOverridePercent(), st.to);
    EXPECT_EQ(bar->FeedOverride(), st.to);
    EXPECT_EQ(Text(1018), QString("%1%").arg(st.to));
    EXPECT_NEAR(machine->FeedOverride(), st.to * 0.01, 1e-6);
  }
}

TEST_F(InfoBar, SpindleSliderAndTheKeyThatGoesToTheManualPage) {
  // This slider ends at 100, not at 120, so a click beside 95 gives 100. Page up then lowers it to
  // 90, which goes out as the ratio 0.9.
  QSlider* s = plat::GetDlgItemAs<QSlider>(bar, 1020);
  const QRect r = s->rect();
  bar->SetSpindleOverride(95);
  QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(r.right() - 1, r.center().y()));
  EXPECT_EQ(s->value(), 100);
  EXPECT_EQ(Text(1025), "100%");
  QTest::keyClick(s, Qt::Key_PageUp);
  EXPECT_EQ(s->value(), 90);
  EXPECT_FLOAT_EQ(LastFloatSent(DRV_SPINDLE_OVERRIDE), 0.9f);
  // A jog key after a slider key: the focus goes to the manual page, the
  // slider keeps its value.
  s->setFocus();
  QTest::keyClick(s, Qt::Key_4);
  EXPECT_EQ(s->value(), 90);
  EXPECT_TRUE(frame->m_dlgManual->hasFocus() || frame->m_dlgManual->isAncestorOf(QApplication::focusWidget()));
}

// The active offset takes the machine position itself, and the work origin still counts in the
// display: X shows 40 - 40 - 2 = -2, Y shows 25 - 25 + 1 = 1.
TEST_F(InfoBar, OriginOperationsKeepTheFilesAndTheDriver) {
  frame->m_workOrigin[0] = 2;
  frame->m_workOrigin[1] = -1;
  frame->m_wcsTable.records[2].x = 33;  // G56, kept when the file is written new
  // With the file gone, setting the origin has to build a new one from the frame's table, where
  // the 33 for G56 was just placed.
  plat::DeleteFile(GetWorkOffsetPath());
  PlaceAt({{1, 40}, {2, 25}, {3, -8}});
  machine->ClearCommandLog();
  bar->OnSetOriginXY();
  EXPECT_EQ(Text(1005), "-2.000");
  EXPECT_EQ(Text(1010), "1.000");
  CoordinateFile c = Coordinates();
  EXPECT_FLOAT_EQ(c.activeOffset[0], 40);
  EXPECT_FLOAT_EQ(c.activeOffset[1], 25);
  EXPECT_FLOAT_EQ(c.workOrigin[0], 2);
  EXPECT_EQ(plat::GetFileSize(GetCoordinatePath()), 71);
  WorkOffsetFile w = Offsets();
  EXPECT_EQ(w.records[0].x, 40);
  EXPECT_EQ(w.records[0].y, 25);
  EXPECT_EQ(w.records[2].x, 33) << "the other systems come from the frame's table";
  EXPECT_EQ(w.records[2].system, 3u);
  std::vector<DrvWorkOffsetRecord> sent = SentOffsets();
  ASSERT_GE(sent.size(), 6u);  // the new file sends every record
  // The record of the active system, G54, comes last, after those of the new file.
  EXPECT_EQ(sent.back().x, 40);

  // Z with two heads: Cancel sets only the lower one, OK both.
  frame->m_params.SetInt(31504, 1);
  // Bits 1 and 2 select the heads on axes 4 and 5, whose offsets are kept in `m_zHeadOffset` at 0
  // and 1.
  frame->m_wZHeadMask = 0b110;
  PlaceAt({{3, -8}, {4, -11}, {5, -12}});
  // The answer is prepared before the call, because the question is modal and blocks it.
  Answer(false);
  bar->OnSetOriginZ();
  EXPECT_FLOAT_EQ(frame->m_zHeadOffset[0], -11);
  EXPECT_FLOAT_EQ(frame->m_zHeadOffset[1], 0);
  Answer(true);
  bar->OnSetOriginZ();
  EXPECT_FLOAT_EQ(frame->m_zHeadOffset[1], -12);
  EXPECT_FLOAT_EQ(Coordinates().zHeadOffset[1], -12);
  EXPECT_EQ(plat::GetFileSize(GetWorkOffsetPath()), 347);

  // Asked first with 11002; Cancel changes nothing.
  frame->m_params.SetInt(11002, 1);
  // The axis moves to 70 first, so an origin set in spite of Cancel would change the 40.
  PlaceAt({{1, 70}});
  Answer(false);
  bar->OnSetOriginX();
  EXPECT_FLOAT_EQ(frame->m_activeOffset[0], 40);
  // Refused while a program runs; nothing at all during a simulation.
  frame->m_runCtl.SetRunState(RunState::AutoRun);
  // No answer is prepared although 11002 is still 1: the refusal has to come before the question.
  bar->OnSetOriginX();
  EXPECT_EQ(frame->GetMessageStatic()->text(), Lang(40356));
  frame->m_runCtl.SetRunState(RunState::Idle);
  EXPECT_FLOAT_EQ(frame->m_activeOffset[0], 40);
}

TEST_F(InfoBar, MultiToolOriginsOffsetsAndAllToolsZ) {
  CSysParam& p = frame->m_params;
  p.SetInt(91001, 1);
  p.SetInt(31003, 4);
  // T1 has no values of its own here. T2 gets base distance 200 and offsets 2 and 1, T3 gets 300,
  // 3 and 1.5, T4 gets 400, 4 and 2.
  for (int n = 2; n <= 4; ++n) {
    p.SetFloat(91502 + n - 2, 100.0f * n);         // base distances
    p.SetFloat(31007 + 2 * (n - 2), 1.0f * n, 0);  // X offsets
    p.SetFloat(31007 + 2 * (n - 2), 0.5f * n, 1);  // Y offsets
  }
  PlaceAt({{1, 1000}, {2, 300}, {3, -20}});
  const float offsetBefore = frame->m_activeOffset[0];
  g_toolSelection = 3;
  // The selected T3 takes the position 1000, and T1 follows as 1000 + 300 + 3 = 1303. The others
  // come from T1: T2 is 1303 - 200 - 2 = 1101 and T4 is 1303 - 400 - 4 = 899. Tool entries count
  // from 0, so T3 is entry 2.
  bar->SetOriginX();
  EXPECT_FLOAT_EQ(p.GetToolEntry(2).offsetX, 1000);
  EXPECT_FLOAT_EQ(p.GetToolEntry(0).offsetX, 3 + 300 + 1000);
  EXPECT_FLOAT_EQ(p.GetToolEntry(1).offsetX, 1303 - 200 - 2);
  EXPECT_FLOAT_EQ(p.GetToolEntry(3).offsetX, 1303 - 400 - 4);
  EXPECT_FLOAT_EQ(frame->m_activeOffset[0], offsetBefore) << "only the parameters change";
  g_toolSelection = 1;
  bar->SetOriginY();
  EXPECT_FLOAT_EQ(p.GetToolEntry(0).offsetY, 300);
  // The base distance counts in X alone, so in Y T4 differs from T1 just by its offset of 2.
  EXPECT_FLOAT_EQ(p.GetToolEntry(3).offsetY, 300 - 2);

  // The X offset of T2 from the current work X, after the question.
  g_toolSelection = 2;
  // The offset of 2 less the work X of 0.5 gives 1.5, and the X entry of T2 is worked out again
  // from it.
  g_workPos[0] = 0.5f;
  Answer(true);
  bar->OnSetToolOffsetX();
  EXPECT_FLOAT_EQ(p.GetFloat(31007, 0), 1.5f);
  EXPECT_FLOAT_EQ(p.GetToolEntry(1).offsetX, p.GetToolEntry(0).offsetX - 200 - 1.5f);

  // Every tool's Z at Z1; refused while a program runs.
  frame->m_runCtl.SetRunState(RunState::AutoRun);
  bar->OnSetAllToolsZ();
  // The Z of -20 must not have reached the table yet; the same call in Idle writes it for the four
  // tools.
  EXPECT_NE(p.GetToolEntry(3).offsetZ, -20);
  frame->m_runCtl.SetRunState(RunState::Idle);
  bar->OnSetAllToolsZ();
  for (int n = 0; n < 4; ++n) EXPECT_FLOAT_EQ(p.GetToolEntry(n).offsetZ, -20) << n;
  g_toolSelection = 1;
}

TEST_F(InfoBar, SetValueButtonsOpenTheSpeedDialogs) {
  // Automatic speeds: a valid rapid speed and a machining speed out of
  // range: the message, both fields again from the parameters (the rapid
  // speed kept in memory), nothing saved.
  frame->m_params.SetFloat(12006, 3000);
  frame->m_params.SetFloat(12007, 1000);
  ClickTab(frame->m_wndOperBar->Tabs(), 0);  // not the manual page
  // Each refused OK leaves the dialog open for the next try. The last one has to succeed, since
  // nothing else in the handler closes the dialog.
  OnNextModal([this](QWidget* w) {
    auto* d = static_cast<CDlgAutoSpeed*>(w);
    SaveScreen(d, "dlg_auto_speed");
    d->Edit(1234)->setText("4000");
    d->Edit(1233)->setText("-5");
    d->OnOK();
    EXPECT_EQ(sink.boxes.back(), LangStr(40308));
    // An exponent is refused as a text that is no number, with another message than the negative
    // speed before it.
    d->Edit(1233)->setText("1e9");
    d->OnOK();
    EXPECT_EQ(sink.boxes.back(), LangStr(40270));
    d->Edit(1233)->setText("99999999");
    d->OnOK();
    EXPECT_EQ(d->Edit(1234)->text(), "4000.000");
    EXPECT_EQ(d->Edit(1233)->text(), "1000.000");
    d->Edit(1233)->setText("1500");
    d->OnOK();
  });
  Click(bar, 1014);
  EXPECT_FLOAT_EQ(frame->m_params.GetFloat(12007), 1500);
  EXPECT_EQ(Text(1014), "1500.000");

  // Spindle: above the maximum is refused with the range message, the
  // maximum stays.
  frame->m_params.SetFloat(31500, 24000);
  OnNextModal([this](QWidget* w) {
    auto* d = static_cast<CDlgSpindleSpeed*>(w);
    SaveScreen(d, "dlg_spindle_speed");
    d->Edit()->setText("30000");
    d->OnOK();
    // The box names the limit, so the test looks for the formatted 24000.000 within the text.
    EXPECT_NE(sink.boxes.back().find("24000.000"), std::string::npos) << sink.boxes.back();
    d->Edit()->setText("12000");
    d->OnOK();
  });
  Click(bar, 1022);
  EXPECT_FLOAT_EQ(frame->m_params.GetFloat(31500), 24000);
  EXPECT_FLOAT_EQ(frame->m_params.GetFloat(31501), 12000);
  EXPECT_EQ(Text(1022), "12000.000");

  // Not idle: refused.
  frame->m_runCtl.SetRunState(RunState::AutoRun);
  // No handler waits for a dialog here: the refusal must come before one is opened.
  Click(bar, 1022);
  EXPECT_EQ(frame->GetMessageStatic()->text(), Lang(40356));
  frame->m_runCtl.SetRunState(RunState::Idle);
}

TEST_F(InfoBar, ManualSpeedsAndTheSpindleAboveTheDriverField) {
  CSysParam& p = frame->m_params;
  p.SetFloat(11001, 2000);
  p.SetFloat(11000, 500);
  CDlgManualSpeed manual;
  // The high speed is taken before the low one is checked. 1600 is above the new 1500, so the low
  // field goes back to 500, while the 1500 stays in the parameters even though the dialog is
  // cancelled.
  RunModal<CDlgManualSpeed>(manual, [&](CDlgManualSpeed& d) {
    SaveScreen(&d, "dlg_manual_speed");
    d.Edit(1227)->setText("1500");
    d.Edit(1228)->setText("1600");  // above the new high speed
    d.OnOK();
    EXPECT_EQ(d.Edit(1227)->text(), "1500.000");
    EXPECT_EQ(d.Edit(1228)->text(), "500.000");
    d.OnCancel();
  });
  EXPECT_FLOAT_EQ(p.GetFloat(11001), 1500);
  EXPECT_FLOAT_EQ(p.GetFloat(11000), 500);

  // The maximum is raised far above 70000, so the refusal below cannot come from it.
  p.SetFloat(31500, 200000);
  CDlgSpindleSpeed spindle;
  RunModal<CDlgSpindleSpeed>(spindle, [&](CDlgSpindleSpeed& d) {
    d.Edit()->setText("70000");
    d.OnOK();
    EXPECT_TRUE(d.isVisible());
    d.OnCancel();
  });
  EXPECT_NE(p.GetFloat(31501), 70000);
}

TEST_F(InfoBar, CycleDialogBoundsAndCaptions) {
  frame->m_params.SetInt(12014, 1);
  bar->EnableCycleButtons(true);
  OnNextModal([](QWidget* w) {
    auto* d = static_cast<CSetCricelProcess*>(w);
    SaveScreen(d, "dlg_cycle");
    d->Edit()->setFocus();
    d->Edit()->selectAll();
    // Typed key by key: the minus and the letter are dropped, and after five digits the field
    // takes no more.
    QTest::keyClicks(d->Edit(), "-12a3456789");
    EXPECT_EQ(d->Edit()->text(), "12345");
    d->OnOK();
  });
  Click(bar, 32926);
  EXPECT_EQ(g_cycleCount, 12345);
  EXPECT_EQ(Text(32926), "0/12345");
  OnNextModal([](QWidget* w) { static_cast<CSetCricelProcess*>(w)->OnCancel(); });
  Click(bar, 32928);
  EXPECT_EQ(Text(32928), "5");
  // Repeated runs off: the buttons do nothing.
  frame->m_params.SetInt(12014, 0);
  bar->EnableCycleButtons(false);
  // Called directly with no handler prepared, as no dialog may open while 12014 is 0.
  bar->OnCycleCount();
  EXPECT_EQ(Text(32926), "0/12345");
  // The count is a global and outlives the frame, so it is put back for the tests that follow.
  g_cycleCount = 1;
}

TEST_F(InfoBar, PiecesSpindleAndG00) {
  g_piecesDone = 7;
  // Prepares the OK for the question that the click on the piece counter asks.
  Answer(true);
  Click(bar, 1044);
  EXPECT_EQ(g_piecesDone, 0);
  EXPECT_EQ(Text(1044), "0");
  machine->ClearCommandLog();
  Click(bar, 1029);
  EXPECT_EQ(Sent(DRV_SPINDLE_ON, 0xFFFF), 1);
  Click(bar, 1398);
  // The one click has to change both the file and the frame's value, or they would differ at the
  // next start.
  EXPECT_EQ(Coordinates().g00FixedSpeed, 1);
  EXPECT_EQ(frame->m_nG00FixedSpeed, 1);
}

TEST_F(InfoBar, PicturesInEveryLanguage) {
  // The place in this list is the value of g_language.
  const char* names[] = {"zh_CN", "en", "vi", "zh_TW", "ru"};
  for (int lang = 0; lang < 5; ++lang) {
    g_language = lang;
    // A new bar for each language, built after the language is set and without a frame, so its
    // labels take their texts afresh.
    CAutoInfoBar b(nullptr);
    b.setGeometry(screen::kInfoBarRect);
    b.show();
    ProcessEventsUntil([] { return false; }, 20);
    SaveScreen(&b, QString("infobar_%1").arg(names[lang]));
    // Every label's text fits its box.
    for (QLabel* l : b.findChildren<QLabel*>()) {
      if (l->text().isEmpty()) continue;
      // Measured with the label's own font; one pixel over the width is allowed.
      EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width() + 1)
          << names[lang] << " " << plat::GetDlgCtrlID(l);
    }
  }
  g_language = 0;
}

}  // namespace
