#include "simmachine/simaxes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint16_t kAllAxes = 0x3FF;
constexpr uint16_t kZHeads = 0x3FC;  // axes 3..10
constexpr int kZ1 = 2;

int LowestAxis(uint16_t axes) {
  for (int a = 0; a < SimAxes::kAxes; ++a)
    if (axes & (1u << a)) return a;
  return 0;
}

}  // namespace

SimAxes::SimAxes(uint64_t nowMs) : m_timeMs(nowMs) {
  // A new machine stands 5 mm inside its origin switches: X and Y home
  // towards minus, the Z heads upwards.
  for (int a = 0; a < kAxes; ++a) {
    m_switches[a].origin = a < kZ1 ? -5.0 : 5.0;
    m_switches[a].originSide = a < kZ1 ? -1 : 1;
  }
}

uint16_t SimAxes::SettingAxes(uint16_t mask) {
  uint16_t m = mask & kAllAxes;
  if (m & (1u << kZ1)) m |= kZHeads;
  return m;
}

// Axis 3 in a motion command means the Z heads selected; with none selected
// it is Z1.
uint16_t SimAxes::Axes(uint16_t mask) const {
  uint16_t m = mask & kAllAxes;
  if (m & (1u << kZ1)) {
    m &= ~(1u << kZ1);
    m |= m_zMask ? static_cast<uint16_t>(m_zMask << kZ1) : static_cast<uint16_t>(1u << kZ1);
  }
  return m;
}

void SimAxes::ClearLimitLatches(uint16_t mask) {
  uint16_t m = SettingAxes(mask);
  for (int a = 0; a < kAxes; ++a)
    if (m & (1u << a)) m_latchPlus[a] = m_latchMinus[a] = false;
}

void SimAxes::SetZHead(int head, bool on) {
  if (head < 1 || head > 8) return;
  uint16_t bit = static_cast<uint16_t>(1u << (head - 1));
  m_zMask = on ? (m_zMask | bit) : (m_zMask & ~bit);
}

void SimAxes::SetAlarmed(int axis, bool alarmed) {
  m_alarmed[axis - 1] = alarmed;
  if (!alarmed) return;
  if (m_pathAxes & (1u << (axis - 1))) HoldPath();
  for (auto it = m_motions.begin(); it != m_motions.end();) {
    if (it->axes & (1u << (axis - 1))) {
      End(*it, true);
      it = m_motions.erase(it);
    } else {
      ++it;
    }
  }
}

void SimAxes::SetEmergencyStop(bool on) {
  m_emergencyStop = on;
  if (on) {
    StopAllNow();
    HoldPath();
  }
}

bool SimAxes::CanStart(uint16_t axes) const {
  if (!axes || m_emergencyStop) return false;
  if (axes & m_pathAxes) return false;  // a program run moves them
  for (const Motion& m : m_motions)
    if (m.axes & axes) return false;  // the driver is busy with these axes
  for (int a = 0; a < kAxes; ++a)
    if ((axes & (1u << a)) && m_alarmed[a]) return false;
  return true;
}

void SimAxes::SetProfile(Motion& m, double speedMmMin) const {
  const Settings& lead = m_settings[m.lead];
  m.vmax = std::max(0.0, speedMmMin) / 60.0;
  for (int a = 0; a < kAxes; ++a) {
    double w = std::fabs(m.weight[a]);
    if ((m.axes & (1u << a)) && w > 0 && m_settings[a].maxSpeed > 0)
      m.vmax = std::min(m.vmax, m_settings[a].maxSpeed / 60.0 / w);
  }
  m.accel = lead.accel;
  m.vstart = std::min(std::max(0.0, lead.startSpeed) / 60.0, m.vmax);
}

void SimAxes::Start(Motion m) {
  if (m.vmax <= 0) return;  // a motion without speed would never end
  m_stopped = false;
  m_motions.push_back(m);
}

