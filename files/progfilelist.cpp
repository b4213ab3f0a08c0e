/*
 * Shows a folder as icon rows, turns menu commands and mouse drags into CFileOperation calls, and
 * fills the three-column table of the file chooser. The base list keeps a row's name and image in
 * item data; the page list asks Hooks() for folder and copy state when a command or right click
 * comes. A drag inside the list runs from press through move to release and DropAt; a drag from
 * the U-disk list is followed by an event filter on that list's viewport. SetHost must have been
 * called before file commands and sorting do anything.
 */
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
#include "platform/ui/waitcursor.h"

namespace {

// The file-type images in type order: folder, iso, nc, eng, tap, hpgl, plt, u00.
constexpr int kTypeIcons[8] = {217, 209, 210, 211, 214, 216, 215, 212};
// Row() rebuilds a FileRow from these two roles, so MakeItem and ReplaceRow must both set them.
constexpr int kNameRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

// The item belongs to no list yet; the caller must insert it, and the list then owns it.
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
  // The view takes one item's size for all rows, which spares measuring a long folder row by row.
  setUniformItemSizes(true);
}

QIcon CFileListCtrl::TypeIcon(int type) {
  // Keeps the index inside kTypeIcons: -1 and 8 both become 0 and load image 217.
  if (type < 0 || type > 7) type = 0;
  const QImage image = plat::LoadBitmap(kTypeIcons[type]);
  // A failed load gives a null icon, so Icon() tries again at the next row of that type.
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

const QIcon& CFileListCtrl::Icon(int type) {
  // Checked here as well as in TypeIcon, because m_icons is indexed first.
  if (type < 0 || type > 7) type = 0;
  QIcon& icon = m_icons[static_cast<size_t>(type)];
  if (icon.isNull()) icon = TypeIcon(type);  // made once: a long folder is listed without a picture a row
  return icon;
}

// An index without a row gives a default FileRow, not an error.
FileRow CFileListCtrl::Row(int index) const {
  const QListWidgetItem* it = item(index);
  if (!it) return {};
  return {it->data(kNameRole).toString().toStdString(), it->data(kImageRole).toInt()};
}

// Walks by index, so the rows come in ascending order however they were clicked.
std::vector<int> CFileListCtrl::SelectedRows() const {
  std::vector<int> rows;
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected()) rows.push_back(i);
  return rows;
}

void CFileListCtrl::SetRows(const std::vector<FileRow>& rows) {
  // Painting is held back until the rows are in. The old selection goes with clear(), so a caller
  // wanting one must set it afterwards.
  setUpdatesEnabled(false);
  clear();
  for (const FileRow& r : rows) addItem(MakeItem(r, Icon(r.image)));
  setUpdatesEnabled(true);
}

void CFileListCtrl::InsertRow(int index, const FileRow& row) {
  // An index out of range is moved to the nearest end: with 3 rows, 7 appends at 3 and -1 inserts
  // at 0.
  insertItem(std::clamp(index, 0, count()), MakeItem(row, Icon(row.image)));
}

// takeItem gives up ownership, so the item is deleted here; without such a row it returns null and
// nothing happens.
void CFileListCtrl::RemoveRow(int index) { delete takeItem(index); }

// Changes the item in place, so the row keeps its position and its selection.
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
  // A selection that is already there is kept.
  if (count() > 0 && selectedItems().isEmpty()) SelectRows({0});
}

void CFileListCtrl::SelectRows(const std::vector<int>& rows) {
  clearSelection();
  bool first = true;
  for (int r : rows) {
    QListWidgetItem* it = item(r);
    if (!it) continue;
    // NoUpdate moves the current row without touching the selection. Rows that don't exist are
    // skipped first, so {9, 2} in a list of five makes row 2 current.
    if (first) setCurrentItem(it, QItemSelectionModel::NoUpdate);
    first = false;
    it->setSelected(true);
  }
}

// Compares names exactly, case included, and returns the first match.
int CFileListCtrl::FindRow(const std::string& name) const {
  for (int i = 0; i < count(); ++i)
    if (Row(i).name == name) return i;
  return -1;
}

bool CFileListCtrl::IsPointOnSelectedItem(const QPoint& point) const {
  const QListWidgetItem* it = itemAt(point);
  return it && it->isSelected();
}

