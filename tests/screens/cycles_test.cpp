// The canned cycles: their records and "ProcessCoord.ini", the checks of
// the advanced machining dialog's pages, each cycle machined on the
// simulated machine, and the run-range dialog of the advanced start.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "common/crc32.h"
#include "common/uisink.h"
#include "common/ui/dlgcom.h"
#include "control/cycles.h"
#include "screens/dlgcycles.h"
#include "tests/app/runfixture.h"

namespace {

// Collects the text of message boxes in order instead of showing them. The tests compare the whole
// vector with the expected one, so a second box fails a test just as a wrong text does.
class BoxSink : public IUiSink {
 public:
  // Status line texts are dropped, so an empty `boxes` says nothing about what went to the status
  // line.
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string& text) override { boxes.push_back(text); }
  std::vector<std::string> boxes;
};

std::string Lang(int id) { return LangStr(id); }

// Starts from the kind's default record, so a case lists just the values that matter to it. The
// first number of a pair is an offset in the record, not a control id. The selector goes in last,
// at the place the kind's layout gives; the tests pass 0 for a circle pocket.
DrvPatternRecord Record(CycleKind kind, std::initializer_list<std::pair<int, float>> values, uint16_t selector = 1) {
  DrvPatternRecord r = DefaultCycleRecord(kind);
  for (auto [offset, v] : values) SetCycleValue(r, offset, v);
  SetCycleSelector(CycleLayoutOf(kind), r, selector);
  return r;
}

// ---- records, checks and the file, without a window ----

class CycleRecords : public ::testing::Test {
 protected:
  // `root` is a member, so it is already built when this runs and still exists during TearDown.
  void SetUp() override { ResetDataRootForTest(); }
  void TearDown() override { ResetDataRootForTest(); }
  TempCeRoot root;
};

// The tool is held against the narrowest opening it must enter. A tool of 6 does not fit a 20 by 5
// pocket; in a circle of radius 2 a tool of 4 passes, since it equals the diameter, and 5 is
// refused. Frames follow this with selector 1, the inner side; with selector 2 the tool runs
// outside and the same sizes pass.
TEST_F(CycleRecords, ChecksBeforeAnythingIsSent) {
  using K = CycleKind;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    K kind;
    // The list merely refers to its values. They live as long as `cases` because they are
    // initialised in place, so go through the table by reference.
    std::initializer_list<std::pair<int, float>> values;
    uint16_t selector;
    int message;
  } cases[] = {
      {"pocket that fits", K::RectPocket, {{12, 4}, {16, 2}, {20, 20}, {24, 10}, {28, -5}}, 1, 0},
      {"size of a million", K::RectPocket, {{20, 1000000}}, 1, kMsgCycleValueRange},
      {"tool of 0", K::RectPocket, {{12, 0}}, 1, kMsgCycleValueRange},
      {"start a million away", K::RectPocket, {{28, -1000000}}, 1, kMsgCycleValueRange},
      {"tool wider than the pocket", K::RectPocket, {{12, 6}, {16, 2}, {20, 20}, {24, 5}}, 1, kMsgCycleToolTooWide},
      {"step-over of 0", K::RectPocket, {{16, 0}}, 1, kMsgCycleValueRange},
      {"step-over above the tool", K::RectPocket, {{12, 2}, {16, 2.5f}, {20, 20}, {24, 20}}, 1, kMsgCycleStepOver},
      {"step-over equal to the tool", K::RectPocket, {{12, 2}, {16, 2}, {20, 20}, {24, 20}}, 1, 0},
      {"circle pocket that fits", K::CirclePocket, {{12, 4}, {16, 1}, {20, -30}, {24, 7}, {28, 2}}, 0, 0},
      {"tool wider than the circle", K::CirclePocket, {{12, 5}, {16, 1}, {28, 2}}, 0, kMsgCycleToolTooWide},
      {"NaN depth", K::CirclePocket, {{4, nan}}, 0, kMsgCycleValueRange},
      {"inner frame too narrow", K::RectFrame, {{12, 6}, {20, 20}, {24, 5}}, 1, kMsgCycleToolTooWide},
      {"outer frame round a thin part", K::RectFrame, {{12, 6}, {20, 20}, {24, 5}}, 2, 0},
      {"inner circle frame too small", K::CircleFrame, {{12, 3}, {28, 1}}, 1, kMsgCycleToolTooWide},
      {"outer circle frame", K::CircleFrame, {{12, 3}, {28, 1}}, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckCycleRecord(c.kind, Record(c.kind, c.values, c.selector)), c.message) << c.what;
}

