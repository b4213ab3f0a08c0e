// The information bar's origin and offset operations: the current position
// becomes the workpiece origin of X, Y or Z (the selected heads), or, in
// multi-tool mode, the origin of the selected tool; the tool offsets and
// the Z origin of every tool; and the saves of "Coordinate.ini" and the
// active "GCodeSetOff.ini" record that go with them.

#include <cmath>
#include <initializer_list>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/ui/dlgcom.h"
#include "control/machinegate.h"
#include "control/globals.h"
#include "control/motionframe.h"
#include "control/statefiles.h"
#include "platform/ui/controls.h"
#include "screens/autoinfobar.h"

#include <algorithm>
#include "screens/bars.h"
#include "screens/screenutil.h"
#include "control/workoffsets.h"

namespace {

// Offsets and coordinates closer to 0 than 0.0001 are kept as 0.
float Zeroed(float v) { return std::fabs(v) < 0.0001f ? 0.0f : v; }

bool MultiToolMode(const FrameData& d) { return d.m_params.GetInt(91001) == 1; }

// Parameters of the tools T2..T4: base distance in X and the X, Y offsets.
int BaseDistanceParam(int tool) { return 91502 + (tool - 2); }
int OffsetParam(int tool) { return 31007 + 2 * (tool - 2); }

float ToolOrigin(const CSysParam& p, int tool, int axis) {
  const ToolTableEntry e = p.GetToolEntry(tool - 1);
  return axis == 0 ? e.offsetX : axis == 1 ? e.offsetY : e.offsetZ;
}

void SetToolOrigin(CSysParam& p, int tool, int axis, float v) {
  ToolTableEntry e = p.GetToolEntry(tool - 1);
  (axis == 0 ? e.offsetX : axis == 1 ? e.offsetY : e.offsetZ) = Zeroed(v);
  p.SetToolEntry(tool - 1, e);
}

// X (axis 0) or Y (axis 1) of the tools from the selected tool's origin at
// machine position m; X counts the base distances, Y does not.
void SetMultiToolOrigin(CSysParam& p, int axis, float m) {
  auto base = [&](int n) { return axis == 0 ? p.GetFloat(BaseDistanceParam(n)) : 0.0f; };
  auto offset = [&](int n) { return p.GetFloat(OffsetParam(n), axis); };
  const int sel = g_toolSelection;
  if (sel == 1) {
    SetToolOrigin(p, 1, axis, m);
    for (int n = 2; n <= 4; ++n) SetToolOrigin(p, n, axis, m - base(n) - offset(n));
  } else if (sel >= 2 && sel <= 4) {
    SetToolOrigin(p, sel, axis, m);
    const float t1 = offset(sel) + base(sel) + m;
    SetToolOrigin(p, 1, axis, t1);
    for (int k = 2; k <= 4; ++k)
      if (k != sel) SetToolOrigin(p, k, axis, ToolOrigin(p, 1, axis) - base(k) - offset(k));
  }
}

using screenutil::Shown;

}  // namespace

void CAutoInfoBar::FinishOrigin(int buttonId, float work) {
  SaveCoordinateFile();
  SaveActiveWorkOffset();
  if (m_hooks.redrawViewAtCurrent) m_hooks.redrawViewAtCurrent();
  plat::SetDlgItemText(this, buttonId, Shown(work));
}

// X (axis 0) or Y (axis 1): in multi-tool mode the origins of the tools
// from the selected tool's, otherwise the work offset of the axis.
void CAutoInfoBar::SetPlaneOrigin(int axis) {
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  FrameData& d = f->Data();
  if (MultiToolMode(d) && g_toolSelection != 0) {
    SetMultiToolOrigin(d.m_params, axis, g_machinePos[axis]);
    UpdateWorkPosition(d, axis);
    d.m_params.SaveToFile();
    return;
  }
  d.m_activeOffset[axis] = Zeroed(g_machinePos[axis]);
  UpdateWorkPosition(d, axis);
  FinishOrigin(axis == 0 ? 1005 : 1010, g_workPos[axis]);
}

void CAutoInfoBar::SetOriginX() { SetPlaneOrigin(0); }
void CAutoInfoBar::SetOriginY() { SetPlaneOrigin(1); }

void CAutoInfoBar::SetOriginZ() {
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  FrameData& d = f->Data();
  if (MultiToolMode(d) && g_toolSelection != 0) {
    const int sel = g_toolSelection;
    if (sel >= 1 && sel <= 4) SetToolOrigin(d.m_params, sel, 2, g_machinePos[2]);
    UpdateWorkPosition(d, 2);
    d.m_params.SaveToFile();
    return;
  }
  SetZHeadOrigins(d);
  SaveCoordinateFile();
  SaveActiveWorkOffset();
  if (m_hooks.redrawViewAtCurrent) m_hooks.redrawViewAtCurrent();
}

// Head n (1..8): its workpiece Z offset becomes its machine Z.
void CAutoInfoBar::SetHeadOrigin(FrameData& d, int head) {
  const int i = head + 1;  // index of the head in the positions
  if (head == 1)
    d.m_activeOffset[2] = Zeroed(g_machinePos[i]);
  else
    d.m_zHeadOffset[head - 2] = Zeroed(g_machinePos[i]);
  UpdateWorkPosition(d, i);
  plat::SetDlgItemText(this, 1011, Shown(g_workPos[i]));
}

