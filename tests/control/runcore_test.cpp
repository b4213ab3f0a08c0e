// The run start's decisions that need no window: layouts of the run
// states, tool outputs, modal-state records of the start line, the tool in
// force at the start line and the run block.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "control/runlayout.h"
#include "control/runstartrecords.h"
#include "driver/drv.h"
#include "driver/drvcodes.h"
#include "platform/system/device.h"

namespace {

// The record is value-initialised, so plane and wcs stay 0 and it differs from the default record
// in more than its line. That lets lineOf below tell Record(0) from the default by comparing whole
// records.
BreakpointRecord Record(int line, int incremental = 0) {
  BreakpointRecord r{};
  r.line = line;
  r.tool = line % 7;
  r.incremental = incremental;
  return r;
}

ToolIndexEntry Entry(int tool, int line) {
  ToolIndexEntry e{};
  std::snprintf(e.text, sizeof e.text, "T%d", tool);
  e.tool = tool;
  e.line = line;
  return e;
}

}  // namespace

TEST(RunLayout, EachStateSetsItsWords) {
  // Menu word before: all bits set; machine types set; tool-bar word with
  // the unused bits 1 and 4 set, which no layout touches.
  struct Case {
    int state;
    bool full;
    // False for states 4 and 11: such a layout changes none of the three words, so those rows
    // expect each word just as it was before the call.
    bool known;
    GroupSwitch manual;
    uint16_t toolbar;
    // With all bits set beforehand, the result shows what a layout clears: 0x86080001 keeps only
    // bits 31, 26, 25, 19 and 0, while 0xDFF87FFF loses only bit 29 and bits 15 to 18.
    uint32_t menu;
    bool types, toolSelect;
  } cases[] = {
      {1, true, true, GroupSwitch::Off, kTbPause | kTbStop, 0x86080001u, false, false},
      {2, true, true, GroupSwitch::Unchanged, kTbStart | kTbStop, 0x86080001u, false, false},
      {3, false, true, GroupSwitch::Off, kTbSimulate | kTbStart, 0xDFF87FFFu, false, false},
      {5, true, true, GroupSwitch::Off, kTbSimulate | kTbPause | kTbStop, 0xDFF87FFFu, false, false},
      {6, true, true, GroupSwitch::Unchanged, kTbSimulate | kTbStart | kTbStop, 0xDFF87FFFu, false, false},
      {7, true, true, GroupSwitch::Unchanged, kTbPause | kTbStop, 0x82080001u, false, false},
      {9, true, true, GroupSwitch::Unchanged, kTbPause | kTbStop, 0x82080001u, false, false},
      {8, true, true, GroupSwitch::Unchanged, kTbStart | kTbStop, 0xDFF87FFFu, false, false},
      {10, true, true, GroupSwitch::Unchanged, kTbStart | kTbStop, 0xDFF87FFFu, false, false},
      {22, true, true, GroupSwitch::Off, kTbStop, 0x82080000u, false, false},
      {23, true, true, GroupSwitch::Off, kTbStop, 0x82080000u, false, false},
      {4, true, false, GroupSwitch::Unchanged, 0, 0xFFFFFFFFu, true, false},
      {11, true, false, GroupSwitch::Unchanged, 0, 0xFFFFFFFFu, true, false},
  };
  for (const auto& c : cases) {
    // Each row needs a fresh frame, since ApplyRunStateWords works on the words already there and
    // bits cleared by one state would carry over into the next row.
    FrameData f;
    f.m_dwEnableMenu = 0xFFFFFFFFu;
    f.m_dwEnableMachineType = 0x7u;
    f.m_wEnableToolbar = 0x0012;
    RunStateLayout l = LayoutOfRunState(static_cast<RunState>(c.state), c.full, true);
    ApplyRunStateWords(f, l);
    EXPECT_EQ(l.known, c.known) << c.state;
    EXPECT_EQ(l.manual, c.manual) << c.state;
    EXPECT_EQ(l.toolSelect, c.toolSelect) << c.state;
    EXPECT_EQ(f.m_wEnableToolbar, c.known ? (c.toolbar | 0x0012) : 0x0012) << c.state;
    EXPECT_EQ(f.m_dwEnableMenu, c.menu) << c.state;
    EXPECT_EQ(f.m_dwEnableMachineType, c.types ? 0x7u : 0u) << c.state;
  }
}

