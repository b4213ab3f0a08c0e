#pragma once
// Dialog 169, the homing dialog: the searches of the machine origins, one
// button each (1217 XY, 1218 X, 1219 Y, 1220 Z, 1224 all, each on a worker
// thread of its own, one at a time), the direct set 1560 that declares the
// present position homed, and the close button 1221, which asks before it
// stops a search that has not succeeded. The keys A, C, D, X, Y, Z and F12
// press the buttons, Up and Down move the highlight and Enter presses the
// highlighted button; Escape never closes the dialog.
//
// The searches, the direct set and the stop belong to the control core
// (control/homing.h); the dialog asks it and shows what it answers, and
// hears from the searches' workers as their sink while it is open.

#include "common/ui/dlgcom.h"
#include "control/homing.h"

class CPressButton;

class CDlgHome : public CDlgCom, public IHomingSink {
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

  // The searches' workers, on the UI thread: a search has succeeded; a
  // worker ends (its button back up).
  void HomingSucceeded() override;
  void HomingEnded(HomeSearch search) override;

  int m_nHomingKind = kNone;
  int m_nHighlight = kAll;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void StartHoming(int highlight);
  bool PreTranslateKey(QKeyEvent* k);
};
