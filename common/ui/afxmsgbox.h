#pragma once
// The notice box of every operator message: a warning sign and one text, no
// buttons of its own. Enter confirms (IDOK); Escape or the close box
// dismiss it (IDCANCEL).
//
//   CAfxMsgBox box(LangStr(40246), this);   // on the UI thread
//   box.DoModal();
//   ShowMsgBox(text);                        // from any thread

#include <QString>

#include "platform/ui/dialog.h"

class QLabel;

inline constexpr int kMsgBoxTemplate = 234;
inline constexpr int kMsgBoxTextId = 1461;
inline constexpr int kMsgBoxIconId = 1462;
inline constexpr int kWarningBitmap = 235;

class CAfxMsgBox : public plat::CDialog {
 public:
  explicit CAfxMsgBox(const QString& text, QWidget* parent = nullptr);
  ~CAfxMsgBox() override;

  bool OnInitDialog() override;
  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;

  // The text as shown: in Simplified Chinese (language 0), which has no
  // spaces to wrap at, a line break after the 16th character and, for texts
  // longer than 32 characters, after the 32nd (the rest stays on the third
  // line); other languages unchanged.
  static QString BreakLines(const QString& text, int language);

 private:
  QString m_text;
  QLabel* m_static = nullptr;
  QLabel* m_icon = nullptr;
};

// Shows the message box from any thread: on the UI thread at once; from a
// worker thread the UI thread shows it (without a parent) while the worker
// waits for the operator. Returns IDOK or IDCANCEL (also when no
// application is running to show it).
int ShowMsgBox(const QString& text, QWidget* parent = nullptr);