TEST(RunLayout, IdleAndFinishedWords) {
  FrameData f;
  f.m_params.SetInt(91000, 1);
  f.m_dwEnableMenu = 0x04040000u;  // bits 18 and 26 set, 25 and 31 clear
  RunStateLayout idle = LayoutOfRunState(RunState::Idle, true, true);
  ApplyRunStateWords(f, idle);
  EXPECT_EQ(f.m_dwEnableMenu, 0x79FBFFFFu);  // 17 by 91000; 18 and 26 cleared; 25, 31 kept clear
  EXPECT_EQ(f.m_wEnableToolbar, kTbOrigin | kTbMeasure | kTbSimulate | kTbStart | kTbResume);
  EXPECT_EQ(f.m_dwEnableMachineType, 0x7u);
  EXPECT_EQ(idle.manual, GroupSwitch::On);
  EXPECT_TRUE(idle.toolSelect);

  // State and second argument are the same as for the idle layout above, so the third argument
  // alone takes the resume button away.
  EXPECT_FALSE(LayoutOfRunState(RunState::Idle, true, false).toolbar.resume);
  // The same frame goes on, so the resume bit that the idle layout set has to be cleared by the
  // finished one. With 91000 at 0, bit 17 comes out clear; of the starting 0x82040000, bits 31 and
  // 25 stay set and bit 18 is cleared, which gives 0xFFF9FFFF.
  f.m_params.SetInt(91000, 0);
  f.m_dwEnableMenu = 0x82040000u;
  ApplyRunStateWords(f, FinishedRunLayout());
  EXPECT_EQ(f.m_dwEnableMenu, 0xFFF9FFFFu);  // 26 set as well after a completed run
  EXPECT_EQ(f.m_wEnableToolbar, kTbOrigin | kTbMeasure | kTbSimulate | kTbStart);
}

