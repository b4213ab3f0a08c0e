#include "files/usbfilelist.h"

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>

#include "common/langstr.h"
#include "files/dlgrename.h"
#include "files/fileoperation.h"
#include "files/progfilemanager.h"
#include "files/usbfilemanager.h"
#include "params/passwords.h"
#include "params/ui/dlgpassword.h"
#include "platform/ui/menu.h"

namespace {

// The stick list's own texts of these two items ("New Folder", "File Property").
constexpr int kTextNewFolder = 42582;
constexpr int kTextFileProperty = 42583;

}  // namespace

unsigned CUsbFileList::SortId(int order, int language) {
  static constexpr unsigned kIds[2][3] = {{kSortByName, kSortByTime, kSortByType},
                                          {kSortByNameEn, kSortByTimeEn, kSortByTypeEn}};
  return kIds[language == 1 ? 1 : 0][order];
}

CUsbFileList::CUsbFileList(QWidget* parent)
    : CFileListCtrl(parent),
      m_menu(MakePopupMenu({{SortId(0, g_language), 42380},
                            {SortId(1, g_language), 42381},
                            {SortId(2, g_language), 42382},
                            {0, 0},
                            {kNewFolder, kTextNewFolder},
                            {0, 0},
                            {kCopy, 42384},
                            {kPaste, 42385},
                            {kCut, 42386},
                            {0, 0},
                            {kFileProperty, kTextFileProperty}})) {}

CUsbFileList::~CUsbFileList() = default;

void CUsbFileList::SetManagers(CUsbFileManager* usb, CProgFileManager* prog, CFileOperation* ops,
                               CProgFileList* progList) {
  m_usb = usb;
  m_prog = prog;
  m_ops = ops;
  if (m_progViewport) m_progViewport->removeEventFilter(this);
  m_progList = progList;
  m_progViewport = progList ? progList->viewport() : nullptr;
  if (m_progViewport) m_progViewport->installEventFilter(this);
}

void CUsbFileList::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    OnRButtonDown(e->position().toPoint());
    return;
  }
  if (e->button() == Qt::LeftButton) {
    g_dragFromUsbList = true;
    g_dragFromProgramList = false;
    // A press on a selected row may start a drag of the whole selection.
    const bool onSelection = IsPointOnSelectedItem(e->position().toPoint());
    m_dragRows = onSelection ? SelectedRows() : std::vector<int>();
    m_pressRow = onSelection ? row(itemAt(e->position().toPoint())) : -1;
  }
  CFileListCtrl::mousePressEvent(e);
}

void CUsbFileList::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    const QPoint at = e->position().toPoint();
    // Released over another row of this list (not over a row scrolled out
    // of sight below another window).
    const bool dragged =
        m_pressRow >= 0 && viewport()->rect().contains(at) && itemAt(at) && row(itemAt(at)) != m_pressRow;
    m_pressRow = -1;
    if (dragged) {
      // The rows pressed on are the ones dragged, whatever the move selected.
      CFileListCtrl::mouseReleaseEvent(e);
      SelectRows(m_dragRows);
      OnDrop(at);
      return;
    }
    if (g_listDblClick) OnDrop(at);
  }
  CFileListCtrl::mouseReleaseEvent(e);
}

// Program files leave the controller for a stick only past the output
// password, whichever way they go (the output button, a paste, a drop);
// a paste from the stick to the stick asks nothing. UI thread, before the
// paste worker starts.
bool CUsbFileList::MayPasteOntoStick() {
  if (!m_ops || !m_usb) return false;
  const FileClipboard clip = m_ops->Clipboard();
  if (clip.sourceFolder.empty() || CFileOperation::IsSameStorage(clip.sourceFolder, m_usb->m_strFolder)) return true;
  if (!HasFilePassword()) return true;
  g_filePasswordMode = true;
  CDlgPasswordPrompt prompt(this);
  return prompt.DoModal() == IDOK;
}

bool CUsbFileList::eventFilter(QObject* watched, QEvent* e) {
  // A drag from the program-file list ends with the button released over
  // this list; the release goes to the list where the press was (and is
  // seen here before that list ends its drag).
  if (e->type() == QEvent::MouseButtonRelease && m_progViewport && watched == m_progViewport) {
    auto* m = static_cast<QMouseEvent*>(e);
    const QPoint here = viewport()->mapFromGlobal(m->globalPosition().toPoint());
    if (m->button() == Qt::LeftButton && m_progList->IsDragging() && isVisible() &&
        viewport()->rect().contains(here))
      OnDrop(here);
  }
  return CFileListCtrl::eventFilter(watched, e);
}

