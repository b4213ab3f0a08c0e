#pragma once
// Dialog 194, the I/O page of the lower window tabs: the machine's
// dedicated input signals and its one dedicated output, each row with a
// lamp for the signal's state, its name, its polarity (P or N) and a
// description. The monitor and the alarm checks switch the lamps by signal
// index; a double click on a signal row reverses its polarity after the
// developer password and a confirmation, saves the parameters and asks for
// the restart that makes the change take effect.

#include <functional>

#include "platform/ui/dialog.h"

class QTreeWidget;
class QTreeWidgetItem;

class CDlgIOPort : public plat::CDialog {
 public:
  // Signal indexes 0..12 (11 has no signal); index 12 is the output.
  static constexpr int kSignalCount = 13;
  static constexpr int kOutputIndex = 12;
  static constexpr int kRowCount = 14;
  // The group rows: inputs and outputs.
  static constexpr int kInputGroupRow = 0, kOutputGroupRow = 12;

  explicit CDlgIOPort(QWidget* parent);

  // Key J: the manual page (the frame's layout for it).
  void SetManualKeyHandler(std::function<void()> handler) { m_onManualKey = std::move(handler); }
  // The restart request that follows a confirmed polarity change.
  void SetRestartRequest(std::function<void()> request) { m_requestRestart = std::move(request); }

  bool OnInitDialog() override;
  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;

  // Rebuilds every row from the signal table and the polarity parameters;
  // the lamps keep the states last set.
  void FillPortList();
  // The lamp of signal `index` (inputs 0..10, output 12); other indexes
  // change nothing.
  void SetPortLamp(int index, bool on);
  bool Lamp(int index) const;

  // The row of a signal (-1 for an index without one) and the signal of a
  // row (-1 for group rows and rows past the table).
  static int RowOf(int index);
  static int SignalAt(int row);
  // The name ("EMAN") or the description of a signal; empty outside the table.
  static QString GetSignalText(int index, bool description);

  // A double click on a row: only while the machine is idle.
  void OnRowDoubleClicked(int row);

  QTreeWidget* PortList() const { return m_list; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool PreTranslateMessage(QObject* watched, QEvent* e);
  void ShowLamp(int index);

  QTreeWidget* m_list;
  bool m_lamps[kSignalCount] = {};
  std::function<void()> m_onManualKey;
  std::function<void()> m_requestRestart;
};