// With a depth of 3, a layer of 0 or 0.0005 goes to the driver as 3, the whole depth at once,
// while 0.002 goes as it is. The replacement is made in the copy that CycleRecordForDriver
// returns.
TEST_F(CycleRecords, LayerRuleForTheDriverOnly) {
  struct Case {
    float perLayer, sent;
  } cases[] = {{0, 3}, {0.0005f, 3}, {0.002f, 0.002f}, {1.5f, 1.5f}};
  for (const Case& c : cases) {
    const DrvPatternRecord r = Record(CycleKind::CirclePocket, {{4, 3}, {8, c.perLayer}}, 0);
    const DrvPatternRecord sent = CycleRecordForDriver(CycleKind::CirclePocket, r);
    EXPECT_FLOAT_EQ(CycleValue(sent, 8), c.sent) << c.perLayer;
    EXPECT_FLOAT_EQ(CycleValue(r, 8), c.perLayer);  // the file keeps it as typed
    uint32_t head;
    std::memcpy(&head, &sent, 4);
    EXPECT_EQ(head, 0u);  // a circle pocket's first four bytes
  }
  // A frame sends no step-over whatever the record holds.
  DrvPatternRecord frame = Record(CycleKind::RectFrame, {}, 2);
  // The 7 is planted so that the zero below must come from CycleRecordForDriver and cannot be a
  // default that was zero already.
  SetCycleValue(frame, 16, 7);
  EXPECT_EQ(CycleValue(CycleRecordForDriver(CycleKind::RectFrame, frame), 16), 0);
}

TEST_F(CycleRecords, FileRoundTripAndLoadingRules) {
  // Nothing stored: the defaults.
  for (int k = 0; k < kCycleCount; ++k) {
    const auto kind = static_cast<CycleKind>(k);
    const DrvPatternRecord loaded = LoadCycleRecord(kind), defaults = DefaultCycleRecord(kind);
    EXPECT_EQ(std::memcmp(&loaded, &defaults, sizeof(DrvPatternRecord)), 0) << k;
  }
  // The place in the array decides which cycle a record belongs to, so the entries follow the
  // order of CycleKind. Saving must succeed even with the bad values among them: a size of
  // 2000000, a tool of 0, a radius of 0 and an infinite depth.
  std::array<DrvPatternRecord, kCycleCount> records = {
      Record(CycleKind::RectPocket,
             {{4, 2}, {8, 0.5f}, {12, 3}, {16, 1}, {20, 2000000}, {24, 40}, {28, -5}, {32, 7}}, 2),
      Record(CycleKind::CirclePocket, {{12, 0}, {20, -12}, {24, 3}, {28, 0}}, 0),
      Record(CycleKind::RectFrame, {{12, 6}, {20, 30}, {24, 20}, {28, -1}}, 1),
      Record(CycleKind::CircleFrame, {{4, std::numeric_limits<float>::infinity()}, {28, 15}}, 1),
  };
  ASSERT_TRUE(SaveCycleRecords(records));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadWholeFile(GetProcessCoordPath(), &bytes));
  ASSERT_EQ(bytes.size(), 143u);
  EXPECT_EQ(bytes[140], '8');
  EXPECT_EQ(bytes[141], '8');
  EXPECT_EQ(bytes[142], 0);

  // Loading repairs value by value: the size of 2000000 comes back as 1, while the layer of 0.5
  // and the selector of the same record are kept.
  const DrvPatternRecord rp = LoadCycleRecord(CycleKind::RectPocket);
  EXPECT_EQ(CycleSelector(CycleLayoutOf(CycleKind::RectPocket), rp), 2);
  EXPECT_FLOAT_EQ(CycleValue(rp, 8), 0.5f);
  EXPECT_FLOAT_EQ(CycleValue(rp, 20), 1);   // a size the page cannot have
  EXPECT_FLOAT_EQ(CycleValue(rp, 28), -5);  // a negative corner is kept
  const DrvPatternRecord cp = LoadCycleRecord(CycleKind::CirclePocket);
  EXPECT_FLOAT_EQ(CycleValue(cp, 12), 1);
  EXPECT_FLOAT_EQ(CycleValue(cp, 20), -12);
  EXPECT_FLOAT_EQ(CycleValue(cp, 28), 1);
  EXPECT_EQ(CycleSelector(CycleLayoutOf(CycleKind::RectFrame), LoadCycleRecord(CycleKind::RectFrame)), 1);
  // An infinite depth comes back as 0, unlike a bad size, tool or radius, which comes back as 1.
  EXPECT_FLOAT_EQ(CycleValue(LoadCycleRecord(CycleKind::CircleFrame), 4), 0);

  // A wrong trailer: the file goes and the defaults come back.
  bytes[10] ^= 0xFF;
  // Byte 10 lies well before the trailer at 140. Changing that one byte is enough for the load to
  // reject the whole file, not just the record it belongs to.
  ASSERT_TRUE(plat::WriteFileAtomic(GetProcessCoordPath(), std::string(bytes.begin(), bytes.end())));
  // The stored tool was 6, so 1 can only be the default. This load is also what removes the file,
  // so it has to come before the check that the file is gone.
  EXPECT_FLOAT_EQ(CycleValue(LoadCycleRecord(CycleKind::RectFrame), 12), 1);
  EXPECT_FALSE(plat::FileExists(GetProcessCoordPath()));
}

