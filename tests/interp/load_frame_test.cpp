// Loading programs through the main frame on the simulated machine: the
// monitor's pending load end to end, failed loads that leave the loaded
// program as it was, HPGL loads, refusals, and the statistics dialog.

#include <gtest/gtest.h>
#include "tests/testsupport/runstatenumbers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <cstring>
#include <fstream>

#include "control/globals.h"
#include "control/statefiles.h"
#include "app/mainframe.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "driver/drv.h"
#include "driver/drvcodes.h"
#include "interp/progerror.h"
#include "params/passwords.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "simmachine/simmachine.h"
#include "tests/interp/eng_writer.h"
#include "tests/app/simframefixture.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

namespace {

// Eight characters without a terminator. SetUp copies them into g_filePassword, so a program
// protected with the same bytes loads, while one protected with eight nines is refused with
// kProgErrPassword.
const EngPassword kPassword = {'1', '2', '3', '4', '5', '6', '7', '8'};

// Each test gets a started frame on an installed machine, writes its programs into the frame's
// current folder and compares snapshots of what a load left behind.
class FrameLoad : public SimFrameFixture {
 protected:
  void SetUp() override {
    InstallMachine("\\硬盘2");
    ASSERT_NO_FATAL_FAILURE(StartFrame());
    // The condition is never true, so events are processed up to the limit of 30 instead of until
    // something happens.
    ProcessEventsUntil([] { return false; }, 30);
    std::memcpy(g_filePassword, kPassword.data(), 8);
    // File names are appended to this directly, so it has to end with a separator; the tests
    // expect the loaded path to be exactly folder plus name.
    folder = frame->m_progFiles.CurrentFolder();
  }
  void TearDown() override { RemoveFrameAndMachine(); }
  void Put(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a load opens it. Binary mode keeps the line ends as the test wrote them.
    std::ofstream(root.host(folder + name), std::ios::binary) << text;
  }
  void PutBytes(const std::string& name, const engw::Bytes& b) { engw::WriteHostFile(root.host(folder + name), b); }
  // What a load leaves behind, byte for byte.
  struct Loaded {
    int type;
    std::string path, preview, title;
    int lines, size, tools;
    std::vector<uint8_t> index, toolFile, record;
    ToolIndexEntry firstTool;
    // The first tool entry is compared as raw bytes, any padding included, so it is stricter than
    // a comparison field by field.
    bool operator==(const Loaded& o) const {
      return type == o.type && path == o.path && preview == o.preview && title == o.title && lines == o.lines &&
             size == o.size && tools == o.tools && index == o.index && toolFile == o.toolFile &&
             record == o.record && std::memcmp(&firstTool, &o.firstTool, sizeof firstTool) == 0;
    }
  };
  // Gathers the state from the frame's members and widgets, the globals and the three files on
  // disk. The results of the file reads are not checked here, so a test that relies on file
  // contents must assert that they are not empty.
  Loaded State() {
    Loaded s;
    s.type = frame->m_nProgramType;
    s.path = frame->m_strProgramPath;
    s.preview = frame->m_dlgProgramView->Edit()->toPlainText().toStdString();
    s.title = frame->m_wndClockBar->InfoText().toStdString();
    s.lines = frame->m_nProgramLines;
    s.size = g_programSize;
    s.tools = g_toolEntryCount;
    plat::ReadWholeFile(GetBreakFilePath(), &s.index);
    plat::ReadWholeFile(GetToolIndexPath(), &s.toolFile);
    plat::ReadWholeFile(GetCurrentFileRecordPath(), &s.record);
    s.firstTool = frame->m_progFiles.ToolEntry(0);
    return s;
  }
  // Keeps the low 16 bits of each logged code, for comparison with the DRV_ constants: 0x00120034
  // would give 0x0034. There is one element per log entry, in the same order.
  std::vector<uint16_t> Commands() {
    std::vector<uint16_t> out;
    for (const auto& e : machine->CommandLog()) out.push_back(static_cast<uint16_t>(e.code & 0xFFFF));
    return out;
  }
  std::string Status() { return frame->m_wndMainToolBar->GetMessageStatic()->text().toStdString(); }

  std::string folder;
};

// Six written lines count as 7, because the line feed after M30 opens one more, empty line. The
// single tool change to T2 and the S9000 give the values expected from the index and tool files.
const char kProgram[] = "%\nG90G54\nT2M6\nG0X10Y20Z5\nG1Z-1F500S9000\nM30\n";

}  // namespace

