/*
 * Six radio buttons stand for the values 0 to 5 of the frame's orientation selector, and a
 * button's place in kButtons is its value. Opening ticks the button of the value in force. OK
 * writes the ticked place back to the frame, copies it to parameter 91506 and saves the parameters
 * before closing.
 */
#include "screens/dlgmirror.h"

#include <QRadioButton>

#include "control/framedata.h"
#include "control/globals.h"
#include "platform/ui/gdi.h"
#include "screens/screenutil.h"

namespace {

using screenutil::Text;

// The orientation selector's copy in the parameter store.
constexpr int kOrientationParam = 91506;
constexpr int kButtonTexts[6] = {40764, 40759, 40760, 40761, 40762, 40763};

}  // namespace

CDlgMirrorRotate::CDlgMirrorRotate(FrameData& frame, QWidget* parent) : CDlgCom(174, parent), m_frame(frame) {
  resize(DlgUnits(0, 0, 157, 173).size() + QSize(0, kCaptionHeight));
  if (g_language == 2) m_font = plat::CreateFont(17, 700, QStringLiteral("MS Sans Serif"));
  for (int value = 0; value < 6; ++value) {
    auto* r = screenutil::Ctrl(new QRadioButton(this), kButtons[value]);
    r->setGeometry(DlgUnits(8, 12 + 20 * value, 146, 14));
  }
  screenutil::OkCancelButtons(this, 157, 146, g_language == 2 ? &m_font : nullptr, 40807, 40808);
}

bool CDlgMirrorRotate::OnInitDialog() {
  setWindowTitle(Text(40511));
  for (int value = 0; value < 6; ++value) {
    auto* r = plat::GetDlgItemAs<QRadioButton>(this, kButtons[value]);
    r->setText(Text(kButtonTexts[value]));
    if (g_language == 2) r->setFont(m_font);
    r->setChecked(m_frame.m_wOrientation == value);  // a value outside 0..5 ticks none
  }
  return true;
}

void CDlgMirrorRotate::OnOK() {
  // With no button ticked, as after opening on a value above 5, the loop assigns nothing and the
  // old value is stored again.
  for (int value = 0; value < 6; ++value)
    if (plat::GetDlgItemAs<QRadioButton>(this, kButtons[value])->isChecked())
      m_frame.m_wOrientation = static_cast<uint16_t>(value);
  m_frame.m_params.SetInt(kOrientationParam, m_frame.m_wOrientation);
  m_frame.m_params.SaveToFile();
  EndDialog(IDOK);
}
