// The information bar's origin operations in the form the clear-coordinates
// chooser and the hot keys need: the current position becomes the workpiece
// origin of X, Y, Z (the selected head), XY or XYZ, kept in the active
// offset, "Coordinate.ini", the active "GCodeSetOff.ini" record and the
// driver. (The multi-tool forms of these operations are not built here.)

#include <initializer_list>

#include "control/globals.h"
#include "control/motionframe.h"
#include "common/langstr.h"
#include "common/ui/dlgcom.h"
#include "screens/bars.h"
#include "screens/screenutil.h"
#include "screens/workoffsets.h"

namespace {

void SetOrigins(IMotionFrame& f, std::initializer_list<int> axes) {
  FrameData& d = f.Data();
  for (int axis : axes) {
    if (axis < 2) {
      d.m_activeOffset[axis] = g_machinePos[axis];
      continue;
    }
    // Z: the lowest selected head when several heads are in use.
    int head = 1;
    if (d.m_params.GetInt(31504) != 0) {
      head = 0;
      for (int n = 8; n >= 1; --n)
        if (d.m_wZHeadMask & (1u << (n - 1))) head = n;
    }
    if (head == 1)
      d.m_activeOffset[2] = g_machinePos[2];
    else if (head > 1)
      d.m_zHeadOffset[head - 2] = g_machinePos[head + 1];
  }
  SaveWorkOffsets(f);
}

// Nothing while a simulation runs; refused unless idle; asks first when
// parameter 11002 wants it.
void ConfirmedOrigins(QWidget* bar, int question, std::initializer_list<int> axes) {
  IMotionFrame* f = MotionFrame();
  if (!f || f->SimulationMode()) return;
  ++g_dialogOpen;
  if (f->RunState() != 3) {
    f->ShowStatus(LangStr(40356), true);
  } else {
    if (f->Data().m_params.GetInt(11002) == 0 || screenutil::Confirm(bar, question)) SetOrigins(*f, axes);
  }
  --g_dialogOpen;
}

}  // namespace

void CAutoInfoBar::OnSetOriginX() { ConfirmedOrigins(this, 0, {0}); }
void CAutoInfoBar::OnSetOriginY() { ConfirmedOrigins(this, 1, {1}); }
void CAutoInfoBar::OnSetOriginZ() { ConfirmedOrigins(this, 2, {2}); }
void CAutoInfoBar::OnSetOriginXY() { ConfirmedOrigins(this, 55, {0, 1}); }
void CAutoInfoBar::OnSetOriginXYZ() { ConfirmedOrigins(this, 38, {0, 1, 2}); }