TEST_F(FrameLoad, MonitorCarriesOutAPendingLoadEndToEnd) {
  Put("part.nc", kProgram);
  machine->ClearCommandLog();
  // Starts at 0 so that the -1 expected below must have been set by the load.
  g_importAndLoadPending = 0;
  g_pendingLoadPath = "part.nc";
  g_loadPending = 1;
  // Nothing calls the load directly; the ticks have to notice g_loadPending, carry the load out
  // and clear the flag.
  for (int i = 0; i < 6; ++i) frame->OnMachineTick();
  EXPECT_EQ(g_loadPending, 0);
  EXPECT_EQ(g_importAndLoadPending, -1);

  EXPECT_EQ(frame->m_nProgramType, 1);
  EXPECT_EQ(frame->m_strProgramPath, folder + "part.nc");
  EXPECT_EQ(frame->m_nProgramLines, 7);
  EXPECT_EQ(g_programSize, 7);
  EXPECT_EQ(g_loadedProgramName, "part.nc");
  EXPECT_EQ(frame->m_wndClockBar->InfoText(), "part.nc");
  EXPECT_TRUE(frame->m_dlgProgramView->Edit()->toPlainText().startsWith("%\nG90G54\nT2M6"));
  EXPECT_FALSE(frame->m_wndMainToolBar->GetProgressBar()->isVisible());
  EXPECT_EQ(frame->m_runCtl.BreakLine(), 0);
  EXPECT_EQ(frame->m_wEnableToolbar & 0x0100, 0) << "no resume from a breakpoint of the program before";

  std::vector<BreakpointRecord> records;
  ASSERT_TRUE(ReadBreakFile(GetBreakFilePath(), &records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].tool, 2);
  EXPECT_FLOAT_EQ(records[1].s, 9000);
  int stored = 0;
  std::vector<ToolIndexEntry> tools;
  ASSERT_TRUE(ReadToolIndexFile(GetToolIndexPath(), &stored, &tools));
  ASSERT_EQ(stored, 1);
  EXPECT_EQ(tools[0].tool, 2);
  EXPECT_EQ(frame->m_progFiles.ToolEntry(0).tool, 2);
  EXPECT_EQ(g_toolEntryCount, 1);
  CurrentFileRecord record;
  ASSERT_TRUE(ReadCurrentFileRecord(GetCurrentFileRecordPath(), &record));
  EXPECT_EQ(record.path, folder + "part.nc");
  EXPECT_EQ(record.lines, 7u);

  // The driver forgets the old program, then keeps the new size over restarts.
  const auto log = Commands();
  const auto reset = std::find(log.begin(), log.end(), DRV_RESET_PROGRAM);
  ASSERT_NE(reset, log.end());
  // The search starts at the reset, so a restart command logged before it does not satisfy the
  // test.
  const auto restart = std::find(reset, log.end(), DRV_RESTART_VALUES);
  ASSERT_NE(restart, log.end());
  const auto entries = machine->CommandLog();
  // An index into Commands() is also an index into the command log, as long as nothing is sent to
  // the driver between the two calls.
  const auto& entry = entries[static_cast<size_t>(restart - log.begin())];
  int32_t size = 0;
  // The program size is the four bytes at offset 8 of the command's input.
  std::memcpy(&size, entry.input.data() + 8, 4);
  EXPECT_EQ(size, 7);
  SaveScreen(frame.get(), "load_frame_loaded");
}

TEST_F(FrameLoad, FailedLoadKeepsTheLoadedProgram) {
  Put("good.nc", kProgram);
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("good.nc"), 1);
  const Loaded before = State();
  // Without these two checks, files that were missing both before and after would compare as equal
  // and prove nothing.
  ASSERT_FALSE(before.index.empty());
  ASSERT_FALSE(before.record.empty());

  engw::Header51x h;
  const auto eng = engw::WriteEng518(h, {{1, 0, {engw::P3{1, 1, -1}}}});
  PutBytes("locked.eng", engw::Protect(eng, {'9', '9', '9', '9', '9', '9', '9', '9'}));
  // The same program without its last four bytes, so it opens but ends too early.
  PutBytes("cut.eng", engw::Bytes(eng.begin(), eng.end() - 4));
  Put("empty.nc", "");
  struct Case {
    const char* name;
    std::string status;
  } cases[] = {
      {"gone.nc", ProgramErrorText(kProgErrOpen, 0, 0)},
      {"locked.eng", ProgramErrorText(kProgErrPassword, 0, 0)},
      {"cut.eng", LangStr(40360)},
      {"empty.nc", LangStr(40449)},
      {"notes.txt", LangStr(40467)},
  };
  // Every case is compared with the one snapshot taken after good.nc, so damage done by an earlier
  // failure would also show in the later ones. notes.txt is never written, yet its status differs
  // from that of the equally absent gone.nc: the kind of file is refused before a failed open is
  // reported.
  for (const auto& c : cases) {
    machine->ClearCommandLog();
    g_importAndLoadPending = 0;
    EXPECT_EQ(frame->m_progFiles.LoadImportedProgram(c.name), 0) << c.name;
    EXPECT_TRUE(State() == before) << c.name << ": the loaded program changed";
    EXPECT_EQ(Status(), c.status) << c.name;
    const auto log = Commands();
    EXPECT_EQ(std::count(log.begin(), log.end(), DRV_RESET_PROGRAM), 0) << c.name << ": the driver was reset";
    EXPECT_EQ(g_importAndLoadPending, -1) << c.name;
    EXPECT_FALSE(frame->m_wndMainToolBar->GetProgressBar()->isVisible()) << c.name;
  }
  // The same program as locked.eng under the matching password loads, which shows that the
  // password alone caused the refusal above.
  PutBytes("open.eng", engw::Protect(eng, kPassword));
  EXPECT_EQ(frame->m_progFiles.LoadImportedProgram("open.eng"), 1);
  EXPECT_EQ(frame->m_nProgramType, 7);
}

