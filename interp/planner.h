#pragma once
// The path planner of the simulation: moves enter a ring of path points with
// junction speeds (corner look-ahead), leave it as planned blocks with a
// duration and their end points.
//
// Use, once per simulation: Configure (settings), InitPlanner, ResetPlanner;
// then, while the program lasts, hand moves to AddPlannerSegment while the
// ring is not full (repeating the last record while PlannerWantsSegment is
// false), and take blocks with GetPlannedPoints. One planner serves one
// thread; it allocates nothing after construction. It is large (the ring and
// its look-ahead values, about 210 KB): keep it on the heap.
//
// Units: mm, s, mm/s, mm/s², mm/s³.

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstdint>

#include "interp/movekind.h"
#include "interp/scurve.h"
#include "interp/speedprofile.h"

// One move as the readers hand it, and one entry of the planner ring.
struct PlannerSegment {
  int32_t kind = kMoveNone;        // MoveKind | plane << 8 for arcs
  std::array<double, 3> end{};     // end point X, Y, Z (program coordinates)
  std::array<double, 3> centre{};  // arc centre X, Y, Z (absolute)
  int32_t line = 0;                // program line of the move
  float spindleSpeed = 0;          // carried, not computed with
  double feed = 0;                 // programmed speed, mm/s
  int32_t reserved = -1;
  int32_t tool = 1;  // moves of different tools meet at a stop
  double dwell = 0;  // carried, not used
  int32_t spare = 0;
  int32_t positionTag = 0;
};

// One planned point, machine coordinates (program + work offset).
struct PlannedPoint {
  double x = 0, y = 0, z = 0;
};

// Receives the end points of each planned block, in path order.
class IPlannedPointSink {
 public:
  virtual ~IPlannedPointSink() = default;
  virtual void AddPlannedPoint(const PlannedPoint& point) = 0;
};

// What the planner reads from the machine parameters, as the parameter store
// holds them (the planner converts per-minute speeds to per-second ones and
// applies its working factors), and where the simulation starts.
struct PlannerSettings {
  int mode = 0;                                 // 12004 interpolation algorithm: 0 high efficiency,
                                                //       1 quality first, 2 balance
  double idleSpeed_mm_min = 0;                  // 12006 idle speed, mm/min
  double plungeSpeed_mm_min = 0;                // 12009 Z down feed, mm/min
  double liftSpeed_mm_min = 0;                  // 12010 Z up feed, mm/min
  double startSpeed_mm_min = 0;                 // 12500 start-up feed, mm/min
  double linearAccel_mm_s2 = 0;                 // 12501 linear acceleration, mm/s²
  double turningAccel_mm_s2 = 0;                // 12502 turning acceleration, mm/s²
  double jerk_mm_s3 = 0;                        // 12503 rate of acceleration, mm/s³
  std::array<double, 3> axisMaxSpeed_mm_min{};  // 12504, 12505, 12506 maximum feed X, Y, Z, mm/min
  double arcMinSpeed_mm_min = 0;                // 12507 arc machining minimum speed, mm/min
  double refCircleRadius_mm = 0;                // 12512 reference circle radius, mm
  double refCircleSpeed_mm_min = 0;             // 12513 reference circle speed, mm/min
  double angularTolerance_mm = 0;               // 12515 angular (chord) tolerance, mm
  // Not parameters: the machine position X, Y, Z at the start, the work
  // offset (machine = program + offset) and the first tool of the program.
  std::array<double, 3> machinePos_mm{};
  std::array<double, 3> workOffset_mm{};
  int tool = 1;
};

class CPathPlanner {
 public:
  static constexpr int kRingSize = 1024;
  static constexpr int kRingMask = kRingSize - 1;
  static constexpr double kRapidAccel = 1000.0;
  static constexpr double kRapidJerk = 15000.0;

  CPathPlanner();

