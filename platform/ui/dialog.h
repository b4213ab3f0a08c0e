#pragma once
// Dialogs: modal ones run with DoModal, modeless ones and pages with Create.
//
//   class CDlgExample : public plat::CDialog {
//    public:
//     explicit CDlgExample(QWidget* parent) : CDialog(parent) {
//       resize(DlgUnits(0, 0, 150, 60).size());          // the template's size
//       m_ok = new QPushButton(this);
//       m_ok->setGeometry(DlgUnits(20, 40, 50, 14));
//       connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
//     }
//     bool OnInitDialog() override { ...fill the controls...; return true; }
//   };
//   CDlgExample dlg(this);
//   if (dlg.DoModal() == IDOK) ...
//
// A top-level dialog has no window-manager frame (the panel has none): the
// platform draws its caption, a bar kCaptionHeight pixels high at the top of
// the window with the window title and a close box; a press on the close box
// closes the dialog (IDCANCEL) and a press elsewhere on the bar drags it.
// Controls are placed below the bar (DlgUnits does that). Derived dialogs may
// draw their own bar (DrawCaption) and handle the mouse themselves
// (OnLButtonDown, OnMouseMove, OnLButtonUp; points in window coordinates).
//
// A dialog used as a page or bar (Create with a parent page) has no caption;
// such a dialog places its controls in OnInitDialog, after Create has made it
// a child, since DlgUnits counts the caption only for windows.
//
// Enter runs OnOK (or clicks the default button), Escape and the close box
// run OnCancel; EndDialog(n) ends DoModal with n. WM_CLOSE sent to the
// dialog's message target (Msg()) closes it like the close box. When DoModal
// returns, the window that had the keyboard focus before has it again.
//
// A page or bar never ends on a key: Enter and Escape do nothing there, and
// Enter does not press its buttons either (Space still does). A page that
// gives Enter a meaning handles it in its own keyPressEvent, or in the
// control that has the focus (a QLineEdit's returnPressed).

#include <QBrush>
#include <QDialog>

#include "platform/ui/msgtarget.h"
#include "platform/ui/wintypes.h"

namespace plat {

class CDialog : public QDialog {
 public:
  static constexpr int kCaptionHeight = 25;

  explicit CDialog(QWidget* parent = nullptr);
  ~CDialog() override;

  // Runs OnInitDialog (once), shows the dialog modally and returns the
  // EndDialog result: IDOK, IDCANCEL or another number.
  int DoModal();
  // Modeless: runs OnInitDialog (once). With a parent page the dialog becomes
  // a child window of it (a page or bar, without caption); show it yourself.
  bool Create(QWidget* parentPage = nullptr);
  void EndDialog(int result);

  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  // The colour of a control (and, with CTLCOLOR_DLG, of the dialog's face):
  // a brush, or Qt::NoBrush for the framework's colours. Applied to the
  // controls when the dialog is shown (ApplyCtlColors to apply it again).
  virtual QBrush OnCtlColor(QWidget* ctrl, int ctlType);
  void ApplyCtlColors();

  // The caption bar; the platform's own look unless a dialog draws its own.
  virtual void DrawCaption(QPainter& dc);
  // Mouse handlers for the left button, in window coordinates.
  virtual void OnLButtonDown(UINT flags, const QPoint& point);
  virtual void OnMouseMove(UINT flags, const QPoint& point);
  virtual void OnLButtonUp(UINT flags, const QPoint& point);

  MsgTarget& Msg() { return m_msg; }
  MsgTargetRef GetSafeHwnd() const { return m_msg.Ref(); }

  bool HasCaption() const { return isWindow(); }
  int CaptionHeight() const { return HasCaption() ? kCaptionHeight : 0; }
  // The area below the caption.
  QRect ClientRect() const;
  // A rectangle of the dialog's template (dialog units of the template font:
  // 1 x unit 1.5 pixels, 1 y unit 1.625 pixels) in window pixels, below the
  // caption.
  QRect DlgUnits(int x, int y, int cx, int cy) const;
  // The close box of the platform's caption.
  QRect CaptionCloseRect() const;

 protected:
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void InitOnce();
  // Pages and bars: Enter on a focused button of theirs does not press it.
  void KeepButtonsFromEnter();
  static void RestoreFocus(QWidget* focus, QWidget* active);

  MsgTarget m_msg;
  bool m_initialised = false;
  // The platform caption's own mouse state.
  bool m_closePressed = false;
  bool m_captionDrag = false;
  QPoint m_dragStart;      // global position of the press
  QPoint m_dragWindowPos;  // window position at the press
};

// Mouse flags of a Qt event (MK_LBUTTON, MK_SHIFT, MK_CONTROL, ...).
UINT MouseFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);

}  // namespace plat
