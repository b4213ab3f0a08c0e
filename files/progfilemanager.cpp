#include "files/progfilemanager.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "control/globals.h"
#include "control/loadedprogram.h"
#include "control/startupstate.h"
#include "control/statefiles.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/uisink.h"
#include "files/filesort.h"
#include "files/filetexts.h"
#include "files/writenames.h"
#include "interp/programtype.h"
#include "params/passwords.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"

namespace {

constexpr int kMsgNotSupported = 40467;  // "该文件类型不支持！"
constexpr int kMsgMachining = 40322;     // "正在加工不能加载文件!"
constexpr int kMsgLoaded = 40319;        // "文件已加载!"
constexpr int kMsgEditing = 40320;       // "文件正在编辑，不能加载!"
constexpr int kMsgCreateFailed = 40236;  // "创建加工文件失败！"
constexpr int kMsgBeingWritten = 42392;  // the program is being written by a copy
constexpr size_t kRecordPathUnits = 99;  // UTF-16 units the record's path field holds
constexpr uint16_t kResumeEnableBit = 0x0100;

void ShowStatus(const std::string& text) { UiSink().ShowStatusMessage(text, 1, 1); }

}  // namespace

CProgFileManager::CProgFileManager() : m_tools{}, m_currentFolder(GetProcessFileDir()) { BuildPinyinInitialTable(); }

void CProgFileManager::SetToolEntry(int index, const ToolIndexEntry& entry) {
  if (index < 0 || index >= kMaxToolEntries) return;
  m_tools[index] = entry;
  m_tools[index].text[sizeof(entry.text) - 1] = '\0';
}

const ToolIndexEntry& CProgFileManager::ToolEntry(int index) const {
  static const ToolIndexEntry kEmpty{};
  return index >= 0 && index < kMaxToolEntries ? m_tools[index] : kEmpty;
}

bool CProgFileManager::GetEngSubType(int* type, const std::string& cePath) {
  const int variant = EngVariantOfFile(cePath);
  if (variant < 0) return false;
  *type = variant;
  return true;
}

bool CProgFileManager::GetLoaderType(const std::string& name, int* type) const {
  int t = LoaderTypeOfExtension(ExtensionOf(name));
  if (t == kProgramTypeNone) return false;
  if (t == kProgramTypeByHeader && !GetEngSubType(&t, m_currentFolder + name)) return false;
  *type = t;
  return true;
}

bool CProgFileManager::Refuse(From from, int textId, const std::string& prefix) {
  const std::string text = prefix + LangStr(textId);
  if (from == From::Monitor) {
    ShowStatus(text);
    g_importAndLoadPending = -1;
  } else {
    UiSink().MessageBox(text);
  }
  return false;
}

int CProgFileManager::LoadSelectedProgram(const std::string& selectedName, const std::string& folder) {
  UiSink().ShowStatusMessage(std::string(), 0, 1);
  if (!m_targets) return 0;
  FrameData& f = m_targets->LoadFrame();
  if (!m_targets->MachineFreeForLoad()) return Refuse(From::Page, kMsgMachining);
  if (selectedName.empty()) return Refuse(From::Page, kMsgNoSelection);
  const std::string path = folder + selectedName;
  // Folders and files that are no programs are not loaded (they are opened
  // or ignored by the page).
  if (LoaderTypeOfExtension(ExtensionOf(selectedName)) == kProgramTypeNone || plat::FolderExists(path)) return 0;
  if (path == f.m_strProgramPath) return Refuse(From::Page, kMsgLoaded);
  if (path == f.m_strProgramName) return Refuse(From::Page, kMsgEditing, selectedName);
  return Load(From::Page, path, selectedName);
}

int CProgFileManager::LoadEditedProgram(const std::string& path, const std::string&) {
  UiSink().ShowStatusMessage(std::string(), 0, 1);
  if (!m_targets) return 0;
  if (!m_targets->MachineFreeForLoad()) return Refuse(From::Editor, kMsgMachining);
  return Load(From::Editor, path, std::string(FileNameOf(path)));
}