void SimAxes::Linear(uint16_t axes, const std::array<double, kAxes>& distance, bool liftOrPlunge) {
  double sq = 0;
  uint16_t moving = 0;
  for (int a = 0; a < kAxes; ++a)
    if ((axes & (1u << a)) && distance[a] != 0) moving |= static_cast<uint16_t>(1u << a);
  if (!CanStart(moving)) return;
  // The heads of the Z group travel together: their distance counts once.
  bool zCounted = false;
  for (int a = 0; a < kAxes; ++a) {
    if (!(moving & (1u << a))) continue;
    if (a >= kZ1) {
      if (zCounted) continue;
      zCounted = true;
    }
    sq += distance[a] * distance[a];
  }
  double length = std::sqrt(sq);
  if (!(length >= 1e-9) || !std::isfinite(length)) return;  // nothing to do, or no number
  Motion m;
  m.kind = Kind::Move;
  m.axes = moving;
  m.lead = LowestAxis(moving);
  m.length = length;
  for (int a = 0; a < kAxes; ++a)
    if (moving & (1u << a)) m.weight[a] = distance[a] / length;
  const Settings& lead = m_settings[m.lead];
  double speed = lead.speed;
  if (liftOrPlunge && m.lead >= kZ1) {
    double zSpeed = distance[m.lead] > 0 ? lead.liftSpeed : lead.plungeSpeed;
    if (zSpeed > 0) speed = zSpeed;
  }
  SetProfile(m, speed);
  Start(m);
}

void SimAxes::Move(uint16_t mask, double dx, double dy, double dz) {
  std::array<double, kAxes> d{};
  if (mask & 0x1) d[0] = dx;
  if (mask & 0x2) d[1] = dy;
  uint16_t axes = Axes(mask & 0x7);
  for (int a = kZ1; a < kAxes; ++a)
    if (axes & (1u << a)) d[a] = dz;
  // Axes above 3 have no slot in the move record and stay where they are.
  Linear(axes, d, true);
}

void SimAxes::Step(uint16_t mask, double distance) {
  std::array<double, kAxes> d{};
  uint16_t axes = Axes(mask);
  for (int a = 0; a < kAxes; ++a)
    if (axes & (1u << a)) d[a] = distance;
  // A step of several axes moves each by the distance.
  Linear(axes, d, false);
}

// A motion of the axes in one direction until something ends it, at the
// speed of its lead axis.
SimAxes::Motion SimAxes::OpenEnded(Kind kind, uint16_t axes, int direction) const {
  Motion m;
  m.kind = kind;
  m.axes = axes;
  m.lead = LowestAxis(axes);
  m.useOverride = kind == Kind::Jog;  // homing and probing keep their own speeds
  for (int a = 0; a < kAxes; ++a)
    if (axes & (1u << a)) m.weight[a] = direction;
  SetProfile(m, m_settings[m.lead].speed);
  return m;
}

void SimAxes::Jog(uint16_t mask, int direction) {
  uint16_t axes = Axes(mask);
  if (CanStart(axes)) Start(OpenEnded(Kind::Jog, axes, direction));
}

void SimAxes::Home(uint16_t mask, int direction) {
  uint16_t axes = Axes(mask);
  if (!CanStart(axes)) return;
  Motion m = OpenEnded(Kind::Home, axes, direction);
  m.phase = Phase::Coarse;
  // Already on the switch: go straight to the fine locating.
  if (OriginSwitchMade(m.lead + 1)) NextHomingPhase(m);
  Start(m);
}

void SimAxes::Probe() {
  uint16_t axes = Axes(1u << kZ1);
  if (CanStart(axes)) Start(OpenEnded(Kind::Probe, axes, -1));
}

void SimAxes::Stop(uint16_t mask) {
  uint16_t axes = SettingAxes(mask);  // a stop of axis 3 stops every Z head
  for (Motion& m : m_motions)
    if (m.axes & axes) m.stopping = true;
}

void SimAxes::StopAllNow() {
  for (Motion& m : m_motions) End(m, true);
  m_motions.clear();
}

void SimAxes::SetPosition(uint16_t mask, double coordinate) {
  if (!std::isfinite(coordinate)) return;
  for (int a = 0; a < kAxes; ++a)
    if (mask & (1u << a)) {
      m_offset[a] = m_frame[a] - coordinate;
      m_latchPlus[a] = m_latchMinus[a] = false;
    }
}

void SimAxes::Advance(uint64_t nowMs) {
  if (nowMs <= m_timeMs) return;
  // Fine steps of 1 ms; a long unobserved stretch is covered in at most
  // 100000 coarser steps.
  uint64_t stepMs = std::max<uint64_t>(1, (nowMs - m_timeMs) / 100000);
  while (m_timeMs < nowMs && !m_motions.empty()) {
    uint64_t d = std::min(stepMs, nowMs - m_timeMs);
    double dt = static_cast<double>(d) / 1000.0;
    for (auto it = m_motions.begin(); it != m_motions.end();) {
      if (StepMotion(*it, dt))
        ++it;
      else
        it = m_motions.erase(it);
    }
    m_timeMs += d;
  }
  m_timeMs = nowMs;
}

