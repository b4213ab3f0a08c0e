#pragma once
// Program execution of the simulated machine. The controller hands the
// machine a run the way it hands the driver one: the run block, the
// modal-state records of the start line, the orientation, the work origin,
// lifts, spindle behaviour and the motion values, then the run state. At
// run state 1 the machine opens the program of the run block with the
// project's reader of its type and machines it: the moves go through the
// project's path planner, which times them, and the axes follow the
// planned path in the machine's time, at the feed override; M3 and M5 run
// the spindle through its delays; tool words wait for the operator when
// prompting is on. State 2 pauses (the tool lifts as the run start said),
// 1 resumes, 3 stops. The end of the program, or an error in it, is
// reported in the status block with the end code and its line.
//
// Not thread-safe: SimMachine serialises every call.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "driver/drvrecords.h"
#include "simmachine/simaxes.h"
#include "simmachine/simsource.h"

class SimSpindle;
class CPathPlanner;
struct PlannerSegment;

// What a test can see of the program side: what the machine was handed
// and where its run stands.
struct SimRunView {
  std::optional<DrvRunBlock> runBlock;
  std::optional<DrvBreakpointRecord> brk85, brk8b, brk8c;
  uint16_t runState = 3;
  bool running = false;  // a run is under way (also while paused)
  bool paused = false;   // held by run state 2 (the lift done)
  bool ended = false;    // ended with the end code below
  uint32_t endCode = 0;
  uint32_t errorLine = 0;
  int32_t line = 0;
};

class SimProgram {
 public:
  SimProgram(SimAxes& axes, SimSpindle& spindle);
  ~SimProgram();
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;

  // One command of the run's set at time nowMs; false when the command is
  // not one of them. `in` holds the command's input as accepted.
  bool Command(uint16_t cmd, uint16_t high, const uint8_t* in, uint32_t inSize, uint64_t nowMs);
  // Runs the program on to nowMs.
  void Advance(uint64_t nowMs);

  // The program's part of the status block: line, motion code, end code
  // and its line, tool, work coordinate system, and the input bits of the
  // run (tool-change request, run ended).
  void FillStatus(DrvStatusBlock& status) const;
  uint16_t InputBits() const;
  uint16_t Tool() const { return m_tool; }
  SimRunView View() const;

 private:
  enum class Phase { None, Spinning, Path, Dwell, ToolWait, Ended };
  enum class Hold { None, Lifting, Paused, Restarting, Lowering, Stopping };
  struct Straight {
    std::array<double, 3> from{}, to{};
    double speed = 0;  // mm/s
    double length = 0;
    double done = 0;
  };

  // Run states.
  void Start(double t);
  void Pause(double t);
  void Resume();
  void Stop();
  void Abort();
  void Halt();
  void Finish(double t, uint32_t code, int32_t line);
  void RestartPlanner();

  // The run in time.
  void AdvanceHold(double tEnd);
  void AdvancePath(double tEnd);
  bool NextBlock();
  void Feed();
  bool ToSegment(const SimStep& step, PlannerSegment* out);
  void HandleEvent(const SimStep& step, double t);
  bool AdvanceStraight(double tEnd, Straight& move);
  void StartStraight(const std::array<double, 3>& to, double speedMmMin);
  void LimitHit(double t);
  bool Moving() const;

  // Coordinates.
  std::array<double, SimAxes::kAxes> MachineTarget(const std::array<double, 3>& p) const;
  std::array<double, 3> ProgramPosition() const;
  double Shift(int axis) const;
  bool PlaceAxes(const std::array<double, 3>& p, double speed);
  std::array<double, 3> BlockPoint(double fraction) const;
  double LiftTarget(int which, double z) const;

  SimAxes& m_axes;
  SimSpindle& m_spindle;

  // What the machine was handed.
  std::optional<DrvRunBlock> m_runBlock;
  std::optional<DrvBreakpointRecord> m_brk85, m_brk8b, m_brk8c;
  uint16_t m_runState = 3;
  DrvOrientationRecord m_orientation{0, 1, {0, 0, 0}, 0};
  uint16_t m_patternType = 0;
  uint8_t m_pattern[36] = {};
  std::array<DrvWorkOffsetRecord, 6> m_offsets{};     // G54..G59
  std::array<double, SimAxes::kAxes> m_workOrigin{};  // machine coordinate of each axis's work zero
  int32_t m_activeWcs = 54;
  int32_t m_runWcs = 54;  // the system the work origin was given in
  uint16_t m_tool = 0;
  bool m_toolPrompt = false;
  double m_safeHeight = 10;
  int m_stopAction[2] = {1, 1};  // on pause, on stop: 0 stay, 1 lift by the amount, 2 up to the safe height
  double m_liftAmount[2] = {10, 10};
  uint16_t m_spindleStopFlags = 0;  // bit 0 on pause, bit 1 on stop
  uint8_t m_password[8] = {};
  bool m_rapidFixed = false;  // G00 keeps its speed whatever the override
  int m_interpMode = 2;
  double m_jerk = 12000, m_cornerTolerance = 0.02, m_cornerAccel = 800 * 1.2;
  double m_refRadius = 5, m_refSpeed = 3000, m_arcMinSpeed = 250, m_arcTolerance = 1;

  // The run.
  Phase m_phase = Phase::None;
  Hold m_hold = Hold::None;
  double m_t = 0;  // the run's time, ms
  std::unique_ptr<CSimProgramSource> m_source;
  std::unique_ptr<CPathPlanner> m_planner;
  std::unique_ptr<PlannerSegment> m_lastSegment;
  std::unique_ptr<PlannerSegment> m_helixRest;  // the straight rest of a helix, to follow its arc
  std::array<double, 3> m_fedTo{};              // end of the last move handed to the planner
  std::optional<SimStep> m_event;               // the step the planner's path stops for
  bool m_sourceDone = false;
  double m_rapidSpeed = 6000, m_defaultFeed = 6000;  // mm/min
  bool m_defaultFeedOnly = false, m_defaultSpindleOnly = false;
  double m_defaultSpindle = 0;
  uint16_t m_pathGroup = 0;
  int m_leadZ = 2;  // index of the Z head whose coordinate stands for the program's Z
  bool m_spindleWanted = false;
  double m_waitUntil = 0;  // end of a dwell, ms
  double m_dwellLeft = 0;  // of a paused dwell, ms
  bool m_toolRequest = false;
  int32_t m_pendingTool = 0;

  // The block the axes are on: a polyline from its start, in program coordinates.
  std::vector<std::array<double, 3>> m_block;
  std::vector<double> m_blockAt;                 // distance along the polyline to each point
  std::vector<std::array<double, 3>> m_planned;  // the points the planner hands over
  double m_blockDuration = 0;                    // planned seconds
  double m_blockElapsed = 0;
  bool m_blockActive = false;
  bool m_blockRapid = false;
  std::array<double, 3> m_pos{};  // where the program stands, program coordinates

  // Holds.
  Straight m_straight;
  std::array<double, 3> m_holdPoint{};
  bool m_spindleWasOn = false;

  // Reported.
  int32_t m_line = 0;
  uint16_t m_motionCode = 0;
  bool m_runEnded = false;
  uint32_t m_endCode = 0;
  uint32_t m_errorLine = 0;
};
