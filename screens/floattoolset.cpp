// The tool change between two measurements of the floating tool setting;
// the setting and its tool changes are the control core's.

#include "control/toolsetting.h"
#include "screens/dlgtoolset.h"

bool CDlgToolSet::SwitchTool(IMotionFrame& f, int current, int next) {
  return SwitchToolWhileSetting(f, current, next);
}
