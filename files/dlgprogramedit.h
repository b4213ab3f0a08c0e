#pragma once
// The program editor page (dialog 143): a text program of the controller's
// storage in an edit control with undo, cut, copy, paste, select all, find
// and replace, save, save and load, save and queue a load, and close. Files
// up to 40,960 bytes are edited whole, larger ones a page at a time through
// the work copy (CProgramEditFile); the scroll bar beside the edit then
// moves through the whole file.

#include <QPlainTextEdit>
#include <QString>
#include <memory>
#include <string>

#include "files/programeditfile.h"
#include "platform/ui/dialog.h"

class QLabel;
class QMenu;
class QScrollBar;
class CDlgProgramEdit;
class CDlgReplace;
class CDlgFind;
class IFilePageHost;

// Commands of the edit's context menu.
enum EditCommand {
  kCmdUndo = 32859,
  kCmdCut = 32860,
  kCmdCopy = 32861,
  kCmdPaste = 32862,
  kCmdSave = 32863,
  kCmdClose = 32864,
  kCmdSelectAll = 32945,
  kCmdFind = 32946,
  kCmdFindNext = 32947,
  kCmdReplace = 32948,
  kCmdSaveAndLoad = 32949,
  kCmdSaveAndQueueLoad = 32950,
};

// Edit 1061: the text, its context menu and the find and replace dialogs.
class CProgramEdit : public QPlainTextEdit {
 public:
  explicit CProgramEdit(CDlgProgramEdit* page);
  ~CProgramEdit() override;

  CDlgFind* FindDialog() const { return m_find.get(); }
  CDlgReplace* ReplaceDialog() const { return m_replace.get(); }

  // The context menu of the interface language, its items enabled as the
  // edit stands (undo, cut and copy greyed when there is nothing to do).
  std::unique_ptr<QMenu> BuildContextMenu();
  void OnCommand(int command);

  void OnFind();
  void OnReplace();
  void OnFindNext();  // F3: the find dialog's text in the text shown, no paging
  void OnClose();

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  CDlgProgramEdit* m_page;
  std::unique_ptr<CDlgFind> m_find;
  std::unique_ptr<CDlgReplace> m_replace;
};

class CDlgProgramEdit : public plat::CDialog {
 public:
  explicit CDlgProgramEdit(QWidget* parent = nullptr);
  ~CDlgProgramEdit() override;

  void SetHost(IFilePageHost* host) { m_host = host; }
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  // Opens a file for editing (the program-file page's Edit): a modified
  // file open before is offered for saving first. False, with the page as
  // it was, when the file cannot be opened.
  bool EditFile(const std::string& cePath);
  bool Save();  // true when saved (or nothing to save)
  // Leaving the editor (its close, another file, a restart): modified text
  // is offered for saving first (question 13). False when the operator
  // chose to save and the save failed: the caller stays where it is. A
  // refused offer leaves the text to be discarded.
  bool SettleBeforeLeaving();
  void SaveAndLoad();  // save, load for machining, close
  void SaveAndQueueLoad();
  void CloseFile();

  // The searches of the find and replace dialogs.
  void FindNext();
  void FindNextForReplace();
  void ReplaceOne();
  void ReplaceAll();
  // Scrolling in pages: 0 line up, 1 line down, 2 page up, 3 page down,
  // 5 the bar's thumb at position 0..1000.
  void OnPagedScroll(int code, int position);

  CProgramEdit* Edit() const { return m_edit; }
  QScrollBar* PageBar() const { return m_pageBar; }
  const CProgramEditFile& File() const { return m_file; }
  QString FileNameText() const;

  // The search rules: the next match of `what` in `text` from `from` that
  // the options accept; -1 when there is none.
  static int FindInText(const QString& text, const QString& what, int from, bool wholeWord, bool matchCase);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  friend class CProgramEdit;
  std::u16string EditText() const;
  void ShowText(const std::u16string& text);
  bool CommitIfModified();
  bool LoadPageShown(uint32_t page);
  bool Report(CProgramEditFile::Result r, int failedTextId);
  void UpdatePageBar();
  void LayoutControls();
  // Searches from `from` on the page shown and, in pages, on the pages
  // after it, and selects the match: 1 found, 0 none up to the end, -1
  // stopped (a page could not be written; the operator has been told).
  int SearchOn(const CDlgReplace& dlg, int from);
  void AskEndOfText();
  bool Selection(int* start, int* end) const;
  bool Ask(int messageNo);

  IFilePageHost* m_host = nullptr;
  CProgramEdit* m_edit = nullptr;
  QLabel* m_name = nullptr;
  QScrollBar* m_pageBar = nullptr;
  CProgramEditFile m_file;
  // The open file's path as held against writes (CWriteNames); empty when none.
  std::string m_editHold;
  bool m_showing = false;  // the text is being put into the edit: no change
};
