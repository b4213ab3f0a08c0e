#pragma once
// What the program-file page and the U-disk page share as sides of the
// copies: the copy display that a copying worker drives and the list it
// drops names from, reached from the worker's thread through the page's.

#include <string>

#include "files/copyprogress.h"
#include "platform/ui/dialog.h"

// `Side` is what the page offers the workers (IFileSide, or an interface
// built on it); `List` is the page's list control.
template <class Side, class List>
class CFileSidePage : public plat::CDialog, public Side {
 public:
  // Any thread: names the copy on the page, begins its display, starts the
  // page's 100 ms timer (id 1) that draws it, and copies; a copy stops as
  // soon as the side's continue flag is cleared.
  bool CopyFileWithProgress(const std::string& source, const std::string& target, bool replace,
                            const plat::CommitGate& gate) override;
  // Any thread: every row of that name leaves the list.
  void RemoveFromList(const std::string& name) override;
  // Any thread: the display of a copy begins.
  virtual void BeginProgress() = 0;

 protected:
  explicit CFileSidePage(QWidget* parent) : plat::CDialog(parent) {}

  List* m_list = nullptr;
  CCopyProgress m_copy;
};
