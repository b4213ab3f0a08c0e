#include "files/progfilelist.h"

#include <QPixmap>

#include "platform/ui/resources.h"

namespace {

// The file-type images in type order: folder, iso, nc, eng, tap, hpgl, plt, u00.
constexpr int kTypeIcons[8] = {217, 209, 210, 211, 214, 216, 215, 212};
constexpr int kNameRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

QListWidgetItem* MakeItem(const FileRow& row) {
  auto* item = new QListWidgetItem(CFileListCtrl::TypeIcon(row.image), QString::fromStdString(row.name));
  item->setData(kNameRole, QString::fromStdString(row.name));
  item->setData(kImageRole, row.image);
  return item;
}

}  // namespace

CFileListCtrl::CFileListCtrl(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setIconSize(QSize(32, 32));
  setUniformItemSizes(true);
}

QIcon CFileListCtrl::TypeIcon(int type) {
  if (type < 0 || type > 7) type = 0;
  const QImage image = plat::LoadBitmap(kTypeIcons[type]);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

FileRow CFileListCtrl::Row(int index) const {
  const QListWidgetItem* it = item(index);
  if (!it) return {};
  return {it->data(kNameRole).toString().toStdString(), it->data(kImageRole).toInt()};
}

std::vector<int> CFileListCtrl::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected()) rows.push_back(i);
  return rows;
}

void CFileListCtrl::SetRows(const std::vector<FileRow>& rows) {
  setUpdatesEnabled(false);
  clear();
  for (const FileRow& r : rows) addItem(MakeItem(r));
  setUpdatesEnabled(true);
}

void CFileListCtrl::InsertRow(int index, const FileRow& row) {
  insertItem(std::clamp(index, 0, count()), MakeItem(row));
}

void CFileListCtrl::RemoveRow(int index) { delete takeItem(index); }

void CFileListCtrl::FocusAndSelectFirst() {
  setFocus();
  if (count() > 0 && selectedItems().isEmpty()) SelectRows({0});
}

void CFileListCtrl::SelectRows(const std::vector<int>& rows) {
  clearSelection();
  bool first = true;
  for (int r : rows) {
    QListWidgetItem* it = item(r);
    if (!it) continue;
    if (first) setCurrentItem(it, QItemSelectionModel::NoUpdate);
    first = false;
    it->setSelected(true);
  }
}

int CFileListCtrl::FindRow(const std::string& name) const {
  for (int i = 0; i < count(); ++i)
    if (Row(i).name == name) return i;
  return -1;
}

void CFileListCtrl::SelectOnly(int index) {
  setFocus();
  SelectRows({index});
}
