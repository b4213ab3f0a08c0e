#pragma once
// The simulation of a loaded program: a dry run drawn on the screen. A
// worker thread reads the program with the reader of its type, turns every
// move by the operator's mirror or rotation, plans the speeds through the
// path planner and hands the end point of every planned entry to the
// toolpath view; the planned blocks' durations add up to the planned
// machining time. No motion command reaches the machine.
//
// The thread reaches the frame only through ISimulationHost, whose
// operations never wait for the UI thread, so that the UI thread may wait
// for the thread to end.

#include <atomic>
#include <cstdint>
#include <string>

#include "common/runstate.h"
#include "interp/engformat.h"
#include "interp/engsegmentstream.h"
#include "interp/gcodeparser.h"
#include "interp/planner.h"

// Set from the start of a simulation until its thread ends.
extern std::atomic<bool> g_simRunning;
// Set when the simulation's reader has reached the end of the program;
// cleared when the thread ends.
extern std::atomic<bool> g_simProgramEnd;

// The simulation's pacing, set by the information bar's feed override:
// planner passes per display refresh, which are also the points the toolpath
// view collects into one polyline: the short count for G-code and Eng550
// programs (g_simTextProgram set), the long one for the others.
extern std::atomic<int> g_simStepsShort;
extern std::atomic<int> g_simStepsLong;
extern std::atomic<int> g_simTextProgram;

// The status text the thread shows as it starts, "正在仿真......": it says
// that the simulation runs (RunState::Simulation).
inline constexpr int kSimulatingTextId = 40264;

// What a simulation works with, taken on the UI thread when it starts.
struct SimulationSettings {
  int programType = 0;
  std::string path;               // CE path of the program
  EngPassword password{};         // file-protection password
  int orientation = 0;            // mirror / rotation 0..5 of the operator
  PlannerSettings planner;        // parameters, machine position, work offset, first tool
  GCodeReaderSettings gcode;      // 12016 syntax check, 15001 arc centres
  EngRunSettings engRun;          // the run block of an Eng520 program (whole program)
  double defaultFeed_mm_min = 0;  // 12007, mm/min
  double idleSpeed_mm_min = 0;    // 12006, mm/min
  bool limitDetection = false;    // 17000: alarms and travel limits are checked
  struct AxisLimit {
    bool check = false;           // 21503..21505
    double lower = 0, upper = 0;  // 21506..21508, 21509..21511 (machine coordinates)
  } limits[3];
};

// One point handed to the toolpath view (machine coordinates).
struct SimViewPoint {
  float x = 0, y = 0, z = 0;
  int32_t line = 0;
  int32_t kind = 0;  // motion kind of the planned block
  bool rapid = true;
};

// What the thread needs of the controller and the screen. Every operation
// may be called from the thread and must not wait for the UI thread.
// AddPoint and AddPoints come one call at a time and in order, but from the
// simulation's drawing thread as well, while the simulation thread may be
// in GetRunState, SimMode, IsMotionAlarm, ShowPosition or ShowPlannedTime;
// every other operation comes after the points before it have been added.
class ISimulationHost {
 public:
  virtual ~ISimulationHost() = default;
  // The run state: simulating, paused, or idle when ending. Read afresh at every
  // pass; the thread itself sets idle when it ends the simulation.
  virtual RunState GetRunState() = 0;
  virtual void SetRunState(RunState state) = 0;
  // The simulation mode, which outlives the thread.
  virtual bool SimMode() = 0;
  // A limit or alarm stop: the mode goes off and the indicator out.
  virtual void LeaveSimMode() = 0;
  // The machine reports an alarm (read from the driver).
  virtual bool IsMotionAlarm() = 0;
  // A system-log event.
  virtual void LogEvent(int code) = 0;
  // A status-line message by string id.
  virtual void ShowStatus(int textId, int kind, int level) = 0;
  // The toolpath view: the next point starts the pen; one point, drawn at
  // once with `flush` (the polyline collected so far included).
  virtual void RestartPen() = 0;
  virtual void AddPoint(const SimViewPoint& point, bool flush) = 0;
  // Several points in order, none with `flush`; a host whose view takes
  // them under one hold of its lock overrides it.
  virtual void AddPoints(const SimViewPoint* points, int n) {
    for (int i = 0; i < n; ++i) AddPoint(points[i], false);
  }
  // The automatic information bar: line and position of the simulated
  // point; the planned machining time ("" leaves it); the real machine
  // position by the idle rule.
  virtual void ShowPosition(int line, const float machine[3], const float work[3]) = 0;
  virtual void ShowPlannedTime(const std::string& text) = 0;
  virtual void ShowIdlePosition(int line) = 0;
  // The layout of an ended simulation whose mode stays on: after the
  // program's end (the start offered again), or after a stop or an error.
  virtual void ShowStoppedLayout(bool programEnded) = 0;
  // The simulation is over on the screen too: the frame's end message.
  virtual void PostSimulationEnd() = 0;
  // The simulation could not start: the screen returns to idle as when the
  // simulation is switched off, keeping the failure's message.
  virtual void AbandonStart() = 0;
  // The last displayed line, when the thread ends.
  virtual void SetCurrentLine(int line) = 0;
  // Between polls of the run state while nothing is to be done.
  virtual void WaitBeforePoll() = 0;
};

// The body of the simulation thread. g_simRunning is set by the starter
// before the thread runs; it is clear when this returns.
void SimulationThread(const SimulationSettings& settings, ISimulationHost& host);

// One move as ApplyMirrorRotate transforms it.
struct SimMove {
  int32_t kind = 0;
  float end[3] = {0, 0, 0};
  float centre[3] = {0, 0, 0};
};
// The operator's mirror (1 about X, 2 about Y) or rotation (3 a quarter
// turn clockwise, 4 a half turn, 5 a quarter turn counter-clockwise) of a
// move; other values leave it unchanged.
void ApplyMirrorRotate(int orientation, SimMove* move);

// The motion range of the simulated program in g_progExtent, widened by the
// end point of one move. An axis's range starts with the first move that
// names the axis in a word (bit 0 X, 1 Y, 2 Z of `named`): before that its
// coordinate is only the reader's starting 0, no place the program goes.
// From then on every move's end counts, 0 included.
class CProgramExtent {
 public:
  void Reset();
  void Update(float x, float y, float z, unsigned named);

 private:
  bool m_started[3] = {false, false, false};
};

// The planned machining time as the information bar shows it: hours,
// minutes and seconds of the whole seconds, each at least two digits.
std::string FormatPlannedTime(double seconds);

// The limit code of a point outside the travel range of an axis whose check
// is on: -1/+1 X below/above, -2/+2 Y, -3/+3 Z (the first found); 0 inside.
int TravelLimitCode(const SimulationSettings& settings, const float point[3]);
