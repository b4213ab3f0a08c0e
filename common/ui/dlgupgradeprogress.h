#pragma once
// The progress popup of a software upgrade and of a logo load (dialog 177):
// a red text, a bar and a picture, no buttons; neither Enter nor Escape
// closes it. In upgrade mode it follows g_upgradeProgress: copying, then
// writing, then (once the new image is in place) the finished text, or the
// failure; it stays until the machine is switched off. In logo mode its bar
// follows g_logoProgress and it closes when the copy asks it to.

#include <atomic>
#include <functional>

#include "platform/ui/dialog.h"

class QLabel;
class QProgressBar;

inline constexpr int kUpgradeFailed = 555;

// 0..100 while and after the copy (100 only once the image is in place);
// kUpgradeFailed for a failed copy. Written by the copy worker.
extern std::atomic<int> g_upgradeProgress;
// 1 the progress dialog shows the upgrade, 0 a logo load.
extern std::atomic<int> g_upgradeMode;
// The logo copy's progress 0..100.
extern std::atomic<int> g_logoProgress;

class CDlgUpgradeProgress : public plat::CDialog {
 public:
  explicit CDlgUpgradeProgress(QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnTimer();
  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;

  // Upgrade mode: runs once on the UI thread when the copy has put the new
  // image in place, before the finished text shows.
  std::function<void()> m_onUpgraded;
  // Logo mode: set (from any thread) when the copy has ended; the dialog
  // closes at its next tick, also when it was set before the dialog showed.
  std::atomic<bool> m_closeRequested{false};

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void SetText(const QString& text);

  QLabel* m_text;
  QProgressBar* m_bar;
  QLabel* m_picture;
  bool m_failedShown = false, m_copyingShown = false, m_writingShown = false, m_finishedShown = false;
};
