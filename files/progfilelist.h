#pragma once
// The list control of a file page: rows of a name and the image of its file
// type, several selectable, the selection always shown. The program-file
// list adds its popup menu and drag and drop.

#include <QIcon>
#include <QListWidget>
#include <QPointer>
#include <array>
#include <functional>
#include <initializer_list>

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

 protected:
  // The clipboard items of a list's popup menu.
  struct ClipboardItems {
    unsigned copy, cut, paste;
  };
  // One line of a popup menu: a command and the string id of its text; id 0
  // is a separator.
  struct MenuItem {
    unsigned id;
    int text;
  };
  // The popup menu of a list, owned by it. In Vietnamese it is the
  // program's own drawn menu (bold texts).
  plat::CMenu* MakePopupMenu(std::initializer_list<MenuItem> items);
  // Shows `menu` at `point` with copy and cut enabled when `canTake` and
  // paste when `canPaste`; returns the command chosen (0: none).
  unsigned TrackClipboardMenu(plat::CMenu& menu, const QPoint& point, ClipboardItems items, bool canTake,
                              bool canPaste);

 private:
  const QIcon& Icon(int type);
  std::array<QIcon, 8> m_icons;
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
class CProgFileList : public CFileListCtrl {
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
  plat::CMenu& PopupMenu() { return *m_menu; }
  // Runs a command of the popup menu.
  void OnCommand(unsigned id);
  // Updates the items for a right click at `point` (client coordinates)
  // and shows the menu there.
  void OnRButtonDown(const QPoint& point);
  // The selection dragged inside this list and dropped at `point` (client
  // coordinates): it moves into the folder row there; dropped onto a file
  // row, onto one of the dragged rows or onto empty space nothing moves
  // and the clipboard stays as it was.
  void DropAt(const QPoint& point);
  // Rows dragged here from the U-disk list: a drag that began with a press
  // on a selected row of `usbList` and moved with the button down ends over
  // this list; `import` then runs with the rows dragged selected there.
  void AcceptDropsFrom(CFileListCtrl* usbList, std::function<void()> import);
  // A list filled afresh takes the order whose item carries the check mark
  // (none: it stays in the order it was read), the first row selected.
  void SortAsTicked();

 protected:
  // A press on a selected row keeps the selection: moving the pointer
  // away with the button down drags it, releasing it in place selects the
  // row alone, as a click does.
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  // Watches the U-disk list's presses, moves and releases.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Sort(unsigned id);
  void OnUsbListMouse(QMouseEvent* e);

  IFilePageHost* m_host = nullptr;
  plat::CMenu* m_menu;
  unsigned m_checkedSort = 0;    // the sort item with the check mark, 0 none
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
