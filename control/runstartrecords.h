#pragma once
// What a run start hands the motion driver, worked out without a window:
// the run-start block, the tool outputs, the modal-state records of the
// start line and the tool in force at the start line.

#include <ctime>
#include <string>
#include <vector>

#include "control/breakrecords.h"
#include "driver/drvrecords.h"
#include "interp/progrecords.h"
#include "interp/simulation.h"
#include "params/sysparam.h"

// Local time as seconds counted from the start of its month:
// ((day of month x 24 + hour) x 60 + minute) x 60 + second.
int MonthSeconds(std::time_t t);
// Seconds from an earlier time of that kind to `now`. A run that goes on
// into the next month counts on past the end of the month it began in.
int MonthSecondsSince(int earlier, std::time_t now);

// The values of the loaded program and the frame that go into the run block.
struct RunBlockSource {
  std::string programPath;  // UTF-8; empty for a command execution
  int programType = 0;
  int rangeStart = 0;
  int rangeEnd = 0x7FFFFFFF;
  bool engToolChosen = false;  // a tool was chosen for an .eng program
  int engTool = 0;
  int activeWcs = 54;
};

// True when the path fits the run block's path field with its NUL.
bool FitsRunBlockPath(const std::string& path);

// Fills every field of the run block that a run start writes; the other
// bytes keep their contents.
void FillRunBlock(DrvRunBlock& block, const CSysParam& params, const RunBlockSource& source);

// The arc-speed and approach settings every run start sends after the run
// block: reference circle, arc speeds and radius tolerance, approach speed
// and distance, corner acceleration.
void SendArcAndApproachSettings(const CSysParam& params);

// The Z and stop settings every run start sends after the work origins:
// lift and plunge speeds, the stop actions and lift amounts, the safe
// height, the approach and slow-down of Z and the spindle stop flags.
void SendZAndStopSettings(const CSysParam& params);

// One tool output command (output 1..4 belongs to tool 1..4).
struct OutputCommand {
  int index;
  bool on;
  bool operator==(const OutputCommand&) const = default;
};

// The tool outputs of a start for a tool selection: a combination (above
// 10, one digit a tool) first switches off the outputs it does not name and
// then on those it names; a single tool switches on its output and off the
// others of the `toolCount` tools.
std::vector<OutputCommand> ToolOutputsForStart(int selection, int toolCount);
// The same for the next cycle of a repeated run, which knows only the
// combinations 12, 123 and 1234.
std::vector<OutputCommand> ToolOutputsForNextCycle(int selection, int toolCount);

// The default modal state: no line, tool 1, plane 23, G54, the default
// spindle speed and feed.
BreakpointRecord DefaultBreakpointRecord(const CSysParam& params);

// The modal-state records sent at a start: 0x85 the last stored state more
// than two lines before the start line, 0x8c and 0x8b the two before it.
struct StartRecords {
  BreakpointRecord r85, r8b, r8c;
};
// `records` are the whole records of the breakpoint index in file order
// (none when the file is missing).
StartRecords ChooseStartRecords(const std::vector<BreakpointRecord>& records, int startLine,
                                const BreakpointRecord& defaultRecord);

// The tool selection in force at a start line: the tool of the last T word
// before it (the first T word's tool for a start before or at it); a start
// at or beyond the program size, or an empty list, gives `current`. The
// comparisons are unsigned, as the lines are.
int ToolSelectionForStartLine(const std::vector<ToolIndexEntry>& entries, int startLine, int programSize,
                              int current);

// What a simulation of a program starts from besides the parameters: the
// program, the operator's orientation, the file-protection password and the
// machine as it stands (the work offset is the machine position less the
// work position).
struct SimulationSource {
  std::string programPath;
  int programType = 0;
  int orientation = 0;
  EngPassword password{};
  float machinePos[3] = {0, 0, 0};
  float workPos[3] = {0, 0, 0};
  int firstTool = 1;  // the tool of the program's first tool-list entry
  int activeWcs = 54;
};

// The settings of a simulation: the planner's parameters, the readers'
// options, the travel checks, and for an Eng520 program the run block a run
// of the whole program on every tool would send.
SimulationSettings MakeSimulationSettings(const CSysParam& params, const SimulationSource& source);
