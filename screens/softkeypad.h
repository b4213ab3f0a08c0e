#pragma once
// The on-screen keypad of the touch panel: digits, point, minus, Backspace,
// Tab and Enter, typed into the window that has the keyboard focus, as the
// panel's own keys are. It never takes the focus itself and stays usable
// while a dialog is open, so that the fields of a dialog can be filled on a
// panel without a keyboard. The soft-keypad entry of the menu shows and
// hides it.

#include <QWidget>

class QPushButton;

class CSoftKeypad : public QWidget {
 public:
  explicit CSoftKeypad(QWidget* owner);

  // Shows it in the lower right corner of the owner's screen, or hides it.
  void ShowKeypad(bool show);
  // The key of a label ("7", ".", "Enter", ...), null for none.
  QPushButton* Key(const QString& label) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // A modal dialog shuts out every window but its own: while one is open
  // the keypad belongs to it, and goes back to the owner when it closes.
  void FollowModalDialog();
  void MoveTo(QWidget* host);
  void PlaceAtCorner();

  QWidget* m_owner;
  bool m_wanted = false;
};
