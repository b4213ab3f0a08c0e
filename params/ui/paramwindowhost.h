#pragma once
// What the parameter window and its dialogs need of the main frame. The
// frame hands an implementation to the window when it opens it; tests give
// their own. Qt-free, so that the effects of a change can be tested without
// a window.

#include <functional>
#include <string>

#include "common/runstate.h"

class CSysParam;

class IParamHost {
 public:
  virtual ~IParamHost() = default;

  virtual CSysParam& Params() = 0;
  // The run state of the run controller.
  virtual RunState GetRunState() const = 0;
  // Asks the frame for the restart confirmation (posted; the frame asks the
  // operator after the window has closed).
  virtual void RequestRestart() = 0;

  // Hands the motion driver the setting that parameter `number` feeds (the
  // frame asks the control core, which knows which setting that is and
  // which values it takes); a number that feeds none sends nothing.
  virtual void SendParameter(int number) = 0;
  // Hands the driver the file-protection digits as they stand.
  virtual void SendFilePassword() = 0;

  // What an accepted value changes elsewhere in the program.
  virtual void EnableCycleButtons(bool enable) = 0;
  virtual void EnableZAxisCount(int count) = 0;
  // The Vietnamese language command's enable bit.
  virtual void EnableVietnameseCommand(bool enable) = 0;
  // True while the operation bar shows the manual page.
  virtual bool IsManualPageShown() const = 0;
  // A value field of the automatic information bar.
  virtual void ShowInfoBarValue(int controlId, float value) = 0;
  // The multi-Z option's value at the last OK of a value dialog.
  virtual void SetMultiZBeforeEdit(int value) = 0;
  // The interpreter's copy of "arc I, J, K incremental".
  virtual void SetArcIjkIncremental(bool incremental) = 0;
  // Runs a restore of the whole parameter set only on a machine that
  // nothing drives; false (restore not run) otherwise.
  virtual bool RestoreWhileIdle(const std::function<void()>& restore) {
    if (GetRunState() != RunState::Idle) return false;
    restore();
    return true;
  }
};

// Message ids of the parameter windows.
inline constexpr int kMsgNotIdle = 40356;
inline constexpr int kYesTextId = 40083;
inline constexpr int kNoTextId = 40084;
