#include "files/fileoperation.h"

#include "common/langstr.h"
#include "common/uisink.h"
#include "files/filesort.h"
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
  if (find.FindFirst(folder + "*.*")) {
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
  std::string candidate = base;
  for (int n = 0, row = 0; row < list->RowCount(); ++row) {
    const std::string name = list->Row(row).name;
    if (IsUnknownFileType(name) && name == candidate) {
      candidate = base + " (" + std::to_string(++n) + ")";
      row = -1;
    }
  }
  if (!plat::CreateDirectory(folder + candidate)) {
    UiSink().MessageBox(LangStr(40952));
    return;
  }
  list->InsertRow(0, {candidate, 0});
}
