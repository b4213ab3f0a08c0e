#pragma once
// The bars of the main window: title and clock, menu bar, main tool bar,
// automatic information bar, operation bar (mode tabs), lower tab bar
// (window tabs) and the go-to bar. Controls carry the ids the rest of the
// program writes into. The information bar and the go-to bar are here; the
// others have a file each.

#include <QWidget>
#include <atomic>
#include <functional>

#include "platform/ui/dialog.h"
#include "platform/ui/msgtarget.h"
#include "screens/maintoolbar.h"
#include "screens/menubar.h"
#include "screens/tabbars.h"
#include "screens/titlebar.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;

// Dialog bar 136: coordinates, line, feed, spindle speed, pieces, times.
class CAutoInfoBar : public QWidget {
 public:
  explicit CAutoInfoBar(QWidget* parent);
  void EnableCycleButtons(bool enable);
  void SetFeedOverride(int percent);
  int FeedOverride() const;
  void SetG00FixedSpeedCheck(bool on);
  void ShowHomedMarks(bool x, bool y, bool z);
  void SetSpindleButton(const QString& text, bool pressed);
  // The work origin of all axes or of one at the current position, the
  // tool offsets and the Z of all tools: least stand-ins (they do nothing
  // yet) that the hot keys call; the operator screens fill them.
  void OnSetOriginXYZ();
  void OnSetOriginX();
  void OnSetOriginY();
  void OnSetOriginZ();
  void OnSetOriginXY();
  void OnSetToolOffsetX();
  void OnSetToolOffsetY();
  void OnSetAllToolsZ();

 private:
  QSlider* m_feedSlider;
  QCheckBox* m_g00;
  QPushButton* m_spindle;
};

// Set while the go-to bar's move thread exists.
extern std::atomic<bool> g_hGotoThread;
// The tool chosen in the tool choice of an .eng program (g_engToolChosen
// tells that one was chosen).
extern std::atomic<bool> g_engToolChosen;
extern std::atomic<int> g_engTool;

// Dialog 202: the go-to-position bar; field 1424 takes X.
class CDlgGotoPos : public plat::CDialog {
 public:
  explicit CDlgGotoPos(QWidget* parent);
};
