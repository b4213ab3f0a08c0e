#pragma once
// The mechanics of the simulated machine: ten axes (X, Y, Z1..Z8) whose
// positions change with time at the speeds, accelerations and overrides last
// set; positioning moves, jogs, homing searches and the probing descent;
// the path a program run drives; stops, soft travel limits and limit
// switches.
//
// Axis n is index n-1 here. Each axis has a position on the machine frame
// ("frame position") and an offset; its machine coordinate, the one the
// driver reports and takes, is frame position - offset. Setting a machine
// coordinate changes the offset only, so the origin switches, the limit
// switches and the probe stay where they are on the frame.
//
// Not thread-safe: SimMachine serialises every call.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

class SimAxes {
 public:
  static constexpr int kAxes = 10;
  static constexpr double kNone = std::numeric_limits<double>::infinity();

  struct Settings {
    double startSpeed = 0;   // mm/min
    double speed = 3000;     // mm/min
    double accel = 1000;     // mm/s^2; 0 or less: no ramp
    double maxSpeed = 0;     // mm/min; 0: no cap
    double liftSpeed = 0;    // Z up, mm/min; 0: the axis speed
    double plungeSpeed = 0;  // Z down, mm/min; 0: the axis speed
    double homeFineSpeed = 60;
    double homeBackoff = 0;  // mm, away from the switch
    bool softLimitOn = false;
    double lower = -kNone;  // machine coordinates
    double upper = kNone;
    bool driveAlarmOn = false;
    bool alarm2On = false;
  };

  // Where the frame's switches sit (frame positions).
  struct Switches {
    double origin = 0;
    int originSide = -1;  // the switch is made for frame position <= origin (-1) or >= origin (+1)
    double limitMinus = -kNone;
    double limitPlus = kNone;
  };

  explicit SimAxes(uint64_t nowMs);

  // Moves the machine on to nowMs.
  void Advance(uint64_t nowMs);

  // Commands; `mask` is the high word of the control code (bit n-1 = axis n;
  // axis 3 stands for the Z heads selected).
  void Move(uint16_t mask, double dx, double dy, double dz);
  void Step(uint16_t mask, double distance);
  void Jog(uint16_t mask, int direction);
  void Home(uint16_t mask, int direction);
  void Probe();
  void Stop(uint16_t mask);
  void StopAllNow();  // emergency stop: every axis stands at once
  void SetPosition(uint16_t mask, double coordinate);

  // Settings addressed to axis 3 apply to every Z head.
  template <class Fn>
  void ForSettings(uint16_t mask, Fn fn) {
    uint16_t m = SettingAxes(mask);
    for (int a = 0; a < kAxes; ++a)
      if (m & (1u << a)) fn(m_settings[a]);
  }
  // Forgets the limit an axis was stopped at (its limits or their check changed).
  void ClearLimitLatches(uint16_t mask);
  const Settings& AxisSettings(int axis) const { return m_settings[axis - 1]; }
  Switches& FrameSwitches(int axis) { return m_switches[axis - 1]; }

  void SetZHeadMask(uint16_t mask) { m_zMask = mask & 0xFF; }
  void SetZHead(int head, bool on);
  uint16_t ZHeadMask() const { return m_zMask; }
  void SetFeedOverride(double ratio) { m_feedOverride = ratio > 0 ? ratio : 0; }
  double FeedOverride() const { return m_feedOverride; }
  void SetLimitSwitchesOn(bool on) { m_limitSwitchesOn = on; }
  void SetProbeHeight(double frame) { m_probeHeight = frame; }
  // An axis whose enabled alarm input is active stops and takes no motion.
  void SetAlarmed(int axis, bool alarmed);
  void SetEmergencyStop(bool on);

