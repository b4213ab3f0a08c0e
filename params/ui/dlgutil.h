#pragma once
// Small helpers the parameter dialogs share.

#include <QString>
#include <span>
#include <QWidget>
#include <string>

#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

class CDlgCom;
class QLabel;
class QPushButton;

namespace paramui {

using lang::Text;

using plat::Ctrl;

// The operator's notice box (through the UI sink, so that a window-less
// caller and the tests get it the same way).
void ShowNotice(const std::string& text);
inline void ShowNotice(int textId) { ShowNotice(LangStr(textId)); }

// The numbered confirmation dialog; true on OK.
bool AskMessage(int number, QWidget* parent);

// OK (id 1, the default button) and Cancel (id 2) of a dialog, with their
// texts, each running the dialog's handler.
void MakeOkCancel(plat::CDialog* dlg, QPushButton** ok, QPushButton** cancel);

// OK and Cancel side by side in the middle of a dialog `width` wide, from
// `top` down; returns the height the dialog needs below them.
int PlaceOkCancel(QPushButton* ok, QPushButton* cancel, int width, int top);

// Labels with their fields beside them, one row each, OK and Cancel below;
// the fields at least `minFieldWidth` wide. Sizes the dialog.
void LayOutForm(CDlgCom* dlg, std::span<QLabel* const> labels, std::span<QWidget* const> fields, int minFieldWidth,
                QPushButton* ok, QPushButton* cancel);

// In language 2 the labels and buttons take the bold interface font.
void UseUiFontInVietnamese(std::initializer_list<QWidget*> controls);

}  // namespace paramui