// ---- the dialogs on the frame and the simulated machine ----

class Cycles : public RunFrame {
 protected:
  // The frame installs its own sink at start-up: the test's boxes go to
  // the test instead.
  void Start() {
    // TearDown puts back `previousSink`, which is set here, so each test calls Start before
    // anything else.
    RunFrame::Start();
    previousSink = SetUiSink(&sink);
  }
  void TearDown() override {
    // Removes dialogs that a failed assertion left open. Dialogs() returns a separate list, so
    // deleting them does not disturb the loop.
    for (CDlgAdvProcess* d : Dialogs()) delete d;
    SetUiSink(previousSink);
    RunFrame::TearDown();
  }
  std::vector<CDlgAdvProcess*> Dialogs() {
    std::vector<CDlgAdvProcess*> out;
    // Looks at the frame's direct children and skips hidden ones, so a dialog that is closed but
    // not yet deleted does not count as open.
    for (QWidget* w : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (auto* d = dynamic_cast<CDlgAdvProcess*>(w); d && d->isVisible()) out.push_back(d);
    return out;
  }
  CDlgAdvProcess* Open() {
    frame->OnCommand(32798);
    // Qt keeps children in the order they were added, so the last one is the dialog just opened
    // even when an earlier one is still there. The result is null when none opened, which is why
    // callers assert on it.
    auto dialogs = Dialogs();
    return dialogs.empty() ? nullptr : dialogs.back();
  }
  void Fill(CDlgAdvProcess* dlg, int tab, std::initializer_list<std::pair<int, const char*>> texts) {
    // The tab's handler is called by hand after the selection, so that the page is on show before
    // its fields are written. An empty `texts` just switches the page. setText works without key
    // presses, so texts a key filter might drop still reach the page's own checks.
    dlg->Tabs()->SetCurSel(tab);
    dlg->OnTabChange(tab);
    for (auto [id, text] : texts)
      plat::GetDlgItemAs<QLineEdit>(dlg->Page(tab), id)->setText(QString::fromUtf8(text));
  }
  // The monitor's runs over `ms` of machine time.
  void Machine(uint64_t ms) {
    // Time moves in steps of 20 ms with one monitor tick each: Machine(100) makes 5 ticks, and a
    // time that is no multiple of 20 is rounded up.
    for (uint64_t t = 0; t < ms; t += 20) {
      clock.Advance(20);
      frame->OnMachineTick();
      // Only where the tool is in the work (below the surface, Z 0).
      if (machine->Position(3) - (g_machinePos[2] - g_workPos[2]) > -1e-6) continue;
      // Machine position less work position gives the work zero in machine coordinates. With that
      // zero at Z -20, a tool at -21 is at work Z -1 and is recorded, while one at -20 is not. The
      // machine counts axes from 1, the arrays from 0.
      for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = std::min(lo[axis], machine->Position(axis + 1));
        hi[axis] = std::max(hi[axis], machine->Position(axis + 1));
      }
    }
  }
  // Counts in the command log, that is, since the last ClearCommandLog.
  int PatternCommands() { return Count(W(0x95)); }

  BoxSink sink;
  IUiSink* previousSink = nullptr;
  // The start values lie the wrong way round, so the first sample replaces them all. If the tool
  // never cuts, they stay and the checks of the extent fail.
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
};

