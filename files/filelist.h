#pragma once
// File lists without a window: the rows a file page shows (a bare name and
// the image of its file type) behind a small interface, so that filling,
// sorting and the clipboard work the same on the program-file list, the
// U-disk list and a plain vector in tests and benchmarks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The type of a list entry by its extension, also its image index:
// 0 folders and anything else, 1 iso, 2 nc fan cnc mmg, 3 eng, 4 tap,
// 5 hpgl, 6 plt, 7 u00. The extension is the text after the last "." (a
// name without "." is compared whole), compared without regard to case.
int GetFileType(std::string_view name);
// True for a name of type 0, which the lists handle as a folder.
inline bool IsUnknownFileType(std::string_view name) { return GetFileType(name) == 0; }

// A file size in whole KiB, right-aligned in eight places ("%8" of bytes / 1024,
// the whole 64-bit size).
std::string FormatSizeKb(uint64_t bytes);

struct FileRow {
  std::string name;
  int image = 0;
  bool operator==(const FileRow&) const = default;
};

class IFileList {
 public:
  virtual ~IFileList() = default;
  virtual int RowCount() const = 0;
  virtual FileRow Row(int index) const = 0;
  // Selected rows, in list order.
  virtual std::vector<int> SelectedRows() const = 0;
  // Replaces every row; nothing is selected afterwards.
  virtual void SetRows(const std::vector<FileRow>& rows) = 0;
  virtual void InsertRow(int index, const FileRow& row) = 0;
  virtual void RemoveRow(int index) = 0;
  // Shows `row` in place of row `index`, which stays selected (and current)
  // as it was.
  virtual void ReplaceRow(int index, const FileRow& row) = 0;
  // Gives the list the keyboard focus and selects row 0 when nothing is selected.
  virtual void FocusAndSelectFirst() = 0;
  // Gives the list the focus and selects this row alone.
  virtual void SelectOnly(int index) = 0;

  std::vector<FileRow> Rows() const;
  std::vector<std::string> SelectedNames() const;
};

// A list held in memory, for code without a window.
class CMemoryFileList final : public IFileList {
 public:
  int RowCount() const override { return static_cast<int>(m_rows.size()); }
  FileRow Row(int index) const override { return m_rows.at(static_cast<size_t>(index)); }
  std::vector<int> SelectedRows() const override { return m_selected; }
  void SetRows(const std::vector<FileRow>& rows) override;
  void InsertRow(int index, const FileRow& row) override;
  void RemoveRow(int index) override;
  void ReplaceRow(int index, const FileRow& row) override;
  void FocusAndSelectFirst() override;
  void SelectOnly(int index) override { m_selected = {index}; }

  void Select(std::vector<int> rows) { m_selected = std::move(rows); }
  std::vector<std::string> Names() const;

 private:
  std::vector<FileRow> m_rows;
  std::vector<int> m_selected;
};
