#pragma once
// Dialog 169, the homing dialog, in the least form the homing needs: a
// button a search (1217 XY, 1218 X, 1219 Y, 1220 Z, 1224 all), each run on a
// worker thread of its own, and the close button 1221, which stops a search
// under way. One search at a time.

#include "control/workerthread.h"
#include "common/ui/dlgcom.h"

// Set while a search of the homing dialog runs.
extern WorkerSlot g_homingThread;

class CDlgHome : public CDlgCom {
 public:
  enum Search { kX, kY, kXY, kZ, kAll };

  explicit CDlgHome(QWidget* parent = nullptr);
  // Starts a search on its thread; false while one runs or when no thread
  // can be made (with the message of that).
  bool StartSearch(Search search);
  // Stops the axes and a search under way, gives back the head selection,
  // tells the driver which axes are homed, and closes the dialog.
  void OnCloseButton();
  void OnCancel() override { OnCloseButton(); }
};
