#pragma once
// The file operations of the file pages: filling the program-file list
// from a folder, the three sort orders, and the clipboard with its paste
// worker, delete and new folder. No window: the lists are IFileList and
// everything that needs the frame or a page goes through IFileOpsHost.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "common/runstate.h"
#include "control/workerthread.h"
#include "files/filelist.h"
#include "files/writenames.h"
#include "platform/system/files.h"

// The program-file list shows the current folder: FillFileList does nothing
// while it is set. Cleared before the shown folder changes.
extern std::atomic<int> g_fileListFilled;
// A double click on a file list: the button release that follows is no drop.
extern std::atomic<bool> g_listDblClick;
// A left button went down on the program-file list / on the U-disk list.
extern std::atomic<bool> g_dragFromProgramList;
extern std::atomic<bool> g_dragFromUsbList;
// The program-file page shows a transfer (an output or a paste).
extern std::atomic<bool> g_filePageBusy;
// A copy into or out of the program folder may go on; cleared to cancel.
extern std::atomic<bool> g_copyContinue;
// The same for a copy on the U-disk side.
extern std::atomic<bool> g_importContinue;

// The thread of the last paste worker started.
extern WorkerSlot g_pasteThread;
// The thread of the output to a stick.
extern WorkerSlot g_outputThread;

// The messages a copying worker has the program-file page show (it sends
// them and waits until the operator has read the box).
enum : unsigned {
  kMsgPageNoDiskSpace = 0x0400 + 153,   // "Disk Space Not Enough!"
  kMsgPageNoUsbDisk = 0x0400 + 154,     // no stick found
  kMsgPageOutputEdited = 0x0400 + 155,  // the file is open in the editor: not copied to the stick
  kMsgPageOutputLoaded = 0x0400 + 156,  // the file is loaded: not copied
  kMsgPageImportEdited = 0x0400 + 157,
  kMsgPageImportLoaded = 0x0400 + 158,
};

// One page's side of a transfer: the program-file page or the U-disk page.
// Called from the paste worker; an implementation reaches its windows
// through the UI thread.
class IFileSide {
 public:
  virtual ~IFileSide() = default;
  // Set while a copy of this side runs (a paste or an output or an import).
  virtual std::atomic<bool>& Busy() = 0;
  // Cleared to cancel this side's copy.
  virtual std::atomic<bool>& Continue() = 0;
  // Copies one file with the page's progress display. With `replace` an
  // existing target is replaced only once the whole copy has succeeded;
  // without it an existing target makes the copy fail, even one that
  // appears while the copy runs. The gate (when given) has the last word
  // on the final rename.
  virtual bool CopyFileWithProgress(const std::string& source, const std::string& target, bool replace,
                                    const plat::CommitGate& gate = {}) = 0;
  virtual void EndProgress() = 0;
  // The page's list: add the entry of its current folder, drop a name.
  virtual void AddFileToList(const std::string& name) = 0;
  virtual void RemoveFromList(const std::string& name) = 0;
  virtual std::string CurrentFolder() = 0;
};

// What the file operations need of the frame; callable from any thread.
class IFileOpsHost {
 public:
  virtual ~IFileOpsHost() = default;
  virtual std::string LoadedProgramPath() = 0;  // empty when none
  virtual std::string EditedProgramPath() = 0;  // empty when none
  virtual RunState GetRunState() = 0;
  virtual IFileSide& Side(bool programSide) = 0;
  // The numbered question (OK true), naming `name` where it has a name.
  virtual bool Ask(int number, const std::string& name) = 0;
  // A message box; returns when the operator has read it.
  virtual void Tell(const std::string& text) = 0;
  // Sends the program-file page one of its kMsgPage messages.
  virtual void SendPageMessage(unsigned message) = 0;
  virtual void Unload() = 0;
  virtual void ShowCapacity() = 0;
};

// Why a copy, move or rename failed, in the operator's words, to follow the
// failure message that names the entry: the cause the system gave where the
// entry it failed on is on a stick (the texts speak of the stick); empty
// when no cause is known.
std::string FileFailureReason(const plat::FileError& error);

// What the operator is told when a copy or a rename onto `name` was
// refused because another write, a load or the editor holds it; empty for
// Refusal::None.
std::string WriteRefusedText(CWriteNames::Refusal why, const std::string& name);

// The names a copy or cut took from one folder. It holds every selected
// name, however many.
struct FileClipboard {
  int count = 0;
  std::string sourceFolder;  // ends in "\"; empty: nothing to paste
  std::vector<std::string> names;
  void Clear();
};

class CFileOperation {
 public:
  CFileOperation();
  ~CFileOperation();

  void SetHost(IFileOpsHost* host) { m_host = host; }
  IFileOpsHost* Host() const { return m_host; }

  static int GetFileType(std::string_view name) { return ::GetFileType(name); }
  static bool IsUnknownFileType(std::string_view name) { return ::IsUnknownFileType(name); }

  // Lists the folders (at the top, in the reverse of the order the folder
  // walk gives them) and the program files of a folder ending in "\";
  // other files are left out. Does nothing while g_fileListFilled is set.
  void FillFileList(const std::string& folder, IFileList* list);