TEST_F(Cycles, PageChecksRefuseBeforeAnythingReachesTheMachine) {
  Start();
  // The form of a text is checked before its value. A tool of "0" stops at the first check with
  // 40228, while "0.0" passes it and stops at the value range. Start and centre take no decimals
  // here, so "10.5" is refused there but starts the cycle as a radius. Forty digits make about
  // 1e40, beyond a float's 3.4e38, and must end in the range message.
  struct Case {
    const char* what;
    int tab;
    // Must not be empty: the Enter key below goes to the field named in the first pair.
    std::initializer_list<std::pair<int, const char*>> texts;
    int message;  // 0: the cycle starts
  } cases[] = {
      {"letters", 0, {{1143, "2a"}}, 40228},
      {"tool 0.0", 0, {{1145, "0.0"}}, kMsgCycleValueRange},
      {"tool 0", 0, {{1145, "0"}}, 40228},
      {"a size of two million", 0, {{1149, "2000000"}}, kMsgCycleValueRange},
      {"a size of forty digits", 0, {{1149, "9999999999999999999999999999999999999999"}}, kMsgCycleValueRange},
      {"a start X of forty digits", 0, {{1153, "-9999999999999999999999999999999999999999"}}, kMsgCycleValueRange},
      {"start X 10.5", 0, {{1153, "10.5"}}, 40228},
      {"tool wider than the pocket", 0, {{1145, "5"}, {1146, "1"}, {1149, "20"}, {1151, "4"}}, kMsgCycleToolTooWide},
      {"step-over above the tool", 0, {{1145, "2"}, {1146, "3"}, {1149, "20"}, {1151, "20"}}, kMsgCycleStepOver},
      {"centre X 10.5", 1, {{1172, "10.5"}}, 40228},
      {"radius 10.5 with a fitting tool", 1, {{1166, "2"}, {1167, "1"}, {1175, "10.5"}}, 0},
  };
  for (const Case& c : cases) {
    CDlgAdvProcess* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    Fill(dlg, c.tab, c.texts);
    // Cleared after the fields are filled, so the empty log below covers Enter and Execute alone.
    machine->ClearCommandLog();
    sink.boxes.clear();
    // Enter in a page's edit starts nothing and closes nothing.
    QTest::keyClick(plat::GetDlgItem(dlg->Page(c.tab), c.texts.begin()->first), Qt::Key_Return);
    EXPECT_TRUE(Codes().empty()) << c.what;
    EXPECT_TRUE(dlg->isVisible() && dlg->Page(c.tab)->isVisible()) << c.what;
    dlg->OnExecute();
    if (c.message) {
      EXPECT_EQ(sink.boxes, std::vector<std::string>{Lang(c.message)}) << c.what;
      EXPECT_TRUE(Codes().empty()) << c.what << ": nothing sent";
      // 3 is RunState::Idle; the 11 of the other branch is RunState::CommandExecution.
      EXPECT_EQ(frame->m_runCtl.m_nRunState, 3) << c.what;
      // A refused Execute leaves the dialog open, so the test closes it. After a successful one
      // the dialog has closed itself, and the other branch has no such call.
      dlg->OnCloseDialog();
    } else {
      EXPECT_TRUE(sink.boxes.empty()) << c.what;
      EXPECT_EQ(PatternCommands(), 1) << c.what;
      EXPECT_EQ(frame->m_runCtl.m_nRunState, 11) << c.what;
      frame->m_runCtl.StopRun();
      Machine(3000);
    }
    // The condition never holds, so this simply handles events for 5 ms, time for what the closing
    // left to the event loop.
    ProcessEventsUntil([] { return false; }, 5);
    EXPECT_TRUE(Dialogs().empty()) << c.what;
  }
  EXPECT_EQ(g_dialogOpen, 0);
}

TEST_F(Cycles, PagesInTheOtherLanguages) {
  Start();
  for (int language : {1, 2, 4}) {
    // Set before the dialog is opened, so that its title and pages are built in this language.
    g_language = language;
    CDlgAdvProcess* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), Text(40514));
    for (int tab = 0; tab < kCycleCount; ++tab) {
      Fill(dlg, tab, {});
      SaveScreen(dlg, QString("cycles_lang%1_tab%2").arg(language).arg(tab));
    }
    dlg->OnCloseDialog();
    ProcessEventsUntil([] { return false; }, 5);
  }
  g_language = 0;
}