void CFileListCtrl::SelectOnly(int index) {
  setFocus();
  SelectRows({index});
}

namespace {

// The popup menu of a list, owned by it: the three sort items, new folder,
// copy, paste, cut and the page's own item, with separators between the
// groups. In Vietnamese it is the program's own drawn menu (bold texts).
plat::CMenu* MakePopupMenu(QWidget* list, const std::array<unsigned, 3>& sort, unsigned newFolder, int newFolderText,
                           unsigned copy, unsigned paste, unsigned cut, unsigned own, int ownText) {
  const struct {
    unsigned id;  // 0: a separator
    int text;
  } items[] = {{sort[0], 42380}, {sort[1], 42381}, {sort[2], 42382}, {0, 0},       {newFolder, newFolderText},
               {0, 0},           {copy, 42384},    {paste, 42385},   {cut, 42386}, {0, 0},
               {own, ownText}};
  auto* ownerDraw = g_language == 2 ? new COwnerDrawMenu(list) : nullptr;
  plat::CMenu* menu = ownerDraw ? ownerDraw : new plat::CMenu(list);
  for (const auto& item : items) {
    if (item.id == 0)
      menu->AppendMenu(MF_SEPARATOR);
    else
      menu->AppendMenu(MF_STRING, item.id, QString::fromStdString(LangStr(item.text)));
  }
  // Comes after the loop because the menu is its own source: the items must already be in it.
  if (ownerDraw) ownerDraw->LoadFromMenu(ownerDraw);
  return menu;
}

}  // namespace

// The menu can take this list as parent, since the base class is built before the members. Hooks()
// and the other pure virtuals must not be called from here.
CFilePageList::CFilePageList(QWidget* parent, const Commands& commands)
    : CFileListCtrl(parent),
      m_commands(commands),
      m_menu(MakePopupMenu(this, commands.sort, commands.newFolder, commands.newFolderText, commands.copy,
                           commands.paste, commands.cut, commands.own, commands.ownText)) {}

void CFilePageList::OnRButtonDown(const QPoint& point) {
  // Asked anew at each right click, as the clipboard, the folder or a running copy may have
  // changed since the last one.
  const Side side = Hooks();
  // A right click doesn't alter the selection, so on an unselected row copy and cut are grayed.
  const bool canTake = IsPointOnSelectedItem(point) && !side.busy;
  const bool canPaste = side.ops && side.ops->Clipboard().count > 0 && !side.programSideBusy;
  m_menu->EnableMenuItem(m_commands.copy, MF_BYCOMMAND | (canTake ? 0 : MF_GRAYED));
  m_menu->EnableMenuItem(m_commands.cut, MF_BYCOMMAND | (canTake ? 0 : MF_GRAYED));
  m_menu->EnableMenuItem(m_commands.paste, MF_BYCOMMAND | (canPaste ? 0 : MF_GRAYED));
  const QPoint global = viewport()->mapToGlobal(point);
  // TPM_RETURNCMD hands back the chosen id, and 0 when the menu is closed without a choice; the
  // command then runs directly from here.
  if (const unsigned id = m_menu->TrackPopupMenu(TPM_RETURNCMD, global.x(), global.y(), plat::MsgTargetRef()))
    OnCommand(id);
}

// The position in m_commands.sort is the order number: in the program list 32910 stands second and
// gives 1.
int CFilePageList::SortOrder(unsigned id) const {
  for (int order = 0; order < 3; ++order)
    if (m_commands.sort[static_cast<size_t>(order)] == id) return order;
  return -1;
}

void CFilePageList::Sort(unsigned id) {
  // Each sort item turns its own check mark over and clears the other two.
  // (The menu may already have turned a chosen item's mark over itself.)
  m_checkedSort = m_checkedSort == id ? 0 : id;
  for (unsigned item : m_commands.sort)
    m_menu->CheckMenuItem(item, MF_BYCOMMAND | (item == m_checkedSort ? MF_CHECKED : 0));
  plat::WaitCursor wait;
  // Sorts by the chosen id, not by m_checkedSort: choosing the ticked item again clears its mark
  // but still sorts the rows now.
  SortRows(SortOrder(id));
}

