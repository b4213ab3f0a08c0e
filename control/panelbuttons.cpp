#include "control/panelbuttons.h"

#include "control/interlock.h"
#include "driver/drv.h"

PanelReading CPanelButtons::Read() {
  const int buttons = DrvGetPanelButtons();
  CMachineInterlock& interlock = MachineInterlock();
  PanelReading r;
  r.startDown = (buttons & 1) != 0;
  r.stopDown = (buttons & 2) != 0;
  // A start pressed with the stop counts as held through that stop.
  if (r.startDown && !(m_last & 1)) m_startStops = interlock.StopCount();
  r.stopPressed = r.stopDown && !(m_last & 2);
  if (r.stopPressed) interlock.NoteStop();
  r.startActs = buttons == 1 && interlock.StopCount() == m_startStops;
  m_last = buttons;
  return r;
}
