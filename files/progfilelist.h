#pragma once
// The list control of a file page: rows of a name and the image of its file
// type, several selectable, the selection always shown. The program-file
// list adds its popup menu and drag and drop.

#include <QListWidget>

#include "files/filelist.h"

class CFileListCtrl : public QListWidget, public IFileList {
 public:
  explicit CFileListCtrl(QWidget* parent = nullptr);

  // The icon of each file type (0..7).
  static QIcon TypeIcon(int type);

  int RowCount() const override { return count(); }
  FileRow Row(int index) const override;
  std::vector<int> SelectedRows() const override;
  void SetRows(const std::vector<FileRow>& rows) override;
  void InsertRow(int index, const FileRow& row) override;
  void RemoveRow(int index) override;
  void FocusAndSelectFirst() override;
  void SelectOnly(int index) override;

  // Selects exactly these rows (the first becomes the current row).
  void SelectRows(const std::vector<int>& rows);
  // The row with this name, or -1.
  int FindRow(const std::string& name) const;
};
