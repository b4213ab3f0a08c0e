#pragma once
// The U-disk file manager: the current folder of the stick shown on the
// U-disk page, its list's rows (fill, the three orders, rename, delete) and
// the import worker that copies the selected entries into the program
// files' current folder, plainly or to be loaded for machining at once.

#include <atomic>
#include <string>
#include <vector>

#include "control/workerthread.h"
#include "files/fileoperation.h"

class CUsbFileList;
class QWidget;

// The page shows an import (or a paste onto the stick); its button reads
// Cancel.
extern std::atomic<bool> g_importActive;
// The running import worker.
extern WorkerSlot g_importThread;

// The U-disk page as the import worker sees it. Every call may come from
// the worker; the page reaches its windows through the UI thread.
class IUsbImportPage : public IFileSide {
 public:
  // The names of the selected rows of the U-disk list, in list order.
  virtual std::vector<std::string> SelectedNames() = 0;
  // The caption of the button of the running kind of import back.
  virtual void RestoreButtonCaptions() = 0;
  virtual void EnableImportAndLoad(bool enable) = 0;
  // The loaded program has been replaced by its new copy: it counts as
  // unloaded until the monitor loads the copy.
  virtual void ForgetLoadedProgram() = 0;
  virtual void FocusList() = 0;
};

class CUsbFileManager {
 public:
  CUsbFileManager();

  // The page and the file operations the manager works with.
  void SetPage(IUsbImportPage* page, CFileOperation* ops) {
    m_page = page;
    m_ops = ops;
  }
  void AttachListCtrl(CUsbFileList* list) { m_pList = list; }
  CUsbFileList* List() const { return m_pList; }

  // Makes the folder (ending in "\") the current one and lists its folders
  // (at the top) and program files.
  void FillFileList(const std::string& folder);
  void SortByName();
  void SortByTime();
  void SortByType();

  // Renames each selected entry to a typed base name (the extension of a
  // program file stays); refuses bad and duplicate names and says when the
  // stick refuses the rename. UI thread.
  void RenameSelected(IFileList* list, QWidget* parent);
  // Deletes the selected entries after the question; refused while a copy
  // reads from or writes to the stick. UI thread.
  void DeleteSelected(IFileList* list, QWidget* parent);

  // Starts the import worker; false (the flags back at idle, the operator
  // told) when no thread can be made.
  bool StartImport();
  // The import worker's body.
  void ImportThread();

  std::string m_strFolder = "\\USB Storage\\";
  std::atomic<bool> m_bBusy{false};  // a copy of the U-disk side runs (an import or a paste)

 private:
  // The end of an import that stops before it has copied anything.
  void StopEarly();
  bool CopyEntry(const std::string& source, const std::string& target, const std::string& name, bool replace,
                 bool replacesLoaded = false);
  void ReportFailedCopy(const std::string& source, const std::string& name);
  CWriteNames::Refusal m_refused = CWriteNames::Refusal::None;  // of the last CopyEntry

  CUsbFileList* m_pList = nullptr;
  IUsbImportPage* m_page = nullptr;
  CFileOperation* m_ops = nullptr;
};

// A program path that a copy onto `path` would replace: the path itself, or
// for a folder any path below it.
bool PathHoldsProgram(const std::string& program, const std::string& path, bool folder);
