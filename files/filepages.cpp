#include "files/filepages.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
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
  if (find.FindFirst(ceFolder + "*.*")) {
    do {
      if (!(find.Data().attributes & plat::FILE_ATTRIBUTE_HIDDEN)) names.push_back(find.Data().name);
    } while (find.FindNext());
  }
  std::sort(names.begin(), names.end());
  for (const auto& n : names) list->addItem(QString::fromStdString(n));
}

}  // namespace

void CUsbFileManager::FillFileList(const std::string& ceFolder) {
  m_strFolder = ceFolder;
  FillPlainList(ceFolder, m_list);
}

CDlgProgramView::CDlgProgramView(QWidget* parent) : CDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_edit = new QPlainTextEdit(this);
  m_edit->setReadOnly(true);
  plat::SetDlgCtrlID(m_edit, 1049);
  layout->addWidget(m_edit);
}

void CDlgProgramView::AppendText(const QString& text) {
  QString t = text;
  while (t.endsWith('\n') || t.endsWith('\r')) t.chop(1);
  m_edit->appendPlainText(t);
}

void CDlgProgramView::ResetView(int firstLine) {
  m_nCurrentLine = -1;
  m_nBufferEnd = firstLine;
}

void CDlgProgramView::ScrollToCurrentLine() {
  if (m_nCurrentLine < 1) return;
  QTextBlock block = m_edit->document()->findBlockByLineNumber(m_nCurrentLine - 1);
  if (!block.isValid()) return;
  QTextCursor cursor(block);
  cursor.select(QTextCursor::LineUnderCursor);
  m_edit->setTextCursor(cursor);
  m_edit->ensureCursorVisible();
}

CDlgImportFile::CDlgImportFile(QWidget* parent) : CDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  m_list = AddList(this, layout, 1084);
  AddButton(this, layout, 1085, 40660);
  AddButton(this, layout, 1449, 40575);
}
