#pragma once
// The editor's find dialog (304) and replace dialog (305): small modeless
// windows that stay above the others and only collect the search text, the
// replacement and two options; the editor page does the searching.

#include <QString>
#include <functional>

#include "platform/ui/dialog.h"

class QCheckBox;
class QLineEdit;

// What the buttons ask of the editor.
struct FindActions {
  std::function<void()> findNext;
  std::function<void()> replace;
  std::function<void()> replaceAll;
  std::function<void()> focusEditor;  // Cancel (and closing the replace dialog)
};

class CDlgReplace : public plat::CDialog {
 public:
  // replaceDialog: dialog 305 with the replacement box and its buttons;
  // otherwise dialog 304, the find dialog.
  CDlgReplace(bool replaceDialog, FindActions actions);

  bool OnInitDialog() override;
  void OnOK() override { OnFindNext(); }
  void OnCancel() override;

  void OnFindNext();
  void OnReplace();
  void OnReplaceAll();

  // Shows the dialog with `selected` (when not empty) as the search text,
  // all of it selected and the focus in it.
  void ShowWith(const QString& selected);

  QString SearchText() const;
  QString ReplaceText() const;
  bool WholeWord() const;
  bool MatchCase() const;
  QLineEdit* SearchBox() const { return m_search; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool m_replaceDialog;
  FindActions m_actions;
  QLineEdit* m_search = nullptr;
  QLineEdit* m_replace = nullptr;
  QCheckBox* m_wholeWord = nullptr;
  QCheckBox* m_matchCase = nullptr;
};

// The find dialog is the same window without the replacement.
class CDlgFind : public CDlgReplace {
 public:
  explicit CDlgFind(FindActions actions) : CDlgReplace(false, std::move(actions)) {}
};
