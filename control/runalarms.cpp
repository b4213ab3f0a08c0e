// Alarm supervision of the axes X, Y and Z1: software limits, servo-drive
// alarms and origin switches. Each alarm is latched per axis (and
// direction): its message shows on every check while it lasts, the log
// entry and the end of the operation happen once, and the message is
// cleared once when the alarm goes.

#include <cmath>

#include "common/langstr.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/motionframe.h"
#include "control/runcontrol.h"
#include "driver/drv.h"

namespace {

struct AxisAlarms {
  int limitPlusText, limitMinusText;
  int limitPlusEvent, limitMinusEvent;
  int originText;
  int driveText, driveEvent;
  int originLamp, driveLamp;
};

constexpr AxisAlarms kAxes[3] = {
    {40278, 40279, 27, 28, 40411, 40571, 257, 1, 4},
    {40280, 40281, 29, 30, 40412, 40572, 258, 2, 5},
    {40282, 40283, 31, 32, 40413, 40573, 259, 3, 6},
};

}  // namespace

void CRunControl::CheckSoftLimits() {
  FrameData& f = m_frame.Data();
  for (int i = 0; i < 3; ++i) {
    const int s = DrvGetSoftLimitState(i + 1);
    if (s == 1 || s == -1) {
      const bool plus = s == 1;
      bool& latch = plus ? m_bSoftLimitPlus[i] : m_bSoftLimitMinus[i];
      m_frame.ShowStatusMessage(LangStr(plus ? kAxes[i].limitPlusText : kAxes[i].limitMinusText), 1);
      if (!latch) {
        LogEvent(plus ? kAxes[i].limitPlusEvent : kAxes[i].limitMinusEvent);
        // The machine has to stop as well, not only the screen; the common
        // stop ends in the idle layout itself.
        const bool stop = m_nRunState != RunState::Idle;
        if (stop) StopRun();
        for (int& t : f.m_runStartTime) t = 0;
        SetRunState(RunState::Idle);
        if (!stop) ShowRunState(RunState::Idle, true);
      }
      latch = true;
    } else if (s == 0) {
      for (bool* latch : {&m_bSoftLimitMinus[i], &m_bSoftLimitPlus[i]}) {
        if (!*latch) continue;
        if (!f.m_bSpindleStarting) m_frame.ShowStatusMessage(std::string(), 0);
        *latch = false;
      }
    }
  }
}

void CRunControl::CheckOriginSwitches() {
  FrameData& f = m_frame.Data();
  for (int i = 0; i < 3; ++i) {
    const uint16_t bit = static_cast<uint16_t>(1u << i);
    if (DrvGetOriginSwitch(i + 1) != 0) {
      m_frame.ShowStatusMessage(LangStr(kAxes[i].originText), 1);
      m_frame.SetIoLamp(kAxes[i].originLamp, true);
      if (!(f.m_wAlarmLatch & bit) && m_nRunState != RunState::Idle) {
        if (i == 0) LogEvent(263);
        StopRun();
        ShowRunState(RunState::Idle, true);
        SetRunState(RunState::Idle);
      }
      f.m_wAlarmLatch |= bit;
    } else if (f.m_wAlarmLatch & bit) {
      m_frame.ShowStatusMessage(std::string(), 0);
      m_frame.SetIoLamp(kAxes[i].originLamp, false);
      f.m_wAlarmLatch &= static_cast<uint16_t>(~bit);
    }
  }
}

void CRunControl::CheckDriveAlarms() {
  FrameData& f = m_frame.Data();
  bool seen = false;
  for (int i = 0; i < 3; ++i) {
    const int s = DrvGetDriveAlarmState(i + 1);
    if (s == 1) {
      m_frame.ShowStatusMessage(LangStr(kAxes[i].driveText), 1);
      if (!m_bDriveAlarm[i]) {
        g_axisHomed[i] = 0;
        m_frame.ShowHomedMark(i + 1, false);
        m_frame.SetIoLamp(kAxes[i].driveLamp, true);
        // The go-to and the homing search move in the idle state: a drive
        // alarm stops them as it stops a run (the jog has its own block).
        const MachineAction holder = MachineInterlock().Holder();
        if (m_nRunState != RunState::Idle || holder == MachineAction::Goto || holder == MachineAction::Homing)
          StopRun();
        LogEvent(kAxes[i].driveEvent);
      }
      m_bDriveAlarm[i] = true;
      seen = true;
    } else if (s == 0 && m_bDriveAlarm[i]) {
      m_frame.SetIoLamp(kAxes[i].driveLamp, false);
      m_frame.ShowStatusMessage(std::string(), 0);
      m_bDriveAlarm[i] = false;
    }
  }
  if (seen) {
    for (int& t : f.m_runStartTime) t = 0;
    SetRunState(RunState::Idle);
  }
}

bool CRunControl::CheckZHeadPlane() {
  const FrameData& f = m_frame.Data();
  if (f.m_params.GetInt(31504) != 1) return true;
  const uint16_t mask = f.m_wZHeadMask;
  bool haveReference = false;
  float reference = 0;
  for (int head = 1; head <= 8; ++head) {
    if (!(mask & (1u << (head - 1)))) continue;
    const float z = g_workPos[head + 1];
    if (!haveReference) {
      reference = z;
      haveReference = true;
      continue;
    }
    if (std::fabs(reference - z) > 0.001f) {
      m_frame.ShowStatusMessage("z" + std::to_string(head) + LangStr(40882), 1);
      ShowRunState(RunState::Idle, true);
      return false;
    }
  }
  return true;
}
