/*
 * Carries an accepted entry to the driver, the frame's controls and the restart mark.
 * RememberBeforeEdit must run before the check and an Apply function after it, since the
 * difference between snapshot and store decides whether some commands are sent; others go out
 * after every accepted entry.
 */
#include "params/ui/paramchange.h"

#include <algorithm>

#include "params/sysparam.h"

namespace {

// The Z heads in use follow the multi-Z option.
void ApplyZHeads(IParamHost& host, const CSysParam& p) {
  // With the option off, or a count such as 0 or 9, the host is not called and keeps the heads it
  // has.
  const int count = p.GetInt(31505);
  if (p.GetInt(31504) == 1 && count >= 1 && count <= 8) host.EnableZAxisCount(count);
}

// What both dialogs send after every accepted entry, whatever changed:
// travel limits, rotary diameter, record 0x8f, jog directions, Z lift and
// plunge speeds, the tool pairs.
void ApplySharedTail(IParamHost& host) {
  for (int axis = 1; axis <= 3; ++axis) host.SendParameter(21506 + axis - 1);
  host.SendParameter(22504);
  host.SendParameter(16500);
  host.SendParameter(11500);
  host.SendParameter(12010);
  host.SendParameter(61001);
}

void MarkRestart(CSysParam& p, bool restartRow) {
  // The mark is only ever set here, so a later entry in an ordinary row cannot cancel a restart
  // that is already pending.
  if (restartRow) p.m_bRestartPending = true;
}

}  // namespace

ParamEditBefore RememberBeforeEdit(IParamHost& host) {
  const CSysParam& p = host.Params();
  ParamEditBefore b;
  b.spindleMax = p.GetFloat(31500);
  for (int i = 0; i < 3; ++i) b.axisMax[i] = p.GetFloat(12504 + i);
  b.smoothing = p.GetFloat(12516);
  b.interpolation = p.GetInt(12004);
  b.idleAccel = p.GetFloat(12017);
  b.cycleMachining = p.GetInt(12014);
  b.idleJerk = p.GetFloat(12018);
  b.handwheelDir = p.GetInt(71007);
  host.SetMultiZBeforeEdit(p.GetInt(31504));
  return b;
}

void ApplyAcceptedInput(IParamHost& host, const ParamEditBefore& before, bool restartRow) {
  CSysParam& p = host.Params();
  MarkRestart(p, restartRow);
  if (p.GetInt(12004) != before.interpolation) host.SendParameter(12004);
  if (p.GetFloat(31500) != before.spindleMax) host.SendParameter(31500);
  host.EnableVietnameseCommand(p.GetInt(91000) != 0);
  if (p.GetInt(12014) != before.cycleMachining) host.EnableCycleButtons(p.GetInt(12014) != 0);
  if (p.GetInt(71007) != before.handwheelDir) host.SendParameter(71007);

  // No feed may exceed the fastest axis.
  const float fastest = std::max({p.GetFloat(12504), p.GetFloat(12505), p.GetFloat(12506)});
  // With axis maxima of 3000, 5000 and 4000 a feed of 6000 drops to 5000 and one of 4500 stays.
  // This runs whatever was edited, so lowering an axis maximum pulls the feeds down too.
  for (int number : {11000, 11001, 12006, 12007})
    if (p.GetFloat(number) > fastest) p.SetFloat(number, fastest);
  // Has to follow the limit above, or the bar would show a feed that has just been lowered.
  host.ShowInfoBarValue(1014, p.GetFloat(host.IsManualPageShown() ? 11000 : 12007));
  host.ShowInfoBarValue(1022, p.GetFloat(31501));

  ApplyZHeads(host, p);
  // Axis 2, for example, compares parameter 12505 with axisMax[1].
  for (int axis = 1; axis <= 3; ++axis)
    if (p.GetFloat(12504 + axis - 1) != before.axisMax[axis - 1]) host.SendParameter(12504 + axis - 1);
  if (p.GetFloat(12516) != before.smoothing) host.SendParameter(12516);
  if (p.GetFloat(12017) != before.idleAccel) host.SendParameter(12017);
  if (p.GetFloat(12018) != before.idleJerk) host.SendParameter(12018);
  // The guide ratio goes every time; a denominator of 0 sends nothing.
  host.SendParameter(71000);
  ApplySharedTail(host);
}

void ApplyAcceptedYesNo(IParamHost& host, const ParamEditBefore& before, bool restartRow) {
  CSysParam& p = host.Params();
  host.SetArcIjkIncremental(p.GetInt(15001) != 0);
  MarkRestart(p, restartRow);
  host.EnableVietnameseCommand(p.GetInt(91000) != 0);
  // The only comparison with the snapshot in this function; the other steps do not depend on what
  // changed.
  if (p.GetInt(12014) != before.cycleMachining) host.EnableCycleButtons(p.GetInt(12014) != 0);
  ApplyZHeads(host, p);
  ApplySharedTail(host);
}
