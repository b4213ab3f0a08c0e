#include "params/download.h"

#include "driver/drv.h"
#include "params/sysparam.h"

namespace {

uint16_t Bit(int32_t value, int bit) { return static_cast<uint16_t>((value & 1) << bit); }

}  // namespace

uint16_t AxisInputLevels(const CSysParam& p, int axis) {
  const int i = axis - 1;
  return Bit(p.GetInt(81500 + i), 2) | Bit(p.GetInt(81506, i), 1) | Bit(p.GetInt(81503 + i), 0);
}

uint16_t SingleInputLevels(const CSysParam& p) {
  return Bit(p.GetInt(81510), 0) | Bit(p.GetInt(81512), 1) | Bit(p.GetInt(81513), 2) | Bit(p.GetInt(81509), 3) |
         Bit(p.GetInt(81511), 5);
}

uint32_t FurtherInputLevels(const CSysParam& p) {
  uint32_t bits = 0;
  for (int i = 0; i < 3; ++i) bits |= static_cast<uint32_t>(p.GetInt(81515, i) & 1) << i;
  bits |= static_cast<uint32_t>(p.GetInt(81518) & 1) << 5;
  bits |= static_cast<uint32_t>(p.GetInt(81519) & 1) << 6;
  bits |= static_cast<uint32_t>(p.GetInt(81520) & 1) << 7;
  bits |= static_cast<uint32_t>(p.GetInt(81514) & 1) << 8;
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(p.GetInt(81529, i) & 1) << (10 + i);
  return bits;
}

uint16_t JogDirMask(const CSysParam& p) {
  uint16_t mask = 0;
  if (p.GetInt(11500) != 1) mask |= 0x01;
  if (p.GetInt(11501) != 1) mask |= 0x02;
  if (p.GetInt(11502) != 1) mask |= 0x1C;
  return mask;
}

void SendToolPairs(const CSysParam& p) {
  for (int i = 0; i < p.ToolCount(); ++i) {
    const ToolTableEntry e = p.GetToolEntry(i);
    DrvSendToolPair98(i, e.value72, (e.value64 - e.value68) * 0.5f);
  }
}

void SendPointListToDriver(const CSysParam& p) {
  for (int n = 1; n <= p.ToolCount(); ++n) {
    const ToolTableEntry e = p.GetToolEntry(n - 1);
    DrvSendToolOffset(n, DrvToolOffsetRecord{e.offsetX, e.offsetY, e.offsetZ, {}});
  }
}

void DownloadParameters(const CSysParam& p, const DownloadContext& ctx) {
  DrvSetConfigDone(0);
  DrvSendRecord8F(DrvRecord8F{static_cast<uint32_t>(p.GetInt(16500)), static_cast<uint32_t>(p.GetInt(16501)),
                              static_cast<uint32_t>(p.GetInt(16502)), static_cast<uint32_t>(p.GetInt(16503)),
                              static_cast<uint32_t>(p.GetInt(12019))});
  for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPulseEquiv(axis, p.GetFloat(21500, axis - 1));
  for (int axis = 1; axis <= 3; ++axis) DrvSetAxisMaxSpeed(axis, p.GetFloat(12504, axis - 1));
  DrvSetSmoothingTime(p.GetFloat(12516));
  const bool backlash = p.GetInt(51501) == 1;
  for (int axis = 1; axis <= 3; ++axis) DrvSetAxisBacklash(axis, backlash ? p.GetFloat(51503, axis - 1) : 0.0f);
  for (int axis = 1; axis <= 3; ++axis) DrvSetAxisAlarm2On(axis, static_cast<uint32_t>(p.GetInt(81524, axis - 1)));
  for (int axis = 1; axis <= 3; ++axis)
    DrvSetAxisDriveAlarmOn(axis, static_cast<uint32_t>(p.GetInt(81521, axis - 1)));
  DrvSelectZHeads(p.GetInt(31504) == 0 ? 1 : ctx.zHeadMask);
  for (int axis = 1; axis <= 3; ++axis) DrvDisableSoftLimit(axis);
  for (int axis = 1; axis <= 3; ++axis) {
    if (p.GetInt(41500, axis - 1) == 1)
      DrvSetAxisSwitch43(axis);
    else
      DrvSetAxisSwitch42(axis);
  }
  for (int axis = 1; axis <= 3; ++axis) DrvSetAxisHomeLimitDir(axis, p.GetInt(41518 + axis - 1));
  for (int axis = 1; axis <= 3; ++axis) DrvSetAxisInputLevels(axis, AxisInputLevels(p, axis));
  DrvSetInputLevels7A(SingleInputLevels(p));
  DrvSetInputLevels7E(FurtherInputLevels(p));
  DrvSetJogDirMask(JogDirMask(p));
  DrvSetTableConfig(static_cast<uint32_t>(p.GetInt(91500)));
  DrvSetRotaryDiameter(p.GetFloat(22504));
  for (int axis = 1; axis <= 3; ++axis)
    DrvSetAxisTravelLimits(axis, p.GetFloat(21506 + axis - 1), p.GetFloat(21509 + axis - 1));
  DrvSetParamA7(static_cast<uint32_t>(p.GetInt(22501)));
  DrvSelectRotaryAxis(p.GetInt(91501));
  DrvSetSpindleSpeed(p.GetFloat(31501));
  DrvSetSpindleValue9E(p.GetFloat(31506) * p.GetFloat(31500));
  DrvSetMultiToolMode(static_cast<uint32_t>(p.GetInt(91001)));
  DrvSetToolCount(static_cast<uint32_t>(p.GetInt(31003)));
  DrvSetIdleAccel(p.GetFloat(12017));
  DrvSetIdleJerk(p.GetFloat(12018));
  if (p.GetInt(91001) == 1) {
    DrvSetToolSelection(ctx.toolSelection);
    SendPointListToDriver(p);
  }
  if (ctx.loadWorkOffsets) ctx.loadWorkOffsets();
  for (int output = 1; output <= 4; ++output) DrvSetOutput(output, 0);
  if (ctx.loadUserPassword) ctx.loadUserPassword();
  SendToolPairs(p);
  for (int position = 1; position <= 3; ++position)
    DrvSetAxisHandwheelStep(position, p.GetFloat(71003 + position - 1));
  DrvSetHandwheelStrictCount(static_cast<uint32_t>(p.GetInt(71006)));
  DrvSetHandwheelDir(static_cast<uint32_t>(p.GetInt(71007)));
  DrvJogModeOn();
  DrvSetParamBB(static_cast<uint32_t>(p.GetInt(31004)));
  DrvSetInterpolationMode(static_cast<uint16_t>(p.GetInt(12004)));
  DrvSetHandwheelReverse(static_cast<uint32_t>(p.GetInt(71008)));
  DrvSetAxisLiftSpeed(3, p.GetFloat(12010));
  DrvSetAxisPlungeSpeed(3, p.GetFloat(12009));
  DrvSendRestartValues(ctx.restartValues);
  DrvAckToolChange();
  DrvSetConfigDone(1);
}
