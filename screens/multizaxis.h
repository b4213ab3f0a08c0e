#pragma once
// Dialog 239, the multi-Z page: which of the Z heads Z1..Z8 the machine
// works with (the frame's m_wZHeadMask, sent to the driver head by head and
// as a whole), and the alignment of the selected heads to one working
// height on its own worker; the control core sends and aligns
// (control/zheadalign.h). Boxes 1476..1483 select a head, lamps 1484..1491
// show it, 1475 all on, 1492 all off, 1530 align. Digits typed here jog
// through the manual page; Enter never closes the page.

#include <QString>
#include <functional>

#include "control/zheadalign.h"
#include "platform/ui/dialog.h"

class CHoverButton;
class IMotionFrame;
class QCheckBox;
struct FrameData;

class CMultipleZAxis : public plat::CDialog {
 public:
  struct Hooks {
    // The information bar shows head 1..8 (0: no head, the label "Z") and
    // the monitor shows its positions afresh.
    std::function<void(int head)> showZHead;
    // The keyboard focus to the manual page, which takes the key too.
    std::function<QWidget*()> manualPage;
  };

  CMultipleZAxis(FrameData& frame, QWidget* parent);
  void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
  bool OnInitDialog() override;

  // Boxes and lamps from the mask, each head sent to the driver, then the
  // selection applied.
  void RefreshAxisButtons();
  // The lowest selected head to the information bar, the mask to the driver.
  void ApplyZSelection();
  void OnZHead(int head);
  void OnAllOn();
  void OnAllOff();
  // Boxes of Z1..Zn usable, heads above n deselected (n 1..8).
  void EnableAxisCount(int count);
  // The boxes of the first `count` heads usable or not (the page with the
  // run state).
  void EnableHeadBoxes(int count, bool enable);
  // Asks, then starts the alignment worker.
  void OnAlign();

  QCheckBox* HeadBox(int head) const;
  CHoverButton* Lamp(int head) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SetHead(int head, bool on);
  void ChangeHeads(const std::function<void()>& change);

  FrameData& m_frame;
  Hooks m_hooks;
};