  // Takes the settings; refuses them (false, nothing changed) when the mode is
  // outside 0..2 or an acceleration, the jerk or a speed limit the profiles
  // divide by is not positive.
  bool Configure(const PlannerSettings& settings);
  // 0, 1 or 2; any other mode is refused (false) and the mode stays.
  bool SetPlannerMode(int mode);
  int PlannerMode() const { return mode_; }

  // Derived values and speed corrections; clears the block state.
  void InitPlanner();
  // Empties the ring and writes the start point.
  void ResetPlanner();

  // Takes one move; returns 1, or 0 once an arc-radius error has occurred since
  // InitPlanner. Nothing is taken, and -1 returned, while the ring is full.
  int AddPlannerSegment(const PlannerSegment& record, bool endOfProgram) {
    // Entry readPos_ is still the start point of the next block: never overwrite it.
    if (IsPlannerRingFull()) return -1;
    // The next chord of an arc: most moves the planner takes are these, and
    // they need no copy of the record (decided here, in the caller's code).
    if (!wantSegment_ && !holding_ && !endOfProgram && IsArc(record.kind)) {
      if (AddArcChord(record)) writePos_ = (writePos_ + 1) & kRingMask;
      return arcRadiusError_ ? 0 : 1;
    }
    return AddMove(record, endOfProgram);
  }
  bool IsPlannerRingFull() const { return ((writePos_ + 1) & kRingMask) == readPos_; }
  bool PlannerWantsSegment() const { return wantSegment_; }

  // Plans and consumes the next block: 0 when the ring is empty; otherwise 1,
  // with the block's duration in seconds and every end point of its entries
  // handed to the sink (their number in `count`). A block is mostly one
  // point: with a final sink class the call per point is made directly.
  template <class Sink>
  requires std::derived_from<Sink, IPlannedPointSink>
  int GetPlannedPoints(int32_t& info, double& duration, int32_t& count, Sink& sink) {
    count = 0;
    duration = 0;
    if (!PlanNextBlock(info)) return 0;
    // Every point of the block, however long it is.
    for (int i = (readPos_ + 1) & kRingMask;; i = (i + 1) & kRingMask) {
      const Vec3& p = P(i);
      sink.AddPlannedPoint({p[0] + workOffset_[0], p[1] + workOffset_[1], p[2] + workOffset_[2]});
      ++count;
      if (i == blockEnd_) break;
    }
    duration = blockDuration_;
    carriedSpeed_ = std::max(blockEndSpeed_, 0.0);
    readPos_ = blockEnd_;
    return 1;
  }

  // Program line of the first entry of the block planned last.
  int32_t GetPlannerLine() const { return currentLine_; }
  // Motion kind of that entry in the high 16 bits, the tool in the low 16 bits.
  uint32_t GetPlannerKindTool() const { return kindTool_; }
  bool ArcRadiusError() const { return arcRadiusError_; }

  // Read-only view of the ring, for the look-ahead's users and tests.
  int ReadPos() const { return readPos_; }
  int WritePos() const { return writePos_; }
  const PlannerSegment& Entry(int i) const { return ring_[i & kRingMask].seg; }
  double JunctionSpeed(int i) const { return ring_[i & kRingMask].junctionSpeed; }
  bool SmoothJoint(int i) const { return ring_[i & kRingMask].smoothJoint != 0; }
  // The speed profiles of the block planned last.
  const SCurveProfile& LastSCurve() const { return sCurveMemo_.profile; }
  const FivePhaseProfile& LastFivePhase() const { return fivePhaseMemo_.profile; }

 private:
  using Vec3 = std::array<double, 3>;

