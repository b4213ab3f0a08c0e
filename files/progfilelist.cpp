#include "files/progfilelist.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPixmap>
#include <QTableWidget>
#include <algorithm>
#include <utility>

#include "common/langstr.h"
#include "common/ui/ownerdrawmenu.h"
#include "files/dlgfilemanage.h"
#include "files/fileoperation.h"
#include "files/progfilemanager.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"

namespace {

// The file-type images in type order: folder, iso, nc, eng, tap, hpgl, plt, u00.
constexpr int kTypeIcons[8] = {217, 209, 210, 211, 214, 216, 215, 212};
constexpr int kNameRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

QListWidgetItem* MakeItem(const FileRow& row, const QIcon& icon) {
  auto* item = new QListWidgetItem(icon, QString::fromStdString(row.name));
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

const QIcon& CFileListCtrl::Icon(int type) {
  if (type < 0 || type > 7) type = 0;
  QIcon& icon = m_icons[static_cast<size_t>(type)];
  if (icon.isNull()) icon = TypeIcon(type);  // made once: a long folder is listed without a picture a row
  return icon;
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
  for (const FileRow& r : rows) addItem(MakeItem(r, Icon(r.image)));
  setUpdatesEnabled(true);
}

void CFileListCtrl::InsertRow(int index, const FileRow& row) {
  insertItem(std::clamp(index, 0, count()), MakeItem(row, Icon(row.image)));
}

void CFileListCtrl::RemoveRow(int index) { delete takeItem(index); }

void CFileListCtrl::ReplaceRow(int index, const FileRow& row) {
  QListWidgetItem* it = item(index);
  if (!it) return;
  it->setText(QString::fromStdString(row.name));
  it->setIcon(Icon(row.image));
  it->setData(kNameRole, QString::fromStdString(row.name));
  it->setData(kImageRole, row.image);
}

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

bool CFileListCtrl::IsPointOnSelectedItem(const QPoint& point) const {
  const QListWidgetItem* it = itemAt(point);
  return it && it->isSelected();
}

unsigned CFileListCtrl::TrackClipboardMenu(plat::CMenu& menu, const QPoint& point, ClipboardItems items,
                                           bool canTake, bool canPaste) {
  menu.EnableMenuItem(items.copy, MF_BYCOMMAND | (canTake ? 0 : MF_GRAYED));
  menu.EnableMenuItem(items.cut, MF_BYCOMMAND | (canTake ? 0 : MF_GRAYED));
  menu.EnableMenuItem(items.paste, MF_BYCOMMAND | (canPaste ? 0 : MF_GRAYED));
  const QPoint global = viewport()->mapToGlobal(point);
  return menu.TrackPopupMenu(TPM_RETURNCMD, global.x(), global.y(), plat::MsgTargetRef());
}

plat::CMenu* CFileListCtrl::MakePopupMenu(std::initializer_list<MenuItem> items) {
  auto* ownerDraw = g_language == 2 ? new COwnerDrawMenu(this) : nullptr;
  plat::CMenu* menu = ownerDraw ? ownerDraw : new plat::CMenu(this);
  for (const MenuItem& item : items) {
    if (item.id == 0)
      menu->AppendMenu(MF_SEPARATOR);
    else
      menu->AppendMenu(MF_STRING, item.id, QString::fromStdString(LangStr(item.text)));
  }
  if (ownerDraw) ownerDraw->LoadFromMenu(ownerDraw);
  return menu;
}

void CFileListCtrl::SelectOnly(int index) {
  setFocus();
  SelectRows({index});
}

void InitProgramListColumns(QTableWidget* list) {
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setWordWrap(false);
  list->verticalHeader()->hide();
  list->clear();
  list->setRowCount(0);
  const struct {
    int text, width;
    Qt::Alignment align;
  } columns[] = {{40233, 200, Qt::AlignLeft}, {40234, 100, Qt::AlignRight}, {40235, 320, Qt::AlignLeft}};
  list->setColumnCount(3);
  // A caption wider than its column widens it; the time column, far wider
  // than its texts, gives the room back.
  const QFontMetrics metrics(list->horizontalHeader()->font());
  int widened = 0;
  for (int c = 0; c < 3; ++c) {
    const QString caption = QString::fromStdString(LangStr(columns[c].text));
    auto* header = new QTableWidgetItem(caption);
    header->setTextAlignment(columns[c].align | Qt::AlignVCenter);
    list->setHorizontalHeaderItem(c, header);
    const int width = c < 2 ? std::max(columns[c].width, metrics.horizontalAdvance(caption) + 12)
                            : std::max(columns[c].width - widened, metrics.horizontalAdvance(caption) + 12);
    widened += width - columns[c].width;
    list->setColumnWidth(c, width);
  }
}

void FillProgramList(QTableWidget* list, const std::string& folder) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  list->setRowCount(0);
  const std::vector<ProgramListRow> rows = CProgFileManager::ProgramListRows(folder);
  list->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < list->rowCount(); ++r) {
    const ProgramListRow& row = rows[static_cast<size_t>(r)];
    const std::string* texts[] = {&row.name, &row.size, &row.time};
    for (int c = 0; c < 3; ++c) {
      auto* cell = new QTableWidgetItem(QString::fromStdString(*texts[c]));
      cell->setTextAlignment((c == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      list->setItem(r, c, cell);
    }
  }
  list->setFocus();
  if (list->rowCount() > 0) list->selectRow(0);
  QApplication::restoreOverrideCursor();
}

CProgFileList::CProgFileList(QWidget* parent)
    : CFileListCtrl(parent),
      m_menu(MakePopupMenu({{kSortByName, 42380},
                            {kSortByTime, 42381},
                            {kSortByType, 42382},
                            {0, 0},
                            {kNewFolder, 42383},
                            {0, 0},
                            {kCopy, 42384},
                            {kPaste, 42385},
                            {kCut, 42386},
                            {0, 0},
                            {kClearMemory, 42387}})) {}

CProgFileList::~CProgFileList() = default;

void CProgFileList::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    OnRButtonDown(at);
    return;
  }
  if (e->button() != Qt::LeftButton) return CFileListCtrl::mousePressEvent(e);
  g_dragFromProgramList = true;
  m_dragCandidate = e->modifiers() == Qt::NoModifier && IsPointOnSelectedItem(at);
  m_dragging = false;
  m_pressAt = at;
  const std::vector<int> selected = SelectedRows();
  CFileListCtrl::mousePressEvent(e);  // the view's own press (current row, double click)
  if (m_dragCandidate) {
    // The press alone would have left only this row selected.
    std::vector<int> rows = {row(itemAt(at))};
    for (int r : selected)
      if (r != rows.front()) rows.push_back(r);
    SelectRows(rows);
  }
}

