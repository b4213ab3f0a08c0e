#include "view/dlgview.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include "common/langstr.h"
#include "common/ui/langtext.h"
#include "common/ui/ownerdraw.h"
#include "common/ui/ownerdrawmenu.h"
#include "platform/system/timing.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "view/tracksurfaces.h"
#include "view/viewmath.h"
#include "view/viewproperty.h"
#include "view/viewstate.h"

namespace {

using lang::Text;

// Vietnamese captions are bold and a little larger.
constexpr int kVietnamese = 2;
constexpr int kBoldGrowX = 15, kBoldGrowY = 5;

// The menu texts, in menu order: zoom in, zoom out, centre, clear, properties.
constexpr int kMenuTextIds[5] = {42441, 42442, 42443, 42444, 42445};

}  // namespace

// ---- dlgview ----

dlgview::dlgview(CTrackView& view, QWidget* parent) : QWidget(parent), m_view(view) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  BuildMenu();
  m_msg.OnMessage(WM_COMMAND, [this](WPARAM id, LPARAM) {
    switch (static_cast<UINT>(id)) {
      case kZoomIn:
      case kZoomInEn: OnZoomIn(); break;
      case kZoomOut:
      case kZoomOutEn: OnZoomOut(); break;
      case kCentre:
      case kCentreEn: OnCentre(); break;
      case kClear:
      case kClearEn: OnClearScreen(); break;
      case kProperties: OnProperties(); break;
      default: break;
    }
    return LRESULT(0);
  });
  m_view.SetHost(this);
}

dlgview::~dlgview() { m_msg.Close(); }

void dlgview::BuildMenu() {
  const bool english = g_language == 1;
  const UINT ids[5] = {english ? kZoomInEn : kZoomIn, english ? kZoomOutEn : kZoomOut, english ? kCentreEn : kCentre,
                       english ? kClearEn : kClear, kProperties};
  plat::CMenu* menu;
  if (g_language == kVietnamese) {
    m_ownerDrawMenu = std::make_unique<COwnerDrawMenu>(this);
    menu = m_ownerDrawMenu.get();
  } else {
    m_menu = std::make_unique<plat::CMenu>(this);
    menu = m_menu.get();
  }
  for (int i = 0; i < 3; ++i) menu->AppendMenu(MF_STRING, ids[i], Text(kMenuTextIds[i]));
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, ids[3], Text(kMenuTextIds[3]));
  if (m_ownerDrawMenu) {
    // The Vietnamese menu has no colour item.
    m_ownerDrawMenu->LoadFromMenu(m_ownerDrawMenu.get());
    return;
  }
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, ids[4], Text(kMenuTextIds[4]));
}

plat::CMenu* dlgview::PopupMenu() const {
  return m_ownerDrawMenu ? static_cast<plat::CMenu*>(m_ownerDrawMenu.get()) : m_menu.get();
}

void dlgview::Present() {
  if (m_repaintQueued.exchange(true)) return;
  m_msg.Ref().Post([this] { RepaintWhenDue(); });
}

void dlgview::RepaintWhenDue() {
  // A simulation presents after every batch, hundreds of times a second,
  // where a screen shows some sixty frames: a repaint within a frame period
  // of the last paint waits for the period's end. What it then paints is
  // the view at that moment, so the last present is always shown.
  const qint64 since = m_sincePaint.isValid() ? m_sincePaint.elapsed() : kFrameMs;
  if (since < kFrameMs) {
    QTimer::singleShot(static_cast<int>(kFrameMs - since), Qt::PreciseTimer, this, [this] { RepaintWhenDue(); });
    return;
  }
  m_repaintQueued = false;
  update();
}

bool dlgview::PointerInWindow(int* x, int* y) {
  const QPoint p = mapFromGlobal(QCursor::pos());
  *x = p.x();
  *y = p.y();
  return true;
}

void dlgview::SetPickedLine(int line) {
  m_pickedLine = line;
  m_msg.Ref().Post([this] { OnPickedLine(); });
}

void dlgview::OnPickedLine() {
  const int line = m_pickedLine;
  if (line > 0 && line != m_shownLine) {
    ShowLineCaption(m_pointer.x(), m_pointer.y(), line);
    m_captionShown = true;
  } else if (line <= 0 && m_captionShown) {
    HideLineCaption();
    m_captionShown = false;
  }
  m_shownLine = line;
}

