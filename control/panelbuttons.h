#pragma once
// The operator panel's start and stop inputs, read as a level by the
// monitor and turned into what they ask: the stop acts once per press, as
// it goes down, also with the start held beside it (it is counted as a stop
// at once); the start acts while it is down alone, unless it was held
// through a stop, in which case it starts nothing until it is let go.

#include <cstdint>

struct PanelReading {
  bool startDown = false;
  bool stopDown = false;
  bool stopPressed = false;  // went down since the last reading
  bool startActs = false;    // down alone and pressed after the last stop
};

class CPanelButtons {
 public:
  PanelReading Read();

 private:
  int m_last = 0;
  // The interlock's count of stops when the start went down.
  uint64_t m_startStops = 0;
};
