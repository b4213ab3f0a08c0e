#pragma once
// The work-offset screens: the work-offset dialog (176), the G54..G59
// offsets (257) and the clear-coordinates chooser (295).

#include <QString>

#include "common/ui/dlgcom.h"

class CAutoInfoBar;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct FrameData;

// Dialog 176: work coordinate = machine - common offset - workpiece offset
// for X, Y and Z; any of the three may be edited, the current position
// taken, Z nudged, a point recorded and centred, the surface measured.
class CDlgSetOffset : public CDlgCom {
 public:
  explicit CDlgSetOffset(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;

  void OnSetX() { SetAxis(0); }
  void OnSetY() { SetAxis(1); }
  void OnSetXY();
  void AdjustZ(float delta);
  void OnRecord(int axis);
  void OnCentre(int axis);
  void OnMeasureSurface();
  void OnStop();

  QLineEdit* Edit(int id) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SetAxis(int axis);
  void ShowValue(int id, float value);
  void ShowValues();
  void OnValueChanged(int changed);
  void OnValueKillFocus(int id);
  float MachinePos(int axis) const;

  float m_fCommon[3] = {};
  float m_fWorkOffset[3] = {};
  float m_fWorkCoord[3] = {};
  float m_fRecord[2] = {};
  float m_fMeasuredAtOpen = 0;  // the Z a surface measurement writes, as it was at the opening
  bool m_bFilling = false;
  bool m_bArmed = false;
};

// Dialog 257: the X, Y, Z offsets of G54..G59 (edits 1512..1529) and the
// active system (radio buttons 1578..1583).
class CCSetG54G59OffSet : public plat::CDialog {
 public:
  explicit CCSetG54G59OffSet(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  void LoadValues();
  void SelectRow(int gNumber);
  int ActiveRow() const { return m_nActiveG; }

 private:
  void PaintRow(int gNumber, bool highlighted);
  int m_nActiveG = 0;
  double m_fOffset[18] = {};
};

// Dialog 295: five buttons that set the work origin of X, Y, Z, XY or XYZ at
// the current position through the information bar; Up and Down choose,
// Enter runs the choice and closes.
class CDLG_KEYFUNSEL : public CDlgCom {
 public:
  CDLG_KEYFUNSEL(CAutoInfoBar* infoBar, QWidget* parent = nullptr);
  void OnOK() override;
  void ShowKeySelection();
  int KeySelection() const { return m_nKeySel; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void RunAction(int index);
  CAutoInfoBar* m_infoBar;
  QPushButton* m_buttons[5] = {};
  int m_nKeySel = 0;
};
