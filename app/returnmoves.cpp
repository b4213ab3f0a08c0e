// The run controller's starts of the returns; the returns themselves are
// the control core's.

#include "app/returnmoves.h"

#include "app/runcontrol.h"

namespace {

// Something else driving the machine refuses the return as during a run;
// only a thread that could not be made is worth a notice.
bool Started(CRunControl& run, HeldStart start) {
  if (start == HeldStart::NoThread && run.m_messageBox) run.m_messageBox(40246);
  return start == HeldStart::Started;
}

}  // namespace

bool CRunControl::StartReturnToWorkOrigin(bool resume) { return Started(*this, StartWorkOriginReturn(resume)); }

bool CRunControl::StartReturnToFixedPoint(bool resume) { return Started(*this, StartFixedPointReturn(resume)); }
