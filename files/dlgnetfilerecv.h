#pragma once
// Dialog 292, the reception of a program file the host sends: a line of
// text, a progress bar and Cancel. It answers the host's offer and runs the
// reception worker, which ends the dialog when the file is complete or the
// reception is abandoned.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "files/netproto.h"
#include "files/netrecv.h"
#include "platform/ui/dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class IStatusFrame;

// What the dialog needs of the frame.
struct NetFileRecvHost {
  // True for the loaded program, the program open in the editor and the
  // editor's work copy (UI thread).
  std::function<bool(const std::string& cePath)> inUse;
  // A complete file, by name: the program-file page lists it (UI thread).
  std::function<void(const std::string& name)> added;
  IStatusFrame* status = nullptr;  // the status line
  NetTiming* timing = nullptr;     // null: real pauses and waits
  std::string folder;              // empty: the program folder
};

inline constexpr int kNetFileRecvTemplate = 292;

class CDlgNetFileRecv : public plat::CDialog {
 public:
  CDlgNetFileRecv(QWidget* parent, const NetFileHeader& header, NetFileRecvHost host);
  ~CDlgNetFileRecv() override;

  bool OnInitDialog() override;
  // Cancel asks the worker to abandon; the worker ends the dialog.
  void OnCancel() override;
  void OnOK() override {}

  QProgressBar* Progress() const { return m_progress; }
  QLabel* TextLine() const { return m_text; }

 private:
  NetFileHeader m_header;
  NetFileRecvHost m_host;
  std::unique_ptr<NetFileReception> m_reception;
  std::thread m_worker;
  QLabel* m_text;
  QProgressBar* m_progress;
  QPushButton* m_cancel;
};
