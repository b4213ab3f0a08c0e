#pragma once
// The read-only help screens: the shortcut-key list (dialog 213), the brief
// operating manual (dialog 180, the text of "BriefOptManual.txt") and the
// version information (dialog 184, the driver's version record).

#include <QString>

#include "common/ui/dlgcom.h"
#include "control/driverversion.h"

class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class CQuickKeyForm : public CDlgCom {
 public:
  static constexpr int kRows = 64;

  explicit CQuickKeyForm(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  // Fills list 1401: the last row at the top, row 0 at the bottom.
  void FillList();
  // The text of a row in the current language: the description, a tab and
  // the key; a heading or a gap has no tab. Empty for other languages.
  static QString GetKeyText(int row);
  QTableWidget* List() const { return m_list; }
  // Opens the brief operating manual.
  QPushButton* ManualButton() const { return m_manual; }

 private:
  QTableWidget* m_list;
  QPushButton* m_manual;
};

class CDlgBriefManual : public plat::CDialog {
 public:
  explicit CDlgBriefManual(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  // Reads the manual from the data root (the panel's code page); a missing
  // file gives an empty text.
  void LoadManual();
  QString ManualText() const { return m_text; }
  QPlainTextEdit* Edit() const { return m_edit; }

 protected:
  void wheelEvent(QWheelEvent* e) override;

 private:
  QString m_text;
  QPlainTextEdit* m_edit;
  CDialogOpenCount m_openCount{this};
};

class CDlgVersionInfo : public CDlgCom {
 public:
  explicit CDlgVersionInfo(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  // The version text of a record: "\tVK<a>-TN<b> <c>\n\tVK410-TR<d> <date>\n".
  static QString VersionText(const DrvVersionBlock& v);
};
