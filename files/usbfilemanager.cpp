#include "files/usbfilemanager.h"

#include <QApplication>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/uisink.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgmessage.h"
#include "control/globals.h"
#include "files/dlgrename.h"
#include "files/filesort.h"
#include "files/filetexts.h"
#include "files/progfilemanager.h"
#include "files/sizewalk.h"
#include "files/usbfilelist.h"
#include "platform/system/files.h"
#include "platform/ui/waitcursor.h"

std::atomic<bool> g_importActive{false};
WorkerSlot g_importThread{false};

namespace {

constexpr int kMsgTransferring = 40453;  // "文件传输中，无法删除!"
constexpr int kMsgLoadedCopy = 40248;    // "文件已加载，无法复制到系统！"
constexpr int kMsgEditedCopy = 40249;    // "文件正在编辑，无法复制到U盘！"
constexpr int kMsgRunning = 40356;       // "当前为加工状态不能执行此操作!"
constexpr int kMsgManyToLoad = 40576;    // "不能同时装载多个文件!"
constexpr int kMsgBadPath = 40818;       // "不是正确路径!"
constexpr int kMsgNoSpace = 40247;       // "磁盘空间不足!请删除多余的文件后在导入系统!"
constexpr int kMsgNoStick = 40254;       // "访问U盘异常或未发现U盘，请检查！"
constexpr int kMsgCopyFailed = 42389;    // "Copy Failed: "
constexpr int kMsgDeleteFailed = 42390;  // "Delete Failed: "
constexpr int kAskDeleteMany = 18, kAskOverwrite = 19, kAskDeleteOne = 20, kAskReplaceLoaded = 36;

void Status(int textId) { UiSink().ShowStatusMessage(LangStr(textId), 1, 1); }

bool AskNumbered(int number, QWidget* parent) {
  g_messageDlgNo = number;
  CDlgMessage ask(parent);
  return ask.DoModal() == IDOK;
}

using plat::WaitCursor;

}  // namespace

bool PathHoldsProgram(const std::string& program, const std::string& path, bool folder) {
  if (program.empty()) return false;
  return folder ? program.compare(0, path.size() + 1, path + "\\") == 0 : program == path;
}

CUsbFileManager::CUsbFileManager() {
  g_loadPending = 0;
  BuildPinyinInitialTable();
}

void CUsbFileManager::FillFileList(const std::string& folder) {
  m_strFolder = folder;
  if (!m_pList) return;
  std::vector<FileRow> folders, files;
  plat::FileFind find;
  if (find.FindFirst(folder + "*.*")) {
    do {
      const plat::FindData& d = find.Data();
      if (d.attributes & plat::FILE_ATTRIBUTE_DIRECTORY)
        folders.push_back({d.name, 0});
      else if (const int type = GetFileType(d.name); type != 0)
        files.push_back({d.name, type});
    } while (find.FindNext());
  }
  std::vector<FileRow> rows(folders.rbegin(), folders.rend());
  rows.insert(rows.end(), files.begin(), files.end());
  m_pList->SetRows(rows);
  m_pList->FocusAndSelectFirst();
  m_pList->SortAsTicked();
}

void CUsbFileManager::SortByName() {
  WaitCursor wait;
  if (m_pList) m_pList->SetRows(SortRowsByName(m_pList->Rows()));
}

void CUsbFileManager::SortByTime() {
  WaitCursor wait;
  if (m_pList) m_pList->SetRows(SortRowsByTime(m_pList->Rows(), m_strFolder));
}

void CUsbFileManager::SortByType() {
  WaitCursor wait;
  if (m_pList) m_pList->SetRows(SortRowsByType(m_pList->Rows()));
}

void CUsbFileManager::RenameSelected(IFileList* list, QWidget* parent) {
  if (!list) return;
  // Named before the first dialog: the list may be filled again while one is open.
  const std::string folder = m_strFolder;
  for (const std::string& name : list->SelectedNames())
    AskAndRenameEntry(list, folder, name, m_strFolder, RenameDialog::kUsbFile, parent);
}

void CUsbFileManager::DeleteSelected(IFileList* list, QWidget* parent) {
  if (!list) return;
  const std::vector<std::string> names = list->SelectedNames();
  // An output onto the stick holds the program side's flag.
  IFileOpsHost* host = m_ops ? m_ops->Host() : nullptr;
  const bool outputRuns = host && host->Side(true).Busy();
  bool asked = false;
  for (const std::string& name : names) {
    if (m_bBusy || outputRuns) {
      ShowMsgBox(QString::fromStdString(LangStr(kMsgTransferring)), parent);
      continue;
    }
    if (!asked) {
      if (names.size() > 1) {
        if (!AskNumbered(kAskDeleteMany, parent)) return;
      } else {
        g_msgFileFolder = QString::fromStdString(m_strFolder);
        g_msgFileName = QString::fromStdString(name);
        if (!AskNumbered(kAskDeleteOne, parent)) return;
      }
      asked = true;
    }
    const std::string path = m_strFolder + name;
    const bool folder = plat::FolderExists(path);
    const bool deleted = folder ? CFileOperation::DeleteFolderTree(path) : plat::DeleteFile(path);
    if (!deleted) {
      ShowMsgBox(QString::fromStdString(LangStr(kMsgDeleteFailed) + name), parent);
      continue;
    }
    for (int row = list->RowCount() - 1; row >= 0; --row)
      if (list->Row(row).name == name) list->RemoveRow(row);
  }
}

// ---- The import worker ----

