#pragma once
// Small helpers the operator screens share.

#include <QString>
#include <QWidget>

#include "common/langstr.h"
#include "platform/ui/controls.h"

namespace screenutil {

// A text of the string table in the current language.
inline QString Text(int id) { return QString::fromStdString(LangStr(id)); }

// Gives a new control its id and returns it.
template <class W>
W* Ctrl(W* w, int id) {
  plat::SetDlgCtrlID(w, id);
  return w;
}

// The notice box with a text of the string table.
void Notice(QWidget* parent, int textId);

// The numbered confirmation dialog; true on OK.
bool Confirm(QWidget* parent, int number);

}  // namespace screenutil