bool SimAxes::StepMotion(Motion& m, double dt) {
  if (m.kind == Kind::Probe && ProbeMade(m.lead)) {
    End(m, false);
    return false;
  }
  // Ramp the path speed: up to the target at the acceleration (jumping to
  // the start speed at once), down in time to arrive, down to a stop.
  const double vmax = m.vmax * (m.useOverride ? m_feedOverride : 1.0);
  const bool ramps = m.accel > 0;
  if (m.stopping) {
    m.v = ramps ? std::max(0.0, m.v - m.accel * dt) : 0.0;
    if (m.v <= m.vstart) {
      End(m, true);
      return false;
    }
  } else {
    double target = vmax;
    if (m.length != kNone && ramps) {
      double braking = (m.v * m.v - m.vstart * m.vstart) / (2 * m.accel);
      if (m.length - m.s <= braking) target = std::min(m.vstart, vmax);
    }
    if (!ramps)
      m.v = target;
    else if (m.v < target)
      m.v = std::min(target, std::max(m.v, std::min(m.vstart, target)) + m.accel * dt);
    else
      m.v = std::max(target, m.v - m.accel * dt);
  }
  double ds = m.v * dt;
  if (m.length != kNone) ds = std::min(ds, m.length - m.s);
  if (!Travel(m, ds)) return false;

  switch (m.phase) {
    case Phase::Coarse:
      if (OriginSwitchMade(m.lead + 1)) NextHomingPhase(m);
      break;
    case Phase::Fine:
      if (!OriginSwitchMade(m.lead + 1)) {
        // The switch opens: the reference point is its edge.
        Shift(m, (m_switches[m.lead].origin - m_frame[m.lead]) / m.weight[m.lead]);
        NextHomingPhase(m);
        if (m.length <= 0) {
          End(m, false);
          return false;
        }
      }
      break;
    case Phase::Run:
    case Phase::Backoff:
      if (m.kind == Kind::Probe && ProbeMade(m.lead)) {
        Shift(m, (m_probeHeight - m_frame[m.lead]) / m.weight[m.lead]);
        End(m, false);
        return false;
      }
      if (m.length != kNone && m.s >= m.length) {
        End(m, false);
        return false;
      }
      break;
  }
  return true;
}

void SimAxes::NextHomingPhase(Motion& m) {
  const Settings& lead = m_settings[m.lead];
  m.s = 0;
  m.v = 0;
  if (m.phase == Phase::Coarse) {
    // Creep back off the switch at the fine speed.
    m.phase = Phase::Fine;
    m.length = kNone;
    for (double& w : m.weight) w = -w;
    SetProfile(m, lead.homeFineSpeed);
    m.vstart = 0;
  } else {
    // The additional travel, away from the switch for a positive value.
    m.phase = Phase::Backoff;
    m.length = std::isfinite(lead.homeBackoff) ? std::fabs(lead.homeBackoff) : 0.0;
    if (lead.homeBackoff < 0)
      for (double& w : m.weight) w = -w;
    SetProfile(m, lead.speed);
  }
  // A phase without a speed cannot go on: the search ends as stopped.
  if (m.vmax <= 0) m.stopping = true;
}

void SimAxes::Shift(const Motion& m, double ds) {
  for (int a = 0; a < kAxes; ++a)
    if (m.axes & (1u << a)) m_frame[a] += m.weight[a] * ds;
}

bool SimAxes::Travel(Motion& m, double ds) {
  double allowed = ds;
  int hitAxis = -1;
  int hitDir = 0;
  auto limit = [&](int a, double room, int dir) {
    if (room < allowed) {
      allowed = std::max(0.0, room);
      hitAxis = a;
      hitDir = dir;
    }
  };
  // A probe goes no lower than the lower travel limit, whether or not the
  // limit is checked: there it ends without contact, as a normal end.
  bool probeBound = false;
  for (int a = 0; a < kAxes; ++a) {
    double w = m.weight[a];
    if (!(m.axes & (1u << a)) || w == 0) continue;
    int dir = w > 0 ? 1 : -1;
    const Settings& st = m_settings[a];
    if (m.kind == Kind::Probe && dir < 0 && std::isfinite(st.lower)) {
      double room = (st.lower - Coordinate(a + 1)) / w;
      if (room < allowed) {
        allowed = std::max(0.0, room);
        probeBound = true;
      }
    }
    if (st.softLimitOn) {
      double c = Coordinate(a + 1);
      limit(a, ((dir > 0 ? st.upper : st.lower) - c) / w, dir);
    }
    if (m_limitSwitchesOn) {
      const Switches& sw = m_switches[a];
      double end = dir > 0 ? sw.limitPlus : sw.limitMinus;
      if (std::isfinite(end)) limit(a, (end - m_frame[a]) / w, dir);
    }
  }
  Shift(m, allowed);
  m.s += allowed;
  for (int a = 0; a < kAxes; ++a) {
    if (!(m.axes & (1u << a))) continue;
    m_velocity[a] = m.weight[a] * m.v;
    // Leaving a limit in the other direction clears it.
    if (allowed > 0 && m.weight[a] < 0) m_latchPlus[a] = false;
    if (allowed > 0 && m.weight[a] > 0) m_latchMinus[a] = false;
  }
  if (hitAxis < 0) {
    if (!probeBound) return true;
    End(m, false);
    return false;
  }
  (hitDir > 0 ? m_latchPlus : m_latchMinus)[hitAxis] = true;
  End(m, true);
  return false;
}

