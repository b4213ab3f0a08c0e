/*
 * Sorts entries into types by extension and keeps a file list in memory. Rows and SelectedNames
 * use only the virtual calls, so they work on any IFileList. CMemoryFileList holds its selection
 * as row indexes, which have to move along whenever rows are inserted or removed.
 */
#include "files/filelist.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <strings.h>

namespace {

struct Extension {
  const char* text;
  int type;
};

constexpr std::array<Extension, 10> kExtensions{{
    {"iso", 1},
    {"nc", 2},
    {"fan", 2},
    {"cnc", 2},
    {"mmg", 2},
    {"eng", 3},
    {"tap", 4},
    {"hpgl", 5},
    {"plt", 6},
    {"u00", 7},
}};

}  // namespace

int GetFileType(std::string_view name) {
  const size_t dot = name.rfind('.');
  // Copied because strcasecmp needs a terminated string, which a string_view does not promise.
  const std::string ext(dot == std::string_view::npos ? name : name.substr(dot + 1));
  for (const Extension& e : kExtensions)
    if (::strcasecmp(ext.c_str(), e.text) == 0) return e.type;
  return 0;
}

std::string FormatSizeKb(uint64_t bytes) {
  char text[32];
  // The shift rounds down: 1023 bytes show as 0, 2048 as 2.
  std::snprintf(text, sizeof text, "%8" PRIu64, bytes >> 10);
  return text;
}

std::vector<FileRow> IFileList::Rows() const {
  std::vector<FileRow> rows;
  const int n = RowCount();
  rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rows.push_back(Row(i));
  return rows;
}

std::vector<std::string> IFileList::SelectedNames() const {
  std::vector<std::string> names;
  for (int i : SelectedRows()) names.push_back(Row(i).name);
  return names;
}

void CMemoryFileList::SetRows(const std::vector<FileRow>& rows) {
  m_rows = rows;
  m_selected.clear();
}

void CMemoryFileList::InsertRow(int index, const FileRow& row) {
  // An index below 0 inserts at the top, one past the end appends.
  index = std::clamp(index, 0, RowCount());
  m_rows.insert(m_rows.begin() + index, row);
  // Inserting at 1 turns the selection {0, 1, 3} into {0, 2, 4}, still the same entries.
  for (int& s : m_selected)
    if (s >= index) ++s;
}

void CMemoryFileList::ReplaceRow(int index, const FileRow& row) {
  if (index >= 0 && index < RowCount()) m_rows[static_cast<size_t>(index)] = row;
}

void CMemoryFileList::RemoveRow(int index) {
  if (index < 0 || index >= RowCount()) return;
  m_rows.erase(m_rows.begin() + index);
  // Removing row 1 turns the selection {0, 1, 3} into {0, 2}: the removed row drops out and later
  // ones move up.
  std::vector<int> kept;
  for (int s : m_selected)
    if (s != index) kept.push_back(s > index ? s - 1 : s);
  m_selected = kept;
}

void CMemoryFileList::FocusAndSelectFirst() {
  if (m_selected.empty() && !m_rows.empty()) m_selected = {0};
}

std::vector<std::string> CMemoryFileList::Names() const {
  std::vector<std::string> names;
  for (const FileRow& r : m_rows) names.push_back(r.name);
  return names;
}
