#pragma once
// The software upgrade: CDlgSoftUpdate (dialog 185) lists the stick's
// folders and the system images made for this controller ("VK410*.bin"); OK
// copies the chosen image to "\硬盘\NK.BIN" on a worker while
// CDlgUpgradeProgress (dialog 177) shows the copy and, once the new image
// is in place, tells the operator to switch off and on. The logo dialog
// borrows the progress dialog for its own copy.
//
// The image is copied to "\硬盘\ExNK.BIN" first; only a copy as long as its
// source is renamed over "NK.BIN", so a failed or short copy leaves the old
// image, and the controller's data files and parameters (reset for the new
// system) are reset only after that.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "common/ui/dlgcom.h"
#include "common/ui/dlgupgradeprogress.h"
#include "control/workerthread.h"

class QPushButton;
class QTableWidget;

extern WorkerSlot g_upgradeThread;

// The system image files: extension "bin" and the model prefix "VK410",
// both without regard to case.
bool IsSystemImageName(const std::string& name);

// The copy of the worker: `source` to `temp`, then, when the copy is as long
// as the source was, `temp` renamed over `target` (whose folder is made when
// missing). Progress 0..99 goes to `progress` while it copies; true when
// the new image is in place. A failure removes the temporary file and
// leaves the target as it was.
bool CopySystemImage(const std::string& source, const std::string& temp, const std::string& target,
                     const std::function<void(int percent)>& progress);

class CDlgSoftUpdate : public CDlgCom {
 public:
  explicit CDlgSoftUpdate(QWidget* parent = nullptr);
  ~CDlgSoftUpdate() override;
  bool OnInitDialog() override;
  void OnOK() override;

  void OnListDblClick();
  void OnBackToParent();
  void FillImageList(const std::string& folder);
  const std::string& Folder() const { return m_folder; }
  QTableWidget* List() const { return m_list; }
  CDlgUpgradeProgress& Progress() { return m_progress; }

  // What the frame does once the new image is in place: the data files and
  // the parameters reset for the new system. Set by the frame.
  std::function<void()> m_resetForNewSystem;

 private:
  CDlgUpgradeProgress m_progress;
  std::string m_chosen;
  std::string m_folder;
  QTableWidget* m_list;
  QPushButton* m_ok;
  QPushButton* m_cancel;
  QPushButton* m_back;
};
