#pragma once
// The base of the program's dialogs: its own title bar (a blue bar, the
// caption in white, a red close box), the same control colours everywhere,
// dragging by a strip at the top, closing by the close box, and the
// process-wide dialog state that the main frame reads.

#include <QBrush>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <memory>

#include "platform/ui/dialog.h"

namespace plat {
class ScreenFrame;
}

// Number of program dialogs (this base, the message box, the message dialog)
// that are open as windows of their own; non-zero while any is. The main
// frame blocks the external start button and the hot keys while it is
// non-zero. Counting (rather than a flag that every dialog clears) keeps the
// block on while an outer dialog is still open after an inner one has
// closed. A dialog object that merely exists (a member kept for later)
// does not count.
extern int g_dialogOpen;

// Counts its dialog in g_dialogOpen from the moment it is shown as a window
// of its own until it is hidden or destroyed.
class CDialogOpenCount : public QObject {
 public:
  explicit CDialogOpenCount(QWidget* dialog);
  ~CDialogOpenCount() override;
  // The dialog counts no longer, from now until it is gone (a modeless
  // dialog that stays open while the machine runs what it started).
  void Release();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Count(bool open);
  bool m_counted = false;
  bool m_released = false;
};
// While set, the close box does not close the dialog. Cleared again by the
// destructor of every dialog of this base.
extern unsigned char g_closeBoxLocked;
// While set, title bars are drawn without the close box.
extern unsigned char g_hideCloseButton;
// The bold interface font ("MS Sans Serif", height 17, weight 700) of dialog
// captions and message texts; made by CreateUiFont.
extern QFont g_uiFont;
void CreateUiFont();

// Dialog ids and colours of the base.
inline constexpr COLORREF kDlgFaceColor = 0xF7F7F7;
inline constexpr COLORREF kDlgEditColor = 0xFFFFFF;
inline constexpr int kTitleBarBitmap = 147;
inline constexpr int kCloseBoxBitmap = 233;

class CDlgCom : public plat::CDialog {
 public:
  CDlgCom(int templateId, QWidget* parent);
  ~CDlgCom() override;

  int TemplateId() const { return m_templateId; }
  // The dialog stays open but no longer counts in g_dialogOpen, so the hot
  // keys and the start button work while it is shown.
  void StopCountingAsOpen();

  // Paints the title bar (bitmap 147 over the top 25 pixels, the close box
  // unless g_hideCloseButton, the caption) and records the close box's hit
  // rectangle. Runs on every paint of the window and after every move.
  void DrawTitleBar(QPainter& dc);
  void DrawCaption(QPainter& dc) override { DrawTitleBar(dc); }

  // White for edits, the 0xF7F7F7 face for every other control and the
  // dialog itself. Derived dialogs that want other colours override it.
  QBrush OnCtlColor(QWidget* ctrl, int ctlType) override;

  // A press on the close box arms it and a release anywhere closes the
  // dialog (unless g_closeBoxLocked); a press elsewhere in the top 35 pixels
  // starts a drag, shown by a focus frame at the window's place, and the
  // release moves the window by the distance the mouse went.
  void OnLButtonDown(UINT flags, const QPoint& point) override;
  void OnMouseMove(UINT flags, const QPoint& point) override;
  void OnLButtonUp(UINT flags, const QPoint& point) override;
  // Shows a focus frame at a screen rectangle (empty rectangle: removes it).
  void DrawDragFrame(const QRect& screenRect);

  // The narrowest window whose title bar shows the whole caption clear of
  // the close box; dialogs sized to their texts take it into account.
  int TitleBarMinWidth() const;

  // Empty until the bar has been drawn with the close box.
  QRect CloseBoxRect() const { return m_closeBoxRect; }
  bool IsDragging() const { return m_dragging != 0; }
  bool IsCloseArmed() const { return m_closeArmed; }

 private:
  int m_templateId;
  CDialogOpenCount* m_openCount;
  QRect m_closeBoxRect;
  QPoint m_lastDragPoint;
  QPoint m_lastMousePos;
  int m_dragging = 0;
  bool m_closeArmed = false;
  QRect m_dragRect;
  QRect m_titleStrip;
  QBrush m_faceBrush;
  QBrush m_editBrush;
  std::unique_ptr<plat::ScreenFrame> m_dragFrame;
};

class QTableWidget;
// The list of a dialog that picks one file (control `id`): one column as
// wide as the list, whole rows chosen one at a time, grid lines, no row
// numbers, nothing edited in place.
QTableWidget* MakeFileChoiceList(QWidget* parent, int id);
