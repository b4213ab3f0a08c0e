#pragma once
// Dialog 169, the homing dialog: the searches of the machine origins, one
// button each (1217 XY, 1218 X, 1219 Y, 1220 Z, 1224 all, each on a worker
// thread of its own, one at a time), the direct set 1560 that declares the
// present position homed, and the close button 1221, which asks before it
// stops a search that has not succeeded. The keys A, C, D, X, Y, Z and F12
// press the buttons, Up and Down move the highlight and Enter presses the
// highlighted button; Escape never closes the dialog.
//
// The workers reach the dialog only on the UI thread, through the frame
// (IMotionFrame::RunOnUiThread) and g_pHomeDlg, which the dialog clears as
// it goes: a worker that outlives the dialog reaches nothing.

#include <atomic>

#include "common/ui/dlgcom.h"
#include "control/workerslots.h"

class CPressButton;

// Set by the X, Y, Z and XY workers as they start, cleared when they succeed.
extern std::atomic<int> g_homingThreadActive;
class CDlgHome;
// The open homing dialog; read and written on the UI thread only.
extern CDlgHome* g_pHomeDlg;

class CDlgHome : public CDlgCom {
 public:
  // The searches by their highlight number.
  enum Highlight { kDirectSet = 1, kXY, kX, kY, kZ, kAll, kClose };
  // m_nHomingKind: the search started last and not yet succeeded.
  enum Kind { kNone = 0, kKindX = 1, kKindY = 2, kKindZ = 3, kKindXY = 5, kKindAll = 6 };

  explicit CDlgHome(QWidget* parent = nullptr);
  ~CDlgHome() override;

  bool OnInitDialog() override;
  // Enter: the highlighted button.
  void OnOK() override;
  void OnCancel() override { OnCloseButton(); }

  void OnHomeXY() { StartHoming(kXY); }
  void OnHomeX() { StartHoming(kX); }
  void OnHomeY() { StartHoming(kY); }
  void OnHomeZ() { StartHoming(kZ); }
  void OnHomeAll() { StartHoming(kAll); }
  void OnDirectSet();
  void OnCloseButton();
  // The button of the highlight pressed, the others up.
  void UpdateButtonStates();
  // A worker's button back up (the worker has ended).
  void ReleaseButton(int highlight);

  CPressButton* Button(int highlight) const;

  int m_nHomingKind = kNone;
  int m_nHighlight = kAll;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void StartHoming(int highlight);
  bool PreTranslateKey(QKeyEvent* k);
};
