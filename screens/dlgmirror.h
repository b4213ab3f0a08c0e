#pragma once
// Dialog 174, the mirror and rotate settings: how the loaded program is
// machined and simulated (unchanged, mirrored in X or Y, turned 90° or 180°
// clockwise, turned 90° anticlockwise). OK keeps the choice in the frame's
// orientation selector and in the parameter file; Cancel changes nothing.

#include <QFont>

#include "common/ui/dlgcom.h"

struct FrameData;

class CDlgMirrorRotate : public CDlgCom {
 public:
  // The radio button of each selector value 0..5.
  static constexpr int kButtons[6] = {1263, 1258, 1259, 1260, 1261, 1262};

  explicit CDlgMirrorRotate(FrameData& frame, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  FrameData& m_frame;
  QFont m_font;  // the bold font of the Vietnamese texts
};
