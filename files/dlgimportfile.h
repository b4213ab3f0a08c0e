#pragma once
// The U-disk page (dialog 145): the entries of the stick's current folder,
// Import (every selected entry into the program files' current folder),
// Import and load (one program file, loaded once it is copied), Delete,
// Rename and Back, and the progress of the copies on the stick's side.

#include <QString>
#include <atomic>
#include <functional>
#include <string>

#include "files/dlgfilemanage.h"
#include "files/filesidepage.h"
#include "files/usbfilemanager.h"
#include "platform/ui/dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class CUsbFileList;

class CDlgImportFile : public CFileSidePage<IUsbImportPage, CUsbFileList> {
 public:
  explicit CDlgImportFile(QWidget* parent = nullptr);
  ~CDlgImportFile() override;

  CUsbFileList* FileList() const { return m_list; }
  // The frame's pages and managers the page works with.
  void SetHost(IFilePageHost* host, CUsbFileManager* usb, CProgFileList* programList);
  void SetManualKeyHandler(std::function<void()> handler) { m_manualKey = std::move(handler); }

  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  // Buttons and the list.
  void OnImport();
  void OnImportAndLoad();
  void OnDeleteFiles();
  void OnRenameFile();
  void GoToParentFolder();
  void OnListDblClick();
  // Rows of this list dragged onto the program-file list: imported as
  // Import does, unless a copy of this side runs (a drop never cancels it).
  void ImportDropped();
  void OnTimer();

  // IFileSide and IUsbImportPage: callable from any thread
  // (CopyFileWithProgress and RemoveFromList are the file side's own,
  // CFileSidePage).
  std::atomic<bool>& Busy() override;
  std::atomic<bool>& Continue() override { return g_importContinue; }
  void EndProgress() override;
  void AddFileToList(const std::string& name) override;
  std::string CurrentFolder() override;
  std::vector<std::string> SelectedNames() override;
  void RestoreButtonCaptions() override;
  void EnableImportAndLoad(bool enable) override;
  void ForgetLoadedProgram() override;
  void FocusList() override;
  void BeginProgress() override;
  // UI thread: whether a stick answers, said on the page itself ("USB
  // access error or USB not found" in the empty list while none does). The
  // search that finds a stick takes seconds; a box at its end would come
  // up over whatever screen the operator has gone on to.
  void ShowStickAnswer(bool present);
  QLabel* StickAnswer() const { return m_noStick; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QPushButton* AddButton(int id, int textId, void (CDlgImportFile::*handler)());
  bool Startable(bool andLoad);
  void Cancel(QPushButton* button, int caption);
  void HideProgress();

  IFilePageHost* m_host = nullptr;
  CUsbFileManager* m_usb = nullptr;
  QLabel* m_header = nullptr;
  QPushButton* m_import = nullptr;      // 1085
  QPushButton* m_importLoad = nullptr;  // 1449
  QLabel* m_noStick = nullptr;          // over the empty list, while no stick answers
  std::function<void()> m_manualKey;
};
