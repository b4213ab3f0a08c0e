/*
 * Checks how the control's saved state comes back at start: coordinates, tool list, work offsets,
 * tool origins, network settings, file password, the last program and the values the driver kept.
 * A test writes state files or a driver snapshot first, then calls a loader and looks at where the
 * values went: the frame, the g_ globals, the calls recorded in place of the window, and the
 * requests logged by the simulated machine. The fixture gives each test its own data root and
 * machine, but the globals outlive a test and are reset before each one. The command log also
 * holds earlier requests, so tests that count them clear it just before loading.
 */
#include "control/startupstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#include "control/globals.h"
#include "control/statefiles.h"
#include "common/crc32.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "driver/drv.h"
#include "params/passwords.h"
#include "platform/system/files.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/tempcefs.h"

namespace {

// Takes the place of the window and records what the loaders tell it. Start values such as -1 mean
// that no call came, which differs from a call that passed 0 or false.
struct RecordingTargets : IStartupTargets {
  void SetG00FixedSpeedCheck(bool on) override { g00Check = on ? 1 : 0; }
  // Kept by index, so writing an entry twice counts once and the map's size is the number of
  // different entries set.
  void SetToolEntry(int index, const ToolIndexEntry& e) override { tools[index] = e; }
  void SetTitleInfo(const std::string& t) override { title = t; }
  void AppendProgramPreview(const std::string& t) override { preview.push_back(t); }
  void SetStartLine(int line, int tool, bool reset) override {
    startLine = line;
    startTool = tool;
    startReset = reset;
  }
  // A negative engType plays an .eng file whose header is not recognised: the answer is false and
  // *type is left alone.
  bool GetEngSubType(int* type, const std::string&) override {
    if (engType < 0) return false;
    *type = engType;
    return true;
  }
  void ShowStatus(const std::string& t) override { status.push_back(t); }

  int g00Check = -1;
  std::map<int, ToolIndexEntry> tools;
  std::string title;
  std::vector<std::string> preview;
  int startLine = -1, startTool = -1;
  bool startReset = true;
  int engType = -1;
  std::vector<std::string> status;
};

class StartupState : public ::testing::Test {
 protected:
  // The order matters: the data root is reset before folders are made in it, and the simulated
  // machine is installed before DrvOpen looks for a device. The tool count is zeroed by hand
  // because a tool list with count 0 leaves the old count standing, so a value from an earlier
  // test could come through.
  void SetUp() override {
    ResetDataRootForTest();
    plat::CreateDirectory("\\硬盘2");
    CreateDataFolders();
    machine = SimMachine::Install(clock, root.dir() + "/sim.state");
    ASSERT_TRUE(DrvOpen());
    ResetCoreGlobals();
    g_toolEntryCount = 0;
    g_language = 0;
  }
  // The driver is closed while its machine is still installed. The data root is reset so that the
  // next test does not go on with a path in this test's temporary folder.
  void TearDown() override {
    DrvClose();
    SimMachine::Uninstall();
    ResetDataRootForTest();
  }
  // Leaves a snapshot in the driver as an earlier session would, for the loaders to read back. The
  // fixed values differ from one another, so that a mix-up shows; machinePos[5] is set so that a
  // test can see it is not taken over.
  void KeepInDriver(uint32_t line, uint32_t tool, uint32_t language, float x = 0) {
    DrvSnapshot s{};
    s.currentLine = line;
    s.currentTool = tool;
    s.language = language;
    s.machinePos[0] = x;
    s.machinePos[5] = 7.5f;
    s.programSize = 1234;
    s.piecesDone = 9;
    s.zHeadMask = 0x5;
    DrvWriteSnapshot(s);
  }
  // Only the low 16 bits of the code are compared, so requests match whatever their upper half
  // holds. The entries are copies and stay valid when the log is cleared later.
  std::vector<SimLogEntry> Sent(uint16_t command) {
    std::vector<SimLogEntry> out;
    for (auto& e : machine->CommandLog())
      if ((e.code & 0xFFFF) == command) out.push_back(e);
    return out;
  }

