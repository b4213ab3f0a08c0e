/*
 * Works out from the parameters, the loaded program and the start line what a run or a simulation
 * begins with. The Fill, Choose, Make and ToolOutputs functions compute values without touching
 * the driver; the two Send functions write settings straight to it. A fresh start sends the filled
 * run block first, then the arc and approach settings, the start records and, after the work
 * origins, the Z and stop settings. A simulation passes through the same FillRunBlock, so a change
 * to the block reaches both. No state is kept between calls.
 */
#include "control/feedspeeds.h"
#include "control/runstartrecords.h"

#include <cstdint>

#include "driver/drv.h"

// Days count from 1, so midnight on the 1st gives 86400, not 0.
int MonthSeconds(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return ((tm.tm_mday * 24 + tm.tm_hour) * 60 + tm.tm_min) * 60 + tm.tm_sec;
}

// From the 31st 23:59:50 to the 1st 00:00:10 the difference is 86410 - 2764790 = -2678380; adding
// 31 x 86400 gives 20. One month end is made up for, so the span must stay under a month.
int MonthSecondsSince(int earlier, std::time_t now) {
  int seconds = MonthSeconds(now) - earlier;
  if (seconds < 0) {
    // Day 0 of this month is the last day of the month before.
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_mday = 0;
    // Lets mktime work out daylight saving for the new date instead of keeping that of `now`.
    tm.tm_isdst = -1;
    std::time_t last = std::mktime(&tm);
    localtime_r(&last, &tm);
    seconds += tm.tm_mday * 86400;
  }
  return seconds;
}

// Tries the same call on the same field as FillRunBlock, which ignores the result; a start must
// therefore ask here first.
bool FitsRunBlockPath(const std::string& path) {
  DrvRunBlock probe{};
  return DrvSetWideText(probe.programPath, std::size(probe.programPath), path);
}

void FillRunBlock(DrvRunBlock& b, const CSysParam& p, const RunBlockSource& s) {
  DrvSetWideText(b.programPath, std::size(b.programPath), s.programPath);
  // Types 9 and 13 go to the driver as type 1; the other types pass unchanged.
  b.programType = (s.programType == 9 || s.programType == 13) ? 1 : s.programType;
  b.startLine = s.rangeStart;
  b.endLine = s.rangeEnd;
  b.defaultSpindleSpeed_rpm = p.GetFloat(31501);
  b.defaultFeed_mm_min = p.GetFloat(12007);
  b.useDefaultSpindleSpeed = p.GetInt(31000) == 1 ? 1 : 0;
  b.useDefaultFeed = p.GetInt(12008) == 1 ? 1 : 0;
  b.safeHeight_mm = p.GetFloat(12005);
  b.rapidSpeed_mm_min = p.GetFloat(12006);
  b.singleToolFlag = s.engToolChosen ? p.GetInt(15000) : 0;
  b.chosenTool = s.engToolChosen ? s.engTool : 1;
  b.toolChangeHeight_mm = static_cast<double>(p.GetFloat(31006));
  b.checkSyntax = p.GetInt(12015) != 0 ? 1 : 0;
  b.arcIjkIncremental = p.GetInt(15001);
  b.activeWcs = s.activeWcs;
}

namespace {

// The driver has six outputs; a larger tool count changes nothing.
constexpr int kOutputs = 6;

// Selection 2 of 3 tools gives 1 off, 2 on, 3 off. A selection of 0 or above the count switches
// the listed outputs off.
std::vector<OutputCommand> SingleToolOutputs(int selection, int toolCount) {
  std::vector<OutputCommand> out;
  for (int i = 1; i <= toolCount && i <= kOutputs; ++i) out.push_back({i, i == selection});
  return out;
}

}  // namespace

// Selection 13 gives 2 off, 4 off, 1 on, 3 on. The order of the digits does not matter, so 31
// gives the same, and `toolCount` plays no part in a combination.
std::vector<OutputCommand> ToolOutputsForStart(int selection, int toolCount) {
  if (selection <= 10) return SingleToolOutputs(selection, toolCount);
  bool named[5] = {};
  // The remainder keeps the last four digits; digits outside 1..4 name no output and are passed
  // over.
  for (int digits = selection % 10000; digits > 0; digits /= 10) {
    int d = digits % 10;
    if (d >= 1 && d <= 4) named[d] = true;
  }
  std::vector<OutputCommand> out;
  for (int i = 1; i <= 4; ++i)
    if (!named[i]) out.push_back({i, false});
  for (int i = 1; i <= 4; ++i)
    if (named[i]) out.push_back({i, true});
  return out;
}

std::vector<OutputCommand> ToolOutputsForNextCycle(int selection, int toolCount) {
  if (selection <= 10) return SingleToolOutputs(selection, toolCount);
  int on = selection == 12 ? 2 : selection == 123 ? 3 : selection == 1234 ? 4 : 0;
  // Another combination, such as 13, sends nothing, so the outputs stay as they are.
  if (on == 0) return {};
  std::vector<OutputCommand> out;
  for (int i = 1; i <= 4; ++i) out.push_back({i, i <= on});
  return out;
}

BreakpointRecord DefaultBreakpointRecord(const CSysParam& p) {
  BreakpointRecord r{};
  r.tool = 1;
  r.plane = 23;
  r.wcs = 54;
  r.s = p.GetFloat(31501);
  r.f = p.GetFloat(12007);
  return r;
}

