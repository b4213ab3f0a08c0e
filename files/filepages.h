#pragma once
// The program pages of the main window: the automatic mode's program text,
// the file manager, the editor and the U-disk import page,
// with the managers that fill their lists.

#include <QWidget>
#include <atomic>
#include <string>

#include "files/dlgfilemanage.h"
#include "files/dlgprogramedit.h"
#include "files/fileoperation.h"
#include "platform/ui/dialog.h"

class QListWidget;
class QPlainTextEdit;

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

// Dialog 139: the program text of the automatic mode.
class CDlgProgramView : public plat::CDialog {
 public:
  explicit CDlgProgramView(QWidget* parent = nullptr);
  void AppendText(const QString& text);
  void ResetView(int firstLine);
  void SetCurrentLine(int line) { m_nCurrentLine = line; }
  void SetBufferEndLine(int line) { m_nBufferEnd = line; }
  void ScrollToCurrentLine();
  int CurrentLine() const { return m_nCurrentLine; }
  QPlainTextEdit* Edit() const { return m_edit; }

 private:
  QPlainTextEdit* m_edit;
  int m_nCurrentLine = -1;
  int m_nBufferEnd = 0;
};

// Dialog 145: program files on a USB stick, to import.
class CDlgImportFile : public plat::CDialog {
 public:
  explicit CDlgImportFile(QWidget* parent = nullptr);
  QListWidget* FileList() const { return m_list; }

 private:
  QListWidget* m_list;
};
