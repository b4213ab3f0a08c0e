/*
 * Sends the machine parameters to the driver as one straight sequence between configuration-done 0
 * and 1. Settings that a value dialog can also send go through SendParameterSetting, and the rest
 * are read and sent here directly. The context supplies the head mask, tool selection and restart
 * values, plus two callbacks that run at fixed places in the sequence.
 */
#include "control/paramdownload.h"

#include "control/paramsettings.h"
#include "driver/drv.h"
#include "params/download.h"
#include "params/sysparam.h"

void DownloadParameters(const CSysParam& p, const DownloadContext& ctx) {
  // An early return added below this line would leave the driver at 0, because only the last line
  // sets 1.
  DrvSetConfigDone(0);
  SendParameterSetting(p, 16500);  // record 0x8f
  // Some parameters hold one entry per axis, read by index axis - 1; others, like 12504 below, use
  // consecutive numbers, so axis 3 is 12506.
  for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPulseEquiv(axis, p.GetFloat(21500, axis - 1));
  for (int axis = 1; axis <= 3; ++axis) SendParameterSetting(p, 12504 + axis - 1);
  SendParameterSetting(p, 12516);
  const bool backlash = p.GetInt(51501) == 1;
  // Switched-off compensation is sent as 0 instead of being skipped, so a value the driver held
  // before does not stay in force.
  for (int axis = 1; axis <= 3; ++axis) DrvSetAxisBacklash(axis, backlash ? p.GetFloat(51503, axis - 1) : 0.0f);
  for (int axis = 1; axis <= 3; ++axis) DrvSetAxisAlarm2On(axis, static_cast<uint32_t>(p.GetInt(81524, axis - 1)));
  for (int axis = 1; axis <= 3; ++axis)
    DrvSetAxisDriveAlarmOn(axis, static_cast<uint32_t>(p.GetInt(81521, axis - 1)));
  // With 31504 at 0 the context's mask is ignored and only bit 0, the first head, is selected.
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
  SendParameterSetting(p, 11500);  // the jog direction mask
  DrvSetTableConfig(static_cast<uint32_t>(p.GetInt(91500)));
  SendParameterSetting(p, 22504);
  for (int axis = 1; axis <= 3; ++axis) SendParameterSetting(p, 21506 + axis - 1);  // travel limits
  DrvSetParamA7(static_cast<uint32_t>(p.GetInt(22501)));
  DrvSelectRotaryAxis(p.GetInt(91501));
  DrvSetSpindleSpeed(p.GetFloat(31501));
  // One number of the pair is enough, as the setting sends the whole product.
  SendParameterSetting(p, 31500);  // 31506 x 31500
  DrvSetMultiToolMode(static_cast<uint32_t>(p.GetInt(91001)));
  DrvSetToolCount(static_cast<uint32_t>(p.GetInt(31003)));
  SendParameterSetting(p, 12017);
  SendParameterSetting(p, 12018);
  if (p.GetInt(91001) == 1) {
    DrvSetToolSelection(ctx.toolSelection);
    SendPointListToDriver(p);
  }
  // Both loaders are optional: an empty one is skipped and its values are not sent.
  if (ctx.loadWorkOffsets) ctx.loadWorkOffsets();
  for (int output = 1; output <= 4; ++output) DrvSetOutput(output, 0);
  if (ctx.loadUserPassword) ctx.loadUserPassword();
  SendParameterSetting(p, 61001);  // the tool pairs
  for (int position = 1; position <= 3; ++position)
    DrvSetAxisHandwheelStep(position, p.GetFloat(71003 + position - 1));
  DrvSetHandwheelStrictCount(static_cast<uint32_t>(p.GetInt(71006)));
  SendParameterSetting(p, 71007);
  DrvJogModeOn();
  DrvSetParamBB(static_cast<uint32_t>(p.GetInt(31004)));
  SendParameterSetting(p, 12004);
  DrvSetHandwheelReverse(static_cast<uint32_t>(p.GetInt(71008)));
  SendParameterSetting(p, 12010);  // the Z lift and plunge speeds
  DrvSendRestartValues(ctx.restartValues);
  DrvAckToolChange();
  DrvSetConfigDone(1);
}