void CProgFileList::mouseMoveEvent(QMouseEvent* e) {
  if (!m_dragCandidate) return CFileListCtrl::mouseMoveEvent(e);
  // A drag moves no selection over the rows it passes.
  if ((e->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
    m_dragging = true;
    viewport()->setCursor(Qt::DragMoveCursor);
  }
}

void CProgFileList::mouseReleaseEvent(QMouseEvent* e) {
  const bool candidate = std::exchange(m_dragCandidate, false);
  const bool dragged = std::exchange(m_dragging, false);
  viewport()->unsetCursor();
  const QPoint at = e->position().toPoint();
  // The release that ends a double click is no drop.
  if (e->button() == Qt::LeftButton && g_listDblClick.exchange(false)) return CFileListCtrl::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && dragged) DropAt(at);
  CFileListCtrl::mouseReleaseEvent(e);
  if (candidate && !dragged) {
    if (QListWidgetItem* it = itemAt(at)) SelectRows({row(it)});
  }
}

void CProgFileList::DropAt(const QPoint& point) {
  if (!m_host || SelectedRows().empty() || m_host->ProgFiles().m_bOutputBusy) return;
  const QListWidgetItem* it = itemAt(point);
  if (!it) return;
  const std::string name = Row(row(it)).name;
  if (!IsUnknownFileType(name)) return;  // a file row takes nothing
  const std::vector<std::string> dragged = SelectedNames();
  if (std::find(dragged.begin(), dragged.end(), name) != dragged.end()) return;  // a folder onto itself
  CFileOperation& ops = m_host->FileOps();
  const std::string folder = m_host->ProgFiles().CurrentFolder();
  ops.CutToClipboard(this, folder);
  ops.Paste(folder + name + "\\", true);
}

void CProgFileList::AcceptDropsFrom(CFileListCtrl* usbList, std::function<void()> import) {
  if (m_usbList) m_usbList->viewport()->removeEventFilter(this);
  m_usbList = usbList;
  m_importFromUsb = std::move(import);
  if (usbList) usbList->viewport()->installEventFilter(this);
}