  // --- The path of a program run ------------------------------------------------
  // X, Y and the Z heads of axis 3 follow the machine coordinates a run hands
  // in; while they do they count as busy and take no other motion.
  uint16_t PathGroup() const { return Axes(0x7); }
  // True when none of the axes is alarmed, held by the emergency stop or
  // busy with a motion of its own.
  bool MayFollow(uint16_t axes) const;
  // True when one of the axes is alarmed or the emergency stop is on.
  bool Blocked(uint16_t axes) const;
  // Moves the axes of `axes` to `target` (machine coordinates, index axis - 1)
  // at the path speed `speed` (mm/s, what the feed reading shows). A limit
  // cuts the move short, latches as it does for any motion and gives false.
  bool FollowPath(uint16_t axes, const std::array<double, kAxes>& target, double speed);
  // The path stands still: no speed, not busy.
  void HoldPath();

  // Readings.
  double Coordinate(int axis) const { return m_frame[axis - 1] - m_offset[axis - 1]; }
  uint16_t MovingAxes() const;                       // bit n-1 = axis n
  uint16_t ZGroup() const { return Axes(1u << 2); }  // the heads axis 3 stands for
  double FeedMmPerMin() const;                       // path speed of X, Y, Z1
  bool OriginSwitchMade(int axis) const;
  bool LimitPassed(int axis, int direction) const;
  // How far the axis may still go in + before its upper soft limit (when
  // checked), its + switch (when the switches are on) or an origin switch
  // on its + side (a Z that homes upwards) stops or alarms it; kNone when
  // nothing bounds it, 0 or less when it stands on or past a bound.
  double RoomUp(int axis) const;
  bool StoppedFlag() const { return m_stopped; }
  bool AnyMotion() const { return !m_motions.empty(); }

 private:
  enum class Kind { Move, Jog, Home, Probe };
  enum class Phase { Run, Coarse, Fine, Backoff };
  struct Motion {
    Kind kind = Kind::Move;
    Phase phase = Phase::Run;
    std::array<double, kAxes> weight{};  // travel of each axis per mm of path
    uint16_t axes = 0;
    int lead = 0;           // axis index whose profile (and switch) rules the path
    double length = kNone;  // path length; kNone runs until stopped
    double s = 0;           // path travelled in this phase
    double v = 0;           // path speed, mm/s
    double vmax = 0;        // mm/s before the override
    double accel = 0;
    double vstart = 0;
    bool useOverride = true;
    bool stopping = false;
  };

  static uint16_t SettingAxes(uint16_t mask);
  uint16_t Axes(uint16_t mask) const;
  void Linear(uint16_t axes, const std::array<double, kAxes>& distance, bool liftOrPlunge);
  bool CanStart(uint16_t axes) const;
  void Start(Motion m);
  void SetProfile(Motion& m, double speedMmMin) const;
  Motion OpenEnded(Kind kind, uint16_t axes, int direction) const;
  // Advances one motion by dt seconds; false when it has ended.
  bool StepMotion(Motion& m, double dt);
  // Moves every axis of the motion by ds of path; the limits cut it short.
  // False when a limit stopped it.
  bool Travel(Motion& m, double ds);
  void Shift(const Motion& m, double ds);
  void NextHomingPhase(Motion& m);
  void End(Motion& m, bool stopped);
  bool ProbeMade(int lead) const { return m_frame[lead] <= m_probeHeight; }

  std::array<double, kAxes> m_frame{};
  std::array<double, kAxes> m_offset{};
  std::array<double, kAxes> m_velocity{};  // mm/s, signed
  std::array<Settings, kAxes> m_settings{};
  std::array<Switches, kAxes> m_switches{};
  std::array<bool, kAxes> m_latchPlus{};
  std::array<bool, kAxes> m_latchMinus{};
  std::array<bool, kAxes> m_alarmed{};
  std::vector<Motion> m_motions;
  uint16_t m_pathAxes = 0;  // the axes a program run is moving
  uint64_t m_timeMs;
  uint16_t m_zMask = 0;
  double m_feedOverride = 1.0;
  double m_probeHeight = -50;
  bool m_limitSwitchesOn = true;
  bool m_stopped = false;
  bool m_emergencyStop = false;
};