void dlgview::ShowLineCaption(int x, int y, int line) {
  // The text's leading blank parts it from the event text in the log; the
  // caption box has margins of its own.
  const QString text = Text(40817).replace(QStringLiteral("%d"), QString::number(line)).trimmed();
  const bool bold = g_language == kVietnamese;
  QFont font = this->font();
  font.setBold(bold);
  const QFontMetrics fm(font);
  QRect r = WinRect(x, y + kCaptionDrop, x + fm.horizontalAdvance(text) + 10, y + kCaptionDrop + fm.height());
  if (bold) r.adjust(0, 0, kBoldGrowX, kBoldGrowY);
  if (!m_caption) {
    m_caption = new CCaptionWnd(this);
    plat::SetDlgCtrlID(m_caption, 1);
    // The caption never takes the pointer's moves from the view under it.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption->show();
  }
  m_caption->SetBold(bold);
  m_caption->setFont(font);
  m_caption->SetCaption(text);
  m_caption->setGeometry(r);
  m_caption->raise();
}

void dlgview::HideLineCaption() {
  if (m_caption) m_caption->setGeometry(QRect());
}

void dlgview::OnZoomIn() { m_view.ZoomIn(); }
void dlgview::OnZoomOut() { m_view.ZoomOut(); }
void dlgview::OnClearScreen() { m_view.Clear(); }

void dlgview::OnCentre() {
  // Centring goes to the current point: during a simulation the simulated
  // one (taken whole, between two of the simulation's own points), else the
  // machine's, read afresh.
  if (m_simMode && m_simMode())
    m_view.AddSimPoint(false);
  else if (m_machineTick)
    m_machineTick();
  m_view.CenterAndRedraw();
}

void dlgview::OnProperties() {
  CViewProperty dlg(&m_view);
  dlg.DoModal();
}

bool dlgview::OverDrawing(const QPoint& p) const {
  return p.x() >= view::kRuler && p.y() >= view::kRuler && p.x() < width() - 10;
}

void dlgview::UpdateCursor(const QPoint& p) {
  if (!OverDrawing(p))
    setCursor(Qt::ArrowCursor);
  else
    setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void dlgview::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The first size gives the engine its images and its redraw thread.
  if (!m_view.IsInitialised()) m_view.Init(std::make_unique<CTrackImages>());
  update();
}

void dlgview::paintEvent(QPaintEvent*) {
  m_sincePaint.start();
  QPainter dc(this);
  // Beyond the view's 996 x 495 the window shows the dialog face.
  plat::FillSolidRect(dc, rect(), kDlgFaceColor);
  PaintTrackView(m_view, dc);
}

void dlgview::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    m_press = p;
    m_dragging = true;
    UpdateCursor(p);
    setFocus(Qt::MouseFocusReason);
    return;
  }
  if (e->button() == Qt::RightButton) {
    // Over the rulers no menu.
    if (p.x() < view::kRuler || p.y() < view::kRuler) return;
    const QPoint screen = mapToGlobal(p);
    PopupMenu()->TrackPopupMenu(0, screen.x(), screen.y(), m_msg.Ref());
    return;
  }
  QWidget::mousePressEvent(e);
}

void dlgview::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  const QPoint p = e->position().toPoint();
  const bool wasDragging = m_dragging;
  m_dragging = false;
  UpdateCursor(p);
  // A press on a ruler, or a click without movement, moves nothing.
  if (!wasDragging || m_press.x() <= kPanLeft || m_press.y() <= kPanTop) return;
  const QPoint d = p - m_press;
  if (d.isNull()) return;
  m_view.Pan(d.x(), d.y());
}

void dlgview::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (m_updatePositions) m_updatePositions();
  if (m_viewModeBar && m_viewModeBar->IsPopupOpen()) m_viewModeBar->ClosePopup();
  if (m_view.PickMode() == 1 && p != m_pointer) {
    m_pointer = p;
    m_view.RequestPick(p.x(), p.y());
  }
  m_lastMoveTick = plat::GetTickCount();
  UpdateCursor(p);
  QWidget::mouseMoveEvent(e);
}

void dlgview::wheelEvent(QWheelEvent* e) {
  const QPoint p = e->position().toPoint();
  if (OverDrawing(p)) {
    // Turned towards the operator: closer.
    if (e->angleDelta().y() < 0)
      OnZoomIn();
    else
      OnZoomOut();
  }
  e->accept();
}

void dlgview::keyPressEvent(QKeyEvent* e) {
  if (!(e->modifiers() & Qt::AltModifier)) {
    if (e->key() == Qt::Key_J && m_onManualKey) {
      m_onManualKey();
      return;
    }
    // Enter does nothing here and goes nowhere else.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  }
  QWidget::keyPressEvent(e);
}

// ---- CViewMode ----

CViewMode::CViewMode(CTrackView& view, QWidget* parent) : CDialog(parent), m_view(view) {
  for (int i = 0; i < kButtons; ++i) {
    m_buttons[i] = new CHoverButton(this);
    plat::SetDlgCtrlID(m_buttons[i], kFirstButtonId + i);
    m_buttons[i]->setMouseTracking(true);
    m_buttons[i]->setFocusPolicy(Qt::NoFocus);
    m_buttons[i]->installEventFilter(this);
    QObject::connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { OnViewButton(i); });
  }
}

