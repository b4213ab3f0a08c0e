#pragma once
// Controls by id: a dialog's controls carry the numbers the screens use for
// them, and window texts are set and read the same way whatever the control.
//
//   auto* edit = new QLineEdit(this);
//   plat::SetDlgCtrlID(edit, 1357);
//   plat::SetDlgItemText(this, 1357, text);

#include <QSize>
#include <QString>

class QLabel;
class QWidget;

namespace plat {

void SetDlgCtrlID(QWidget* ctrl, int id);
// Gives a new control its id and returns it.
template <class W>
W* Ctrl(W* w, int id) {
  SetDlgCtrlID(w, id);
  return w;
}
// 0 when the widget has no id.
int GetDlgCtrlID(const QWidget* ctrl);
// The descendant of `parent` with that id, or null.
QWidget* GetDlgItem(const QWidget* parent, int id);
template <class T>
T* GetDlgItemAs(const QWidget* parent, int id) {
  return dynamic_cast<T*>(GetDlgItem(parent, id));
}

// The text of a window: a label's, edit's or button's text, a group box's
// title, a window's caption (any other widget keeps it as its window title).
void SetWindowText(QWidget* w, const QString& text);
QString GetWindowText(const QWidget* w);
// False when there is no control with that id.
bool SetDlgItemText(const QWidget* parent, int id, const QString& text);
QString GetDlgItemText(const QWidget* parent, int id);

// Puts a text into a label so that all of it shows: lines break between
// words (or inside a word too long for a line), "\n" is kept, and the label
// gets as wide as its widest given line and then wider, up to maxWidth,
// before it gets taller. Returns the size the label needs, at least minSize;
// the caller places the label and sizes its window to it.
QSize FitLabelText(QLabel* label, const QString& text, const QSize& minSize, int maxWidth);

// The colour type of a control (CTLCOLOR_EDIT, CTLCOLOR_STATIC, ...): edits
// that can be typed into are edits; read-only edits, labels, check boxes and
// radio buttons are statics.
int CtlColorTypeOf(const QWidget* w);

}  // namespace plat