bool CUsbFileManager::StartImport() {
  const bool started = StartWorkerThread(g_importThread, [this] {
    ImportThread();
    g_importThread = false;
  });
  if (!started) {
    // Nothing runs: the page goes back to idle, so that the next press
    // starts an import instead of cancelling one that never began.
    if (m_page) m_page->RestoreButtonCaptions();
    g_importAndLoadPending = -1;
    g_importActive = false;
    g_importContinue = false;
    UiSink().MessageBox(LangStr(kMsgNoThread));
  }
  return started;
}

void CUsbFileManager::StopEarly() {
  m_page->RestoreButtonCaptions();
  g_importAndLoadPending = -1;
  g_importActive = false;
  m_bBusy = false;
}

bool CUsbFileManager::CopyEntry(const std::string& source, const std::string& target, const std::string& name,
                                bool replace, bool replacesLoaded) {
  // A copy that does not arrive whole leaves nothing behind by itself, and
  // never takes away what it did not make.
  return m_ops->CopyEntry(*m_page, false, source, target, name, replace, replacesLoaded, &m_refused);
}

void CUsbFileManager::ReportFailedCopy(const std::string& source, const std::string& name) {
  if (m_refused != CWriteNames::Refusal::None) {
    // Another write, a load or the editor holds the name.
    UiSink().MessageBox(WriteRefusedText(m_refused, name));
    return;
  }
  if (!g_importContinue) return;  // cancelled: no message
  // A stick pulled half-way: the folder is gone with it.
  const bool stickGone = !plat::FolderExists(source);
  UiSink().MessageBox(stickGone ? LangStr(kMsgNoStick)
                                : LangStr(kMsgCopyFailed) + name + FileFailureReason(plat::LastFileError()));
}

void CUsbFileManager::ImportThread() {
  if (!m_page || !m_ops || !m_ops->Host()) return;
  IFileOpsHost& host = *m_ops->Host();
  IFileSide& programSide = host.Side(true);
  const bool andLoad = g_importAndLoadPending == 0;
  const std::vector<std::string> names = m_page->SelectedNames();
  if (andLoad && names.size() > 1) {
    StopEarly();
    Status(kMsgManyToLoad);
    m_page->FocusList();
    return;
  }
  if (names.empty()) {
    StopEarly();
    m_page->FocusList();
    return;
  }
  const std::string source = m_page->CurrentFolder();
  const std::string target = programSide.CurrentFolder();
  m_bBusy = true;
  if (source.empty()) {
    Status(kMsgBadPath);
    StopEarly();
    return;
  }
  // Room on the flash disk for all of it, before anything is copied. A
  // cancel stops the walk and ends the import without a word.
  const uint64_t needed = EntriesSize(source, names, &g_importContinue);
  uint64_t free = 0;
  if (!g_importContinue) {
    StopEarly();
    return;
  }
  if (!plat::GetDiskFreeSpace(GetDataRoot(), &free) || needed >= free) {
    Status(kMsgNoSpace);
    StopEarly();
    return;
  }

  // What a write left on this stick goes first; then one journal entry,
  // flushed once, for every temporary of the import.
  plat::RemoveStickLeftovers();
  const plat::TempBatch batch(target);
  std::string loadPath;  // the copy an import-and-load has made
  for (const std::string& name : names) {
    const bool folder = IsUnknownFileType(name);
    if (andLoad && folder) {
      StopEarly();
      return;
    }
    const std::string dst = target + name;
    bool copied = false;
    if (PathHoldsProgram(host.LoadedProgramPath(), dst, folder)) {
      // The loaded program (or a folder holding it) is replaced only by an
      // import-and-load of that program, while the machine is idle.
      if (!andLoad || host.GetRunState() != RunState::Idle) {
        m_page->RestoreButtonCaptions();
        host.Tell(LangStr(andLoad ? kMsgRunning : kMsgLoadedCopy));
        g_importAndLoadPending = -1;
        g_importActive = false;
        m_bBusy = false;
        return;
      }
      if (!host.Ask(kAskReplaceLoaded, name)) break;
      m_page->EnableImportAndLoad(false);
      // The old program stays until the whole new copy is there.
      copied = CopyEntry(source, target, name, true, true);
      if (copied) m_page->ForgetLoadedProgram();
    } else if (PathHoldsProgram(host.EditedProgramPath(), dst, folder)) {
      m_page->RestoreButtonCaptions();
      host.Tell(LangStr(kMsgEditedCopy));
      g_importAndLoadPending = -1;
      g_importActive = false;
      m_bBusy = false;
      return;
    } else if (FolderHasFile(target, name)) {
      if (!host.Ask(kAskOverwrite, name)) {
        if (andLoad) break;  // nothing to load
        if (!g_importContinue) break;
        continue;
      }
      if (andLoad) m_page->EnableImportAndLoad(false);
      copied = CopyEntry(source, target, name, true);
      if (copied) {
        programSide.RemoveFromList(name);
        programSide.AddFileToList(name);
      }
    } else {
      if (andLoad) m_page->EnableImportAndLoad(false);
      copied = CopyEntry(source, target, name, false);
      if (copied && g_importActive) programSide.AddFileToList(name);
    }
    if (!copied) ReportFailedCopy(source, name);
    if (andLoad && copied && g_importAndLoadPending == 0) loadPath = dst;
    if (!g_importContinue) break;
  }

  m_page->EnableImportAndLoad(true);
  if (!loadPath.empty()) {
    // The monitor loads the copy (by its whole path: the program files'
    // folder may change before it does).
    g_pendingLoadPath = loadPath;
    g_loadPending = 1;
  }
  m_page->EndProgress();
  m_bBusy = false;
  g_importAndLoadPending = -1;
  g_importActive = false;
}
