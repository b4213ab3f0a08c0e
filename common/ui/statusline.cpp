#include "common/ui/statusline.h"

#include <QLabel>

#include "platform/ui/controls.h"

namespace {

// Off the UI thread, queues `fn` to the frame and returns true.
template <class Fn>
bool QueuedToFrame(IStatusFrame* frame, Fn fn) {
  if (plat::IsUiThread()) return false;
  frame->GetSafeHwnd().Post(std::move(fn));
  return true;
}

void SetFieldText(QLabel* field, const QString& text) {
  if (field) field->setText(text);
}

}  // namespace

void ShowStatusMessage(const QString& text, int kind, int level, IStatusFrame* frame) {
  if (!frame) return;
  if (QueuedToFrame(frame, [=] { ShowStatusMessage(text, kind, level, frame); })) return;
  frame->SetMessageKind(kind, level);
  if (kind == 0)
    if (QWidget* icon = frame->GetMessageIcon()) icon->hide();
  SetFieldText(frame->GetMessageStatic(), text);
}

void ShowJogModeText(const QString& text, IStatusFrame* frame) {
  if (!frame) return;
  if (QueuedToFrame(frame, [=] { ShowJogModeText(text, frame); })) return;
  SetFieldText(frame->GetModeStatic(), text);
}

void ShowMachineStateText(const QString& text, IStatusFrame* frame) {
  if (!frame) return;
  if (QueuedToFrame(frame, [=] { ShowMachineStateText(text, frame); })) return;
  SetFieldText(frame->GetRunStateStatic(), text);
}

QColor StatusMessageColor(int kind) {
  if (kind == 0) return QColor(0, 0, 255);
  if (kind == 1) return QColor(255, 0, 0);
  return QColor();
}

void SetInfoBarText(int controlId, const QString& text, IStatusFrame* frame) {
  if (!frame) return;
  if (QueuedToFrame(frame, [=] { SetInfoBarText(controlId, text, frame); })) return;
  // The fields are shown many times a second while a program runs or is
  // simulated, mostly with the text they already have: that is left alone
  // (an edit set again would be laid out and repainted for nothing).
  QWidget* field = plat::GetDlgItem(frame->GetAutoInfoBar(), controlId);
  if (field && plat::GetWindowText(field) != text) plat::SetWindowText(field, text);
}

void SetInfoBarInt(int controlId, int value, IStatusFrame* frame) {
  SetInfoBarText(controlId, FormatInt(value), frame);
}

void SetInfoBarFloat(int controlId, float value, IStatusFrame* frame) {
  SetInfoBarText(controlId, QString::asprintf("%.3f", static_cast<double>(value)), frame);
}

QString FormatFloat(float value, int mode) {
  return QString::asprintf(mode == 3 ? "%.3f" : "%.8f", static_cast<double>(value));
}

QString FormatInt(int value) { return QString::asprintf("%d", value); }