StartRecords ChooseStartRecords(const std::vector<BreakpointRecord>& records, int startLine,
                                const BreakpointRecord& def) {
  BreakpointRecord a = def, b = def, c = def;
  // Widened first, so that the subtraction cannot overflow for a very small start line.
  const int64_t limit = static_cast<int64_t>(startLine) - 2;
  for (const BreakpointRecord& r : records) {
    if (r.line >= limit) break;
    c = b;
    b = a;
    a = r;
  }
  // An incremental nearest record drops the whole set, not just itself.
  if (a.incremental == 1) return {def, def, def};
  // The fields stand in the order r85, r8b, r8c, so the oldest record, c, comes before b.
  return {a, c, b};
}

int ToolSelectionForStartLine(const std::vector<ToolIndexEntry>& entries, int startLine, int programSize,
                              int current) {
  const auto start = static_cast<uint32_t>(startLine);
  uint32_t prevLine = 0;
  int prevTool = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto line = static_cast<uint32_t>(entries[i].line);
    if (start >= prevLine && start <= line) return i == 0 ? entries[0].tool : prevTool;
    if (i + 1 == entries.size() && start >= line && start < static_cast<uint32_t>(programSize))
      return entries[i].tool;
    prevLine = line;
    prevTool = entries[i].tool;
  }
  return current;
}

void SendArcAndApproachSettings(const CSysParam& p) {
  DrvSetRefCircleRadius(p.GetFloat(12512));
  DrvSetRefCircleSpeed(p.GetFloat(12513));
  DrvSetArcMinSpeed(p.GetFloat(12507));
  DrvSetArcMaxSpeed(p.GetFloat(12508));
  DrvSetArcRadiusTol(p.GetFloat(12509));
  DrvSetArcSpeedLimitOn(static_cast<uint32_t>(p.GetInt(12510)));
  DrvSetApproachSpeed(p.GetFloat(12011));
  DrvSetApproachDist(p.GetFloat(12012));
  // The driver gets 1.2 times parameter 12502, while the simulation planner takes the plain value.
  DrvSetCornerAccel(p.GetFloat(12502) * 1.2f);
}

void SendZAndStopSettings(const CSysParam& p) {
  SendZLiftAndPlungeSpeeds(p);
  DrvSetParamA6(static_cast<uint32_t>(p.GetInt(41001)));
  DrvSetStopAction(1, static_cast<uint32_t>(p.GetInt(13000)));
  DrvSetStopAction(2, static_cast<uint32_t>(p.GetInt(13002)));
  DrvSetLiftAmount(1, p.GetFloat(13001));
  DrvSetLiftAmount(2, p.GetFloat(13003));
  // Puts back the plain parameter height at a fresh start; ApplyWorkOffset adds the Z difference
  // of a changed coordinate system to it during a run.
  DrvSetSafeHeight(p.GetFloat(12005));
  DrvSetAxisApproachDist(3, p.GetFloat(12012));
  DrvSetAxisSlowDownSpeed(3, p.GetFloat(12514));
  DrvSetSpindleStopFlags(p.GetInt(31002), p.GetInt(31001));
}

SimulationSettings MakeSimulationSettings(const CSysParam& p, const SimulationSource& source) {
  SimulationSettings s;
  s.programType = source.programType;
  s.path = source.programPath;
  s.password = source.password;
  s.orientation = source.orientation;

  PlannerSettings& pl = s.planner;
  pl.mode = p.GetInt(12004);
  pl.idleSpeed_mm_min = p.GetFloat(12006);
  pl.plungeSpeed_mm_min = p.GetFloat(12009);
  pl.liftSpeed_mm_min = p.GetFloat(12010);
  pl.startSpeed_mm_min = p.GetFloat(12500);
  pl.linearAccel_mm_s2 = p.GetFloat(12501);
  pl.turningAccel_mm_s2 = p.GetFloat(12502);
  pl.jerk_mm_s3 = p.GetFloat(12503);
  for (int i = 0; i < 3; ++i) pl.axisMaxSpeed_mm_min[i] = p.GetFloat(12504, i);
  pl.arcMinSpeed_mm_min = p.GetFloat(12507);
  pl.refCircleRadius_mm = p.GetFloat(12512);
  pl.refCircleSpeed_mm_min = p.GetFloat(12513);
  pl.angularTolerance_mm = p.GetFloat(12515);
  for (int i = 0; i < 3; ++i) {
    pl.machinePos_mm[i] = source.machinePos[i];
    // Widened before subtracting, so the difference is not rounded to float.
    pl.workOffset_mm[i] = static_cast<double>(source.machinePos[i]) - static_cast<double>(source.workPos[i]);
  }
  pl.tool = source.firstTool;

  // The simulation has its own syntax switch, 12016; a run takes 12015.
  s.gcode.checkSyntax = p.GetInt(12016) == 1;
  s.gcode.arcIjkIncremental = p.GetInt(15001) != 0;
  s.defaultFeed_mm_min = p.GetFloat(12007);
  s.idleSpeed_mm_min = p.GetFloat(12006);
  s.limitDetection = p.GetInt(17000) == 1;
  for (int i = 0; i < 3; ++i) {
    s.limits[i].check = p.GetInt(21503, i) == 1;
    s.limits[i].lower = p.GetFloat(21506, i);
    s.limits[i].upper = p.GetFloat(21509, i);
  }

  // An Eng520 program is read with the run block a run of the whole program
  // would send, on every tool: the same lifts between blocks as machining.
  RunBlockSource block;
  block.programPath = source.programPath;
  block.programType = source.programType;
  block.activeWcs = source.activeWcs;
  // Zeroed first because FillRunBlock leaves the bytes it does not write alone, and the whole
  // record is handed on below.
  DrvRunBlock record{};
  FillRunBlock(record, p, block);
  s.engRun = EngRunSettings::FromRunBlock(reinterpret_cast<const uint8_t*>(&record), sizeof record);
  s.engRun.startLine = 0;
  s.engRun.endLine = 2147483647;
  s.engRun.singleTool = false;
  return s;
}
