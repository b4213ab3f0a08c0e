#pragma once
// The logo loading dialog (dialog 195), in its least form: the password
// dialog opens it after a correct manufacturer password. Loading the title
// and start-up pictures from a USB stick comes with the operator screens.

#include "common/ui/dlgcom.h"

class QPushButton;

class CDlgLogoLoad : public CDlgCom {
 public:
  explicit CDlgLogoLoad(QWidget* parent = nullptr);
  bool OnInitDialog() override;

 private:
  QPushButton* m_cancel;
};
