#pragma once
// The program text page of the automatic mode (dialog 139): before a run
// the first lines of the loaded program (the preview the loaders write),
// during a run the block of lines around the line the machine executes,
// that line marked by a red bar. The lines of a run come from the "CODESTR"
// queue that the motion side writes as it takes them, in blocks of up to
// 150; the machine monitor tells the page the current line on every tick.

#include <QString>
#include <functional>

#include "platform/system/msgqueue.h"
#include "platform/ui/dialog.h"

class QPlainTextEdit;

class CDlgProgramView : public plat::CDialog {
 public:
  static constexpr int kBlockLines = 150;
  static constexpr int kMessageBytes = 100;
  static constexpr int kTextLimit = 50000;

  explicit CDlgProgramView(QWidget* parent = nullptr);
  ~CDlgProgramView() override;

  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  // The preview text (empty: no program loaded), shown as it changes.
  void ClearText();
  void AppendText(const QString& line);
  const QString& Text() const { return m_strText; }

  void SetCurrentLine(int line) { m_nCurrentLine = line; }
  void SetBufferEndLine(int line) { m_nEndLine = line; }
  // The start of a run: the queue emptied, no line current, the edit's
  // block to begin after `line`.
  void ResetView(int line);
  // Brings the block holding the current line into the edit, marks the
  // line and scrolls it to the top when it is out of view.
  void ScrollToCurrentLine();
  void ReadLineBlock();
  void DrainLineQueue();

  int CurrentLine() const { return m_nCurrentLine; }
  int BaseLine() const { return m_nBaseLine; }
  int EndLine() const { return m_nEndLine; }
  // The edit line the red bar is on; -1 when none is drawn.
  int MarkedLine() const { return m_markedLine; }
  QPlainTextEdit* Edit() const { return m_edit; }

  // Key J: the manual mode.
  void SetManualKeyHandler(std::function<void()> handler) { m_onManualKey = std::move(handler); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Mark(int editLine);

  QPlainTextEdit* m_edit;
  QString m_strText;
  int m_nCurrentLine = -1;
  int m_nBaseLine = 0;  // the edit's line 0 holds line base + 1
  int m_nEndLine = 0;   // the last line the edit holds
  int m_markedLine = -1;
  plat::MsgQueue m_queue;
  std::function<void()> m_onManualKey;
};
