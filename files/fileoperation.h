#pragma once
// The file operations of the file pages: filling the program-file list
// from a folder, the three sort orders, and the clipboard with its paste
// worker, delete and new folder. No window: the lists are IFileList and
// everything that needs the frame or a page goes through IFileOpsHost.

#include <atomic>
#include <string>

#include "files/filelist.h"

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

class CFileOperation {
 public:
  CFileOperation();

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
  // folder row of the list has, in the folder and lists it at the top; a
  // message when it cannot be created.
  void NewFolder(IFileList* list, const std::string& folder);
};
