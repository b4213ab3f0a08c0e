#include "files/fileoperation.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/uisink.h"
#include "files/filesort.h"
#include "files/filetexts.h"
#include "files/writenames.h"
#include "platform/system/cefs.h"
#include "platform/system/files.h"

std::atomic<int> g_fileListFilled{0};
std::atomic<bool> g_listDblClick{false};
std::atomic<bool> g_dragFromProgramList{false};
std::atomic<bool> g_dragFromUsbList{false};
std::atomic<bool> g_filePageBusy{false};
std::atomic<bool> g_copyContinue{false};
std::atomic<bool> g_importContinue{false};

CFileOperation::CFileOperation() {
  g_fileListFilled = 0;
  g_dragFromProgramList = false;
  g_dragFromUsbList = false;
  g_listDblClick = false;
}

void CFileOperation::FillFileList(const std::string& folder, IFileList* list) {
  if (!list || g_fileListFilled.exchange(1)) return;
  std::vector<FileRow> folders, files;
  plat::FileFind find;
  if (find.FindFirst(folder + "*.*", plat::FindDetail::Kind)) {
    do {
      const plat::FindData& d = find.Data();
      if (d.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) {
        folders.push_back({d.name, 0});
      } else if (const int type = ::GetFileType(d.name); type != 0) {
        files.push_back({d.name, type});
      }
    } while (find.FindNext());
  }
  std::vector<FileRow> rows(folders.rbegin(), folders.rend());
  rows.insert(rows.end(), files.begin(), files.end());
  list->SetRows(rows);
  list->FocusAndSelectFirst();
}

void CFileOperation::SortByName(const std::string&, IFileList* list) {
  if (list) list->SetRows(SortRowsByName(list->Rows()));
}

void CFileOperation::SortByTime(const std::string& folder, IFileList* list) {
  if (list) list->SetRows(SortRowsByTime(list->Rows(), folder));
}

void CFileOperation::SortByType(const std::string&, IFileList* list) {
  if (list) list->SetRows(SortRowsByType(list->Rows()));
}

void CFileOperation::NewFolder(IFileList* list, const std::string& folder) {
  if (!list) return;
  const std::string base = LangStr(41005);
  auto listed = [&](const std::string& candidate) {
    for (int row = 0; row < list->RowCount(); ++row) {
      const std::string name = list->Row(row).name;
      if (IsUnknownFileType(name) && name == candidate) return true;
    }
    return false;
  };
  // A name another write holds, or that one made since the list was read,
  // is passed over for the next number.
  constexpr int kMaxNumber = 9999;
  for (int n = 0; n <= kMaxNumber; ++n) {
    const std::string candidate = n == 0 ? base : base + " (" + std::to_string(n) + ")";
    if (listed(candidate)) continue;
    const CWriteNames::Claim claim(folder + candidate);
    if (!claim.Held()) continue;
    plat::ClearLastFileError();
    if (plat::CreateDirectory(folder + candidate)) {
      list->InsertRow(0, {candidate, 0});
      return;
    }
    if (plat::LastFileError().code != EEXIST) break;
  }
  UiSink().MessageBox(LangStr(40952));
}

// ---- The clipboard, paste, delete ----

WorkerSlot g_pasteThread{false};
WorkerSlot g_outputThread{false};