TEST_F(Cycles, ExecuteOutsideIdleOrUnhomedSendsNothing) {
  Start();
  CDlgAdvProcess* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(g_dialogOpen, 1);
  machine->ClearCommandLog();
  for (int state : {1, 2, 11, 5}) {
    // In these states Execute must return without a command and without a box; the refusal with a
    // message comes only with the homing check below.
    frame->m_runCtl.SetRunState(StateNo(state));
    dlg->OnExecute();
    EXPECT_TRUE(Codes().empty()) << state;
    EXPECT_TRUE(sink.boxes.empty()) << state;
  }
  frame->m_runCtl.SetRunState(RunState::Idle);
  frame->m_params.SetInt(41000, 1);
  // Index 1 is the second axis. With parameter 41000 at 1, one axis that is not homed is enough
  // for the refusal.
  g_axisHomed[1] = 0;
  dlg->OnExecute();
  EXPECT_EQ(sink.boxes, std::vector<std::string>{Lang(40323)});
  EXPECT_TRUE(Codes().empty());
  g_axisHomed[1] = 1;

  // Two openings give two dialogs; Close saves what the pages took in,
  // not what was typed since.
  CDlgAdvProcess* second = Open();
  EXPECT_NE(second, dlg);
  EXPECT_EQ(Dialogs().size(), 2u);
  second->OnCloseDialog();
  Fill(dlg, 2, {{1182, "7"}});
  dlg->OnCloseDialog();
  ProcessEventsUntil([] { return false; }, 5);
  EXPECT_TRUE(Dialogs().empty());
  // The 7 typed above was never executed, so the tool of the saved record is still the default 1.
  EXPECT_FLOAT_EQ(CycleValue(LoadCycleRecord(CycleKind::RectFrame), 12), 1);
  EXPECT_EQ(g_dialogOpen, 0);
}