  // Declared first and therefore destroyed last, after the machine, whose state file lies in this
  // folder.
  TempCeRoot root;
  plat::ManualClock clock;
  std::shared_ptr<SimMachine> machine;
  FrameData frame;
  RecordingTargets targets;
};

}  // namespace

TEST_F(StartupState, CoordinatesAndTheG00Flag) {
  CoordinateFile c;
  c.workOrigin[0] = 10;
  c.activeOffset[2] = -3;
  c.zHeadOffset[6] = 1.5f;
  for (int flag : {1, 2}) {
    c.g00FixedSpeed = flag;
    ASSERT_TRUE(WriteCoordinateFile(GetCoordinatePath(), c));
    // Both the log and the recorded check box are reset on every pass; otherwise what flag 1 left
    // behind would count against flag 2.
    machine->ClearCommandLog();
    targets.g00Check = -1;
    LoadStartupState(frame, targets);
    EXPECT_FLOAT_EQ(frame.m_workOrigin[0], 10);
    EXPECT_FLOAT_EQ(frame.m_activeOffset[2], -3);
    EXPECT_FLOAT_EQ(frame.m_zHeadOffset[6], 1.5f);
    // A flag of 2 touches neither the check box nor the driver.
    EXPECT_EQ(targets.g00Check, flag == 1 ? 1 : -1);
    EXPECT_EQ(Sent(0x69).size(), flag == 1 ? 1u : 0u);
  }
}

TEST_F(StartupState, DamagedAndShortFilesGiveDefaultsAndANotice) {
  CoordinateFile c;
  c.workOrigin[0] = 10;
  ASSERT_TRUE(WriteCoordinateFile(GetCoordinatePath(), c));
  std::vector<uint8_t> bytes;
  plat::ReadWholeFile(GetCoordinatePath(), &bytes);
  // Changed after the trailer was written, so the file keeps its length but its CRC no longer
  // matches.
  bytes[5] ^= 0xFF;
  plat::WriteFileAtomic(GetCoordinatePath(), bytes);
  // A tool list that claims 100 entries but holds two.
  std::vector<uint8_t> tools(1 + 2 * 48, 0);
  // The file is one count byte followed by entries of 48 bytes, with the tool number at byte 40 of
  // each. The two tools are thus at offsets 41 and 89 of 97 bytes. The CRC is valid, so only the
  // count is wrong, and the loader has to limit it to the entries present.
  tools[0] = 100;
  tools[1 + 40] = 3;
  tools[1 + 48 + 40] = 4;
  WriteFileWithCrc(GetToolIndexPath(), tools);

  LoadStartupState(frame, targets);
  EXPECT_FLOAT_EQ(frame.m_workOrigin[0], 0);
  EXPECT_FALSE(plat::FileExists(GetCoordinatePath()));
  // One notice only, for the coordinates: the short tool list is cut to size without one.
  ASSERT_EQ(targets.status.size(), 1u);
  EXPECT_NE(targets.status[0].find("Coordinate.ini"), std::string::npos);
  EXPECT_EQ(g_toolEntryCount, 2);
  EXPECT_EQ(targets.tools.size(), 2u);
  EXPECT_EQ(targets.tools[1].tool, 4);
}

