#pragma once
// The go-to bar (dialog 202): three fields X, Y and Z; Enter in one of them
// moves the machine to the typed work coordinates on the go-to worker,
// Z up before X/Y travel and Z down after it. The worker reaches the frame
// only through IMotionFrame, so every window change runs on the UI thread.

#include <QString>
#include <atomic>
#include <functional>

#include "control/workerslots.h"
#include "platform/ui/dialog.h"

class QLineEdit;
// The common stop asks a go-to move to end.
extern std::atomic<bool> g_gotoStopRequest;
// The targets in work coordinates of X, Y and Z1.
extern std::atomic<float> g_gotoTargetX, g_gotoTargetY, g_gotoTargetZ;

inline constexpr UINT WM_GOTO_START = WM_USER + 161;

// What a go-to field holds: nothing (the axis stays), a number, or a text
// that is refused (no number, or longer than 11 characters).
enum class GotoEntry { Empty, Number, Refused };
GotoEntry ReadGotoEntry(const QString& text, float* value);

class CDlgGotoPos : public plat::CDialog {
 public:
  explicit CDlgGotoPos(QWidget* parent);
  bool OnInitDialog() override;
  // Reads the targets and starts the worker (the Enter of a field).
  void OnGotoStart();
  QLineEdit* Edit(int id) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;

 private:
  bool Refuse(int textId, const QString& prefix = QString());
};

// The worker's body: locks the operator out, moves and restores the idle
// controls. Runs on its own thread.
void GotoPosThread();