bool CProgFileList::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if (m_usbList && watched == m_usbList->viewport() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease))
    OnUsbListMouse(static_cast<QMouseEvent*>(e));
  return CFileListCtrl::eventFilter(watched, e);
}

// Seen before the U-disk list handles the event itself.
void CProgFileList::OnUsbListMouse(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  QWidget* usbViewport = m_usbList->viewport();
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      m_usbDragging = false;
      m_usbDragRows.clear();
      // Only a press on the selection, with no key held, drags it.
      if (e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier &&
          m_usbList->IsPointOnSelectedItem(at)) {
        m_usbDragRows = m_usbList->SelectedRows();
        m_usbPressAt = at;
      }
      break;
    case QEvent::MouseMove:
      if (!m_usbDragRows.empty() && (e->buttons() & Qt::LeftButton) && !m_usbDragging &&
          (at - m_usbPressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_usbDragging = true;
        usbViewport->setCursor(Qt::DragCopyCursor);
      }
      break;
    case QEvent::MouseButtonRelease: {
      if (e->button() != Qt::LeftButton) break;
      const bool dragged = std::exchange(m_usbDragging, false);
      const std::vector<int> rows = std::exchange(m_usbDragRows, {});
      usbViewport->unsetCursor();
      const QPoint here = viewport()->mapFromGlobal(e->globalPosition().toPoint());
      if (!dragged || !g_dragFromUsbList || !isVisible() || !viewport()->rect().contains(here) || g_listDblClick)
        break;
      // Once the U-disk list has finished with the release: the rows the
      // drag began with (moving the pointer may have changed its
      // selection), then the import.
      QMetaObject::invokeMethod(
          this,
          [this, rows] {
            if (!m_usbList || !m_importFromUsb) return;
            m_usbList->SelectRows(rows);
            g_dragFromUsbList = false;
            m_importFromUsb();
          },
          Qt::QueuedConnection);
      break;
    }
    default: break;
  }
}

void CProgFileList::OnRButtonDown(const QPoint& point) {
  const bool busy = m_host && m_host->ProgFiles().m_bOutputBusy;
  const bool canTake = IsPointOnSelectedItem(point) && !busy;
  const bool canPaste = m_host && m_host->FileOps().Clipboard().count > 0 && !busy;
  if (const unsigned id = TrackClipboardMenu(*m_menu, point, {kCopy, kCut, kPaste}, canTake, canPaste))
    OnCommand(id);
}

void CProgFileList::Sort(unsigned id) {
  // Each sort item turns its own check mark over and clears the other two.
  // (The menu may already have turned a chosen item's mark over itself.)
  m_checkedSort = m_checkedSort == id ? 0 : id;
  for (unsigned item : {kSortByName, kSortByTime, kSortByType})
    m_menu->CheckMenuItem(item, MF_BYCOMMAND | (item == m_checkedSort ? MF_CHECKED : 0));
  if (!m_host) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CFileOperation& ops = m_host->FileOps();
  const std::string folder = m_host->ProgFiles().CurrentFolder();
  if (id == kSortByName) ops.SortByName(folder, this);
  if (id == kSortByTime) ops.SortByTime(folder, this);
  if (id == kSortByType) ops.SortByType(folder, this);
  QApplication::restoreOverrideCursor();
}

void CProgFileList::SortAsTicked() {
  if (!m_host || m_checkedSort == 0) return;
  CFileOperation& ops = m_host->FileOps();
  const std::string folder = m_host->ProgFiles().CurrentFolder();
  if (m_checkedSort == kSortByName) ops.SortByName(folder, this);
  if (m_checkedSort == kSortByTime) ops.SortByTime(folder, this);
  if (m_checkedSort == kSortByType) ops.SortByType(folder, this);
  FocusAndSelectFirst();
}

void CProgFileList::OnCommand(unsigned id) {
  switch (id) {
    case kSortByName:
    case kSortByTime:
    case kSortByType: Sort(id); break;
    case kNewFolder:
      if (m_host) m_host->FileOps().NewFolder(this, m_host->ProgFiles().CurrentFolder());
      break;
    case kCopy:
    case kCut:
      if (m_host) m_host->FileOps().CopyToClipboard(this, m_host->ProgFiles().CurrentFolder(), id == kCopy);
      break;
    case kPaste:
      if (m_host) m_host->FileOps().Paste(m_host->ProgFiles().CurrentFolder(), true);
      break;
    case kClearMemory:
      if (m_host) m_host->FileOps().ClearMemory(this, m_host->ProgFiles().CurrentFolder());
      break;
    default: break;
  }
}