TEST_F(StartupState, DriverKeptValuesAndLanguage) {
  struct Case {
    // Values 1 and 4 are taken over; 5 and 0xFFFFFFFF are out of range and give language 0. The
    // other kept values are the same in each row, so checking them once after the loop is enough.
    uint32_t language;
    int expected;
  } cases[] = {{1, 1}, {4, 4}, {5, 0}, {0xFFFFFFFF, 0}};
  for (const auto& c : cases) {
    KeepInDriver(57, 3, c.language, 12.5f);
    LoadStartupState(frame, targets);
    EXPECT_EQ(g_language, c.expected) << c.language;
  }
  EXPECT_EQ(g_currentLine, 57);
  EXPECT_EQ(g_piecesDone, 9);
  EXPECT_EQ(g_programSize, 1234);
  EXPECT_EQ(g_toolSelection, 3);
  EXPECT_EQ(frame.m_wZHeadMask, 0x5);
  EXPECT_FLOAT_EQ(frame.m_axisPos[0], 12.5f);
  EXPECT_FLOAT_EQ(frame.m_axisPos[5], 0.0f);  // Z4 only with several Z axes
  // Without a tool list the first entry is tool 1 from line 0.
  ASSERT_EQ(targets.tools.count(0), 1u);
  EXPECT_EQ(targets.tools[0].tool, 1);
  g_language = 0;
}

// An intact list with count 0 differs from a missing one: no entry is set, not even the default
// tool 1, and the count from before stays.
TEST_F(StartupState, ToolListCountZeroKeepsTheCount) {
  g_toolEntryCount = 4;
  std::vector<uint8_t> tools(1, 0);
  WriteFileWithCrc(GetToolIndexPath(), tools);
  LoadStartupState(frame, targets);
  EXPECT_EQ(g_toolEntryCount, 4);
  EXPECT_TRUE(targets.tools.empty());
}

TEST_F(StartupState, LastProgramTypePreviewAndResumeLine) {
  plat::WriteFileAtomic("\\硬盘2\\ProcessFile\\part.PLT", std::string_view("IN;PU0,0;PD10,10;PU;"));
  plat::WriteFileAtomic("\\硬盘2\\ProcessFile\\sign.hpgl", std::string_view("IN;"));
  plat::WriteFileAtomic("\\硬盘2\\ProcessFile\\noext", std::string_view("G0X1\n"));
  // Sixty lines, more than the preview takes: the row for cut.nc expects it to stop at 50.
  std::string gcode;
  for (int i = 0; i < 60; ++i) gcode += "G01X" + std::to_string(i) + "\r\n";
  plat::WriteFileAtomic("\\硬盘2\\ProcessFile\\cut.nc", std::string_view(gcode));

  struct Case {
    const char* path;
    // Taken from the extension whatever its case, as part.PLT shows. A file without an extension
    // gives no program, even though it exists.
    int type;  // -1: no program current
    size_t previewPieces;
    // The start line lies 20 lines before the one the driver kept, but not below 0: 57 gives 37,
    // while 15 and 20 both give 0. Without a program it is 0 whatever was kept.
    uint32_t keptLine;
    int startLine;
  } cases[] = {
      {"\\硬盘2\\ProcessFile\\part.PLT", 3, 4, 15, 0}, {"\\硬盘2\\ProcessFile\\sign.hpgl", 4, 0, 57, 37},
      {"\\硬盘2\\ProcessFile\\cut.nc", 1, 50, 20, 0},  {"\\硬盘2\\ProcessFile\\noext", -1, 0, 57, 0},
      {"\\硬盘2\\ProcessFile\\gone.nc", -1, 0, 57, 0},  // deleted since: forgotten quietly
  };
  for (const auto& c : cases) {
    RecordingTargets t;
    FrameData f;
    // All bits set beforehand, so that bit 0x100 has to be cleared when the start line is 0 and
    // kept when it is not.
    f.m_wEnableToolbar = 0xFFFF;
    // The record and the snapshot must both be in place before the call: the path and the 77 lines
    // come from the file, the line and tool from the driver.
    ASSERT_TRUE(WriteCurrentFileRecord(GetCurrentFileRecordPath(), {c.path, 77}));
    KeepInDriver(c.keptLine, 2, 0);
    ReloadLastProgram(f, t);
    if (c.type < 0) {
      EXPECT_TRUE(f.m_strProgramPath.empty()) << c.path;
      // The window is told 0 and 0 here; without a call both would still be -1. The tool 2 kept in
      // the driver is not used when there is no program.
      EXPECT_EQ(t.startLine, 0);
      EXPECT_EQ(t.startTool, 0);
    } else {
      EXPECT_EQ(f.m_strProgramPath, c.path);
      EXPECT_EQ(f.m_nProgramType, c.type) << c.path;
      EXPECT_EQ(t.startLine, c.startLine) << c.path;
      EXPECT_EQ(t.startTool, 2);
      EXPECT_EQ(f.m_nProgramLines, 77);
    }
    EXPECT_EQ(t.preview.size(), c.previewPieces) << c.path;
    EXPECT_EQ((f.m_wEnableToolbar & 0x100) != 0, c.startLine != 0) << c.path;
    // No row gives a notice, not even the one whose file is gone.
    EXPECT_TRUE(t.status.empty());
  }
}

