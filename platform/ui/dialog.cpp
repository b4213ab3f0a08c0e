/*
 * Runs dialogs on top of QDialog, either as frameless windows that draw and drag their own caption
 * or as child pages without one; isWindow() decides which. DoModal, Create and the show event all
 * pass through InitOnce, so whichever comes first sets up the controls. Qt's mouse events are
 * turned into the virtual left-button and move handlers, which share the close-box and drag flags
 * from press to release. Escape, the close box and WM_CLOSE lead a visible dialog to OnCancel, and
 * from there to EndDialog unless a derived dialog overrides it.
 */
#include "platform/ui/dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

namespace plat {

UINT MouseFlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  UINT f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
  if (mods & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

CDialog::CDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setMouseTracking(true);
  m_msg.OnMessage(WM_CLOSE, [this](WPARAM, LPARAM) {
    close();
    return LRESULT(0);
  });
}

CDialog::~CDialog() { m_msg.Close(); }

// The flag is set before the call, so an OnInitDialog that shows the dialog does not start itself
// again through showEvent. The value OnInitDialog returns is not looked at.
void CDialog::InitOnce() {
  if (m_initialised) return;
  m_initialised = true;
  OnInitDialog();
}

int CDialog::DoModal() {
  InitOnce();
  setResult(IDCANCEL);
  // The keys go back where they went before the dialog: without this the
  // window under it stays inactive until it is clicked, and the hot keys
  // reach nobody.
  QPointer<QWidget> focus = QApplication::focusWidget();
  // QPointer turns null if the widget is destroyed while the dialog runs, so RestoreFocus gets
  // null and not a dangling pointer.
  QPointer<QWidget> active = QApplication::activeWindow();
  const int result = exec();
  RestoreFocus(focus, active);
  return result;
}

// The window of the focused widget wins; the active window counts only when nothing had the focus.
// A window hidden in the meantime is left alone, and a widget now hidden or disabled gets no focus
// although its window is activated.
void CDialog::RestoreFocus(QWidget* focus, QWidget* active) {
  QWidget* window = focus ? focus->window() : active;
  if (!window || !window->isVisible()) return;
  window->activateWindow();
  if (focus && focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::ActiveWindowFocusReason);
}

bool CDialog::Create(QWidget* parentPage) {
  // Qt::Widget drops the window flags, so HasCaption turns false. This has to come before
  // InitOnce, or DlgUnits in OnInitDialog would still add the caption's 25 pixels.
  if (parentPage) setParent(parentPage, Qt::Widget);
  InitOnce();
  return true;
}

void CDialog::KeepButtonsFromEnter() {
  if (isWindow()) return;
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
}

void CDialog::EndDialog(int result) { done(result); }

QBrush CDialog::OnCtlColor(QWidget*, int) { return QBrush(Qt::NoBrush); }

void CDialog::ApplyCtlColors() {
  for (QWidget* w : findChildren<QWidget*>()) {
    // Widgets deeper down count only with an id of their own; this leaves out the inner parts of
    // composite controls, such as a scroll area's viewport.
    if (w->parentWidget() != this && GetDlgCtrlID(w) == 0) continue;
    const int type = CtlColorTypeOf(w);
    const QBrush brush = OnCtlColor(w, type);
    if (brush.style() == Qt::NoBrush) continue;
    QPalette pal = w->palette();
    if (type == CTLCOLOR_EDIT || type == CTLCOLOR_LISTBOX ||
        (type == CTLCOLOR_STATIC && w->inherits("QAbstractScrollArea")) || w->inherits("QLineEdit") ||
        w->inherits("QAbstractSpinBox"))
      pal.setBrush(QPalette::Base, brush);
    pal.setBrush(QPalette::Window, brush);
    w->setPalette(pal);
  }
}

QRect CDialog::ClientRect() const {
  return QRect(0, CaptionHeight(), width(), std::max(0, height() - CaptionHeight()));
}

// Rounds each value on its own: DlgUnits(20, 40, 50, 14) in a window gives x 30, y 65 + 25 = 90,
// width 75 and height 23 (22.75 rounded). In a page y stays 65.
QRect CDialog::DlgUnits(int x, int y, int cx, int cy) const {
  auto px = [](int v) { return static_cast<int>(std::lround(v * 1.5)); };
  auto py = [](int v) { return static_cast<int>(std::lround(v * 1.625)); };
  return QRect(px(x), py(y) + CaptionHeight(), px(cx), py(cy));
}

QRect CDialog::CaptionCloseRect() const { return QRect(width() - 25, 3, 21, 19); }

void CDialog::DrawCaption(QPainter& dc) {
  const int w = width();
  QLinearGradient bar(0, 0, w, 0);
  bar.setColorAt(0.0, QColor(10, 36, 106));
  bar.setColorAt(1.0, QColor(90, 130, 200));
  dc.fillRect(QRect(0, 0, w, kCaptionHeight), bar);
  const QRect box = CaptionCloseRect();
  dc.fillRect(box, QColor(212, 208, 200));
  Draw3dRect(dc, box, RGB(255, 255, 255), RGB(64, 64, 64));
  dc.setPen(QPen(QColor(0, 0, 0), 2));
  const QRect x = box.adjusted(6, 5, -6, -5);
  dc.drawLine(x.topLeft(), x.bottomRight());
  dc.drawLine(x.topRight(), x.bottomLeft());
  QFont font = dc.font();
  font.setBold(true);
  dc.setFont(font);
  dc.setPen(Qt::white);
  DrawText(dc, windowTitle(), QRect(6, 0, box.left() - 8, kCaptionHeight),
           DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CDialog::OnLButtonDown(UINT, const QPoint& point) {
  if (!HasCaption() || point.y() >= kCaptionHeight) return;
  if (CaptionCloseRect().contains(point)) {
    m_closePressed = true;
    return;
  }
  m_captionDrag = true;
  // Global coordinates, because the window moves under the pointer during the drag and window
  // coordinates would shift with it.
  m_dragStart = mapToGlobal(point);
  m_dragWindowPos = pos();
}

void CDialog::OnMouseMove(UINT, const QPoint& point) {
  if (m_captionDrag) move(m_dragWindowPos + (mapToGlobal(point) - m_dragStart));
}

void CDialog::OnLButtonUp(UINT, const QPoint& point) {
  // Press and release must both fall in the box, so sliding off it cancels. close() reaches
  // OnCancel through QDialog's close event and reject().
  const bool close = m_closePressed && CaptionCloseRect().contains(point);
  m_closePressed = false;
  m_captionDrag = false;
  if (close) this->close();
}

void CDialog::keyPressEvent(QKeyEvent* e) {
  const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
  if (!isWindow() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape)) {
    // A page or bar is no dialog: it never ends, and the keys stop here.
    // A page that gives Enter a meaning takes it before (its own key
    // handling or that of the control with the focus).
    e->accept();
    return;
  }
  if (plain && e->key() == Qt::Key_Escape) {
    OnCancel();
    return;
  }
  if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    // The default button (or the button with the focus) answers Enter;
    // without one the dialog takes it as OK.
    for (QPushButton* b : findChildren<QPushButton*>()) {
      if (b->isDefault() && b->isVisible()) {
        // A disabled default button still uses up the key: OnOK does not run in its place.
        if (b->isEnabled()) b->click();
        return;
      }
    }
    OnOK();
    return;
  }
  QDialog::keyPressEvent(e);
}

void CDialog::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  const QBrush face = OnCtlColor(this, CTLCOLOR_DLG);
  dc.fillRect(rect(), face.style() == Qt::NoBrush ? palette().brush(QPalette::Window) : face);
  if (HasCaption()) DrawCaption(dc);
}

void CDialog::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QDialog::mousePressEvent(e);
  OnLButtonDown(MouseFlagsOf(e->buttons(), e->modifiers()), e->position().toPoint());
}

void CDialog::mouseMoveEvent(QMouseEvent* e) {
  OnMouseMove(MouseFlagsOf(e->buttons(), e->modifiers()), e->position().toPoint());
}

void CDialog::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QDialog::mouseReleaseEvent(e);
  OnLButtonUp(MouseFlagsOf(e->buttons(), e->modifiers()), e->position().toPoint());
}

void CDialog::moveEvent(QMoveEvent* e) {
  QDialog::moveEvent(e);
  if (HasCaption()) update(QRect(0, 0, width(), kCaptionHeight));
}

void CDialog::showEvent(QShowEvent* e) {
  // A dialog shown without DoModal or Create is set up here. Colours and button settings follow,
  // since OnInitDialog may add controls, and are renewed at each show.
  InitOnce();
  ApplyCtlColors();
  KeepButtonsFromEnter();
  QDialog::showEvent(e);
}

}  // namespace plat