  // The three orders of the list's rows (filesort.h). The folder is read by
  // the time order only: its program files come from the disk.
  void SortByName(const std::string& folder, IFileList* list);
  void SortByTime(const std::string& folder, IFileList* list);
  void SortByType(const std::string& folder, IFileList* list);

  // Creates "New Folder", or "New Folder (n)" with the first n that no
  // folder row of the list has and no other write holds or made meanwhile,
  // in the folder and lists it at the top; a message when it cannot be
  // created.
  void NewFolder(IFileList* list, const std::string& folder);

  // The clipboard: the selected names of a list's folder, to copy or to move.
  void CopyToClipboard(const IFileList* list, const std::string& folder, bool isCopy);
  void CutToClipboard(const IFileList* list, const std::string& folder) { CopyToClipboard(list, folder, false); }
  FileClipboard Clipboard() const;
  void ClearClipboard();
  bool IsCopy() const { return m_isCopy; }

  // Starts the paste worker into a target folder (ending in "\"); the
  // target list is the program-file list or the U-disk list. Nothing
  // happens for the clipboard's own folder or an empty clipboard. A folder
  // is never pasted into itself or below itself.
  void Paste(const std::string& target, bool toProgramList);
  // The worker's body (run on the worker thread by Paste).
  void PasteThread();

  // Deletes the selected rows' folders and files of the folder, with the
  // protections of the loaded and the edited program and a running machine.
  void DeleteSelected(IFileList* list, const std::string& folder, bool programList);

  // Clears the program memory of the folder the list shows: deletes every
  // listed program file of that folder and removes its row, once the
  // operator agreed; folder rows keep their folders. Refused outside idle,
  // while a program-side copy runs and while the editor holds one of the
  // files; unloads the loaded program once when it was among them; removes
  // the file-protection password file; names the files it could not delete.
  void ClearMemory(IFileList* list, const std::string& folder);

  // The output to a stick: starts the worker that copies the names of a
  // folder of the controller's storage into a folder on a stick (both
  // ending in "\"), with the program-file page's progress, asking before it
  // replaces an entry (the old one goes only once the new one is whole).
  // The caller has set the program side's busy and continue flags; the
  // worker ends the progress display and clears the busy flag. False (the
  // operator told, the busy flag cleared) when no worker could start.
  bool StartOutputToUsb(std::vector<std::string> names, const std::string& source, const std::string& target);
  // The worker's body. It stops at the first file open in the editor and
  // when the continue flag is cleared.
  void OutputToUsbThread(const std::vector<std::string>& names, const std::string& source,
                         const std::string& target);

  // 0 free; 1 the loaded program or a folder holding it; 2 the edited
  // program or a folder holding it (the operator has been told).
  int CheckInUse(const std::string& path, const std::string& name);
  // Two paths on the same storage: the text between their first two "\".
  static bool IsSameStorage(const std::string& a, const std::string& b);

  // Copies a folder tree (paths without a final "\") through a side's
  // copy; true when the target was created and every file copied. Symbolic
  // links are not followed: a source that is one is not copied at all.
  bool CopyFolderTree(const std::string& name, const std::string& source, const std::string& target,
                      bool programSide);
  // Deletes a folder with everything in it (links themselves, never what
  // they name: a folder that is a link goes as a link); true when it is gone.
  static bool DeleteFolderTree(const std::string& folder);
  // The bytes of the files of a folder tree (path without a final "\");
  // links are neither counted nor followed. Stops early, with what it has
  // counted, once `goOn` reads false.
  static uint64_t FolderTreeSize(const std::string& folder, const std::atomic<bool>* goOn = nullptr);

  // Copies the entry `name` (a file or a folder tree) from folder `src` to
  // folder `dst` through a side's copy; with `replace` an existing target is
  // replaced only once the whole new copy has arrived; without it nothing
  // existing is ever replaced. The target's name is claimed for the copy's
  // length (other writes, loads and edits of it are refused), and the final
  // rename never lands on the loaded program, the edited one or a folder
  // holding one, unless `replacesLoaded` (an import-and-load of that
  // program); *refused tells when a hold stopped the copy, and whose.
  bool CopyEntry(IFileSide& side, bool programSide, const std::string& src, const std::string& dst,
                 const std::string& name, bool replace, bool replacesLoaded = false,
                 CWriteNames::Refusal* refused = nullptr);
  // Copies the tree beside the old one under a temporary name, then swaps
  // the two through the gate and removes the old one.
  bool ReplaceFolderTree(bool programSide, const std::string& src, const std::string& dst, const std::string& name,
                         const plat::CommitGate& gate);
  // Copies a tree that is new to `dst` under a temporary name, then puts it
  // in place through the gate without replacing anything.
  bool CopyNewFolderTree(bool programSide, const std::string& src, const std::string& dst, const std::string& name,
                         const plat::CommitGate& gate);
  bool CopyFolderContents(const std::string& source, const std::string& target, bool programSide);

  IFileOpsHost* m_host = nullptr;
  mutable std::mutex m_clipMutex;  // the clipboard is read by the paste worker
  FileClipboard m_clip;
  bool m_isCopy = true;
  bool m_pasteToProgramList = true;
  std::string m_targetFolder;
};