namespace {

constexpr int kMsgLoadedCopy = 40248;    // "文件已加载，无法复制到系统！"
constexpr int kMsgEditedDelete = 40241;  // "文件正在被编辑，无法删除！"
constexpr int kMsgTransferring = 40453;  // "文件传输中，无法删除!"
constexpr int kMsgUsing = 40621;         // "正在使用"
constexpr int kMsgNotIdle = 40553;       // "工作状态不是空闲，文件正在被使用!不能删除!"
constexpr int kMsgFolderFailed = 40952;  // "创建文件夹失败!"
constexpr int kMsgIntoItself = 42388;
constexpr int kMsgCopyFailed = 42389;
constexpr int kMsgDeleteFailed = 42390;
constexpr int kMsgLoadedMove = 42391;
constexpr int kMsgHeldByWrite = 42940;  // another write is on its way to the name: "...: " and the name
constexpr int kAskOverwrite = 21, kAskDeleteMany = 22, kAskDeleteOne = 23, kAskDeleteLoaded = 33;
constexpr int kAskDeleteAll = 37;
constexpr size_t kNamesInFailure = 10;  // a failure message names at most this many files

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

struct Entry {
  std::string name;
  bool folder;
  bool link;
};

// The entries of a folder (path without a final "\"), read before anything changes in it.
std::vector<Entry> EntriesOf(const std::string& folder) {
  std::vector<Entry> entries;
  plat::FileFind find;
  if (find.FindFirst(folder + "\\*.*")) {
    do {
      const plat::FindData& d = find.Data();
      entries.push_back({d.name, (d.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0,
                         (d.attributes & plat::FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (find.FindNext());
  }
  return entries;
}

// A link that names nothing is no entry of a folder walk; it goes with its folder.
bool RemoveDanglingLinks(const std::string& folder) {
  auto host = plat::MapCePath(folder);
  if (!host) return false;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(*host, ec))
    if (e.is_symlink(ec)) std::filesystem::remove(e.path(), ec);
  return true;
}

}  // namespace

std::string FileFailureReason(const plat::FileError& error) {
  if (!error.onStick) return std::string();
  int id = 0;
  switch (error.code) {
    case ENOSPC:
    case EDQUOT: id = 42860; break;  // "（U盘空间不足）"
    case EFBIG: id = 42861; break;   // larger than the stick's file system holds
    case EROFS:
    case EACCES:
    case EPERM: id = 42862; break;  // write-protected or read-only
    case EIO:
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case ENOTCONN:
    case ESTALE:
    case ENOENT:
    case ENOTDIR: id = 42863; break;  // pulled, or it cannot be read
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR: id = 42864; break;  // the name is taken
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: id = 42865; break;  // a name the stick refuses
    default: return std::string();
  }
  return LangStr(id);
}

std::string WriteRefusedText(CWriteNames::Refusal why, const std::string& name) {
  switch (why) {
    case CWriteNames::Refusal::None: return std::string();
    case CWriteNames::Refusal::Writing: return LangStr(kMsgHeldByWrite) + name;
    case CWriteNames::Refusal::Loading: return LangStr(kMsgLoadedCopy);
    case CWriteNames::Refusal::Editing: return LangStr(kMsgEditedDelete);
  }
  return std::string();
}

void FileClipboard::Clear() {
  count = 0;
  sourceFolder.clear();
  names.clear();
}

CFileOperation::~CFileOperation() = default;

void CFileOperation::CopyToClipboard(const IFileList* list, const std::string& folder, bool isCopy) {
  std::lock_guard lock(m_clipMutex);
  m_isCopy = isCopy;
  m_clip.Clear();
  m_clip.sourceFolder = folder;
  if (!list) return;
  m_clip.names = list->SelectedNames();
  m_clip.count = static_cast<int>(m_clip.names.size());
}

FileClipboard CFileOperation::Clipboard() const {
  std::lock_guard lock(m_clipMutex);
  return m_clip;
}

void CFileOperation::ClearClipboard() {
  std::lock_guard lock(m_clipMutex);
  m_clip.Clear();
}

bool CFileOperation::IsSameStorage(const std::string& a, const std::string& b) {
  auto storage = [](const std::string& path) {
    std::string out;
    int slashes = 0;
    for (char c : path) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      if (slashes == 2) break;
      out += c;
    }
    return out;
  };
  return storage(a) == storage(b);
}

int CFileOperation::CheckInUse(const std::string& path, const std::string& name) {
  if (!m_host) return 0;
  // Whole paths: a folder holds the program when the program's path goes
  // on below it ("job\" holds "job\a.nc", "job2\a.nc" is not in "job").
  const bool folder = IsUnknownFileType(name);
  auto holds = [&](const std::string& program) {
    return !program.empty() && (folder ? StartsWith(program, path + "\\") : program == path);
  };
  if (holds(m_host->LoadedProgramPath())) return 1;
  if (holds(m_host->EditedProgramPath())) {
    m_host->Tell(LangStr(kMsgEditedDelete));
    return 2;
  }
  return 0;
}

void CFileOperation::Paste(const std::string& target, bool toProgramList) {
  FileClipboard clip = Clipboard();
  if (clip.sourceFolder.empty() || target == clip.sourceFolder) return;
  // A folder pasted into itself would copy the folders it makes, without end.
  for (const std::string& name : clip.names) {
    if (IsUnknownFileType(name) && StartsWith(target, clip.sourceFolder + name + "\\")) {
      if (m_host) m_host->Tell(LangStr(kMsgIntoItself));
      return;
    }
  }
  {
    std::lock_guard lock(m_clipMutex);
    m_targetFolder = target;
    m_pasteToProgramList = toProgramList;
  }
  const bool started = StartWorkerThread(g_pasteThread, [this] {
    PasteThread();
    g_pasteThread = false;
  });
  if (!started && m_host) m_host->Tell(LangStr(kMsgNoThread));
}

bool CFileOperation::CopyEntry(IFileSide& side, bool programSide, const std::string& src, const std::string& dst,
                               const std::string& name, bool replace, bool replacesLoaded,
                               CWriteNames::Refusal* refused) {
  const std::string target = dst + name;
  plat::ClearLastFileError();
  if (refused) *refused = CWriteNames::Refusal::None;
  // A row that is a link could lead anywhere: it is not copied.
  if (plat::IsSymbolicLink(src + name)) return false;
  const CWriteNames::Claim claim(target);
  if (!claim.Held()) {
    if (refused) *refused = claim.Why();
  } else {
    std::function<std::string()> loaded;
    if (!replacesLoaded && m_host) loaded = [this] { return m_host->LoadedProgramPath(); };
    const plat::CommitGate gate = CWriteNames::Instance().Gate(target, std::move(loaded), refused);
    if (!IsUnknownFileType(name)) return side.CopyFileWithProgress(src + name, target, replace, gate);
    if (replace) return ReplaceFolderTree(programSide, src, dst, name, gate);
    return CopyNewFolderTree(programSide, src, dst, name, gate);
  }
  return false;
}

// The new tree is copied beside the old one under a name the lists hide;
// only when all of it arrived does it take the old one's place.
bool CFileOperation::ReplaceFolderTree(bool programSide, const std::string& src, const std::string& dst,
                                       const std::string& name, const plat::CommitGate& gate) {
  const std::string fresh = plat::CreateTempFolderBeside(dst + name);
  if (fresh.empty()) {
    if (m_host) m_host->Tell(LangStr(kMsgFolderFailed));
    return false;
  }
  if (CopyFolderContents(src + name, fresh, programSide) && plat::ReplaceFolder(fresh, dst + name, gate))
    return true;
  DeleteFolderTree(fresh);
  return false;
}

// A new folder is built under a name the lists hide and takes its real name
// only once all of it has arrived, never over an entry made meanwhile; a
// copy that fails removes what it made and nothing else.
bool CFileOperation::CopyNewFolderTree(bool programSide, const std::string& src, const std::string& dst,
                                       const std::string& name, const plat::CommitGate& gate) {
  if (plat::IsSymbolicLink(src + name)) return false;
  const std::string fresh = plat::CreateTempFolderBeside(dst + name, true);
  if (fresh.empty()) {
    if (m_host) m_host->Tell(LangStr(kMsgFolderFailed));
    return false;
  }
  // The files inside are flushed together, once, before the folder counts.
  const std::function<bool()> rename = [&] {
    return plat::SyncFileSystemOf(fresh) && plat::MoveFile(fresh, dst + name);
  };
  if (CopyFolderContents(src + name, fresh, programSide) && (gate ? gate(rename) : rename())) return true;
  DeleteFolderTree(fresh);
  return false;
}

void CFileOperation::PasteThread() {
  if (!m_host) return;
  FileClipboard clip;
  std::string dst;
  bool toProgramList = true, isCopy = true;
  {
    std::lock_guard lock(m_clipMutex);
    clip = m_clip;
    dst = m_targetFolder;
    toProgramList = m_pasteToProgramList;
    isCopy = m_isCopy;
  }
  const std::string& src = clip.sourceFolder;
  const bool programSide = toProgramList == IsSameStorage(src, dst);
  IFileSide& side = m_host->Side(programSide);
  if (side.Busy().exchange(true)) return;  // one paste a side
  side.Continue() = true;
  // One journal entry, flushed once, for every temporary of the paste.
  const plat::TempBatch batch(dst);

  for (const std::string& name : clip.names) {
    const int r = CheckInUse(dst + name, name);
    if (r == 2) continue;
    if (r == 1) {
      // The loaded program (or its folder) is never replaced while loaded.
      m_host->Tell(LangStr(kMsgLoadedCopy));
      continue;
    }
    if (!isCopy) {
      // Nor moved away.
      const int s = CheckInUse(src + name, name);
      if (s == 2) continue;
      if (s == 1) {
        m_host->Tell(LangStr(kMsgLoadedMove));
        continue;
      }
    }
    const bool exists = FolderHasFile(dst, name);
    if (exists && !m_host->Ask(kAskOverwrite, name)) continue;
    CWriteNames::Refusal refused = CWriteNames::Refusal::None;
    const bool copied = CopyEntry(side, programSide, src, dst, name, exists, false, &refused);
    if (!copied) {
      // Held by another write, loaded or opened meanwhile: the copy did not
      // take its place.
      if (refused != CWriteNames::Refusal::None)
        m_host->Tell(WriteRefusedText(refused, name));
      else if (side.Continue())
        m_host->Tell(LangStr(kMsgCopyFailed) + name + FileFailureReason(plat::LastFileError()));
      continue;
    }
    if (!isCopy) {
      const bool removed = IsUnknownFileType(name) ? DeleteFolderTree(src + name) : plat::DeleteFile(src + name);
      if (!removed) m_host->Tell(LangStr(kMsgDeleteFailed) + name);
      if (src == side.CurrentFolder()) side.RemoveFromList(name);
    }
    if (!exists) m_host->Side(toProgramList).AddFileToList(name);
  }
  side.EndProgress();
  side.Busy() = false;
  if (!isCopy) {
    // A cut is pasted once.
    std::lock_guard lock(m_clipMutex);
    if (m_clip.sourceFolder == clip.sourceFolder && m_clip.names == clip.names) m_clip.Clear();
  }
}

bool CFileOperation::StartOutputToUsb(std::vector<std::string> names, const std::string& source,
                                      const std::string& target) {
  const bool started = StartWorkerThread(g_outputThread, [this, names = std::move(names), source, target] {
    OutputToUsbThread(names, source, target);
    g_outputThread = false;
  });
  if (!started && m_host) {
    IFileSide& side = m_host->Side(true);
    side.EndProgress();
    side.Busy() = false;
    m_host->Tell(LangStr(kMsgNoThread));
  }
  return started;
}

void CFileOperation::OutputToUsbThread(const std::vector<std::string>& names, const std::string& source,
                                       const std::string& target) {
  if (!m_host) return;
  IFileSide& side = m_host->Side(true);
  const std::string edited = m_host->EditedProgramPath();
  // What an earlier output left on this stick goes first; then one journal
  // entry, flushed once, for every temporary of this one.
  plat::RemoveStickLeftovers();
  const plat::TempBatch batch(target);
  for (const std::string& name : names) {
    if (!side.Continue()) break;
    if (!edited.empty() && source + name == edited) {
      m_host->SendPageMessage(kMsgPageOutputEdited);
      break;
    }
    const bool exists = FolderHasFile(target, name);
    if (exists && !m_host->Ask(kAskOverwrite, name)) continue;
    CWriteNames::Refusal refused = CWriteNames::Refusal::None;
    if (!CopyEntry(side, true, source, target, name, exists, false, &refused)) {
      if (refused != CWriteNames::Refusal::None)
        m_host->Tell(WriteRefusedText(refused, name));
      else if (side.Continue())
        m_host->Tell(LangStr(kMsgCopyFailed) + name + FileFailureReason(plat::LastFileError()));
      continue;
    }
    if (!exists) m_host->Side(false).AddFileToList(name);
  }
  side.EndProgress();
  side.Busy() = false;
}

bool CFileOperation::CopyFolderTree(const std::string& name, const std::string& source, const std::string& target,
                                    bool programSide) {
  (void)name;
  if (!m_host) return false;
  // A linked folder could lead anywhere: it is not read.
  if (plat::IsSymbolicLink(source)) return false;
  if (!plat::CreateDirectory(target)) {
    m_host->Tell(LangStr(kMsgFolderFailed));
    return false;
  }
  return CopyFolderContents(source, target, programSide);
}

bool CFileOperation::CopyFolderContents(const std::string& source, const std::string& target, bool programSide) {
  if (!m_host) return false;
  IFileSide& side = m_host->Side(programSide);
  bool ok = true;
  for (const Entry& e : EntriesOf(source)) {
    if (e.link) continue;  // never leaves the tree it was given, never loops
    const std::string from = source + "\\" + e.name, to = target + "\\" + e.name;
    ok = (e.folder ? CopyFolderTree(e.name, from, to, programSide) : side.CopyFileWithProgress(from, to, false)) &&
         ok;
  }
  return ok;
}

uint64_t CFileOperation::FolderTreeSize(const std::string& folder, const std::atomic<bool>* goOn) {
  uint64_t total = 0;
  for (const Entry& e : EntriesOf(folder)) {
    if (goOn && !*goOn) break;
    const std::string path = folder + "\\" + e.name;
    if (e.link) continue;
    total +=
        e.folder ? FolderTreeSize(path, goOn) : static_cast<uint64_t>(std::max<int64_t>(plat::GetFileSize(path), 0));
  }
  return total;
}

bool CFileOperation::DeleteFolderTree(const std::string& folder) {
  // A folder row that is a link: the link goes, what it names stays.
  if (plat::IsSymbolicLink(folder)) return plat::DeleteFile(folder);
  for (const Entry& e : EntriesOf(folder)) {
    const std::string path = folder + "\\" + e.name;
    if (e.folder && !e.link)
      DeleteFolderTree(path);
    else
      plat::DeleteFile(path);  // a link goes, what it names stays
  }
  RemoveDanglingLinks(folder);
  return plat::RemoveDirectory(folder) || !plat::FolderExists(folder);
}

void CFileOperation::DeleteSelected(IFileList* list, const std::string& folder, bool programList) {
  if (!list || !m_host) return;
  const std::vector<std::string> names = list->SelectedNames();
  if (names.empty()) {
    m_host->Tell(LangStr(kMsgNoSelection));
    return;
  }
  if (m_host->Side(programList).Busy()) {
    m_host->Tell(LangStr(kMsgTransferring));
    return;
  }
  const std::string loaded = m_host->LoadedProgramPath();
  const RunState state = m_host->GetRunState();
  if (!loaded.empty() && StartsWith(loaded, folder) &&
      (state == RunState::AutoRun || state == RunState::AutoRunPaused)) {
    m_host->Tell(loaded + LangStr(kMsgUsing));
    return;
  }
  if (names.size() > 1 && !m_host->Ask(kAskDeleteMany, std::string())) return;
  for (const std::string& name : names) {
    const std::string path = folder + name;
    const int r = CheckInUse(path, name);
    if (names.size() == 1 && !m_host->Ask(kAskDeleteOne, name)) return;
    bool unload = false;
    bool skip = r == 2;
    if (r == 1) {
      if (!m_host->Ask(kAskDeleteLoaded, name)) {
        skip = true;
      } else if (m_host->GetRunState() != RunState::Idle) {
        m_host->Tell(LangStr(kMsgNotIdle));
        skip = true;
      } else {
        unload = true;
      }
    }
    if (!skip) {
      const bool deleted = IsUnknownFileType(name) ? DeleteFolderTree(path) : plat::DeleteFile(path);
      if (deleted) {
        for (int row = list->RowCount() - 1; row >= 0; --row)
          if (list->Row(row).name == name) list->RemoveRow(row);
        if (unload) m_host->Unload();
      } else {
        m_host->Tell(LangStr(kMsgDeleteFailed) + name);
      }
    }
    if (programList) m_host->ShowCapacity();
  }
}

void CFileOperation::ClearMemory(IFileList* list, const std::string& folder) {
  if (!list || !m_host) return;
  if (m_host->GetRunState() != RunState::Idle) {
    m_host->Tell(LangStr(kMsgNotIdle));
    return;
  }
  if (list->RowCount() == 0) return;
  if (!m_host->Ask(kAskDeleteAll, std::string())) return;
  if (m_host->Side(true).Busy()) {
    m_host->Tell(LangStr(kMsgTransferring));
    return;
  }
  // The rows are the names of the folder the operator sees: only its files
  // go, so nothing the list did not show is touched.
  const std::string loaded = m_host->LoadedProgramPath();
  const std::string edited = m_host->EditedProgramPath();
  for (int row = 0; row < list->RowCount(); ++row) {
    if (!edited.empty() && folder + list->Row(row).name == edited) {
      m_host->Tell(LangStr(kMsgEditedDelete));
      return;
    }
  }
  bool unload = false;
  std::vector<std::string> failed;
  for (int row = list->RowCount() - 1; row >= 0; --row) {
    const std::string name = list->Row(row).name;
    const std::string path = folder + name;
    if (plat::FolderExists(path)) continue;  // a folder row keeps its folder
    if (!plat::DeleteFile(path) && plat::FindFirstSucceeds(path)) {
      failed.push_back(name);
      continue;
    }
    list->RemoveRow(row);
    unload = unload || (!loaded.empty() && path == loaded);
  }
  if (unload) m_host->Unload();
  m_host->ShowCapacity();
  plat::DeleteFile(GetFilePasswordPath());
  if (!failed.empty()) {
    std::reverse(failed.begin(), failed.end());  // in list order
    std::string names;
    for (size_t i = 0; i < failed.size() && i < kNamesInFailure; ++i) names += (i ? ", " : "") + failed[i];
    if (failed.size() > kNamesInFailure) names += ", ...";
    m_host->Tell(LangStr(kMsgDeleteFailed) + names);
  }
}