void CUsbFileList::OnDrop(const QPoint& point) {
  if (g_listDblClick.exchange(false)) return;
  if (!m_usb || !m_ops || !m_prog) return;
  if (g_dragFromProgramList) {
    if (m_progList && !m_progList->SelectedRows().empty() && !m_prog->m_bOutputBusy) {
      m_ops->CopyToClipboard(m_progList, m_prog->CurrentFolder(), true);
      g_dragFromProgramList = false;
      if (MayPasteOntoStick()) m_ops->Paste(m_usb->m_strFolder, false);
    }
    return;
  }
  if (SelectedRows().empty() || m_usb->m_bBusy) return;
  m_ops->CutToClipboard(this, m_usb->m_strFolder);
  g_dragFromUsbList = false;
  const QListWidgetItem* it = itemAt(point);
  const std::string target = it ? Row(row(it)).name : std::string();
  const FileClipboard clip = m_ops->Clipboard();
  const bool ontoSelf = std::find(clip.names.begin(), clip.names.end(), target) != clip.names.end();
  if (target.empty() || !IsUnknownFileType(target) || ontoSelf) {
    m_ops->ClearClipboard();
    return;
  }
  m_ops->Paste(m_usb->m_strFolder + target + "\\", false);
}

void CUsbFileList::OnRButtonDown(const QPoint& point) {
  const bool canTake = IsPointOnSelectedItem(point) && !(m_usb && m_usb->m_bBusy);
  const bool canPaste = m_ops && m_ops->Clipboard().count > 0 && !(m_prog && m_prog->m_bOutputBusy);
  if (const unsigned id = TrackClipboardMenu(*m_menu, point, {kCopy, kCut, kPaste}, canTake, canPaste))
    OnCommand(id);
}

void CUsbFileList::Sort(unsigned id) {
  // Each sort item turns its own check mark over and clears the other two.
  m_checkedSort = m_checkedSort == id ? 0 : id;
  for (int order = 0; order < 3; ++order) {
    const unsigned item = SortId(order, g_language);
    m_menu->CheckMenuItem(item, MF_BYCOMMAND | (item == m_checkedSort ? MF_CHECKED : 0));
  }
  if (!m_usb) return;
  if (id == kSortByName || id == kSortByNameEn) m_usb->SortByName();
  if (id == kSortByTime || id == kSortByTimeEn) m_usb->SortByTime();
  if (id == kSortByType || id == kSortByTypeEn) m_usb->SortByType();
}

void CUsbFileList::SortAsTicked() {
  if (!m_usb || m_checkedSort == 0) return;
  if (m_checkedSort == kSortByName || m_checkedSort == kSortByNameEn) m_usb->SortByName();
  if (m_checkedSort == kSortByTime || m_checkedSort == kSortByTimeEn) m_usb->SortByTime();
  if (m_checkedSort == kSortByType || m_checkedSort == kSortByTypeEn) m_usb->SortByType();
  FocusAndSelectFirst();
}

void CUsbFileList::OnCommand(unsigned id) {
  switch (id) {
    case kSortByName:
    case kSortByTime:
    case kSortByType:
    case kSortByNameEn:
    case kSortByTimeEn:
    case kSortByTypeEn: Sort(id); break;
    case kNewFolder:
      if (m_ops && m_usb) m_ops->NewFolder(this, m_usb->m_strFolder);
      break;
    case kCopy:
    case kCut:
      if (m_ops && m_usb) m_ops->CopyToClipboard(this, m_usb->m_strFolder, id == kCopy);
      break;
    case kPaste:
      if (m_ops && m_usb && MayPasteOntoStick()) m_ops->Paste(m_usb->m_strFolder, false);
      break;
    case kFileProperty: {
      if (!m_usb) break;
      const std::vector<std::string> names = SelectedNames();
      CUsbFilePorperty dlg(m_usb->m_strFolder, names.empty() ? std::string() : names.front());
      dlg.DoModal();
      break;
    }
    default: break;
  }
}