TEST_F(Cycles, EachCycleIsMachinedWhereItsGeometrySays) {
  Start();
  overlay->Set([](StatusOverlay& o) { o.inputClear = 0; });
  // Work zero in the middle of the table, so that negative places stay
  // clear of the origin switches.
  frame->m_activeOffset[0] = 100;
  frame->m_activeOffset[1] = 100;
  Monitor(5);
  struct Case {
    const char* name;
    int tab;
    std::initializer_list<std::pair<int, const char*>> texts;
    int radio;  // 0: the page's own choice
    uint16_t pattern;
    // The tool centre stays half a tool inside a pocket: start X -5, size 20 and tool 4 give -5 +
    // 2 = -3 to -5 + 20 - 2 = 13. The circle pocket gives 10 - (8 - 2) = 4 to 16. The outer frame
    // goes half a tool outside, -2 to 22, and the inner circle frame with radius 10 and tool 2
    // reaches 9.
    double x0, x1, y0, y1, depth;  // the tool centre's extent in work coordinates
  } cases[] = {
      {"rect_pocket",
       0,
       {{1143, "2"}, {1144, "1"}, {1145, "4"}, {1146, "2"}, {1149, "20"}, {1151, "10"}, {1153, "-5"}, {1154, "3"}},
       1155,
       0x80,
       -3,
       13,
       5,
       11,
       -2},
      {"circle_pocket",
       1,
       {{1164, "1"}, {1165, "0"}, {1166, "4"}, {1167, "2"}, {1172, "10"}, {1173, "-10"}, {1175, "8"}},
       0,
       0x82,
       4,
       16,
       -16,
       -4,
       -1},
      {"rect_frame",
       2,
       {{1180, "1.5"}, {1181, "1"}, {1182, "4"}, {1185, "20"}, {1187, "10"}, {1191, "0"}, {1192, "0"}},
       1194,
       0x81,
       -2,
       22,
       -2,
       12,
       -1.5},
      {"circle_frame",
       3,
       {{1199, "1"}, {1200, "0"}, {1201, "2"}, {1203, "0"}, {1206, "0"}, {1208, "10"}},
       1210,
       0x83,
       -9,
       9,
       -9,
       9,
       -1},
  };
  for (const Case& c : cases) {
    CDlgAdvProcess* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    Fill(dlg, c.tab, c.texts);
    if (c.radio) plat::GetDlgItemAs<QRadioButton>(dlg->Page(c.tab), c.radio)->click();
    SaveScreen(dlg, QString("cycles_page_") + c.name);
    double origin[3];
    // The work zero in machine coordinates, taken while the machine stands still. The extents are
    // recorded in machine coordinates, and subtracting this makes them comparable with the table.
    for (int i = 0; i < 3; ++i) origin[i] = g_machinePos[i] - g_workPos[i];
    machine->ClearCommandLog();
    // Without this the extent of the cycle before would remain: the 22 of the rectangle frame
    // would hide the 9 of the circle frame.
    std::fill(std::begin(lo), std::end(lo), 1e9);
    std::fill(std::begin(hi), std::end(hi), -1e9);
    dlg->OnExecute();
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 11) << c.name;
    EXPECT_EQ(Count(W(0x94)), 1) << c.name;
    // The run start's command set goes out before the pattern.
    const auto codes = Codes();
    // If the run block was not sent, find returns the end and the comparison below fails.
    const auto block = std::find(codes.begin(), codes.end(), W(DRV_RUN_BLOCK));
    const auto pattern = std::find(codes.begin(), codes.end(), W(0x95));
    EXPECT_LT(block - codes.begin(), pattern - codes.begin()) << c.name;
    // At most 4000 times 100 ms, or 400 s of machine time, so a cycle that never ends fails at the
    // next assertion instead of hanging the test.
    for (int i = 0; i < 4000 && frame->m_runCtl.m_nRunState != RunState::Idle; ++i) Machine(100);
    ASSERT_EQ(frame->m_runCtl.m_nRunState, 3) << c.name << " ends";
    EXPECT_EQ(Message(), Text(40284)) << c.name;
    // Where the machine went while cutting, in work coordinates.
    EXPECT_NEAR(lo[0] - origin[0], c.x0, 0.05) << c.name;
    // Positions are sampled every 20 ms, so a turning point can fall between two samples; 0.05
    // leaves room for that.
    EXPECT_NEAR(hi[0] - origin[0], c.x1, 0.05) << c.name;
    EXPECT_NEAR(lo[1] - origin[1], c.y0, 0.05) << c.name;
    EXPECT_NEAR(hi[1] - origin[1], c.y1, 0.05) << c.name;
    EXPECT_NEAR(lo[2] - origin[2], c.depth, 1e-3) << c.name;
    // It ends above the work, inside the area it cut.
    EXPECT_GT(machine->Position(3) - origin[2], 0) << c.name;
    EXPECT_GE(machine->Position(1) - origin[0], c.x0 - 1e-3) << c.name;
    EXPECT_LE(machine->Position(1) - origin[0], c.x1 + 1e-3) << c.name;
    SaveScreen(frame.get(), QString("cycles_machined_") + c.name);
  }
  // The values of the last run are kept for the next opening.
  EXPECT_FLOAT_EQ(CycleValue(LoadCycleRecord(CycleKind::CircleFrame), 28), 10);
  EXPECT_EQ(CycleSelector(CycleLayoutOf(CycleKind::CircleFrame), LoadCycleRecord(CycleKind::CircleFrame)), 1);
}

TEST_F(Cycles, KeepOpenLetsTheHotKeysWorkWhileTheCycleRuns) {
  Start();
  // Written before the dialog opens: the text has to survive both the opening and an Execute that
  // keeps the dialog open.
  plat::WriteFileAtomic(GetProcessCoordPath(), std::string("untouched"));
  CDlgAdvProcess* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(g_dialogOpen, 1);
  dlg->KeepOpen()->setChecked(true);
  dlg->OnExecute();
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 11);
  EXPECT_TRUE(dlg->isVisible());
  // The mark is already 0 although the dialog is still visible, so it does not tell whether a
  // dialog is on the screen.
  EXPECT_EQ(g_dialogOpen, 0);
  std::string kept;
  ASSERT_TRUE(plat::ReadWholeFile(GetProcessCoordPath(), &kept));
  EXPECT_EQ(kept, "untouched");  // a trailer-less file of another writer
  machine->ClearCommandLog();
  dlg->OnExecute();  // the cycle runs: a second Execute does nothing
  EXPECT_TRUE(Codes().empty());
  frame->m_runCtl.StopRun();
  dlg->OnCloseDialog();
  // The mark was cleared by Execute, and closing must not take it down a second time.
  EXPECT_EQ(g_dialogOpen, 0);
}