TEST(RunStart, ToolOutputsOfAStart) {
  struct Case {
    // The digits of selection are the chosen tools, so 13 means tools 1 and 3. For a single digit,
    // tools sets how many outputs are switched: none for 0, and no more than six for 40. With
    // several digits four outputs are switched even where tools is 2, as the row for 123 shows.
    int selection, tools;
    // Order counts, as the vectors are compared element by element. A start with several tools
    // switches the others off before the chosen ones on: 12 gives 3 and 4 off, then 1 and 2 on.
    // The next cycle goes through the outputs in number order and has no commands at all for 13.
    std::vector<OutputCommand> start, nextCycle;
  } cases[] = {
      {3, 4, {{1, false}, {2, false}, {3, true}, {4, false}}, {{1, false}, {2, false}, {3, true}, {4, false}}},
      {13, 4, {{2, false}, {4, false}, {1, true}, {3, true}}, {}},
      {12, 4, {{3, false}, {4, false}, {1, true}, {2, true}}, {{1, true}, {2, true}, {3, false}, {4, false}}},
      {123, 2, {{4, false}, {1, true}, {2, true}, {3, true}}, {{1, true}, {2, true}, {3, true}, {4, false}}},
      {1234, 4, {{1, true}, {2, true}, {3, true}, {4, true}}, {{1, true}, {2, true}, {3, true}, {4, true}}},
      {2, 0, {}, {}},
      {1,
       40,
       {{1, true}, {2, false}, {3, false}, {4, false}, {5, false}, {6, false}},
       {{1, true}, {2, false}, {3, false}, {4, false}, {5, false}, {6, false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToolOutputsForStart(c.selection, c.tools), c.start) << c.selection;
    EXPECT_EQ(ToolOutputsForNextCycle(c.selection, c.tools), c.nextCycle) << c.selection;
  }
}

TEST(RunStart, RecordsOfTheStartLine) {
  CSysParam p;
  p.SetFloat(31501, 18000.0f);
  p.SetFloat(12007, 2500.0f);
  const BreakpointRecord def = DefaultBreakpointRecord(p);
  EXPECT_EQ(def.tool, 1);
  EXPECT_EQ(def.plane, 23);
  EXPECT_EQ(def.wcs, 54);
  EXPECT_FLOAT_EQ(def.s, 18000.0f);
  EXPECT_FLOAT_EQ(def.f, 2500.0f);

  const std::vector<BreakpointRecord> three = {Record(0), Record(10001), Record(20002)};
  struct Case {
    std::vector<BreakpointRecord> records;
    int startLine;
    // Of the records that count, r85 is the last, r8c the one before it and r8b the one before
    // that; a place with no record left gets the default. Start 30000 finds all three, so they are
    // 20002, 10001 and 0; start 15000 finds two, so r8b is the default.
    int line85, line8b, line8c;  // -1: the default record
  } cases[] = {
      {three, 15000, 10001, -1, 0},     {three, 30000, 20002, 0, 10001},
      {three, 1, -1, -1, -1},  // line 0 is not below -1
      {three, 2, -1, -1, -1},           {three, 3, 0, -1, -1},
      {{}, 15000, -1, -1, -1},          {{Record(0), Record(5, 1)}, 100, -1, -1, -1},  // incremental: all default
      {three, -2147483647, -1, -1, -1},  // no overflow below the smallest line
  };
  // The whole record is compared, not its line, because a fallback is right only if every field is
  // the default's.
  auto lineOf = [&](const BreakpointRecord& r) { return std::memcmp(&r, &def, sizeof r) == 0 ? -1 : r.line; };
  for (const auto& c : cases) {
    StartRecords r = ChooseStartRecords(c.records, c.startLine, def);
    EXPECT_EQ(lineOf(r.r85), c.line85) << c.startLine;
    EXPECT_EQ(lineOf(r.r8b), c.line8b) << c.startLine;
    EXPECT_EQ(lineOf(r.r8c), c.line8c) << c.startLine;
  }
}

// The breakpoint index's record and the driver's are two declarations of
// one layout: the driver gets the 68 bytes the file holds, and each field
// lands under its own name.
TEST(RunStart, BreakpointRecordsReachTheDriverAsTheFileHoldsThem) {
  // Stands in for the motion driver and keeps each request as code and bytes. The input is copied,
  // since the caller's buffer need not outlive the call, and the answer is true so that the driver
  // layer sees a request that worked.
  struct Recorder : plat::IDevice {
    bool IoControl(uint32_t code, const void* in, uint32_t inSize, void*, uint32_t, uint32_t*) override {
      const auto* bytes = static_cast<const uint8_t*>(in);
      sent.push_back({code, std::vector<uint8_t>(bytes, bytes + inSize)});
      return true;
    }
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sent;
  };
  auto device = std::make_shared<Recorder>();
  // The factory hands out the object the test itself holds, so that what was sent can be read
  // afterwards. It has to be registered before DrvOpen, which opens the device by that
  // registration.
  plat::RegisterDevice(kMotionDriverName, [device] { return device; });
  ASSERT_TRUE(DrvOpen());

  // Every field a value of its own, so that two fields swapped show.
  const BreakpointRecord r{2,      7,    1234,  3,       1,     0x1020, 1,        17,     0.5f,
                           -1.25f, 2.0f, 10.5f, -20.25f, -3.0f, 56,     18000.0f, 1500.0f};
  // Two checks work together here. The comparison by name finds a field copied into the wrong
  // place by ToDriverRecord; the comparison of raw bytes further down finds a driver record whose
  // fields lie in another order than the file's, which the first would miss.
  const DrvBreakpointRecord d = ToDriverRecord(r);
  // Each field's bits: all seventeen are four bytes wide.
  const auto bits = [](auto v) { return std::bit_cast<uint32_t>(v); };
  const struct {
    const char* name;
    uint32_t file, driver;
  } fields[] = {
      {"kind", bits(r.kind), bits(d.kind)},
      {"index", bits(r.index), bits(d.index)},
      {"line", bits(r.line), bits(d.line)},
      {"tool", bits(r.tool), bits(d.tool)},
      {"motionCode", bits(r.motionCode), bits(d.motionCode)},
      {"fileOffset", bits(r.fileOffset), bits(d.fileOffset)},
      {"incremental", bits(r.incremental), bits(d.incremental)},
      {"plane", bits(r.plane), bits(d.plane)},
      {"i", bits(r.i), bits(d.i)},
      {"j", bits(r.j), bits(d.j)},
      {"k", bits(r.k), bits(d.k)},
      {"x", bits(r.x), bits(d.x)},
      {"y", bits(r.y), bits(d.y)},
      {"z", bits(r.z), bits(d.z)},
      {"wcs", bits(r.wcs), bits(d.wcs)},
      {"s", bits(r.s), bits(d.s)},
      {"f", bits(r.f), bits(d.f)},
  };
  for (const auto& f : fields) EXPECT_EQ(f.file, f.driver) << f.name;

  std::vector<uint8_t> fileBytes(sizeof r);
  std::memcpy(fileBytes.data(), &r, sizeof r);
  for (DrvControlCode code : {DRV_BREAKPOINT_RECORD_85, DRV_BREAKPOINT_RECORD_8B, DRV_BREAKPOINT_RECORD_8C})
    SendBreakpointRecord(r, code);
  // Exactly one request per call. The recorder was in place before DrvOpen, so the count also
  // shows that opening sent nothing through IoControl.
  ASSERT_EQ(device->sent.size(), 3u);
  for (const auto& [code, bytes] : device->sent) EXPECT_EQ(bytes, fileBytes) << std::hex << code;

  DrvClose();
  plat::UnregisterDevice(kMotionDriverName);
}

TEST(RunStart, ToolInForceAtTheStartLine) {
  const std::vector<ToolIndexEntry> list = {Entry(1, 5), Entry(2, 100), Entry(3, 300)};
  struct Case {
    int start, tool;
  } cases[] = {{0, 1}, {5, 1}, {6, 1}, {100, 1}, {101, 2}, {300, 2}, {301, 3}, {499, 3}, {500, 9}, {-1, 9}};
  for (const auto& c : cases) EXPECT_EQ(ToolSelectionForStartLine(list, c.start, 500, 9), c.tool) << c.start;
  EXPECT_EQ(ToolSelectionForStartLine({}, 50, 500, 9), 9);
}

TEST(RunStart, RunBlockFields) {
  CSysParam p;
  p.SetFloat(31501, 12000.0f);
  p.SetFloat(12007, 3000.0f);
  p.SetInt(31000, 1);
  p.SetInt(12008, 0);
  p.SetFloat(12005, 5.5f);
  p.SetFloat(12006, 6000.0f);
  p.SetInt(15000, 1);
  p.SetFloat(31006, -2.5f);
  p.SetInt(12015, 3);
  p.SetInt(15001, 1);
  DrvRunBlock b{};
  // A pattern other than zero, so that a FillRunBlock that clears the whole block would show.
  std::memset(b.unused249, 0xAB, sizeof b.unused249);
  RunBlockSource s;
  s.programPath = "\\硬盘2\\ProcessFile\\a.nc";
  // Type 13 reaches the driver as 1, while type 7, set further down, is passed on unchanged.
  s.programType = 13;
  s.rangeStart = 40;
  s.rangeEnd = 0x7FFFFFFF;
  s.activeWcs = 56;
  FillRunBlock(b, p, s);
  EXPECT_EQ(std::u16string(b.programPath), u"\\硬盘2\\ProcessFile\\a.nc");
  EXPECT_EQ(b.programType, 1);
  EXPECT_EQ(b.startLine, 40);
  EXPECT_EQ(b.endLine, 0x7FFFFFFF);
  EXPECT_FLOAT_EQ(b.defaultSpindleSpeed_rpm, 12000.0f);
  EXPECT_FLOAT_EQ(b.defaultFeed_mm_min, 3000.0f);
  EXPECT_EQ(b.useDefaultSpindleSpeed, 1);
  EXPECT_EQ(b.useDefaultFeed, 0);
  EXPECT_FLOAT_EQ(b.safeHeight_mm, 5.5f);
  EXPECT_FLOAT_EQ(b.rapidSpeed_mm_min, 6000.0f);
  EXPECT_EQ(b.singleToolFlag, 0);  // no tool chosen
  EXPECT_EQ(b.chosenTool, 1);
  EXPECT_DOUBLE_EQ(b.toolChangeHeight_mm, -2.5);
  EXPECT_EQ(b.checkSyntax, 1);
  EXPECT_EQ(b.arcIjkIncremental, 1);
  EXPECT_EQ(b.activeWcs, 56);
  EXPECT_EQ(b.unused249[0], 0xAB);  // bytes no start writes keep their contents

  // The same block is filled again, so the second start must overwrite what the first left: flag 0
  // becomes 1, tool 1 becomes 3 and type 1 becomes 7.
  s.engToolChosen = true;
  s.engTool = 3;
  s.programType = 7;
  FillRunBlock(b, p, s);
  EXPECT_EQ(b.singleToolFlag, 1);
  EXPECT_EQ(b.chosenTool, 3);
  EXPECT_EQ(b.programType, 7);

  // 99 characters is the longest path accepted. The path is read back above as a string that ends
  // in a zero.
  EXPECT_TRUE(FitsRunBlockPath(std::string(99, 'a')));
  EXPECT_FALSE(FitsRunBlockPath(std::string(100, 'a')));
}

TEST(RunStart, MonthSeconds) {
  std::tm tm{};
  tm.tm_year = 126;
  tm.tm_mon = 3;
  tm.tm_mday = 2;
  tm.tm_hour = 3;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  // -1 lets mktime find out itself whether daylight saving time applies, so the local hour stays
  // the one given in any time zone.
  tm.tm_isdst = -1;
  // The day of the month counts in full, not less one: the 2nd at 03:04:05 is 51 hours, 4 minutes
  // and 5 seconds, or 183845.
  EXPECT_EQ(MonthSeconds(std::mktime(&tm)), ((2 * 24 + 3) * 60 + 4) * 60 + 5);

  // 5 s before the end of March to 10 s into April.
  tm = {};
  tm.tm_year = 126;
  tm.tm_mon = 3;
  tm.tm_mday = 1;
  tm.tm_sec = 10;
  tm.tm_isdst = -1;
  const int lastOfMarch = ((31 * 24 + 23) * 60 + 59) * 60 + 55;
  // The later value is the smaller one here, 86410 against 2764795, so the length of the month
  // just ended has to be added: 86410 + 31 * 86400 - 2764795 = 15.
  EXPECT_EQ(MonthSecondsSince(lastOfMarch, std::mktime(&tm)), 15);
  // Within one month the plain difference is the answer, with no month length added.
  EXPECT_EQ(MonthSecondsSince(MonthSeconds(std::mktime(&tm)) - 40, std::mktime(&tm)), 40);
}
