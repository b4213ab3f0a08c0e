#pragma once
// Small helpers the operator screens share.

#include <QString>
#include <functional>
#include <QWidget>

#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "control/interlock.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class IMotionFrame;

namespace screenutil {

using lang::Text;

using plat::Ctrl;

// The face of the menus and pages, and the menus' highlighted entry.
inline constexpr COLORREF kFace = 0xF7F7F7, kHighlight = 0xC8B496;

// A value as the screens show it: three decimals.
inline QString Shown(float v) { return QString::asprintf("%.3f", v); }

// OK (IDOK) and Cancel (IDCANCEL) of a dialog, 50 x 14 template units each,
// 12 apart, side by side in the middle of a dialog `width` units wide at
// template units y; they run the dialog's OnOK and OnCancel. `font` (may be
// null) is set on both.
void OkCancelButtons(plat::CDialog* dlg, int width, int y, const QFont* font, int okText = 40674,
                     int cancelText = 40675);

// The notice box with a text of the string table.
void Notice(QWidget* parent, int textId);

// The numbered confirmation dialog; true on OK.
bool Confirm(QWidget* parent, int number);

// True, with the refusal's notice on the status line (when it has one),
// unless the control core lets `action` start now.
bool RefusedUnlessIdle(IMotionFrame& frame, MachineAction action);

// The operator's change of a work origin or offset, made after the
// questions: runs `change` with the machine held, only while the machine is
// idle, not simulating and driven by nothing else; otherwise the "not
// idle" notice and nothing written or sent. False when refused.
bool ChangeFrameIfIdle(IMotionFrame& frame, const std::function<void()>& change);

}  // namespace screenutil
