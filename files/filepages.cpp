/*
 * Builds the import dialog from a list and two buttons, and fills the U-disk list with a folder's
 * entries. The controls are made by two small helpers that also give each its dialog id; button
 * captions are looked up by number through LangStr.
 */
#include "files/filepages.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/langstr.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"

namespace {

QPushButton* AddButton(QWidget* parent, QLayout* layout, int id, int textId) {
  auto* b = new QPushButton(QString::fromStdString(LangStr(textId)), parent);
  plat::SetDlgCtrlID(b, id);
  layout->addWidget(b);
  return b;
}

QListWidget* AddList(QWidget* parent, QLayout* layout, int id) {
  auto* l = new QListWidget(parent);
  plat::SetDlgCtrlID(l, id);
  layout->addWidget(l);
  return l;
}

}  // namespace

namespace {

// The U-disk list's fill until the U-disk page has its own.
void FillPlainList(const std::string& ceFolder, QListWidget* list) {
  if (!list) return;
  list->clear();
  std::vector<std::string> names;
  plat::FileFind find;
  // The pattern is appended directly, so the folder must already end in its separator. When
  // nothing is found the list stays cleared.
  if (find.FindFirst(ceFolder + "*.*")) {
    do {
      if (!(find.Data().attributes & plat::FILE_ATTRIBUTE_HIDDEN)) names.push_back(find.Data().name);
    } while (find.FindNext());
  }
  // Plain byte order: "10" comes before "2", and "B" before "a".
  std::sort(names.begin(), names.end());
  for (const auto& n : names) list->addItem(QString::fromStdString(n));
}

}  // namespace

void CUsbFileManager::FillFileList(const std::string& ceFolder) {
  // Remembered even when there is no list to fill.
  m_strFolder = ceFolder;
  FillPlainList(ceFolder, m_list);
}

CDlgImportFile::CDlgImportFile(QWidget* parent) : CDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  m_list = AddList(this, layout, 1084);
  AddButton(this, layout, 1085, 40660);
  AddButton(this, layout, 1449, 40575);
}
