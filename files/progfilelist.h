#pragma once
// The list control of a file page: rows of a name and the image of its file
// type, several selectable, the selection always shown. The program-file
// list and the stick list add their popup menu and drag and drop.

#include <QIcon>
#include <QListWidget>
#include <QPointer>
#include <array>
#include <functional>
#include <string>

#include "files/filelist.h"

namespace plat {
class CMenu;
}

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
  void ReplaceRow(int index, const FileRow& row) override;
  void FocusAndSelectFirst() override;
  void SelectOnly(int index) override;

  // Selects exactly these rows (the first becomes the current row).
  void SelectRows(const std::vector<int>& rows);
  // The row with this name, or -1.
  int FindRow(const std::string& name) const;
  // True when `point` (viewport coordinates) is on a selected row.
  bool IsPointOnSelectedItem(const QPoint& point) const;

 private:
  const QIcon& Icon(int type);
  std::array<QIcon, 8> m_icons;
};

class CFileOperation;

// The list of a file page with its popup menu: the three sort orders (the
// one ticked also orders each new filling), new folder, copy, paste, cut and
// a command of the page's own. The program-file list and the stick list
// differ in the menu's ids and in the folder, copies and sorting they work
// with.
class CFilePageList : public CFileListCtrl {
 public:
  plat::CMenu& PopupMenu() { return *m_menu; }
  // Runs a command of the popup menu.
  void OnCommand(unsigned id);
  // Updates the items for a right click at `point` (client coordinates)
  // and shows the menu there.
  void OnRButtonDown(const QPoint& point);
  // A list filled afresh takes the order whose item carries the check mark
  // (none: it stays in the order it was read), the first row selected.
  void SortAsTicked();

 protected:
  // The menu's commands, and the string ids of the two texts that differ.
  struct Commands {
    std::array<unsigned, 3> sort;  // by name, by time, by type
    unsigned newFolder, copy, paste, cut, own;
    int newFolderText, ownText;
  };
  // What the commands work with, as it is now.
  struct Side {
    CFileOperation* ops = nullptr;        // none before the page hooks the list up
    const std::string* folder = nullptr;  // the list's folder, ending in "\"
    bool programSide = false;             // the list of the program files
    bool busy = false;                    // a copy of this list's side runs
    bool programSideBusy = false;         // a copy on the program-file side runs
  };

  CFilePageList(QWidget* parent, const Commands& commands);

  virtual Side Hooks() = 0;
  // 0, 1, 2 for a command sorting by name, time, type; -1 for any other.
  virtual int SortOrder(unsigned id) const;
  // Orders the rows (0 by name, 1 by time, 2 by type); false, doing
  // nothing, before the page hooks the list up.
  virtual bool SortRows(int order) = 0;
  // False when the clipboard may not be pasted here now.
  virtual bool MayPasteHere() { return true; }
  virtual void OnOwnCommand() = 0;

 private:
  void Sort(unsigned id);

  Commands m_commands;
  plat::CMenu* m_menu;
  unsigned m_checkedSort = 0;  // the sort item with the check mark, 0 none
};

class IFilePageHost;
class QTableWidget;

// The program list of the array machining's file chooser: grid lines, whole
// rows selected, and three columns: name, size in KiB (right-aligned) and
// time of the last change.
void InitProgramListColumns(QTableWidget* list);
// Fills it with the program files of a folder ending in "\"
// (CProgFileManager::ProgramListRows), gives it the focus and selects the
// first row.
void FillProgramList(QTableWidget* list, const std::string& folder);

// List 1051 of the program-file page, with its popup menu: the three sort
// orders, new folder, copy, paste, cut and clearing the program memory.
class CProgFileList : public CFilePageList {
 public:
  // Commands of the popup menu.
  enum : unsigned {
    kSortByName = 32909,
    kSortByTime = 32910,
    kSortByType = 32911,
    kNewFolder = 32930,
    kCopy = 32932,
    kPaste = 32933,
    kCut = 32934,
    kClearMemory = 32895,
  };

  explicit CProgFileList(QWidget* parent = nullptr);
  ~CProgFileList() override;

  void SetHost(IFilePageHost* host) { m_host = host; }
  // The left button went down on the selection and has moved away since:
  // a release now is a drop.
  bool IsDragging() const { return m_dragging; }
  // The selection dragged inside this list and dropped at `point` (client
  // coordinates): it moves into the folder row there; dropped onto a file
  // row, onto one of the dragged rows or onto empty space nothing moves
  // and the clipboard stays as it was.
  void DropAt(const QPoint& point);
  // Rows dragged here from the U-disk list: a drag that began with a press
  // on a selected row of `usbList` and moved with the button down ends over
  // this list; `import` then runs with the rows dragged selected there.
  void AcceptDropsFrom(CFileListCtrl* usbList, std::function<void()> import);

 protected:
  Side Hooks() override;
  bool SortRows(int order) override;
  void OnOwnCommand() override;
  // A press on a selected row keeps the selection: moving the pointer
  // away with the button down drags it, releasing it in place selects the
  // row alone, as a click does.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  // Watches the U-disk list's presses, moves and releases.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void OnUsbListMouse(QMouseEvent* e);

  IFilePageHost* m_host = nullptr;
  bool m_dragCandidate = false;  // the left button went down on a selected row
  bool m_dragging = false;       // and has moved away since
  QPoint m_pressAt;
  // A drag from the U-disk list.
  QPointer<CFileListCtrl> m_usbList;
  std::function<void()> m_importFromUsb;
  std::vector<int> m_usbDragRows;  // its selection when the press began a drag
  bool m_usbDragging = false;      // the pointer has moved away since
  QPoint m_usbPressAt;
};