// Alt+E executes and Alt+C closes the dialog from every field of its four
// pages, once a press, and neither letter lands in the field.
TEST_F(Cycles, AltEAndAltCWorkFromEveryFieldOfEveryPage) {
  Start();
  for (int tab = 0; tab < kCycleCount; ++tab) {
    SCOPED_TRACE(tab);
    CDlgAdvProcess* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    dlg->Tabs()->SetCurSel(tab);
    dlg->OnTabChange(tab);
    const QList<QLineEdit*> edits = dlg->Page(tab)->findChildren<QLineEdit*>();
    ASSERT_FALSE(edits.isEmpty());
    for (QLineEdit* edit : edits) {
      const QString kept = edit->text();
      // A value the page refuses: Execute shows the refusal once and sends nothing.
      edit->setText(QStringLiteral("x"));
      edit->setFocus();
      machine->ClearCommandLog();
      sink.boxes.clear();
      QTest::keyClick(edit, Qt::Key_E, Qt::AltModifier);
      // The button's own Alt+E, when the window is active, clicks it a
      // moment later; in a field the page asks the dialog.
      ProcessEventsUntil([&] { return !sink.boxes.empty(); }, 1000);
      // The wait above ends with the first box. These 20 ms give a second one, from the button's
      // own shortcut, time to appear and fail the comparison.
      ProcessEventsUntil([] { return false; }, 20);
      EXPECT_EQ(sink.boxes, std::vector<std::string>{Lang(40228)}) << plat::GetDlgCtrlID(edit);
      EXPECT_EQ(edit->text(), QStringLiteral("x")) << plat::GetDlgCtrlID(edit);
      EXPECT_TRUE(Codes().empty());
      EXPECT_TRUE(dlg->isVisible());
      // Puts the good value back, so that the next refusal comes from the next field alone.
      edit->setText(kept);
    }
    if (tab == 1) SaveScreen(dlg, "cycles_alt_keys_page");
    // Alt+C closes it, whichever field has the focus.
    edits.back()->setFocus();
    QTest::keyClick(edits.back(), Qt::Key_C, Qt::AltModifier);
    ProcessEventsUntil([&] { return Dialogs().empty(); }, 1000);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(g_dialogOpen, 0);
  }
  // Values that fit: Alt+E starts the cycle.
  CDlgAdvProcess* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  Fill(dlg, 1, {{1166, "2"}, {1167, "1"}, {1175, "10.5"}});
  sink.boxes.clear();
  QTest::keyClick(plat::GetDlgItem(dlg->Page(1), 1166), Qt::Key_E, Qt::AltModifier);
  // The button may click a moment after the key, so the test waits for the state instead of
  // checking it at once.
  ProcessEventsUntil([&] { return frame->m_runCtl.m_nRunState == RunState::CommandExecution; }, 1000);
  EXPECT_TRUE(sink.boxes.empty());
  EXPECT_EQ(PatternCommands(), 1);
  EXPECT_EQ(frame->m_runCtl.m_nRunState, 11);
  frame->m_runCtl.StopRun();
  Machine(3000);
}

// ---- the run-range dialog ----

class RunRange : public Cycles {
 protected:
  // Opens the advanced start and answers the dialog.
  void Answer(const std::function<void(CDlgExecRange&)>& fill) {
    // The handler is set before the command, because OnCommand does not return until the modal
    // dialog is closed.
    OnNextModal([&](QWidget* w) {
      auto* dlg = dynamic_cast<CDlgExecRange*>(w);
      ASSERT_NE(dlg, nullptr);
      SaveScreen(dlg, "cycles_run_range");
      fill(*dlg);
      // A refused OK leaves the dialog open; without the cancel the command would not return.
      if (dlg->isVisible()) dlg->OnCancel();
    });
    frame->OnCommand(32797);
  }
  // With `edit` 0 only the radio button is clicked, and `text` may then be null.
  static void Set(CDlgExecRange& dlg, int radio, int edit, const char* text) {
    plat::GetDlgItemAs<QRadioButton>(&dlg, radio)->click();
    if (edit) plat::GetDlgItemAs<QLineEdit>(&dlg, edit)->setText(QString::fromUtf8(text));
  }
};

