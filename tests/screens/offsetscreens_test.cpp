// The tool-setting page, the work-offset dialog, the G54..G59 dialog and
// the clear-coordinates chooser on the main frame over the simulated
// machine, driven through their real widgets.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <cstring>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "control/globals.h"
#include "app/framecommands.h"
#include "app/pageswitch.h"
#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "control/startupstate.h"
#include "control/statefiles.h"
#include "common/crc32.h"
#include "common/langstr.h"
#include "common/ui/dlgmessage.h"
#include "platform/ui/controls.h"
#include "screens/dlgtoolselect.h"
#include "screens/dlgtoolset.h"
#include "screens/dlgworkoffset.h"
#include "tests/testsupport/runstatenumbers.h"
#include "tests/app/motionframefixture.h"

namespace {

// Drives the offset and tool-setting dialogs through their real widgets and checks that each
// accepted edit reaches the frame, the saved files and the simulated controller. SetUp gives each
// test a frame with G54 active and the origin question off; PlaceAt puts the machine somewhere and
// lets the frame see it. A test then arms a handler for the next modal box, clicks, and pumps
// events until the worker's flag drops. The handler must come before the click, because a modal
// dialog blocks inside it. Globals such as g_fixToolMode and g_toolSelection outlive a test, so
// the tests that change them put them back.
class OffsetScreens : public MotionFrameTest {
 protected:
  void SetUp() override {
    MotionFrameTest::SetUp();
    frame->m_params.SetInt(11002, 0);  // no question before an origin is set
    // G54 is record 0 of the offset table, which is why the tests below look for their results in
    // records[0] unless they switch the system.
    g_activeWcs = 54;
  }
  // Machine X, Y, Z1 where the machine stands, seen by the monitor.
  void PlaceAt(float x, float y, float z) {
    // The driver counts axes from 1, while the offset arrays on the frame count from 0: axis 3
    // here is index 2 there.
    DrvSetAxisPosition(1, x);
    DrvSetAxisPosition(2, y);
    DrvSetAxisPosition(3, z);
    frame->OnMachineTick();
  }
  // Replaces a field's text key by key, as an operator does, so the dialog recalculates after each
  // key. setText would not emit textEdited. A failed ASSERT_NE leaves this helper, not the calling
  // test.
  static void Type(QWidget* parent, int id, const QString& text) {
    auto* e = plat::GetDlgItemAs<QLineEdit>(parent, id);
    ASSERT_NE(e, nullptr) << id;
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  // Reads the text as displayed, so comparisons include the number of decimals. The id has to name
  // a line edit of the parent, since the pointer is used directly.
  static QString Field(QWidget* parent, int id) { return plat::GetDlgItemAs<QLineEdit>(parent, id)->text(); }
};

// Covers the two refusals first, then one complete measurement whose result must agree in the
// frame, the coordinate data and the offset table.
TEST_F(OffsetScreens, SurfaceMeasurementFromTheToolSettingPage) {
  // A short, quick descent: the worker's every poll is a pass of the monitor.
  machine->SetProbeHeight(-5.0);
  frame->m_params.SetFloat(14500, 1.0f);
  frame->m_params.SetFloat(14507, 3000.0f);
  frame->m_workOrigin[2] = 2.0f;
  SelectModePage(2, frame.get());
  CDlgToolSet* page = frame->m_dlgToolSet;
  ProcessEventsUntil([&] { return page->isVisible(); }, 1000);
  SaveScreen(frame.get(), "toolset_page");

  // Refused while a measurement runs and while the machine is busy.
  g_hToolSetThread = true;
  // The flag set by hand stands in for a running worker. No modal box after the click shows that
  // the page turned back before asking for confirmation.
  Click(page, 1313);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  g_hToolSetThread = false;
  frame->m_runCtl.SetRunState(RunState::AutoRun);
  Click(page, 1313);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(frame->GetMessageStatic()->text().toStdString(), LangStr(40356));
  frame->m_runCtl.SetRunState(RunState::Idle);

  // The confirmation runs inside Click, so its answer has to be armed beforehand; otherwise the
  // click would wait in the box.
  OnNextModal([](QWidget* w) {
    SaveScreen(w, "toolset_confirm");
    Click(w, kMessageOkId);
  });
  Click(page, 1313);
  ASSERT_TRUE(ProcessEventsUntil([] { return !g_hToolSetThread; }, 60000));
  // The offset is the probe contact less parameter 14500 and the work origin: -5 - 1 - 2 = -8. The
  // origin itself must stay at 2, as checked below.
  EXPECT_NEAR(frame->m_activeOffset[2], -8.0f, 1e-3);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_NEAR(Coordinates().activeOffset[2], -8.0f, 1e-3);
  EXPECT_NEAR(Coordinates().workOrigin[2], 2.0f, 1e-6);
  EXPECT_NEAR(Offsets().records[0].z, -8.0f, 1e-3);
  EXPECT_TRUE(plat::GetDlgItem(page, 1313)->isEnabled());

  // J on the page goes to the manual page.
  plat::GetDlgItem(page, 1313)->setFocus();
  // The key goes to the button, not to the page, so this also shows that J works while a control
  // of the page has the focus.
  QTest::keyClick(plat::GetDlgItem(page, 1313), Qt::Key_J);
  EXPECT_EQ(frame->m_wndOperBar->Tabs()->GetCurSel(), 1);
  EXPECT_TRUE(frame->m_dlgManual->isVisible());
}

// Both tool settings on the frame, started as an operator starts them: the
// run state of each is entered with only Stop left to press, and left again.
TEST_F(OffsetScreens, ToolSettingsEnterAndLeaveTheirRunStates) {
  machine->SetProbeHeight(-30.0);
  frame->m_params.SetFloat(14500, 1.0f);
  frame->m_params.SetFloat(14507, 600.0f);
  frame->m_params.SetFloat(14508, 3000.0f);
  frame->m_params.SetFloat(14502, -2.0f, 2);
  frame->m_workOrigin[2] = 2.0f;
  // Each wait for the axes moves the test clock on by 10, so time passes for the simulated machine
  // while the worker waits.
  frame->m_runCtl.m_onAxesWait = [this] { clock.Advance(10); };
  SelectModePage(2, frame.get());
  CDlgToolSet* page = frame->m_dlgToolSet;
  ProcessEventsUntil([&] { return page->isVisible(); }, 1000);

  enum Start { kPageMeasure, kPageFixed, kMenuFixed };
  // One row per way of starting a tool setting. State 21 belongs to the surface measurement and 15
  // to the fixed setting. Where a row expects offset 4 or reference 0, that is the value preset in
  // the loop, so it proves the run left it alone. The measured surface gives -30 - 1 - 2 = -33.
  struct Case {
    const char* what;
    Start start;
    int state;
    bool stop;           // the operator stops in the middle of the descent
    std::string status;  // the last status message
    float offsetZ;       // the active Z offset afterwards
    float referenceZ;    // the fixed setting's reference afterwards
  } cases[] = {
      {"surface measured from the page", kPageMeasure, 21, false, LangStr(40312), -33.0f, 0.0f},
      {"surface measurement stopped", kPageMeasure, 21, true, LangStr(40311), 4.0f, 0.0f},
      {"fixed setting from the page", kPageFixed, 15, false, LangStr(40312), 4.0f, -36.0f},
      {"fixed setting from the menu, stopped", kMenuFixed, 15, true, LangStr(40486), 4.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The move is relative, so the negated position leads to zero: from -30 the distance is +30.
    // Each round therefore starts its descent from the same height.
    DrvMoveAxis(3, static_cast<float>(-machine->Position(3)));  // Z up to machine 0
    Settle();
    frame->OnMachineTick();
    // Presets that differ from the measured results, so an untouched value can be told from a
    // newly written one.
    frame->m_activeOffset[2] = 4.0f;
    g_fixToolRefZ = 0.0f;
    g_fixToolMode = 1;
    // Every menu bit starts set, so the exact mask checked later can come only from bits being
    // cleared on entering the run state.
    frame->m_dwEnableMenu = 0xFFFFFFFFu;
    // The hold must be set before the start, or the descent could be over before the test looks at
    // the running state.
    HoldAt(clock.NowMs() + 500);  // in the first descent
    if (c.start == kPageMeasure) {
      Answer(true);
      Click(page, 1313);
    } else {
      // Two boxes follow one another here. The answer to the second is armed inside the handler of
      // the first, just before OK raises it; armed earlier, it would meet the choice dialog
      // instead.
      OnNextModal([](QWidget* w) {
        Click(w, 1531);  // first tool setting
        Answer(true);    // the tool-setting block is in place
        Click(w, IDOK);
      });
      if (c.start == kPageFixed)
        Click(page, 1358);
      else
        frame->OnCommand(32815);
    }
    ASSERT_TRUE(ProcessEventsUntil([this] { return Held(); }, 10000));
    // The state may reach the frame a little after the machine is held, so events are pumped
    // first; the check below then reports a state that never came.
    ProcessEventsUntil([&] { return frame->m_runCtl.m_nRunState == c.state; }, 1000);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, c.state);
    // Only parameters and version: the fixed tool setting went off with the
    // manual controls, the work offsets with the tool selection.
    EXPECT_EQ(frame->m_dwEnableMenu, 1u | (1u << 19));
    // Masks out five buttons and expects Stop alone among them; other toolbar bits are not judged.
    EXPECT_EQ(frame->m_wEnableToolbar & (kTbOrigin | kTbMeasure | kTbSimulate | kTbStart | kTbStop), kTbStop);
    if (c.state == 21) SaveScreen(frame.get(), "toolset_measuring");
    // Stop has to be sent while the machine is still held, so that it arrives in mid-descent.
    // After Open the descent could finish first.
    if (c.stop) frame->OnCommand(32839);
    Open();
    // The two kinds of setting use different flags, and both must be down before results are read.
    ASSERT_TRUE(ProcessEventsUntil([] { return !g_hToolSetThread && !g_fixedToolSetThread; }, 60000));
    ProcessEventsUntil([&] { return frame->GetMessageStatic()->text().toStdString() == c.status; }, 1000);
    EXPECT_EQ(frame->GetMessageStatic()->text().toStdString(), c.status);
    EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
    // A stop request left standing would reach into the next tool setting.
    EXPECT_FALSE(g_toolSetStopRequest);
    EXPECT_NEAR(frame->m_activeOffset[2], c.offsetZ, 1e-3);
    EXPECT_NEAR(g_fixToolRefZ, c.referenceZ, 1e-3);
    EXPECT_TRUE(frame->m_wEnableToolbar & kTbStart);
    EXPECT_TRUE(frame->Msg().HasTimer(1));
    // Moves the hold out of reach, so that raising Z at the start of the next round is not caught
    // by it.
    HoldAt(UINT64_MAX);
    Settle();
  }
  g_fixToolMode = 0;
  g_fixToolRefZ = 0.0f;
}

// Radio button 1531 stands for mode 0 and 1532 for mode 1. Rejecting the dialog must drop the
// selection, while OK stores it even if the question that follows is cancelled.
TEST_F(OffsetScreens, FixedToolSettingChoiceIsTakenOnlyOnOk) {
  SelectModePage(2, frame.get());
  g_fixToolMode = 0;
  OnNextModal([](QWidget* w) {
    SaveScreen(w, "fixtool_choice");
    EXPECT_TRUE(plat::GetDlgItemAs<QRadioButton>(w, 1531)->isChecked());
    Click(w, 1532);
    // The handler receives a plain QWidget, so the dialog's reject slot is called by name.
    QMetaObject::invokeMethod(w, "reject");
  });
  Click(frame->m_dlgToolSet, 1358);
  EXPECT_EQ(g_fixToolMode, 0);

  OnNextModal([](QWidget* w) {
    Click(w, 1532);
    OnNextModal([](QWidget* m) { Click(m, kMessageCancelId); });  // the setter question
    Click(w, IDOK);
  });
  Click(frame->m_dlgToolSet, 1358);
  EXPECT_EQ(g_fixToolMode, 1);
  // Cancelling the setter question keeps the chosen mode but starts no worker, and the run state
  // stays where it was.
  EXPECT_FALSE(g_fixedToolSetThread);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 3);
  g_fixToolMode = 0;
}

// The dialog ties three values together: work position = machine position - work origin - offset.
// Editing the work position changes the offset; editing the origin changes the work position and
// leaves the offset. The frame is touched on OK.
TEST_F(OffsetScreens, WorkOffsetDialogEditsAndKeepsTheOffsetEverywhere) {
  PlaceAt(100, 80, -5);
  frame->m_workOrigin[0] = 10.0f;
  CDlgSetOffset dlg(frame.get());
  const int result = RunModal<CDlgSetOffset>(dlg, [&](CDlgSetOffset& d) {
    EXPECT_EQ(Field(&d, 1286), "10.000");
    // Machine X is 100 and the origin 10, so a work position of 5 needs an offset of 100 - 10 - 5
    // = 85.
    Type(&d, 1298, "5");  // work X 5: the workpiece offset follows
    EXPECT_EQ(Field(&d, 1292), "85.000");
    // With the offset held at 85, origin 1 gives 100 - 1 - 85 = 14. The extra 0 typed next makes
    // the origin 10 again and brings back 5.
    Type(&d, 1286, "1");
    EXPECT_EQ(Field(&d, 1298), "14.000");
    QTest::keyClicks(d.Edit(1286), "0");
    EXPECT_EQ(Field(&d, 1298), "5.000");
    EXPECT_EQ(Field(&d, 1292), "85.000");
    for (int i = 0; i < 3; ++i) Click(&d, 1269);  // three times 0.1 deeper
    EXPECT_EQ(Field(&d, 1288), "-0.300");
    // Y has no origin set, so taking over the position gives offset 80 and work position 0.
    Click(&d, 1277);  // Y at the current position
    EXPECT_EQ(Field(&d, 1293), "80.000");
    EXPECT_EQ(Field(&d, 1299), "0.000");
    SaveScreen(&d, "work_offset_dialog");
    // A field that is no number keeps the dialog open and changes nothing.
    plat::GetDlgItemAs<QLineEdit>(&d, 1294)->setText("abc");
    OnNextModal([](QWidget* box) { QMetaObject::invokeMethod(box, "reject"); });
    Click(&d, IDOK);
    EXPECT_TRUE(d.isVisible());
    // The dialog already shows 85 for X, yet the frame still holds 0: edits stay in the fields
    // until an OK passes the number check.
    EXPECT_NEAR(frame->m_activeOffset[0], 0.0f, 1e-6);
    plat::GetDlgItemAs<QLineEdit>(&d, 1294)->setText("1.5");
    Click(&d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  const float expected[3] = {85.0f, 80.0f, 1.5f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(frame->m_activeOffset[i], expected[i], 1e-4) << i;
    EXPECT_NEAR(Coordinates().activeOffset[i], expected[i], 1e-4) << i;
  }
  EXPECT_NEAR(Offsets().records[0].x, 85.0, 1e-4);
  EXPECT_NEAR(Offsets().records[0].z, 1.5, 1e-4);
  // The three steps of 0.1 are stored as the work origin, apart from the Z offset of 1.5 typed
  // into its own field.
  EXPECT_NEAR(frame->m_workOrigin[2], -0.3f, 1e-4);
  EXPECT_GE(Sent(DRV_WORK_OFFSET, 0), 1);
}

TEST_F(OffsetScreens, WorkOffsetDialogKeepsAMeasurementAndACombinedSelection) {
  // A surface measured from the open dialog is what OK leaves behind, not
  // the Z the dialog showed before it.
  machine->SetProbeHeight(-5.0);
  frame->m_params.SetFloat(14500, 1.0f);
  frame->m_params.SetFloat(14507, 3000.0f);
  frame->m_activeOffset[2] = 2.5f;
  {
    CDlgSetOffset dlg(frame.get());
    RunModal<CDlgSetOffset>(dlg, [&](CDlgSetOffset& d) {
      EXPECT_EQ(Field(&d, 1294), "2.500");
      Answer(true);
      Click(&d, 1347);
      ASSERT_TRUE(ProcessEventsUntil([] { return !g_hToolSetThread; }, 60000));
      // No origin Z is set here, so the result is -5 - 1 = -6. It replaces the 2.5 the dialog
      // opened with, and OK must not write that old value back.
      EXPECT_NEAR(frame->m_activeOffset[2], -6.0f, 1e-3);
      Click(&d, IDOK);
    });
  }
  EXPECT_NEAR(frame->m_activeOffset[2], -6.0f, 1e-3);
  EXPECT_NEAR(Coordinates().activeOffset[2], -6.0f, 1e-3);
  EXPECT_NEAR(Offsets().records[0].z, -6.0, 1e-3);

  // A combined tool selection has no offsets of its own: the dialog shows
  // the active offset and OK keeps it; no tool's offsets change.
  frame->m_params.SetInt(91001, 1);
  // A selection of 12 combines tools, so no single tool entry can supply the offsets shown.
  g_toolSelection = 12;
  const float active[3] = {1.0f, 2.0f, 3.0f};
  std::copy(active, active + 3, frame->m_activeOffset);
  {
    CDlgSetOffset dlg(frame.get());
    RunModal<CDlgSetOffset>(dlg, [&](CDlgSetOffset& d) {
      EXPECT_EQ(Field(&d, 1292), "1.000");
      EXPECT_EQ(Field(&d, 1294), "3.000");
      Click(&d, IDOK);
    });
  }
  g_toolSelection = 0;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(frame->m_activeOffset[i], active[i], 1e-6) << i;
  // The tool entries are still zero, which shows that OK did not store the active Z of 3 under one
  // of the tools.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(frame->m_params.GetToolEntry(t).offsetZ, 0.0f) << t;
  EXPECT_NEAR(Offsets().records[0].z, 3.0, 1e-6);
}

// Follows six records from the file through the dialog and back. They are doubles, and comparing
// them exactly catches a detour through float or through rounded text.
TEST_F(OffsetScreens, G54ToG59KeepTheirDigitsAndSurviveARestart) {
  WorkOffsetFile file;
  file.activeWcs = 55;
  for (int n = 0; n < 6; ++n) {
    // System numbers in the file start at 1, so index n holds system n + 1, which is G(54 + n).
    file.records[n].system = static_cast<uint32_t>(n + 1);
    file.records[n].x = 1234.5678 + n;
    file.records[n].y = -0.0001 * (n + 1);
    file.records[n].z = 10.25 * n;
  }
  ASSERT_TRUE(WriteWorkOffsetFile(GetWorkOffsetPath(), file));
  g_activeWcs = 55;
  // Clears what start-up sent, so the counts below belong to this dialog.
  machine->ClearCommandLog();

  CCSetG54G59OffSet dlg(frame.get());
  const int result = RunModal<CCSetG54G59OffSet>(dlg, [&](CCSetG54G59OffSet& d) {
    EXPECT_TRUE(plat::GetDlgItemAs<QRadioButton>(&d, 1579)->isChecked());
    EXPECT_EQ(Field(&d, 1512), "1234.5678");
    Click(&d, 1580);  // G56
    EXPECT_EQ(d.ActiveRow(), 56);
    SaveScreen(&d, "g54_g59_dialog");
    // One field that is no number: a message, and nothing written or sent.
    plat::GetDlgItemAs<QLineEdit>(&d, 1529)->setText("1.2.3");
    OnNextModal([](QWidget* box) { QMetaObject::invokeMethod(box, "reject"); });
    Click(&d, IDOK);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Sent(DRV_WORK_OFFSET, 0), 0);
    EXPECT_EQ(Sent(DRV_ACTIVE_WCS, 0), 0);
    // G56 is already selected on screen, but the file still names 55: the choice of system waits
    // for a valid OK like the numbers do.
    EXPECT_EQ(Offsets().activeWcs, 55u);
    // Puts back the value G59 Z had, 10.25 * 5 = 51.25, so the loop over the saved Z values holds
    // for the last record too.
    plat::GetDlgItemAs<QLineEdit>(&d, 1529)->setText("51.25");
    plat::GetDlgItemAs<QLineEdit>(&d, 1519)->setText("7.125");  // G56 Y
    Click(&d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  const WorkOffsetFile saved = Offsets();
  EXPECT_EQ(saved.activeWcs, 56u);
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(saved.records[n].system, static_cast<uint32_t>(n + 1));
    EXPECT_EQ(saved.records[n].x, 1234.5678 + n) << n;  // not one digit lost
    EXPECT_EQ(saved.records[n].z, 10.25 * n);
  }
  EXPECT_EQ(saved.records[2].y, 7.125);
  // OK sends one command for each of the six systems and a single change of the active one.
  EXPECT_EQ(Sent(DRV_WORK_OFFSET, 0), 6);
  EXPECT_EQ(Sent(DRV_ACTIVE_WCS, 0), 1);
  // The active offset is the chosen system's at once, and in Coordinate.ini.
  EXPECT_NEAR(frame->m_activeOffset[0], 1236.5678f, 1e-3);
  EXPECT_NEAR(frame->m_activeOffset[1], 7.125f, 1e-6);
  EXPECT_NEAR(Coordinates().activeOffset[1], 7.125f, 1e-6);

  // A restart reads the same six systems back.
  FrameData after;
  LoadWorkOffsets(after);
  EXPECT_EQ(g_activeWcs, 56);
  for (int n = 0; n < 6; ++n) EXPECT_EQ(after.m_wcsTable.records[n].x, 1234.5678 + n);
}

// The chooser makes the current position the zero of the chosen axes: with no work origin set, the
// offset becomes the machine position. Keys select and Enter applies, while a click applies at
// once.
TEST_F(OffsetScreens, ClearCoordinatesChooserWithKeysAndButtons) {
  PlaceAt(30, 40, -6);
  // Enter at once: nothing is cleared.
  OnNextModal([](QWidget* w) {
    SaveScreen(w, "clear_coordinates");
    QTest::keyClick(w, Qt::Key_Return);
  });
  frame->OnPanelCommand(0x2a);
  EXPECT_NEAR(frame->m_activeOffset[0], 0.0f, 1e-6);
  EXPECT_NEAR(frame->m_activeOffset[1], 0.0f, 1e-6);

  // Up from the start chooses XYZ; Down, Down from there chooses Y.
  OnNextModal([](QWidget* w) {
    auto* d = static_cast<CDLG_KEYFUNSEL*>(w);
    QTest::keyClick(w, Qt::Key_Up);
    EXPECT_EQ(d->KeySelection(), 5);
    EXPECT_TRUE(plat::GetDlgItemAs<QPushButton>(w, 1612)->isChecked());
    // Two steps down from 5 end at 2, so the selection wraps round at the end of the list.
    QTest::keyClick(w, Qt::Key_Down);
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(d->KeySelection(), 2);
    EXPECT_TRUE(plat::GetDlgItemAs<QPushButton>(w, 1609)->isChecked());
    EXPECT_FALSE(plat::GetDlgItemAs<QPushButton>(w, 1612)->isChecked());
    SaveScreen(w, "clear_coordinates_y");
    QTest::keyClick(w, Qt::Key_Return);
  });
  frame->OnPanelCommand(0x2a);
  // X keeps its 0 and Y takes the machine's 40, which shows that Enter applied the last selection,
  // not XYZ passed on the way.
  EXPECT_NEAR(frame->m_activeOffset[0], 0.0f, 1e-6);
  EXPECT_NEAR(frame->m_activeOffset[1], 40.0f, 1e-4);

  // A click sets XY and leaves the chooser open; with G56 active only its
  // record changes.
  DrvSetActiveWcs(56);
  // The system was changed on the controller; the tick carries it into g_activeWcs. The ASSERT
  // stops here, since the record checks below mean nothing with another system active.
  frame->OnMachineTick();
  ASSERT_EQ(g_activeWcs, 56);
  OnNextModal([](QWidget* w) {
    Click(w, 1611);
    EXPECT_TRUE(w->isVisible());
    // Rejecting the chooser after the click must not undo the XY setting already made.
    QMetaObject::invokeMethod(w, "reject");
  });
  frame->OnPanelCommand(0x2a);
  EXPECT_NEAR(frame->m_activeOffset[0], 30.0f, 1e-4);
  EXPECT_NEAR(Coordinates().activeOffset[0], 30.0f, 1e-4);
  EXPECT_NEAR(Offsets().records[2].x, 30.0, 1e-4);
  EXPECT_NEAR(Offsets().records[2].y, 40.0, 1e-4);
  EXPECT_NEAR(Offsets().records[0].x, 0.0, 1e-9);
  // G54 still has the 40 from the earlier Y choice, so setting G56 did not disturb it.
  EXPECT_NEAR(Offsets().records[0].y, 40.0, 1e-4);
  EXPECT_NEAR(frame->m_wcsTable.records[2].x, 30.0, 1e-4);

  // With the question on, Cancel sets nothing.
  frame->m_params.SetInt(11002, 1);
  OnNextModal([](QWidget* w) {
    // The answer is armed before the Z button is clicked, because that click now raises the
    // question.
    Answer(false);
    Click(w, 1610);
    QMetaObject::invokeMethod(w, "reject");
  });
  frame->OnPanelCommand(0x2a);
  // Had the setting gone through, Z would be -6, the machine position.
  EXPECT_NEAR(frame->m_activeOffset[2], 0.0f, 1e-6);
}

// Tool numbers start at 1 and table entries at 0, so tool 2 is entry 1. The field shows the stored
// offset with its sign turned: 1.5 appears as -1.5.
TEST_F(OffsetScreens, MultiToolZStepsAreSavedAtOnce) {
  auto& p = frame->m_params;
  p.SetInt(31003, 2);
  ToolTableEntry t2{};
  t2.offsetZ = 1.5f;
  p.SetToolEntry(1, t2);
  g_currentTool = 2;
  CDlgMulitToolZ dlg(frame.get());
  RunModal<CDlgMulitToolZ>(dlg, [&](CDlgMulitToolZ& d) {
    // Two tools are configured, so the choices for the third and fourth are disabled.
    EXPECT_FALSE(plat::GetDlgItem(&d, 1537)->isEnabled());
    EXPECT_FALSE(plat::GetDlgItem(&d, 1538)->isEnabled());
    EXPECT_TRUE(plat::GetDlgItemAs<QRadioButton>(&d, 1536)->isChecked());
    EXPECT_EQ(Field(&d, 1546), "-1.5");
    SaveScreen(&d, "multi_tool_z");
    // The first button lowers the shown value by 0.1, from -1.5 to -1.6; the second raises it by
    // 1, to -0.6. The stored offsets are the same numbers with the opposite sign.
    const struct {
      int button;
      const char* shown;
      float offset;
    } steps[] = {{1540, "-1.6", 1.6f}, {1544, "-0.6", 0.6f}};
    for (const auto& s : steps) {
      // The file is removed before each click, so finding it afterwards proves that this very step
      // saved it. Clearing the attributes first keeps a read-only file from blocking the deletion.
      plat::SetFileAttributes(GetSysParaPath(), 0);
      plat::DeleteFile(GetSysParaPath());
      Click(&d, s.button);
      EXPECT_EQ(Field(&d, 1546), s.shown);
      EXPECT_NEAR(p.GetToolEntry(1).offsetZ, s.offset, 1e-5);
      EXPECT_TRUE(plat::FileExists(GetSysParaPath()));
    }
    Click(&d, 1535);  // T1 shows its own offset; T2 keeps its steps
    EXPECT_EQ(Field(&d, 1546), "0");
    d.OnCancel();
  });
  // Leaving through Cancel does not take the steps back, since each was stored as it was made.
  EXPECT_NEAR(p.GetToolEntry(1).offsetZ, 0.6f, 1e-5);
  g_currentTool = 0;
}

TEST_F(OffsetScreens, EngToolChoiceSetsTheToolAndTheLastLine) {
  // Two records of tool 3 in the breakpoint file: the last one ends the run.
  std::vector<uint8_t> records(3 * 68, 0);
  // Each record is 68 bytes long, with the line at byte 8 and the tool at byte 12. For the third
  // record that means bytes 144 and 148.
  const int32_t fields[3][2] = {{120, 3}, {150, 1}, {180, 3}};  // line, tool
  for (int i = 0; i < 3; ++i) {
    std::memcpy(records.data() + 68 * i + 8, &fields[i][0], 4);
    std::memcpy(records.data() + 68 * i + 12, &fields[i][1], 4);
  }
  ASSERT_TRUE(WriteFileWithCrc(GetBreakFilePath(), records.data(), records.size()));
  std::vector<ToolIndexEntry> tools(2);
  std::strcpy(tools[0].text, "T1");
  tools[0].tool = 1;
  std::strcpy(tools[1].text, "T3");
  tools[1].tool = 3;

  struct Case {
    const char* what;
    int row;  // -1 none
    bool ok;
    bool chosen;
    int rangeEnd;
  } cases[] = {{"no row, OK", -1, true, false, 0x7FFFFFFF},
               {"a row, then Cancel", 1, false, false, 0x7FFFFFFF},
               {"tool 3, OK", 1, true, true, 180}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frame->m_nRangeEnd = 0x7FFFFFFF;
    CDlgEngToolSelect dlg(tools, frame.get());
    RunModal<CDlgEngToolSelect>(dlg, [&](CDlgEngToolSelect& d) {
      auto* list = plat::GetDlgItemAs<QListWidget>(&d, 1365);
      ASSERT_EQ(list->count(), 2);
      EXPECT_EQ(list->item(1)->text(), QString::fromStdString(LangStr(40899)) + "3:T3");
      if (c.row >= 0) {
        // The item's rectangle is in viewport coordinates, so the click must go to the viewport
        // rather than to the list widget.
        QRect r = list->visualItemRect(list->item(c.row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_EQ(Field(&d, 1367), list->item(c.row)->text());
      }
      if (c.ok && c.row >= 0) SaveScreen(&d, "eng_tool_select");
      Click(&d, c.ok ? IDOK : IDCANCEL);
    });
    EXPECT_EQ(g_engToolChosen.load(), c.chosen);
    EXPECT_EQ(frame->m_nRangeEnd, c.rangeEnd);
  }
  g_engToolChosen = false;
  g_engTool = 0;
}

// Every dialog in the other languages: each text fits its control.
TEST_F(OffsetScreens, DialogsInTheOtherLanguages) {
  std::vector<ToolIndexEntry> tools(1);
  std::strcpy(tools[0].text, "T1");
  tools[0].tool = 1;
  // Measures each visible text with the control's own font against the room it has, and saves a
  // picture to go with a failure.
  auto checkTexts = [](QWidget* d, const QString& name) {
    SaveScreen(d, name);
    for (auto* b : d->findChildren<QAbstractButton*>()) {
      if (!b->isVisible() || b->text().isEmpty()) continue;
      // A radio button loses 20 pixels to its indicator and gap; other buttons keep a margin of 4.
      // A radio button 100 wide therefore has 80 for its text.
      const int room = b->width() - (qobject_cast<QRadioButton*>(b) ? 20 : 4);
      // The ampersand marks the shortcut key and is not drawn, so it is left out of the width.
      EXPECT_LE(b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&')), room)
          << name.toStdString() << ": " << b->text().toStdString();
    }
    for (auto* l : d->findChildren<QLabel*>()) {
      if (!l->isVisible()) continue;
      if (l->wordWrap()) {
        EXPECT_LE(l->heightForWidth(l->width()), l->height())
            << name.toStdString() << ": " << l->text().toStdString();
        // Enough height is not sufficient for a wrapped label: a word wider than the label cannot
        // be broken at a space, so each is measured alone.
        const QStringList words = l->text().split(' ', Qt::SkipEmptyParts);
        for (const QString& w : words)
          EXPECT_LE(l->fontMetrics().horizontalAdvance(w), l->width())
              << name.toStdString() << ": " << w.toStdString();
      } else {
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width())
            << name.toStdString() << ": " << l->text().toStdString();
      }
    }
    for (auto* g : d->findChildren<QGroupBox*>())
      EXPECT_LE(g->fontMetrics().horizontalAdvance(g->title()), g->width()) << name.toStdString();
  };
  for (int language : {1, 2, 3}) {
    // Set before the dialogs are constructed, so that texts loaded on construction are in this
    // language as well.
    g_language = language;
    const QString suffix = QString("_lang%1").arg(language);
    // Works for any of the dialog types. The parameter is a reference, so the reference is
    // stripped to get the type RunModal needs; OnCancel then closes the dialog without accepting
    // it.
    auto run = [&](auto& dlg, const char* name) {
      using D = std::remove_reference_t<decltype(dlg)>;
      RunModal<D>(dlg, [&](D& d) {
        checkTexts(&d, name + suffix);
        d.OnCancel();
      });
    };
    {
      CDlgFixTool d(frame.get());
      run(d, "fixtool_choice");
    }
    {
      CDlgSetOffset d(frame.get());
      run(d, "work_offset_dialog");
    }
    {
      CCSetG54G59OffSet d(frame.get());
      run(d, "g54_g59_dialog");
    }
    {
      CDLG_KEYFUNSEL d(frame->m_wndAutoInfoBar, frame.get());
      run(d, "clear_coordinates");
    }
    {
      CDlgMulitToolZ d(frame.get());
      run(d, "multi_tool_z");
    }
    {
      CDlgEngToolSelect d(tools, frame.get());
      run(d, "eng_tool_select");
    }
  }
  // Back to the language the other tests expect.
  g_language = 0;
}

}  // namespace