  static int Motion(int32_t kind) {
    if (kind < 0) return kMoveNone;
    const int low = kind & 0xFF;
    return low <= kMoveArcCcw ? low : kMoveNone;
  }
  // Motion(kind) is kMoveArcCw or kMoveArcCcw (2 or 3: the low bit aside).
  static bool IsArc(int32_t kind) { return kind >= 0 && (kind & 0xFE) == kMoveArcCw; }
  const Vec3& P(int i) const { return ring_[i & kRingMask].seg.end; }
  double& L(int i) { return ring_[i & kRingMask].segLength; }
  Vec3& D(int i) { return ring_[i & kRingMask].chordDir; }
  double& Js(int i) { return ring_[i & kRingMask].junctionSpeed; }
  int32_t& Smooth(int i) { return ring_[i & kRingMask].smoothJoint; }
  Vec3& Depart(int i) { return ring_[i & kRingMask].departTangent; }
  Vec3& Arrive(int i) { return ring_[i & kRingMask].arriveTangent; }
  PlannerSegment& E(int i) { return ring_[i & kRingMask].seg; }

  // Intake (ring and arcs).
  int AddMove(const PlannerSegment& record, bool endOfProgram);
  bool AddRapidEntry();
  bool AddArcEntry(const PlannerSegment& record);
  bool BeginArc(const PlannerSegment& record);
  bool AddArcChord(const PlannerSegment& record);
  void ChordsAhead(const Vec3& from, const Vec3& fromDir);
  void AbsorbInto(int w);

  // Corner look-ahead.
  void CloseArrival(int w);
  bool AddLineEntry();
  bool CheckShortSegment();
  void SetChord(int i);
  double CornerSpeed(int i);
  void TangentRule(double q);
  void LineJunction();
  void SmoothJunction();
  void ArcStartJunction();
  void ArcStartCorner(int s);
  double BendSpeed(double c) const;

  // Block planning.
  // One body for the three modes (0 high efficiency, 1 quality first,
  // 2 balance), compiled for each.
  // Plans the block after the read position (false when the ring is
  // empty); GetPlannedPoints hands its points out and consumes it.
  bool PlanNextBlock(int32_t& info);
  template <int mode>
  void PlanBlock();
  double SegmentCap(int k, double start, bool rapid);
  double RaiseDistance(int mode, double v0, double j, double vj, double a0, double dr) const;
  double LowerDistance(int mode, double v1, double vk, double vj) const;
  double ReachableSpeed(double from, double vj, double d, double upper) const;
  struct BlockLimits;
  template <int mode>
  double LowerEndSpeed(int k, double vk, double s, double v1, double stop, BlockLimits& lim);

  // What a block's acceleration and jerk give, worked out once for feed
  // blocks and once for rapid ones (the same arithmetic as for each block).
  struct BlockLimits {
    double A = 0, J = 0;
    double vj = 0;        // speed gained while the acceleration ramps to A
    double stopVj = 0;    // the same, as the stop distance has it
    double stopRamp = 0;  // distance of that ramp
    void Set(double accel, double jerk);
    // JerkStopDistance(v, A, J); the last speed asked for and its distance
    // are kept (blocks along an arc mostly end at the same speed).
    double StopDistance(double v) {
      if (haveStop && std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(lastStopSpeed)) return lastStop;
      haveStop = true;
      lastStopSpeed = v;
      if (stopVj < v) return lastStop = stopRamp + (stopVj + v) * (v - stopVj) / (2 * A);
      const double t = plan::ClampedSqrt(2 * v / J);
      return lastStop = J * t * t * t * plan::kSixth;
    }
    bool haveStop = false;
    double lastStopSpeed = 0, lastStop = 0;
  };
  void SetBlockLimits();

  // Parameters (working units) and derived values.
  int mode_ = 0;
  double startSpeed_ = 1.0;
  double pathAccel_ = 0;
  double jerk_ = 0;
  double idleSpeed_ = 0;
  Vec3 axisMax_{};
  double liftSpeed_ = 0;
  double plungeSpeed_ = 0;
  double cornerAccel_ = 0;
  double cornerTolerance_ = 0;
  double refRadius_ = 0;
  double refSpeed_ = 0;
  double arcMinSpeed_ = 0;
  Vec3 workOffset_{};
  Vec3 machinePos_{};
  uint32_t kindTool_ = 0;
  double sampleRate_ = 249.99998812563774;
  double cornerStep_ = 0;
  double arcAccel_ = 0;
  BlockLimits limits_[2];  // feed, rapid