TEST_F(RunRange, LinesAreCheckedAndStored) {
  Start();
  // Start and end must differ and lie within the file. 4294967396 is 2^32 + 100: cut to 32 bits it
  // would be 100, a good line, so it must be refused before any such cut.
  struct Case {
    const char* what;
    int current, lines;
    // 0 leaves the dialog's own choice, which is the current line when there is one.
    int startRadio;
    const char* start;
    int endRadio;
    const char* end;
    int message, rangeStart, rangeEnd;
  } cases[] = {
      {"line 100 to the end", 0, 4000, 1131, "100", 1134, nullptr, 0, 101, 0x7FFFFFFF},
      {"file start to line 50", 0, 4000, 1130, nullptr, 1135, "50", 0, 0, 50},
      {"start and end equal", 0, 4000, 1131, "100", 1135, "100", 40297, -1, -1},
      {"end beyond the file", 0, 4000, 1131, "10", 1135, "5000", 40434, -1, -1},
      {"start beyond the file", 0, 4000, 1131, "5000", 1134, nullptr, 40434, -1, -1},
      {"a line that wraps 32 bits", 0, 4000, 1131, "4294967396", 1134, nullptr, 40434, -1, -1},
      {"the current line preselected", 250, 4000, 0, nullptr, 1134, nullptr, 0, 251, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    frame->m_nProgramLines = c.lines;
    g_currentLine = c.current;
    // -1 stands for no range, so a refused answer can be seen to have left it alone.
    frame->m_nRangeStart = -1;
    frame->m_nRangeEnd = -1;
    sink.boxes.clear();
    int started = 0;
    Answer([&](CDlgExecRange& dlg) {
      if (c.current) {
        EXPECT_TRUE(plat::GetDlgItemAs<QRadioButton>(&dlg, 1131)->isChecked());
        EXPECT_EQ(plat::GetDlgItemText(&dlg, 1132), QString::number(c.current));
      }
      if (c.startRadio) Set(dlg, c.startRadio, c.start ? 1132 : 0, c.start);
      Set(dlg, c.endRadio, c.end ? 1136 : 0, c.end);
      EXPECT_EQ(plat::GetDlgItemText(&dlg, 1136).isEmpty(), false);
      // The run start itself is the run controller's: count it, do not run it.
      frame->m_runCtl.SetRunState(RunState::Idle);
      dlg.OnOK();
      // Read inside the handler, right after OK, because StopRun on the next line changes the
      // state.
      started = frame->m_runCtl.m_nRunState == RunState::AutoRun;
      if (started) frame->m_runCtl.StopRun();
    });
    if (c.message) {
      EXPECT_EQ(sink.boxes, std::vector<std::string>{Lang(c.message)}) << c.what;
      EXPECT_EQ(frame->m_nRangeStart, -1) << c.what;
    } else {
      EXPECT_TRUE(sink.boxes.empty()) << c.what;
      EXPECT_TRUE(started) << c.what;
    }
    Monitor(200);
  }
  g_currentLine = 0;
  EXPECT_EQ(frame->m_bExecRangeOpen, 0);
}

TEST_F(RunRange, ARangeRunMachinesOnlyItsLines) {
  Start();
  overlay->Set([](StatusOverlay& o) { o.inputClear = 0; });
  const std::string folder = frame->m_progFiles.CurrentFolder();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // it is loaded.
  std::ofstream(root.host(folder + "range.nc"), std::ios::binary)
      << "G90G54G17\nG0X0Y0Z5\nG1Z-1F600\nG1X10\nG1Y10\nG1X20\nG1Y20\nG1X30\nG0Z5\nM30\n";
  ASSERT_EQ(frame->m_progFiles.LoadSelectedProgram("range.nc", folder), 1);
  Monitor(50);
  g_currentLine = 0;
  Answer([&](CDlgExecRange& dlg) {
    Set(dlg, 1131, 1132, "4");
    Set(dlg, 1135, 1136, "6");
    dlg.OnOK();
  });
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 1);
  int lowest = 1 << 30, highest = 0;
  for (int i = 0; i < 3000 && frame->m_runCtl.m_nRunState == RunState::AutoRun; ++i) {
    Machine(100);
    // The line is 0 until the run reports one, and that 0 would spoil `lowest`.
    if (g_currentLine > 0) {
      lowest = std::min(lowest, g_currentLine.load());
      highest = std::max(highest, g_currentLine.load());
    }
  }
  ASSERT_EQ(frame->m_runCtl.m_nRunState, 3);
  EXPECT_GE(lowest, 5);
  EXPECT_LE(highest, 6);
  // Lines 5 and 6 (G1 Y10, G1 X20) were machined, line 7 (G1 Y20) was not.
  EXPECT_NEAR(hi[0], 20, 0.05);
  EXPECT_LT(hi[1], 10.05);
}

}  // namespace
