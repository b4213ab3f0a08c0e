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
    : CFilePageList(parent, {{SortId(0, g_language), SortId(1, g_language), SortId(2, g_language)},
                             kNewFolder,
                             kCopy,
                             kPaste,
                             kCut,
                             kFileProperty,
                             kTextNewFolder,
                             kTextFileProperty}) {}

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
bool CUsbFileList::MayPasteHere() {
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
      if (MayPasteHere()) m_ops->Paste(m_usb->m_strFolder, false);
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

CFilePageList::Side CUsbFileList::Hooks() {
  return {m_ops, m_usb ? &m_usb->m_strFolder : nullptr, false, m_usb && m_usb->m_bBusy,
          m_prog && m_prog->m_bOutputBusy};
}

int CUsbFileList::SortOrder(unsigned id) const {
  for (int order = 0; order < 3; ++order)
    if (id == SortId(order, 0) || id == SortId(order, 1)) return order;
  return -1;
}

bool CUsbFileList::SortRows(int order) {
  if (!m_usb) return false;
  if (order == 0) m_usb->SortByName();
  if (order == 1) m_usb->SortByTime();
  if (order == 2) m_usb->SortByType();
  return true;
}

void CUsbFileList::OnOwnCommand() {
  if (!m_usb) return;
  const std::vector<std::string> names = SelectedNames();
  CUsbFilePorperty dlg(m_usb->m_strFolder, names.empty() ? std::string() : names.front());
  dlg.DoModal();
}