TEST_F(StartupState, PltPreviewIsStatementsAndEngIsBinaryText) {
  plat::WriteFileAtomic("\\硬盘2\\ProcessFile\\p.plt", std::string_view("IN;PU0,0;"));
  WriteCurrentFileRecord(GetCurrentFileRecordPath(), {"\\硬盘2\\ProcessFile\\p.plt", 2});
  RestoreCurrentProgram(frame, targets);
  ASSERT_EQ(targets.preview.size(), 2u);
  // Each statement is one piece, with its semicolon kept and a line end added.
  EXPECT_EQ(targets.preview[1], "PU0,0;\r\n");
  EXPECT_EQ(targets.title, "p.plt");
  EXPECT_EQ(g_loadedProgramName, "p.plt");

  plat::WriteFileAtomic("\\硬盘2\\ProcessFile\\t.eng", std::string_view("x"));
  WriteCurrentFileRecord(GetCurrentFileRecordPath(), {"\\硬盘2\\ProcessFile\\t.eng", 2});
  RecordingTargets eng;
  // The type is not fixed by the extension .eng: the number from GetEngSubType becomes the program
  // type.
  eng.engType = 7;
  FrameData f;
  RestoreCurrentProgram(f, eng);
  EXPECT_EQ(f.m_nProgramType, 7);
  // The file holds a single byte, yet there are 50 pieces, and the first is a text from the
  // language table: the preview does not show the file's content.
  ASSERT_EQ(eng.preview.size(), 50u);
  EXPECT_EQ(eng.preview[0], LangStr(40815));
  RecordingTargets unknown;  // a header no reader knows: no program
  FrameData g;
  RestoreCurrentProgram(g, unknown);
  EXPECT_TRUE(g.m_strProgramPath.empty());
}

