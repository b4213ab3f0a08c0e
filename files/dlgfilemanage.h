#pragma once
// The program-file page (dialog 142): the folders and program files of the
// program folder and its sub-folders, with New, Delete, Rename, Load,
// Unload, Output to U disk and Back, and the transfer progress that the
// copying workers show on it.

#include <QString>
#include <memory>
#include <string>

#include "common/runstate.h"
#include "control/framedata.h"
#include "files/fileoperation.h"
#include "files/filesidepage.h"
#include "platform/ui/dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class CProgFileList;
class CProgFileManager;
class CUsbSearch;

// What the page needs of the main frame.
class IFilePageHost {
 public:
  virtual ~IFilePageHost() = default;
  virtual FrameData& PageFrame() = 0;
  virtual RunState GetRunState() = 0;
  virtual CProgFileManager& ProgFiles() = 0;
  virtual CFileOperation& FileOps() = 0;
  virtual void SetStartLine(int line, int tool, bool persist) = 0;
  // After a load from the page: manual mode, the toolpath page, the focus
  // on the manual page, the program text page refreshed.
  virtual void ShowLoadedProgram() = 0;
  // The editor page shown with a file opened on it.
  virtual void OpenInEditor(const std::string& cePath) = 0;
  // The folder on the stick that an output goes to: the U-disk page's
  // folder when it lies on the stick found last, else the stick's root.
  virtual std::string UsbFolder() = 0;
};

// The end of a load from a page (the file page's Load, the editor's save
// and load), once the program has loaded: CurrentFilePath.txt, the start
// line, the resume command, and the page after the load.
void FinishPageLoad(IFilePageHost& host);

// The page is also the program-file side of the copies: its progress
// display and its list, which the paste and output workers use (from their
// own thread, through the UI thread).
class CDlgFileManage : public CFileSidePage<IFileSide, CProgFileList> {
 public:
  explicit CDlgFileManage(QWidget* parent = nullptr);
  ~CDlgFileManage() override;

  CProgFileList* FileList() const { return m_list; }
  void SetHost(IFilePageHost* host);

  bool OnInitDialog() override;
  // A page never closes on Enter or Escape.
  void OnOK() override {}
  void OnCancel() override {}

  // Buttons and the list.
  void OnNewFile();
  void OnEditProgram();
  void OnDeleteFiles();
  void OnRenameFile();
  void OnLoadProgram();
  void OnUnloadProgram();
  // Output to U disk; while a transfer of this side runs, its cancel.
  void OnOutputToUsb();
  void OnBackToParent() { GoToParentFolder(); }
  void OnListDblClick();

  // Enters the first selected row when it is a folder; false when it is a
  // program file; true (doing nothing) without a selection.
  bool OpenSelectedFolder();
  // One level up, never above the program folder.
  void GoToParentFolder();
  // Refills the list from the manager's current folder.
  void RefillList();
  // The capacity line.
  void ShowCapacity();

  // IFileSide: callable from any thread (CopyFileWithProgress and
  // RemoveFromList are the file side's own, CFileSidePage).
  std::atomic<bool>& Busy() override;
  std::atomic<bool>& Continue() override { return g_copyContinue; }
  void EndProgress() override;
  void AddFileToList(const std::string& name) override;
  std::string CurrentFolder() override;
  void BeginProgress() override;
  void OnTimer();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QPushButton* AddButton(int id, int textId, QRect du, void (CDlgFileManage::*handler)());
  // After the stick search found a stick: the password, then the worker.
  void StartOutput();
  void SetOutputCaption(int textId);
  void Box(int textId);
  std::string FirstSelectedName() const;

  IFilePageHost* m_host = nullptr;
  QLabel* m_capacity = nullptr;
  QPushButton* m_output = nullptr;
  std::unique_ptr<CUsbSearch> m_usbSearch;
};
