#pragma once
// List 1084 of the U-disk page: the entries of the stick's current folder,
// with its popup menu (the three orders, new folder, copy, paste, cut, the
// properties of an entry) and drag and drop: entries dragged onto a folder
// row of this list move into it; program files dragged here from the
// program-file list are copied into the stick's current folder.

#include <QPointer>

#include "files/progfilelist.h"

class CFileOperation;
class CProgFileManager;
class CUsbFileManager;

class CUsbFileList : public CFilePageList {
 public:
  // Commands of the popup menu.
  enum : unsigned {
    kSortByName = 32891,
    kSortByTime = 32892,
    kSortByType = 32894,
    kSortByNameEn = 32896,
    kSortByTimeEn = 32898,
    kSortByTypeEn = 32900,
    kNewFolder = 32931,
    kCopy = 32935,
    kPaste = 32936,
    kCut = 32937,
    kFileProperty = 32879,
  };

  explicit CUsbFileList(QWidget* parent = nullptr);
  ~CUsbFileList() override;

  void SetManagers(CUsbFileManager* usb, CProgFileManager* prog, CFileOperation* ops, CProgFileList* progList);
  // The sort items' ids in the interface language.
  static unsigned SortId(int order, int language);
  // The end of a drag over this list, at a point of its viewport.
  void OnDrop(const QPoint& point);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  Side Hooks() override;
  // The sort commands of either language.
  int SortOrder(unsigned id) const override;
  bool SortRows(int order) override;
  // False when the clipboard's program files may not go onto the stick:
  // the output password was asked for and not given.
  bool MayPasteHere() override;
  // The properties of the first selected entry.
  void OnOwnCommand() override;

 private:
  CUsbFileManager* m_usb = nullptr;
  CProgFileManager* m_prog = nullptr;
  CFileOperation* m_ops = nullptr;
  CProgFileList* m_progList = nullptr;
  QPointer<QWidget> m_progViewport;  // where a drag from the program-file list ends
  std::vector<int> m_dragRows;       // the selection a press on it may drag
  int m_pressRow = -1;               // the row of that press, -1 none
};
