#pragma once
// Parameter backups and restores: CDlgParamBackup (dialog 152) saves the
// whole set under a typed name into "Parameter\User\" or onto the USB
// stick; CDlgParamRestore (dialog 153) restores (or deletes) a backup of
// "Parameter\User\", CDlgParamRestoreUsb (dialog 186) restores one from the
// USB stick. A restore ends with IDOK only when it succeeded: the set is
// then in force and in "SysPara.par", and the frame has been asked for the
// restart; the caller resets the machine coordinates.

#include "common/ui/dlgcom.h"
#include "common/ui/usbsearch.h"

class IParamHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CDlgParamBackup : public CDlgCom {
 public:
  CDlgParamBackup(IParamHost& host, QWidget* parent = nullptr);
  // true: into "Parameter\User\"; false: onto the USB stick.
  void SetBackupToSystem(bool system) { m_toSystem = system; }
  bool OnInitDialog() override;
  void OnOK() override;
  // The stick search of a backup onto the stick runs (OK waits for it).
  bool SearchingStick() const { return m_usbSearch.IsRunning(); }

 private:
  void Save(const std::string& folder, const std::string& name);

  IParamHost& m_host;
  bool m_toSystem = true;
  CUsbSearch m_usbSearch{GetSafeHwnd()};
  QLabel* m_prompt;   // 1116
  QLineEdit* m_name;  // 1113
  QLabel* m_ext;      // 1114
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

// The list and the restore both dialogs share.
class CParamRestoreBase : public CDlgCom {
 public:
  CParamRestoreBase(int templateId, int listId, IParamHost& host, QWidget* parent);
  void OnOK() override;
  QTableWidget* List() const { return m_list; }

 protected:
  // The folder the backups are listed from and restored from.
  virtual std::string Folder() const = 0;
  void FillList(const char* pattern);
  // The file name of the selected row, empty with none.
  std::string SelectedName() const;

  IParamHost& m_host;
  QTableWidget* m_list;
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

class CDlgParamRestore : public CParamRestoreBase {
 public:
  CDlgParamRestore(IParamHost& host, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnDelete();

 protected:
  std::string Folder() const override;

 private:
  QPushButton* m_delete;  // 1338
};

class CDlgParamRestoreUsb : public CParamRestoreBase {
 public:
  CDlgParamRestoreUsb(IParamHost& host, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  // The list is filled once the stick search has ended.
  bool SearchingStick() const { return m_usbSearch.IsRunning(); }

 protected:
  std::string Folder() const override { return m_folder; }

 private:
  std::string m_folder;
  CUsbSearch m_usbSearch{GetSafeHwnd()};
};
