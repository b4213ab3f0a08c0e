#pragma once
// The status line of the main tool bar (message, manual-mode and
// machine-state fields), the text setters of the automatic information bar
// and the number formatting of displays and lists. Callable from any thread:
// called off the UI thread they queue themselves to the frame (the worker
// rule of platform/ui/msgtarget.h) and return at once.

#include <QColor>
#include <QString>

#include "platform/ui/msgtarget.h"

class QLabel;
class QWidget;

// What these functions need of the main frame; the frame implements it.
class IStatusFrame {
 public:
  virtual ~IStatusFrame() = default;
  // The main tool bar's fields.
  virtual QLabel* GetMessageStatic() = 0;
  virtual QWidget* GetMessageIcon() = 0;
  virtual QLabel* GetModeStatic() = 0;
  virtual QLabel* GetRunStateStatic() = 0;
  // Records the kind of the shown message (the tool bar colours the text by
  // it, see StatusMessageColor) and its level.
  virtual void SetMessageKind(int kind, int level) = 0;
  // The automatic information bar (its controls carry their ids).
  virtual QWidget* GetAutoInfoBar() = 0;
  // The frame's handle, through which worker threads reach it.
  virtual plat::MsgTargetRef GetSafeHwnd() const = 0;
};

// Shows a status message: kind 0 a notice (blue; also hides the icon beside
// the message), 1 an alarm or error (red; the icon is left as it is); an
// empty text clears the message. Nothing happens with a null frame.
void ShowStatusMessage(const QString& text, int kind, int level, IStatusFrame* frame);
// The manual-mode and machine-state fields; nothing with a null frame.
void ShowJogModeText(const QString& text, IStatusFrame* frame);
void ShowMachineStateText(const QString& text, IStatusFrame* frame);
// The colour of a message of a kind: blue for 0, red for 1, invalid (the
// default colour) for others.
QColor StatusMessageColor(int kind);

// Writes into a control of the automatic information bar: "%d", "%.3f" of a
// single-precision value, or the text unchanged.
void SetInfoBarInt(int controlId, int value, IStatusFrame* frame);
void SetInfoBarFloat(int controlId, float value, IStatusFrame* frame);
void SetInfoBarText(int controlId, const QString& text, IStatusFrame* frame);

// "%.3f" for mode 3, "%.8f" for every other mode.
QString FormatFloat(float value, int mode);
QString FormatInt(int value);