int CProgFileManager::LoadImportedProgram(const std::string& name) {
  UiSink().ShowStatusMessage(std::string(), 0, 1);
  if (!m_targets) {
    g_importAndLoadPending = -1;
    return 0;
  }
  FrameData& f = m_targets->LoadFrame();
  if (!m_targets->MachineFreeForLoad()) return Refuse(From::Monitor, kMsgMachining);
  // A name of the current folder, or the whole path of a file (the editor's
  // save and queue a load, whatever folder the file page shows meanwhile).
  const std::string path = name.rfind('\\', 0) == 0 ? name : m_currentFolder + name;
  const std::string shown(FileNameOf(path));
  if (path == f.m_strProgramPath) return Refuse(From::Monitor, kMsgLoaded, shown);
  if (path == f.m_strProgramName) return Refuse(From::Monitor, kMsgEditing, shown);
  return Load(From::Monitor, path, shown);
}

int CProgFileManager::Load(From from, const std::string& path, const std::string& name) {
  // A copy on its way to this name would replace the program under the
  // index and tool list made here; while the load runs no copy lands on it.
  if (!CWriteNames::Instance().BeginLoad(path)) return Refuse(from, kMsgBeingWritten);
  const int loaded = LoadClaimed(from, path, name);
  CWriteNames::Instance().EndLoad(path);
  return loaded;
}

int CProgFileManager::LoadClaimed(From from, const std::string& path, const std::string& name) {
  FrameData& f = m_targets->LoadFrame();
  // The type by the load map; an ENG file's header is read where it lies.
  int type = LoaderTypeOfExtension(ExtensionOf(name));
  if (type == kProgramTypeByHeader && !GetEngSubType(&type, path)) type = kProgramTypeNone;
  if (type == kProgramTypeNone) {
    ShowStatus(LangStr(kMsgNotSupported));
    if (from == From::Monitor) g_importAndLoadPending = -1;
    return 0;
  }

  PrescanSettings settings;
  settings.defaultSpindle_rpm = f.m_params.GetFloat(31501);
  settings.defaultFeed_mm_min = f.m_params.GetFloat(12007);
  settings.multiTool = f.m_params.GetInt(91001) == 1;
  std::memcpy(settings.password.data(), g_filePassword, settings.password.size());
  m_prescan.SetSettings(settings);
  m_prescan.SetProgress(m_targets->PrescanProgress());

  // The scan writes a new index beside the old one and its other results
  // into memory: until it has succeeded nothing of the loaded program changes.
  CBreakFileWriter index;
  index.Create(GetBreakFilePath());
  PrescanResult result;
  if (CProgramPrescan::HasPrescan(type)) {
    m_targets->StopMonitorTimer();
    const bool scanned = m_prescan.Scan(type, path, index, &result);
    m_targets->StartMonitorTimer();
    if (!scanned) {
      index.Discard();
      m_prescan.CloseReaders();
      if (from == From::Monitor) g_importAndLoadPending = -1;
      return 0;
    }
  }
  // A program without a scan (HPGL) has an empty index, no size and no tools.

  f.m_nProgramType = type;
  m_targets->ClearProgramPreview();
  for (const std::string& line : result.preview) m_targets->AppendProgramPreview(line);
  for (auto& t : m_tools) t = ToolIndexEntry{};
  for (size_t i = 0; i < result.tools.size() && i < kMaxToolEntries; ++i)
    SetToolEntry(static_cast<int>(i), result.tools[i]);
  g_toolEntryCount = static_cast<int>(std::min<size_t>(result.tools.size(), kMaxToolEntries));
  ResetDriverProgram();
  index.Commit();
  f.m_nProgramLines = result.lines;
  g_programSize = result.lines;
  // The tool list is rebuilt from the program at the next load if this fails.
  WriteToolIndexFile(GetToolIndexPath(), result.tools);
  f.m_strProgramPath = path;

  if (from == From::Monitor) {
    m_prescan.CloseReaders();
    if (!WriteCurrentFileRecord()) ShowStatus("failed to create the file that record current process file path!");
    m_targets->SetStartLine(0, 0, true);
    f.m_wEnableToolbar &= static_cast<uint16_t>(~kResumeEnableBit);
  }
  SendRestartValues();
  m_targets->SetTitleInfo(name);
  SetLoadedProgramName(name);
  if (IsEngType(type) && f.m_params.GetInt(15000) == 1) m_targets->OfferEngToolSelection();
  if (from == From::Monitor) {
    m_targets->AfterImportedLoad();
    g_importAndLoadPending = -1;
  }
  return 1;
}

