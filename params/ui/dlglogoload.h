#pragma once
// The logo loading dialog (dialog 195), opened by the password dialog after
// a correct manufacturer password: the bitmaps of the stick's root folder;
// "Load title LOGO" or "Load startup LOGO" copies the chosen one, on a
// worker while the progress popup shows the copy, over the title picture
// (shown at once by the title bar) or the start-up picture (shown by the
// splash at the next start). A file that does not decode as a bitmap is
// refused before anything is replaced, and the copy replaces the old
// picture only once it is whole.

#include <atomic>
#include <string>

#include "common/ui/dlgcom.h"
#include "common/ui/dlgupgradeprogress.h"
#include "common/ui/usbsearch.h"

class QPushButton;
class QTableWidget;

// 1 the title picture, 0 the start-up picture.
extern std::atomic<int> g_logoKind;
// Set while the logo copy runs.
extern std::atomic<bool> g_logoThread;

// The picture files: the title picture and the start-up picture of the data root.
std::string GetStartBitmapPath();

// The copy of the logo worker: checks that `source` decodes as a bitmap,
// then copies it over `target` (the old picture stays until the copy is
// whole), reporting 0..100 to g_logoProgress. 0 done; otherwise the id of
// the message that says why not.
int CopyLogoPicture(const std::string& source, const std::string& target);

class CDlgLogoLoad : public CDlgCom {
 public:
  explicit CDlgLogoLoad(QWidget* parent = nullptr);
  ~CDlgLogoLoad() override;
  bool OnInitDialog() override;

  void OnLoadTitleLogo() { Load(1); }
  void OnLoadStartLogo() { Load(0); }
  QTableWidget* List() const { return m_list; }
  // The stick search that fills the list runs.
  bool SearchingStick() const { return m_usbSearch.IsRunning(); }
  CDlgUpgradeProgress& Progress() { return m_progress; }

 private:
  void Load(int kind);
  void FillBitmapList(const std::string& root);

  std::string m_chosen;
  CDlgUpgradeProgress m_progress;
  QTableWidget* m_list;
  QPushButton* m_title;
  QPushButton* m_start;
  QPushButton* m_cancel;
  CUsbSearch m_usbSearch{GetSafeHwnd()};
};