bool CAutoInfoBar::AskAllHeads(const FrameData& d) {
  if (d.m_params.GetInt(31504) == 0) return false;
  const uint16_t mask = d.m_wZHeadMask;
  int count = 0;
  for (int n = 1; n <= 8; ++n)
    if (mask & (1u << (n - 1))) ++count;
  return count > 1 && screenutil::Confirm(this, 49);
}

void CAutoInfoBar::SetZHeadOrigins(FrameData& d) {
  if (d.m_params.GetInt(31504) == 0) {
    SetHeadOrigin(d, 1);
    return;
  }
  const uint16_t mask = d.m_wZHeadMask;
  int first = 0;
  for (int n = 8; n >= 1; --n)
    if (mask & (1u << (n - 1))) first = n;
  if (first == 0) return;
  const bool all = m_bAllHeads;
  for (int n = first; n <= 8; ++n) {
    if (!(mask & (1u << (n - 1)))) continue;
    SetHeadOrigin(d, n);
    if (!all) break;
  }
}

namespace {

// Nothing while a simulation runs; refused unless idle; asks first when
// parameter 11002 wants it (and, for Z with several heads, whether every
// head takes it). The origins change after the answers, and only if the
// machine is still idle then.
void ConfirmedOrigins(CAutoInfoBar* bar, int question, std::initializer_list<void (CAutoInfoBar::*)()> sets) {
  IMotionFrame* f = MotionFrame();
  if (!f || f->SimulationMode()) return;
  ++g_dialogOpen;
  if (!screenutil::RefusedUnlessIdle(*f, MachineAction::FrameChange) &&
      (f->Data().m_params.GetInt(11002) == 0 || screenutil::Confirm(bar, question))) {
    const bool withZ = std::find(sets.begin(), sets.end(), &CAutoInfoBar::SetOriginZ) != sets.end();
    bar->m_bAllHeads = withZ && bar->AskAllHeads(f->Data());
    screenutil::ChangeFrameIfIdle(*f, [&] {
      for (auto set : sets) (bar->*set)();
    });
  }
  --g_dialogOpen;
}

}  // namespace

void CAutoInfoBar::OnSetOriginX() { ConfirmedOrigins(this, 0, {&CAutoInfoBar::SetOriginX}); }
void CAutoInfoBar::OnSetOriginY() { ConfirmedOrigins(this, 1, {&CAutoInfoBar::SetOriginY}); }
void CAutoInfoBar::OnSetOriginZ() { ConfirmedOrigins(this, 2, {&CAutoInfoBar::SetOriginZ}); }
void CAutoInfoBar::OnSetOriginXY() {
  ConfirmedOrigins(this, 55, {&CAutoInfoBar::SetOriginX, &CAutoInfoBar::SetOriginY});
}
void CAutoInfoBar::OnSetOriginXYZ() {
  ConfirmedOrigins(this, 38, {&CAutoInfoBar::SetOriginX, &CAutoInfoBar::SetOriginY, &CAutoInfoBar::SetOriginZ});
}

void CAutoInfoBar::ToolOffset(bool y) {
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  CSysParam& p = f->Data().m_params;
  if (!MultiToolMode(f->Data()) || g_toolSelection <= 1) return;
  if (RefuseUnlessIdle()) return;
  if (!screenutil::Confirm(this, y ? 48 : 47)) return;
  screenutil::ChangeFrameIfIdle(*f, [&] {
    const int n = g_toolSelection;
    if (n >= 2 && n <= 4) {
      const int axis = y ? 1 : 0;
      const float o = Zeroed(p.GetFloat(OffsetParam(n), axis) - g_workPos[axis]);
      p.SetFloat(OffsetParam(n), o, axis);
      const float base = y ? 0.0f : p.GetFloat(BaseDistanceParam(n));
      SetToolOrigin(p, n, axis, ToolOrigin(p, 1, axis) - base - o);
    }
    p.SaveToFile();
  });
}

void CAutoInfoBar::OnSetToolOffsetX() { ToolOffset(false); }
void CAutoInfoBar::OnSetToolOffsetY() { ToolOffset(true); }

void CAutoInfoBar::OnSetAllToolsZ() {
  IMotionFrame* f = MotionFrame();
  if (!f || RefuseUnlessIdle()) return;
  FrameData& d = f->Data();
  if (d.m_params.GetInt(11002) != 0 && !screenutil::Confirm(this, 50)) return;
  screenutil::ChangeFrameIfIdle(*f, [&] {
    const int tools = d.m_params.GetInt(31003);
    if (tools >= 1 && tools <= 4)
      for (int n = 1; n <= tools; ++n) SetToolOrigin(d.m_params, n, 2, g_machinePos[2]);
    UpdateWorkPosition(d, 2);
    d.m_params.SaveToFile();
  });
}

void CAutoInfoBar::SaveCoordinateFile() {
  IMotionFrame* f = MotionFrame();
  if (!f) return;
  const FrameData& d = f->Data();
  CoordinateFile c;
  for (int i = 0; i < 3; ++i) {
    c.workOrigin[i] = d.m_workOrigin[i];
    c.activeOffset[i] = d.m_activeOffset[i];
  }
  for (int i = 0; i < 7; ++i) c.zHeadOffset[i] = d.m_zHeadOffset[i];
  c.g00FixedSpeed = d.m_nG00FixedSpeed;
  WriteCoordinateFile(GetCoordinatePath(), c);
}

void CAutoInfoBar::SaveActiveWorkOffset() {
  if (IMotionFrame* f = MotionFrame()) ::SaveActiveWorkOffset(f->Data());
}