void SimAxes::End(Motion& m, bool stopped) {
  for (int a = 0; a < kAxes; ++a)
    if (m.axes & (1u << a)) m_velocity[a] = 0;
  m.v = 0;
  if (stopped) m_stopped = true;
}

bool SimAxes::Blocked(uint16_t axes) const {
  if (m_emergencyStop) return true;
  for (int a = 0; a < kAxes; ++a)
    if ((axes & (1u << a)) && m_alarmed[a]) return true;
  return false;
}

bool SimAxes::MayFollow(uint16_t axes) const {
  if (Blocked(axes)) return false;
  for (const Motion& m : m_motions)
    if (m.axes & axes) return false;
  return true;
}

bool SimAxes::FollowPath(uint16_t axes, const std::array<double, kAxes>& target, double speed) {
  if (!MayFollow(axes)) {
    HoldPath();
    return false;
  }
  m_pathAxes = axes;
  std::array<double, kAxes> d{};
  Motion m;
  m.kind = Kind::Move;
  double sq = 0;
  bool zCounted = false;
  for (int a = 0; a < kAxes; ++a) {
    if (!(axes & (1u << a))) continue;
    m_velocity[a] = 0;
    if (!std::isfinite(target[a])) continue;  // no number: the axis stays
    d[a] = target[a] - Coordinate(a + 1);
    if (d[a] == 0) continue;
    m.axes |= static_cast<uint16_t>(1u << a);
    // The heads of the Z group travel together: their distance counts once.
    if (a >= kZ1) {
      if (zCounted) continue;
      zCounted = true;
    }
    sq += d[a] * d[a];
  }
  const double length = std::sqrt(sq);
  if (m.axes == 0 || !(length > 0)) return true;
  m.lead = LowestAxis(m.axes);
  m.length = length;
  for (int a = 0; a < kAxes; ++a)
    if (m.axes & (1u << a)) m.weight[a] = d[a] / length;
  m.v = std::max(0.0, speed);
  if (Travel(m, length)) return true;
  HoldPath();
  return false;
}

void SimAxes::HoldPath() {
  for (int a = 0; a < kAxes; ++a)
    if (m_pathAxes & (1u << a)) m_velocity[a] = 0;
  m_pathAxes = 0;
}

uint16_t SimAxes::MovingAxes() const {
  uint16_t mask = m_pathAxes;
  for (const Motion& m : m_motions) mask |= m.axes;
  return mask;
}

double SimAxes::FeedMmPerMin() const {
  double z = 0;
  for (int a = kZ1; a < kAxes; ++a) z = std::max(z, std::fabs(m_velocity[a]));
  return std::sqrt(m_velocity[0] * m_velocity[0] + m_velocity[1] * m_velocity[1] + z * z) * 60.0;
}

bool SimAxes::OriginSwitchMade(int axis) const {
  const Switches& sw = m_switches[axis - 1];
  double p = m_frame[axis - 1];
  return sw.originSide < 0 ? p <= sw.origin : p >= sw.origin;
}

double SimAxes::RoomUp(int axis) const {
  const int a = axis - 1;
  const Settings& st = m_settings[a];
  double room = kNone;
  if (st.softLimitOn) room = std::min(room, st.upper - Coordinate(axis));
  const Switches& sw = m_switches[a];
  if (m_limitSwitchesOn) room = std::min(room, sw.limitPlus - m_frame[a]);
  if (sw.originSide > 0) room = std::min(room, sw.origin - m_frame[a]);
  return room;
}

bool SimAxes::LimitPassed(int axis, int direction) const {
  int a = axis - 1;
  const Settings& st = m_settings[a];
  if (direction > 0) return m_latchPlus[a] || (st.softLimitOn && Coordinate(axis) > st.upper);
  return m_latchMinus[a] || (st.softLimitOn && Coordinate(axis) < st.lower);
}
