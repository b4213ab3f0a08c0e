#pragma once
// The spindle of the simulated machine: a programmed speed and override,
// and the start and stop delays it runs through. Every change names the
// machine time it happens at, so that a program run can switch the spindle
// in the middle of a stretch of time and know when it has come up to speed.
//
// Not thread-safe: SimMachine serialises every call.

#include <cstdint>

class SimSpindle {
 public:
  enum class State { Off, Starting, Running, Stopping };

  void SetSpeed(uint16_t rpm) { m_speed = rpm; }
  uint16_t Speed() const { return m_speed; }
  void SetOverride(double ratio) { m_override = ratio > 0 ? ratio : 0; }
  void SetStartDelay(double seconds) { m_startDelay = seconds > 0 ? seconds : 0; }
  void SetStopDelay(double seconds) { m_stopDelay = seconds > 0 ? seconds : 0; }

  // Start and stop at time t (ms); a spindle already on its way there goes on.
  void On(uint64_t t);
  void Off(uint64_t t);
  // The drive loses power: the spindle stands at once.
  void PowerOff(uint64_t t);
  // Ends the delays that are over by time t.
  void Advance(uint64_t t);

  State GetState() const { return m_state; }
  bool Turning() const { return m_state != State::Off; }
  // When the delay under way ends (the time of the last change when none runs).
  uint64_t SettlesAt() const;
  // The speed the spindle turns at at time t, r/min, through its ramps.
  uint16_t SpeedAt(uint64_t t) const;

 private:
  State m_state = State::Off;
  uint64_t m_sinceMs = 0;
  double m_startDelay = 0;  // seconds
  double m_stopDelay = 0;
  uint16_t m_speed = 0;
  double m_override = 1.0;
};
