/*
 * Runs the spindle through its start and stop delays on the caller's machine time: a switch stamps
 * the moment of change, Advance ends a delay that is over, and the speed follows from the time
 * since the stamp.
 */
#include "simmachine/simspindle.h"

#include <algorithm>

namespace {

uint64_t DelayMs(double seconds) { return static_cast<uint64_t>(seconds * 1000.0); }

}  // namespace

void SimSpindle::On(uint64_t t) {
  Advance(t);
  if (m_state == State::Off || m_state == State::Stopping) {
    m_state = State::Starting;
    m_sinceMs = t;
  }
}

void SimSpindle::Off(uint64_t t) {
  Advance(t);
  if (m_state == State::Running || m_state == State::Starting) {
    m_state = State::Stopping;
    m_sinceMs = t;
  }
}

void SimSpindle::PowerOff(uint64_t t) {
  m_state = State::Off;
  m_sinceMs = t;
}

uint64_t SimSpindle::SettlesAt() const {
  switch (m_state) {
    case State::Starting: return m_sinceMs + DelayMs(m_startDelay);
    case State::Stopping: return m_sinceMs + DelayMs(m_stopDelay);
    default: return m_sinceMs;
  }
}

void SimSpindle::Advance(uint64_t t) {
  if ((m_state == State::Starting || m_state == State::Stopping) && t >= SettlesAt()) {
    // Taken before the state changes, because SettlesAt depends on it. Stamping the delay's end
    // instead of t keeps a late call exact: started at 1000 with a 2 s delay and advanced at 5000,
    // the spindle runs since 3000.
    const uint64_t at = SettlesAt();
    m_state = m_state == State::Starting ? State::Running : State::Off;
    m_sinceMs = at;
  }
}

uint16_t SimSpindle::SpeedAt(uint64_t t) const {
  // Capped to fit the 16-bit result: 60000 at override 1.2 would be 72000.
  const double full = std::min(65535.0, m_speed * m_override);
  const double since = t > m_sinceMs ? static_cast<double>(t - m_sinceMs) / 1000.0 : 0.0;
  double ratio = 0;
  switch (m_state) {
    case State::Off: ratio = 0; break;
    case State::Running: ratio = 1; break;
    case State::Starting: ratio = m_startDelay > 0 ? since / m_startDelay : 1; break;
    case State::Stopping: ratio = m_stopDelay > 0 ? 1 - since / m_stopDelay : 0; break;
  }
  // The clamp holds the final speed once a delay is over, even before Advance is called.
  return static_cast<uint16_t>(full * std::clamp(ratio, 0.0, 1.0));
}