TEST_F(StartupState, WorkOffsetsAndSavedOrigins) {
  WorkOffsetFile w;
  w.activeWcs = 56;
  for (int i = 0; i < 6; ++i) {
    w.records[i].system = static_cast<uint32_t>(i + 1);
    w.records[i].x = i * 10.0;
  }
  ASSERT_TRUE(WriteWorkOffsetFile(GetWorkOffsetPath(), w));
  // Writing the file is done; from here the log holds only what LoadWorkOffsets sends: the active
  // system once and six offset records, one for each system.
  machine->ClearCommandLog();
  LoadWorkOffsets(frame);
  EXPECT_EQ(g_activeWcs, 56);
  EXPECT_EQ(Sent(0xf7).size(), 1u);
  auto offsets = Sent(0x97);
  ASSERT_EQ(offsets.size(), 6u);
  EXPECT_DOUBLE_EQ(frame.m_wcsTable.records[5].x, 50.0);

  w.activeWcs = 60;  // no such system: the file goes, G54 applies, nothing is sent
  ASSERT_TRUE(WriteWorkOffsetFile(GetWorkOffsetPath(), w));
  machine->ClearCommandLog();
  LoadWorkOffsets(frame);
  EXPECT_EQ(g_activeWcs, 54);
  EXPECT_FALSE(plat::FileExists(GetWorkOffsetPath()));
  EXPECT_TRUE(Sent(0xf7).empty());

  float slot3[3] = {1, 2, 3};
  ASSERT_TRUE(WriteToolOrigin(GetToolOrgPath(), 3, slot3));
  EXPECT_TRUE(LoadToolOrigin(frame, 3));
  EXPECT_FLOAT_EQ(frame.m_activeOffset[2], 3);
  // The file has a record for slot 7, because saving slot 3 wrote all ten. The load therefore
  // succeeds and its zeros replace the 3 left by the load before.
  EXPECT_TRUE(LoadToolOrigin(frame, 7));  // a slot never saved: zeros
  EXPECT_FLOAT_EQ(frame.m_activeOffset[2], 0);
  // A marker for the two failing loads that follow: they must return false and leave the offsets
  // as they are.
  frame.m_activeOffset[0] = 42;
  // 40 bytes hold two whole 16-byte records and half of a third, while slot 7 starts at byte 112.
  // The trailer is valid, so the load fails on length, not on damage.
  const std::vector<uint8_t> shortFile(40, 0);  // a file cut short: slot 7 is beyond it
  ASSERT_TRUE(WriteFileWithCrc(GetToolOrgPath(), shortFile));
  EXPECT_FALSE(LoadToolOrigin(frame, 7));
  EXPECT_FALSE(LoadToolOrigin(frame, 12));  // no such slot
  EXPECT_FLOAT_EQ(frame.m_activeOffset[0], 42);
}

