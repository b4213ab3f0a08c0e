#pragma once
// The speed and cycle dialogs of the information bar: automatic speeds
// (machining and rapid), manual speeds (high and low), the spindle speed,
// and the count or interval of repeated runs. The speed dialogs check the
// typed text, let the parameter store check and keep each value, save the
// parameter file and send the new speed to the driver; they stay open on
// any refusal. UI thread only.

#include "common/ui/dlgcom.h"

class QLineEdit;

// Two speed values edited as two parameters, shown top to bottom; the one
// named by `checkedFirst` (0 or 1) is checked and stored before the other;
// both are shown again from the parameters when either is refused.
class CDlgTwoSpeeds : public CDlgCom {
 public:
  struct Field {
    int labelId, labelText, editId, unitId, unitText;
    int number;  // the parameter shown and stored
    int row;     // its row in the parameter list (category 1, level 0)
  };
  CDlgTwoSpeeds(int templateId, int titleText, QSize units, const Field& top, const Field& bottom, int checkedFirst,
                QWidget* parent);
  bool OnInitDialog() override;
  void OnOK() override;
  QLineEdit* Edit(int id) const;

 protected:
  // After both values were stored: what the driver is told.
  virtual void SendToDriver() = 0;

 private:
  void ShowParams();
  Field m_fields[2];
  int m_checkedFirst;
};

// Dialog 171: machining speed 12007 and rapid speed 12006.
class CDlgAutoSpeed : public CDlgTwoSpeeds {
 public:
  explicit CDlgAutoSpeed(QWidget* parent = nullptr);

 protected:
  void SendToDriver() override;
};

// Dialog 170: manual high speed 11001 and manual low speed 11000 (whose
// upper bound is the high speed).
class CDlgManualSpeed : public CDlgTwoSpeeds {
 public:
  explicit CDlgManualSpeed(QWidget* parent = nullptr);

 protected:
  void SendToDriver() override;
};

// Dialog 172: the default spindle speed 31501, up to the maximum speed
// 31500 and the 16-bit field the driver takes.
class CDlgSpindleSpeed : public CDlgCom {
 public:
  explicit CDlgSpindleSpeed(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  QLineEdit* Edit() const { return m_edit; }

 private:
  QLineEdit* m_edit;
};

// Dialog 259: the cycle count (kind 0) or the cycle interval (kind 1) of
// repeated runs, digits only, at most kMaxCycleValue.
class CSetCricelProcess : public CDlgCom {
 public:
  static constexpr int kMaxCycleValue = 99999;
  CSetCricelProcess(int kind, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  QLineEdit* Edit() const { return m_edit; }

 private:
  int m_kind;
  QLineEdit* m_edit;
};
