/*
 * Runs a page's copy on the calling worker's thread, while the route text, the timer and the row
 * removal go through the page's window with Call. The copy itself stays outside Call, so the page
 * can go on drawing progress.
 */
#include "files/filesidepage.h"

#include "files/fileoperation.h"
#include "files/progfilelist.h"
#include "files/usbfilelist.h"
#include "files/usbfilemanager.h"

template <class Side, class List>
bool CFileSidePage<Side, List>::CopyFileWithProgress(const std::string& source, const std::string& target,
                                                     bool replace, const plat::CommitGate& gate) {
  GetSafeHwnd().Call([&] { m_copy.ShowRoute(source, target); });
  BeginProgress();
  GetSafeHwnd().Call([this] { Msg().SetTimer(1, 100); });
  return m_copy.Copy(source, target, replace, this->Continue(), gate);
}

template <class Side, class List>
void CFileSidePage<Side, List>::RemoveFromList(const std::string& name) {
  GetSafeHwnd().Call([&] {
    // Backwards, so that removing a row does not shift those still to be checked.
    for (int row = m_list->RowCount() - 1; row >= 0; --row)
      if (m_list->Row(row).name == name) m_list->RemoveRow(row);
  });
}

// The two pages.
template class CFileSidePage<IFileSide, CProgFileList>;
template class CFileSidePage<IUsbImportPage, CUsbFileList>;