TEST_F(StartupState, CoordinatesThatAreNotFiniteTakeTheirDefaults) {
  // Static, so that the lambdas below can use them without capturing anything.
  static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  static constexpr float inf = std::numeric_limits<float>::infinity();
  // Each row damages one value of one file; the others must come through.
  struct Case {
    const char* what;
    // These return void because the ASSERT macros can only be used in functions that do.
    std::function<void()> write;
    std::function<void()> load;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"Coordinate.ini",
       [] {
         CoordinateFile c;
         c.workOrigin[0] = 10;
         c.workOrigin[1] = nan;
         c.activeOffset[2] = -inf;
         c.zHeadOffset[3] = inf;
         c.zHeadOffset[4] = 4.5f;
         ASSERT_TRUE(WriteCoordinateFile(GetCoordinatePath(), c));
       },
       [&] { LoadStartupState(frame, targets); },
       [&] {
         EXPECT_FLOAT_EQ(frame.m_workOrigin[0], 10);
         EXPECT_FLOAT_EQ(frame.m_workOrigin[1], 0);
         EXPECT_FLOAT_EQ(frame.m_activeOffset[2], 0);
         EXPECT_FLOAT_EQ(frame.m_zHeadOffset[3], 0);
         EXPECT_FLOAT_EQ(frame.m_zHeadOffset[4], 4.5f);
       }},
      {"GCodeSetOff.ini",
       [] {
         WorkOffsetFile w;
         // Different numbers in each record, with x equal to y, so that record 2 must keep x = 3
         // while its damaged y becomes 0.
         for (int i = 0; i < 6; ++i) w.records[i].x = w.records[i].y = i + 1.0;
         w.records[2].y = std::numeric_limits<double>::quiet_NaN();
         w.records[4].z = -std::numeric_limits<double>::infinity();
         ASSERT_TRUE(WriteWorkOffsetFile(GetWorkOffsetPath(), w));
       },
       [&] { LoadWorkOffsets(frame); },
       [&] {
         EXPECT_DOUBLE_EQ(frame.m_wcsTable.records[2].x, 3.0);
         EXPECT_DOUBLE_EQ(frame.m_wcsTable.records[2].y, 0.0);
         EXPECT_DOUBLE_EQ(frame.m_wcsTable.records[4].z, 0.0);
         // The table in the frame is not enough: the driver must get the replaced values too. The
         // size is checked first because memcpy reads a whole record.
         for (const auto& e : Sent(0x97)) {
           DrvWorkOffsetRecord r;
           ASSERT_EQ(e.input.size(), sizeof r);
           std::memcpy(&r, e.input.data(), sizeof r);
           EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z)) << "sent to the driver";
         }
       }},
      {"ToolOrg.ini",
       [] {
         const float slot[3] = {nan, 2, inf};
         ASSERT_TRUE(WriteToolOrigin(GetToolOrgPath(), 4, slot));
       },
       [&] {
         // Set to a value that is neither in the file nor a default, so that the zeros and the 2
         // checked below can only come from this load.
         for (float& v : frame.m_activeOffset) v = 99;
         LoadToolOrigin(frame, 4);
       },
       [&] {
         EXPECT_FLOAT_EQ(frame.m_activeOffset[0], 0);
         EXPECT_FLOAT_EQ(frame.m_activeOffset[1], 2);
         EXPECT_FLOAT_EQ(frame.m_activeOffset[2], 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine->ClearCommandLog();
    c.write();
    c.load();
    c.check();
  }
}

TEST_F(StartupState, ZeroFilledStateFilesAreDamagedButTheNetworkFileIsNotChecked) {
  // A power cut can leave a state file full of zeros: its CRC bytes are 0,
  // so it is thrown away and the defaults apply.
  for (const std::string& path : {GetCoordinatePath(), GetToolIndexPath(), GetCurrentFileRecordPath()})
    ASSERT_TRUE(plat::WriteFileAtomic(path, std::vector<uint8_t>(100, 0)));
  // A marker: a damaged file must leave the frame's value alone, not set it to 0.
  frame.m_workOrigin[0] = 7;
  LoadStartupState(frame, targets);
  // A separate call because LoadStartupState covers the coordinates and the tool list, while the
  // record of the current program is dealt with here.
  RestoreCurrentProgram(frame, targets);
  EXPECT_FLOAT_EQ(frame.m_workOrigin[0], 7) << "kept: the file did not count";
  EXPECT_FALSE(plat::FileExists(GetCoordinatePath()));
  EXPECT_FALSE(plat::FileExists(GetToolIndexPath()));
  EXPECT_FALSE(plat::FileExists(GetCurrentFileRecordPath()));
  ASSERT_EQ(targets.tools.size(), 1u) << "the default tool entry";
  EXPECT_EQ(targets.tools[0].tool, 1);

  // "mac_netdata.ini" has no trailer: its last bytes are settings, whatever
  // they look like (here zeros, then a false trailer with its marks).
  for (bool marks : {false, true}) {
    NetSettingsFile n;
    n.machineName = "M1";
    // A different port on each pass, 4000 and then 4001, so that the second cannot succeed on the
    // first one's value; the global is zeroed below for the same reason.
    n.dataPort = 4000 + marks;
    ASSERT_TRUE(WriteNetSettingsFile(GetNetDataPath(), n));
    if (marks) {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(plat::ReadWholeFile(GetNetDataPath(), &bytes));
      // Written straight into the bytes after the save, at the places where a state file's trailer
      // has its marks. The file must still be loaded, and must not be deleted as damaged.
      bytes[kNetSettingsSize - 3] = '8';
      bytes[kNetSettingsSize - 2] = '8';
      ASSERT_TRUE(plat::WriteFileAtomic(GetNetDataPath(), bytes));
    }
    g_netDataPort = 0;
    LoadStartupState(frame, targets);
    EXPECT_EQ(g_netDataPort, 4000u + marks);
    EXPECT_EQ(g_netMachineName, "M1");
    EXPECT_TRUE(plat::FileExists(GetNetDataPath()));
  }
}

// A save writes the whole file: the ten records with their slot numbers,
// the other slots' coordinates as the file held them, one trailer.
TEST_F(StartupState, SavingAnOriginWritesAllTenRecordsAndOneTrailer) {
  // One record as the file holds it: a four-byte slot number, then x, y and z as floats from byte
  // 4. The number is filled with 0xEE, so that correct numbers found after a save must have been
  // written by that save.
  auto slotBytes = [](float x) {
    std::vector<uint8_t> d(16, 0xEE);  // a slot number field that is not the slot's
    const float xyz[3] = {x, x + 1, x + 2};
    std::memcpy(d.data() + 4, xyz, sizeof xyz);
    return d;
  };
  auto withTrailer = [](std::vector<uint8_t> d) {
    const auto trailer = MakeCrcTrailer(d.data(), d.size());
    d.insert(d.end(), trailer.begin(), trailer.end());
    return d;
  };
  // Only slots 0 and 1, 32 bytes, so slot 5 has no record in it and must come out as zeros.
  auto twoSlots = slotBytes(10);
  auto second = slotBytes(20);
  twoSlots.insert(twoSlots.end(), second.begin(), second.end());
  auto trailed = withTrailer(twoSlots);
  auto damaged = trailed;
  // Byte 6 lies inside slot 0's x. It is changed after the trailer was made, so the CRC fails and
  // slot 1 is dropped with the rest, although its own bytes are intact.
  damaged[6] ^= 1;
  // An older file: ten records and a trailer appended by each of 3 saves.
  std::vector<uint8_t> grown;
  for (int n = 0; n < 10; ++n) {
    const auto r = slotBytes(n == 1 ? 20.0f : n == 5 ? 50.0f : 0.0f);
    grown.insert(grown.end(), r.begin(), r.end());
  }
  // Each round also covers the trailers already there, at 7 bytes apiece: 160, 167, 174, 181.
  for (int k = 0; k < 3; ++k) grown = withTrailer(grown);
  ASSERT_EQ(grown.size(), 181u);
  struct Case {
    const char* what;
    std::vector<uint8_t> before;  // empty: no file
    bool slot1Kept, slot5Kept;
  };
  const Case cases[] = {
      {"with its trailer", trailed, true, false},
      {"written without a trailer", twoSlots, true, false},
      {"grown by a trailer a save", grown, true, true},
      {"damaged: starts afresh", damaged, false, false},
      {"missing", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the row before left, so that the row without bytes really starts with no file.
    plat::DeleteFile(GetToolOrgPath());
    if (!c.before.empty()) {
      ASSERT_TRUE(plat::WriteFileAtomic(GetToolOrgPath(), c.before));
    }
    const float slot0[3] = {1, 2, 3};
    for (int save = 0; save < 2; ++save) {  // a second save leaves the size as it is
      ASSERT_TRUE(WriteToolOrigin(GetToolOrgPath(), 0, slot0));
      std::vector<uint8_t> after;
      ASSERT_TRUE(plat::ReadWholeFile(GetToolOrgPath(), &after));
      // Ten records of 16 bytes and one trailer of 7, whatever the length before.
      ASSERT_EQ(after.size(), 167u);
      EXPECT_TRUE(EndsInCrcTrailer(after));
      for (uint32_t n = 0; n < 10; ++n) {
        uint32_t number;
        std::memcpy(&number, after.data() + 16 * n, 4);
        EXPECT_EQ(number, n);
      }
    }
    // The x of each slot: slot 0 has the value just saved, slots 1 and 5 what the old file held if
    // it could be used, and the others 0.
    const float expect[10] = {1, c.slot1Kept ? 20.0f : 0.0f, 0, 0, 0, c.slot5Kept ? 50.0f : 0.0f, 0, 0, 0, 0};
    for (int n = 0; n < 10; ++n) {
      // Set to -1 so that a read that returns true without filling the array would show.
      float xyz[3] = {-1, -1, -1};
      ASSERT_TRUE(ReadToolOrigin(GetToolOrgPath(), n, xyz)) << n;
      EXPECT_FLOAT_EQ(xyz[0], expect[n]) << n;
    }
  }
}

TEST_F(StartupState, NetworkSettingsSurviveARoundTrip) {
  NetSettingsFile n;
  n.machineName = "雕刻机1";
  n.serverAddress = "192.168.1.5";
  n.wideText = "共享";
  n.dataPort = 5000;
  n.syncPeriodMs = 200;
  n.addressMode = 1;
  n.ownAddress = "192.168.1.20";
  n.subnetMask = "255.255.255.0";
  n.gateway = "192.168.1.1";
  ASSERT_TRUE(WriteNetSettingsFile(GetNetDataPath(), n));
  NetSettingsFile back;
  ASSERT_TRUE(ReadNetSettingsFile(GetNetDataPath(), &back));
  EXPECT_EQ(back.addressMode, 1u);
  EXPECT_EQ(back.ownAddress, "192.168.1.20");
  EXPECT_EQ(back.subnetMask, "255.255.255.0");
  EXPECT_EQ(back.gateway, "192.168.1.1");
  // The size is fixed; the texts take up the same room however short they are.
  EXPECT_EQ(plat::GetFileSize(GetNetDataPath()), 416);
  LoadStartupState(frame, targets);
  EXPECT_EQ(g_netMachineName, "雕刻机1");
  EXPECT_EQ(g_netHostIp, "192.168.1.5");
  EXPECT_EQ(g_netText1, "共享");
  EXPECT_EQ(g_netDataPort, 5000u);
  EXPECT_EQ(g_netSyncPeriod, 200u);
  // Long names keep what fits before the closing zero, whole characters only.
  std::string chinese;
  for (int i = 0; i < 30; ++i) chinese += "雕";
  const struct {
    std::string name, stored;
  } names[] = {{std::string(60, 'M'), std::string(49, 'M')}, {chinese, chinese.substr(0, 24 * 3)}};
  // The field has room for 49 bytes and a closing zero, so 60 letters are cut to 49. The Chinese
  // character takes two bytes in the file, so 24 of them use 48 and a 25th would be split. In the
  // test's own UTF-8 strings it takes three, hence the 24 * 3.
  for (const auto& c : names) {
    n.machineName = c.name;
    ASSERT_TRUE(WriteNetSettingsFile(GetNetDataPath(), n));
    ASSERT_TRUE(ReadNetSettingsFile(GetNetDataPath(), &back));
    EXPECT_EQ(back.machineName, c.stored);
  }
}

TEST_F(StartupState, FilePasswordDigitsGoToTheDriver) {
  struct Case {
    // The rows depend on their order: 90 replaces two digits, and the 3 to 8 behind it are what
    // the first row left in g_filePassword.
    std::u16string file;
    uint8_t expected[8];
  } cases[] = {
      {u"12345678", {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"90", {9, 0, 3, 4, 5, 6, 7, 8}},  // a shorter file changes only its leading digits
  };
  for (const auto& c : cases) {
    // The file holds two bytes per character, with no closing zero, so its length alone says how
    // many digits there are.
    std::string bytes(reinterpret_cast<const char*>(c.file.data()), c.file.size() * 2);
    ASSERT_TRUE(plat::WriteFileAtomic(GetFilePasswordPath(), std::string_view(bytes)));
    machine->ClearCommandLog();
    LoadUserPassword();
    EXPECT_EQ(std::memcmp(g_filePassword, c.expected, 8), 0);
    auto sent = Sent(0xab);
    ASSERT_EQ(sent.size(), 1u);
    // All eight digits go out in one request, also when the file held just two, and as the numbers
    // 0 to 9, not as characters.
    EXPECT_EQ(std::memcmp(sent[0].input.data(), c.expected, 8), 0);
  }
}