bool CProgFileManager::WriteCurrentFileRecord() {
  if (!m_targets) return false;
  FrameData& f = m_targets->LoadFrame();
  const std::string recordPath = GetCurrentFileRecordPath();
  // A path cut to fit the field would name another file at the next start.
  if (plat::Utf8ToUtf16LEBytes(f.m_strProgramPath.str()).size() / 2 > kRecordPathUnits) {
    plat::DeleteFile(recordPath);
    return false;
  }
  CurrentFileRecord record;
  record.path = f.m_strProgramPath;
  record.lines = static_cast<uint32_t>(f.m_nProgramLines);
  if (::WriteCurrentFileRecord(recordPath, record)) return true;
  plat::DeleteFile(recordPath);
  return false;
}

std::vector<ProgramListRow> CProgFileManager::ProgramListRows(const std::string& folder) {
  struct Found {
    uint64_t size;
    int64_t time;
  };
  std::map<std::string, Found, std::greater<>> found;  // names last to first
  plat::FileFind find;
  if (find.FindFirst(folder + "*.*", plat::FindDetail::NoExtraAttributes)) {
    do {
      const plat::FindData& d = find.Data();
      if (!(d.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) && GetFileType(d.name) != 0)
        found[d.name] = {d.size, d.writeTime};
    } while (find.FindNext());
  }
  std::vector<FileRow> names;
  for (const auto& [name, f] : found) names.push_back({name, GetFileType(name)});
  // The name order turns the rows of one key over: first to last.
  std::vector<ProgramListRow> rows;
  for (const FileRow& r : SortRowsByName(names)) {
    const Found& f = found.at(r.name);
    rows.push_back({r.name, FormatSizeKb(f.size), FormatFileTime(f.time)});
  }
  return rows;
}

double CProgFileManager::FreeMegabytes() {
  uint64_t free = 0;
  if (!plat::GetDiskFreeSpace(GetDataRoot(), &free)) return 0;
  return static_cast<double>(free) / (1024.0 * 1024.0);
}

std::string CProgFileManager::CapacityText() {
  uint64_t free = 0, total = 0;
  const bool known = plat::GetDiskFreeSpace(GetDataRoot(), &free, &total);
  const double mb = 1.0 / (1024.0 * 1024.0);
  // The texts hold "%.2f" where the number goes; it is written with a point
  // whatever the process locale says.
  auto part = [](int id, double value, const char* tail) {
    std::string text = LangStr(id);
    const size_t at = text.find("%.2f");
    if (at != std::string::npos) text.replace(at, 4, FixedText(value, 2));
    return text + tail;
  };
  const char* gap = known ? "M  " : "M   ";
  return part(40523, known ? static_cast<double>(total) * mb : 0.0, gap) +
         part(40526, known ? static_cast<double>(total - free) * mb : 0.0, gap) +
         part(40527, known ? static_cast<double>(free) * mb : 0.0, "M");
}

void CProgFileManager::Unload() {
  for (auto& t : m_tools) t = ToolIndexEntry{};
  g_toolEntryCount = 0;
  if (m_targets) {
    FrameData& f = m_targets->LoadFrame();
    f.m_strProgramPath.clear();
    m_targets->SetTitleInfo(std::string());
    m_targets->ClearProgramPreview();
  }
  SetLoadedProgramName(std::string());
  ResetDriverProgram();
  if (m_targets) {
    m_targets->SetStartLine(0, 0, true);
    m_targets->LoadFrame().m_wEnableToolbar &= static_cast<uint16_t>(~kResumeEnableBit);
  }
  plat::DeleteFile(GetBreakFilePath());
  plat::DeleteFile(GetCurrentFileRecordPath());
}

bool CProgFileManager::NewFile(IFileList* list) {
  // A name that exists, that another write holds, or that one makes before
  // this one is put in place is passed over for the next number: the new
  // empty file never replaces anything.
  constexpr int kMaxNumber = 99999;
  for (int n = 1; n <= kMaxNumber; ++n) {
    const std::string name = "Untitle" + std::to_string(n) + ".iso";
    const std::string path = m_currentFolder + name;
    if (plat::FindFirstSucceeds(path)) continue;
    const CWriteNames::Claim claim(path);
    if (!claim.Held()) continue;
    plat::AtomicFileWriter writer;
    bool existed = false;
    if (writer.Open(path) && writer.CommitNew(&existed)) {
      if (list) {
        list->InsertRow(0, {name, 1});
        list->SelectOnly(0);
      }
      return true;
    }
    if (!existed) break;
  }
  UiSink().MessageBox(LangStr(kMsgCreateFailed));
  return false;
}