void CFilePageList::SortAsTicked() {
  // Without a tick, or without a host, focus and selection stay as they are too.
  if (m_checkedSort == 0 || !SortRows(SortOrder(m_checkedSort))) return;
  FocusAndSelectFirst();
}

void CFilePageList::OnCommand(unsigned id) {
  // Sorting and the page's own command come before the check of Hooks(), since their overrides
  // look for the host themselves.
  if (SortOrder(id) >= 0) return Sort(id);
  if (id == m_commands.own) return OnOwnCommand();
  const Side side = Hooks();
  if (!side.ops || !side.folder) return;
  if (id == m_commands.newFolder) side.ops->NewFolder(this, *side.folder);
  // The last argument tells copy (true) from cut (false).
  if (id == m_commands.copy || id == m_commands.cut)
    side.ops->CopyToClipboard(this, *side.folder, id == m_commands.copy);
  if (id == m_commands.paste && MayPasteHere()) side.ops->Paste(*side.folder, side.programSide);
}

void InitProgramListColumns(QTableWidget* list) {
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setWordWrap(false);
  list->verticalHeader()->hide();
  // Removes the header items as well, so the captions are set again below.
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
  // Sum of what the first two columns gained. If the first caption measures 218, its column
  // becomes 230 instead of 200, and the time column shrinks from 320 to 290, though not below its
  // own caption plus 12.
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
  // Paired with restoreOverrideCursor at the end; an early return between them would leave the
  // wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  list->setRowCount(0);
  const std::vector<ProgramListRow> rows = CProgFileManager::ProgramListRows(folder);
  // The rows must exist before setItem can put cells in them.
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

// The values are matched to the fields of Commands by position: three sorts, new folder, copy,
// paste, cut, own, then the two text ids. Reordering the struct's fields would still compile but
// mix up the commands.
CProgFileList::CProgFileList(QWidget* parent)
    : CFilePageList(
          parent,
          {{kSortByName, kSortByTime, kSortByType}, kNewFolder, kCopy, kPaste, kCut, kClearMemory, 42383, 42387}) {}

CProgFileList::~CProgFileList() = default;

void CProgFileList::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // The view isn't told of a right press, so selection and current row stay for the menu.
  if (e->button() == Qt::RightButton) {
    OnRButtonDown(at);
    return;
  }
  if (e->button() != Qt::LeftButton) return CFileListCtrl::mousePressEvent(e);
  g_dragFromProgramList = true;
  // Must be worked out before the view handles the press, which changes the selection; the same
  // holds for the rows saved below.
  m_dragCandidate = e->modifiers() == Qt::NoModifier && IsPointOnSelectedItem(at);
  m_dragging = false;
  m_pressAt = at;
  const std::vector<int> selected = SelectedRows();
  CFileListCtrl::mousePressEvent(e);  // the view's own press (current row, double click)
  if (m_dragCandidate) {
    // The press alone would have left only this row selected.
    std::vector<int> rows = {row(itemAt(at))};
    // The pressed row leads so that SelectRows makes it current: with 1, 3 and 5 selected, a press
    // on 3 gives 3, 1, 5.
    for (int r : selected)
      if (r != rows.front()) rows.push_back(r);
    SelectRows(rows);
  }
}

void CProgFileList::mouseMoveEvent(QMouseEvent* e) {
  if (!m_dragCandidate) return CFileListCtrl::mouseMoveEvent(e);
  // A drag moves no selection over the rows it passes.
  if ((e->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
    // Stays set even if the pointer comes back, so a release at the starting point counts as a
    // drop on a dragged row and moves nothing.
    m_dragging = true;
    viewport()->setCursor(Qt::DragMoveCursor);
  }
}

void CProgFileList::mouseReleaseEvent(QMouseEvent* e) {
  // Both flags are cleared before anything else, so no return below leaves a drag half open.
  const bool candidate = std::exchange(m_dragCandidate, false);
  const bool dragged = std::exchange(m_dragging, false);
  viewport()->unsetCursor();
  const QPoint at = e->position().toPoint();
  // The release that ends a double click is no drop.
  if (e->button() == Qt::LeftButton && g_listDblClick.exchange(false)) return CFileListCtrl::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && dragged) DropAt(at);
  CFileListCtrl::mouseReleaseEvent(e);
  // A click without a drag narrows the selection only now; the press had kept all of it in case a
  // drag followed.
  if (candidate && !dragged) {
    if (QListWidgetItem* it = itemAt(at)) SelectRows({row(it)});
  }
}