TEST_F(FrameLoad, HpglLoadLeavesNoIndexOrSizeOfTheProgramBefore) {
  Put("good.nc", kProgram);
  Put("sign.HPGL", "IN;PU0,0;PD100,0;\n");
  // A G-code program goes first so that there is an index, a size and a tool entry for the HPGL
  // load to remove.
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("good.nc"), 1);
  ASSERT_TRUE(plat::FileExists(GetBreakFilePath()));
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("sign.HPGL"), 1);
  EXPECT_EQ(frame->m_nProgramType, 4);
  EXPECT_FALSE(plat::FileExists(GetBreakFilePath()));
  EXPECT_EQ(frame->m_nProgramLines, 0);
  EXPECT_EQ(g_programSize, 0);
  EXPECT_EQ(g_toolEntryCount, 0);
  // Starts at -1, so the 0 below must come from the file. The tool index file stays and holds no
  // entries, whereas the break file is deleted.
  int stored = -1;
  std::vector<ToolIndexEntry> tools;
  ASSERT_TRUE(ReadToolIndexFile(GetToolIndexPath(), &stored, &tools));
  EXPECT_EQ(stored, 0);
  EXPECT_TRUE(frame->m_dlgProgramView->Edit()->toPlainText().isEmpty());
}

TEST_F(FrameLoad, RefusalsChangeNothing) {
  Put("a.nc", kProgram);
  Put("b.nc", kProgram);
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("a.nc"), 1);
  const Loaded before = State();
  // a.nc is the loaded program while this names b.nc. In run state 3 the two names therefore get
  // different messages, each beginning with the file name.
  frame->m_strProgramName = folder + "b.nc";
  struct Case {
    const char* name;
    int runState;
    std::string status;
  } cases[] = {
      {"b.nc", 1, LangStr(40322)},
      {"a.nc", 3, "a.nc" + LangStr(40319)},
      {"b.nc", 3, "b.nc" + LangStr(40320)},
  };
  for (const auto& c : cases) {
    frame->m_runCtl.SetRunState(StateNo(c.runState));
    EXPECT_EQ(frame->m_progFiles.LoadImportedProgram(c.name), 0) << c.status;
    EXPECT_EQ(Status(), c.status);
    EXPECT_TRUE(State() == before) << c.status;
  }
  // The run state has to be idle again before the last load, which is expected to succeed.
  frame->m_runCtl.SetRunState(RunState::Idle);
  frame->m_strProgramName.clear();
  // The editor's load takes a path; .tap programs load as type 0.
  Put("c.TAP", kProgram);
  EXPECT_EQ(frame->m_progFiles.LoadEditedProgram(folder + "c.TAP"), 1);
  EXPECT_EQ(frame->m_nProgramType, 0);
}

TEST_F(FrameLoad, StatisticsDialogShowsTheLoadedProgram) {
  engw::Header51x h;
  // The dialog shows three decimals: 30.12345 gives 30.123, and the size is 30.12345 + 1.5 =
  // 31.62345, shown as 31.623. As a float, -3.0005 lies slightly nearer zero, so it shows as
  // -3.000 and not -3.001.
  h.extent = {-1.5f, -2, -3.0005f, 30.12345f, 40, 0};
  PutBytes("shape.eng", engw::WriteEng518(h, {{1, 0, {engw::P3{1, 1, -1}}}}));
  ASSERT_EQ(frame->m_progFiles.LoadImportedProgram("shape.eng"), 1);
  ASSERT_NE(frame->m_dlgProgramStats, nullptr);
  // A dialog of the test's own; the frame's is only checked to exist. It is given its program
  // before it is run, and the checks read its controls while it is open.
  CDlgProgramStats dlg(frame.get());
  dlg.SetProgram(frame->m_nProgramType, frame->m_strProgramPath, g_loadedProgramName);
  RunModal<CDlgProgramStats>(dlg, [](CDlgProgramStats& d) {
    auto text = [&d](int id) { return plat::GetDlgItemText(&d, id).toStdString(); };
    EXPECT_EQ(text(1428), "shape.eng");
    EXPECT_EQ(text(1510), "Eng518");
    EXPECT_EQ(text(1439), "-1.500");
    EXPECT_EQ(text(1436), "30.123");
    EXPECT_EQ(text(1442), "31.623");
    EXPECT_EQ(text(1441), "-3.000");
    EXPECT_EQ(d.windowTitle().toStdString(), LangStr(40537));
    SaveScreen(&d, "program_stats");
    // Ends the modal loop; without it RunModal would have no answer from the test to return on.
    d.EndDialog(IDOK);
  });
}
