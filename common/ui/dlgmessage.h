#pragma once
// The numbered confirmation dialog: the caller picks a question by number
// and the operator answers OK (yes, IDOK) or Cancel (no, IDCANCEL).
//
//   g_messageDlgNo = 20;
//   g_msgFileFolder = folder;
//   g_msgFileName = name;
//   CDlgMessage dlg(this);
//   if (dlg.DoModal() == IDOK) ...delete the file...

#include <QString>

#include "common/toolselection.h"
#include "common/ui/dlgcom.h"

class QLabel;
class QPushButton;

// The question the next CDlgMessage asks; set right before it opens.
extern int g_messageDlgNo;
// Names some questions show (file pages and I/O page set them first).
extern QString g_msgFileName;
extern QString g_msgFileFolder;
extern QString g_msgOverwriteName;
extern QString g_msgDeleteName;
extern QString g_msgIoName;

inline constexpr int kMessageDlgTemplate = 190;
inline constexpr int kMessageOkId = 1355;
inline constexpr int kMessageCancelId = 1356;
inline constexpr int kMessageTextId = 1357;

// Caption and question of a question number in a language, from the string
// table and the name globals. False (caption "消息", empty question) for a
// number that has no question.
bool GetMessageDlgTexts(int number, int language, QString* caption, QString* question);

class CDlgMessage : public CDlgCom {
 public:
  explicit CDlgMessage(QWidget* parent = nullptr);
  ~CDlgMessage() override;

  bool OnInitDialog() override;

 private:
  QLabel* m_question = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
};