void CProgFileList::DropAt(const QPoint& point) {
  if (!m_host || SelectedRows().empty() || m_host->ProgFiles().m_bOutputBusy) return;
  const QListWidgetItem* it = itemAt(point);
  if (!it) return;
  const std::string name = Row(row(it)).name;
  // Judged by the row's name, not by its image.
  if (!IsUnknownFileType(name)) return;  // a file row takes nothing
  const std::vector<std::string> dragged = SelectedNames();
  if (std::find(dragged.begin(), dragged.end(), name) != dragged.end()) return;  // a folder onto itself
  CFileOperation& ops = m_host->FileOps();
  const std::string folder = m_host->ProgFiles().CurrentFolder();
  // Every refusal stands above this line, as from here on the clipboard is replaced.
  ops.CutToClipboard(this, folder);
  // The target also needs its closing backslash: folder "\X\" and row "A" give "\X\A\".
  ops.Paste(folder + name + "\\", true);
}

void CProgFileList::AcceptDropsFrom(CFileListCtrl* usbList, std::function<void()> import) {
  // Drops the filter from the former list, so at most one list is watched; passing null ends the
  // watching.
  if (m_usbList) m_usbList->viewport()->removeEventFilter(this);
  m_usbList = usbList;
  m_importFromUsb = std::move(import);
  if (usbList) usbList->viewport()->installEventFilter(this);
}

bool CProgFileList::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  // m_usbList is a QPointer and turns null when that list is destroyed, hence the test before its
  // viewport is asked for.
  if (m_usbList && watched == m_usbList->viewport() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease))
    OnUsbListMouse(static_cast<QMouseEvent*>(e));
  // The base's answer is returned, so watching a mouse event doesn't by itself keep it from the
  // U-disk list.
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
        // Taken before the U-disk list handles the press, which may reduce its selection to one
        // row.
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
      // Releasing another button leaves the drag running.
      if (e->button() != Qt::LeftButton) break;
      const bool dragged = std::exchange(m_usbDragging, false);
      const std::vector<int> rows = std::exchange(m_usbDragRows, {});
      usbViewport->unsetCursor();
      // The release goes to the viewport where the press began, even with the pointer over this
      // list, so the position is mapped through global coordinates.
      const QPoint here = viewport()->mapFromGlobal(e->globalPosition().toPoint());
      if (!dragged || !g_dragFromUsbList || !isVisible() || !viewport()->rect().contains(here) || g_listDblClick)
        break;
      // Once the U-disk list has finished with the release: the rows the
      // drag began with (moving the pointer may have changed its
      // selection), then the import.
      QMetaObject::invokeMethod(
          this,
          [this, rows] {
            // Tested again because this runs later from the event queue, when the list or the
            // import may be gone. The rows are captured by value, as m_usbDragRows is already
            // empty.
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

CFilePageList::Side CProgFileList::Hooks() {
  if (!m_host) return {};
  CProgFileManager& files = m_host->ProgFiles();
  // The folder is a pointer to the manager's own string, for use at once and not for keeping. This
  // list is the program side, so both busy flags are the same one.
  return {&m_host->FileOps(), &files.CurrentFolder(), true, files.m_bOutputBusy, files.m_bOutputBusy};
}

bool CProgFileList::SortRows(int order) {
  if (!m_host) return false;
  CFileOperation& ops = m_host->FileOps();
  // A copy of the folder, so the sort doesn't depend on the manager's string staying unchanged.
  const std::string folder = m_host->ProgFiles().CurrentFolder();
  if (order == 0) ops.SortByName(folder, this);
  if (order == 1) ops.SortByTime(folder, this);
  if (order == 2) ops.SortByType(folder, this);
  // True means only that a host was there; SortAsTicked then selects the first row.
  return true;
}

void CProgFileList::OnOwnCommand() {
  if (m_host) m_host->FileOps().ClearMemory(this, m_host->ProgFiles().CurrentFolder());
}