  // The ring: each path point with what the look-ahead keeps of it. A point's
  // values lie together: the look-ahead works on a few neighbouring points at
  // a time, and parallel arrays a multiple of 4 KB apart would make the
  // processor take every store to one of them for a store to the others.
  struct RingEntry {
    PlannerSegment seg;
    double junctionSpeed = 0;
    double segLength = 0;  // to the next point
    Vec3 chordDir{};       // to the next point
    Vec3 departTangent{};
    Vec3 arriveTangent{};
    int32_t smoothJoint = 0;
  };
  std::array<RingEntry, kRingSize> ring_{};
  int writePos_ = 0;
  int readPos_ = 0;

  // Intake state.
  bool wantSegment_ = true;
  bool holding_ = false;
  PlannerSegment held_{};
  double currentFeed_ = 0;
  bool arcRadiusError_ = false;
  struct ArcState {
    int32_t kind = 0;  // low byte
    int32_t line = 0;
    float spindle = 0;
    int32_t tool = 0;
    double feed = 0;
    int a = 0, b = 1, normal = 2;  // plane axes
    Vec3 centre{};
    double endA = 0, endB = 0;  // end radius vector in the plane
    double curA = 0, curB = 0;  // current radius vector
    double cosStep = 1, sinStep = 0;
    int chords = 0, index = 0, kept = 0;
    // The chords worked out ahead, [aheadFrom, aheadTo) by chord index:
    // each chord's arithmetic is a chain of two square roots and two
    // divisions, which in a loop of their own overlap from one chord to
    // the next, two at a time, instead of running one after the other
    // between blocks. Chord j is entry j + 1 of each array; entry 0 holds
    // the point and the chord direction before the first.
    static constexpr int kAhead = 32;
    static constexpr int kEntries = kAhead + 1;
    int aheadFrom = 0, aheadTo = 0;
    double x[kEntries]{}, y[kEntries]{}, z[kEntries]{};     // end points
    double radA[kEntries]{}, radB[kEntries]{};              // the radius vector there
    double length[kEntries]{};                              // chord length
    double dx[kEntries]{}, dy[kEntries]{}, dz[kEntries]{};  // chord direction
    double tx[kEntries]{}, ty[kEntries]{}, tz[kEntries]{};  // the joint's tangent at the chord's start
    double bx[kEntries]{}, by[kEntries]{}, bz[kEntries]{};  // the chord before, bent to end along it
  } arc_;

  // Look-ahead state.
  bool pendingShort_ = false;
  double pendingDist_ = 0;
  bool straightClose_ = true;

  // Block state.
  int blockEnd_ = 0;
  double carriedSpeed_ = 0;
  double endAccel_ = 0;
  double blockAccel_ = 0;
  double blockJerk_ = 0;
  double blockDuration_ = 0;
  double blockEndSpeed_ = 0;
  // The start of the last block whose extension looked at its first point,
  // for each mode: the limits, the start speed and that point's speed, with
  // the start acceleration and the distance the rise to that speed takes.
  struct RiseMemo {
    bool valid = false;
    double A = 0, J = 0, v0 = 0, j = 0;
    double a0 = 0, sAcc = 0;
    bool Holds(double a, double jerk, double start, double end) const {
      auto same = [](double x, double y) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y); };
      return valid && same(start, v0) && same(end, j) && same(a, A) && same(jerk, J);
    }
  };
  RiseMemo rise_[3];
  int32_t currentLine_ = 0;
  SCurveMemo sCurveMemo_{};        // holds the seven-phase profile planned last
  FivePhaseMemo fivePhaseMemo_{};  // holds the five-phase profile planned last
};