CViewMode::~CViewMode() {
  // The caption lives on the main window; it goes with the bar.
  delete m_nameCaption;
}

bool CViewMode::OnInitDialog() {
  static constexpr int kBitmaps[kButtons] = {242, 243, 246, 247, 244, 245, 248, 249, 250, 251};
  for (int i = 0; i < kButtons; ++i) {
    CHoverButton* b = m_buttons[i];
    // Stacked without gaps inside the bar's one-pixel border.
    b->setGeometry(DlgUnits(0, 20 * i, 19, 20).translated(1, 1));
    b->LoadBitmapStrip(static_cast<uint16_t>(kBitmaps[i]), 20, 700, 2, 0);
    b->SetCaption(0, QString());
    b->SetTextOffset(55, 47);
  }
  g_viewMode = kStartMode;
  m_previousMode = kStartMode;
  m_buttons[kStartMode]->SetState(1);
  m_captionShown = false;
  return true;
}

QBrush CViewMode::OnCtlColor(QWidget*, int) { return QBrush(plat::ToQColor(kDlgFaceColor)); }

void CViewMode::OnViewButton(int n) {
  if (n < 0 || n >= kButtons) return;
  g_viewMode = n;
  if (m_previousMode == n) return;
  UpdateButtonStates();
  // A running re-projection stops and the next redraw projects anew.
  g_modeSwitch = 1;
  g_modeChanged = 1;
  m_previousMode = n;
  m_view.CenterAndRedraw();
}

void CViewMode::UpdateButtonStates() {
  if (m_previousMode >= 0 && m_previousMode < kButtons) m_buttons[m_previousMode]->SetState(0);
  const int mode = g_viewMode;
  if (mode >= 0 && mode < kButtons) m_buttons[mode]->SetState(1);
}

void CViewMode::ShowCaption(int x, int y, const QString& text) {
  QWidget* main = window();
  const bool bold = g_language == kVietnamese;
  QFont font = main->font();
  font.setBold(bold);
  const QFontMetrics fm(font);
  QRect r = WinRect(x + 5, y, x + fm.horizontalAdvance(text) + 15, y + fm.height() + 5);
  if (bold) r.adjust(0, 0, kBoldGrowX, kBoldGrowY);
  if (!m_nameCaption) {
    m_nameCaption = new CCaptionWnd(main);
    plat::SetDlgCtrlID(m_nameCaption, 1);
    m_nameCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_nameCaption->show();
  }
  m_nameCaption->SetBold(bold);
  m_nameCaption->setFont(font);
  m_nameCaption->SetCaption(text);
  m_nameCaption->setGeometry(r.translated(-main->mapToGlobal(QPoint(0, 0))));
  m_nameCaption->raise();
}

void CViewMode::ClosePopup() {
  m_captionShown = false;
  if (m_nameCaption) m_nameCaption->setGeometry(QRect());
}

bool CViewMode::IsOverButton(const QPoint& global) const {
  for (const CHoverButton* b : m_buttons)
    if (b->isVisible() && b->rect().contains(b->mapFromGlobal(global))) return true;
  return false;
}

bool CViewMode::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) return true;  // keys do nothing here
  if (e->type() == QEvent::MouseMove) {
    for (int i = 0; i < kButtons; ++i) {
      if (watched != m_buttons[i]) continue;
      const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
      if (!m_buttons[i]->rect().contains(at)) break;
      const QPoint corner = m_buttons[i]->mapToGlobal(QPoint(0, m_buttons[i]->height()));
      ShowCaption(corner.x(), corner.y(), Text(kFirstNameId + i));
      m_captionShown = true;
      return false;
    }
    if (m_nameCaption) ClosePopup();
  }
  return CDialog::eventFilter(watched, e);
}

void CViewMode::keyPressEvent(QKeyEvent* e) { e->accept(); }

void CViewMode::mouseMoveEvent(QMouseEvent* e) {
  // Between the buttons no view is named. A move over a button that the
  // button leaves to its parent keeps the name shown.
  if (m_nameCaption && !dynamic_cast<CHoverButton*>(childAt(e->position().toPoint()))) ClosePopup();
  CDialog::mouseMoveEvent(e);
}
