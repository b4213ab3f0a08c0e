#pragma once
// The program pages of the main window: the automatic mode's program text,
// the file manager, the editor and the U-disk import page,
// with the managers that fill their lists.

#include <QWidget>
#include <atomic>
#include <string>

#include "files/dlgfilemanage.h"
#include "files/dlgprogramedit.h"
#include "files/dlgprogramview.h"
#include "files/fileoperation.h"
#include "platform/ui/dialog.h"

class QListWidget;

class CUsbFileManager {
 public:
  void AttachListCtrl(QListWidget* list) { m_list = list; }
  void FillFileList(const std::string& ceFolder);
  QListWidget* List() const { return m_list; }
  std::string m_strFolder = "\\USB Storage\\";
  std::atomic<bool> m_bBusy{false};  // a copy of the U-disk side runs

 private:
  QListWidget* m_list = nullptr;
};

// Dialog 145: program files on a USB stick, to import.
class CDlgImportFile : public plat::CDialog {
 public:
  explicit CDlgImportFile(QWidget* parent = nullptr);
  QListWidget* FileList() const { return m_list; }

 private:
  QListWidget* m_list;
};
