/*
 * Draws and runs the dialogs' own title bar and keeps the count of open dialogs. Painting records
 * the close box's hit area, which the mouse handlers then test: a press arms the box or starts a
 * drag, and the release carries it out. The count is kept by a child object that watches its
 * dialog's show and hide events. The globals here are plain variables without a lock, so they
 * belong to the UI thread.
 */
#include "common/ui/dlgcom.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>

#include <QPainter>

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"

int g_dialogOpen = 0;
unsigned char g_closeBoxLocked = 0;
unsigned char g_hideCloseButton = 0;
QFont g_uiFont;

void CreateUiFont() { g_uiFont = plat::CreateFont(17, 700, QStringLiteral("MS Sans Serif")); }

CDlgCom::CDlgCom(int templateId, QWidget* parent)
    : plat::CDialog(parent),
      m_templateId(templateId),
      m_faceBrush(plat::ToQColor(kDlgFaceColor)),
      m_editBrush(plat::ToQColor(kDlgEditColor)) {
  m_openCount = new CDialogOpenCount(this);
}

CDlgCom::~CDlgCom() { g_closeBoxLocked = 0; }

CDialogOpenCount::CDialogOpenCount(QWidget* dialog) : QObject(dialog) { dialog->installEventFilter(this); }

// Takes back the count of a dialog destroyed while still shown.
CDialogOpenCount::~CDialogOpenCount() { Count(false); }

void CDialogOpenCount::Release() {
  Count(false);
  // Blocks later counting only, so showing the dialog again does not bring it back into
  // g_dialogOpen.
  m_released = true;
}

void CDlgCom::StopCountingAsOpen() { m_openCount->Release(); }

void CDialogOpenCount::Count(bool open) {
  if (open && m_released) return;
  // A dialog adds at most one to the total: a repeated show, or a hide followed by the destructor,
  // changes nothing.
  if (open == m_counted) return;
  m_counted = open;
  if (open)
    ++g_dialogOpen;
  else if (g_dialogOpen > 0)
    --g_dialogOpen;
}

bool CDialogOpenCount::eventFilter(QObject* watched, QEvent* e) {
  auto* w = static_cast<QWidget*>(watched);
  // A dialog embedded in another window is not a window itself and stays uncounted.
  if (e->type() == QEvent::Show && w->isWindow()) Count(true);
  if (e->type() == QEvent::Hide) Count(false);
  return false;
}

void CDlgCom::DrawTitleBar(QPainter& dc) {
  const int w = width();
  plat::StretchBitmap(dc, QRect(0, 0, w, 25), plat::LoadBitmap(kTitleBarBitmap));
  if (!g_hideCloseButton) {
    plat::StretchBitmap(dc, QRect(w - 23, 2, 20, 20), plat::LoadBitmap(kCloseBoxBitmap));
    // QRect takes both corners as inside: at width 300 the area runs from x 265 to 292 and y 3 to
    // 27.
    m_closeBoxRect = QRect(QPoint(w - 35, 3), QPoint(w - 7 - 1, 28 - 1));
  }
  dc.save();
  dc.setFont(g_uiFont);
  dc.setPen(Qt::white);
  const QString caption = windowTitle();
  const QRect box = plat::CalcTextRect(dc.fontMetrics(), caption, QRect(8, 3, 0, 0), DT_LEFT);
  plat::DrawText(dc, caption, box, DT_LEFT);
  dc.restore();
}

// 8 is where DrawTitleBar starts the caption; 40 keeps it clear of the close box's area, which
// begins 35 pixels from the right edge.
int CDlgCom::TitleBarMinWidth() const { return 8 + QFontMetrics(g_uiFont).horizontalAdvance(windowTitle()) + 40; }

QBrush CDlgCom::OnCtlColor(QWidget*, int ctlType) { return ctlType == CTLCOLOR_EDIT ? m_editBrush : m_faceBrush; }

void CDlgCom::OnLButtonDown(UINT, const QPoint& point) {
  m_dragging = 0;
  m_closeArmed = false;
  m_titleStrip = QRect(0, 0, width(), 35);
  // Tested before the strip, which covers the close box too.
  if (m_closeBoxRect.contains(point)) {
    m_closeArmed = true;
  } else if (m_titleStrip.contains(point)) {
    m_dragRect = frameGeometry();
    DrawDragFrame(m_dragRect);
    m_lastDragPoint = point;
    m_dragging = 1;
  }
}

void CDlgCom::OnMouseMove(UINT, const QPoint& point) {
  m_lastMousePos = point;
  if (m_dragging) {
    // The window itself stays put until the release, so successive points share one origin and
    // their differences add up to the whole distance.
    m_dragRect.translate(point - m_lastDragPoint);
    m_lastDragPoint = point;
  }
}

void CDlgCom::OnLButtonUp(UINT, const QPoint&) {
  const bool close = m_closeArmed && !g_closeBoxLocked;
  if (m_dragging) {
    DrawDragFrame(QRect());
    move(m_dragRect.topLeft());
    update();
  }
  m_closeArmed = false;
  m_dragging = 0;
  // Sent last, when the drag state is already reset and no member is needed any more.
  if (close) Msg().SendMessage(WM_CLOSE);
}

void CDlgCom::DrawDragFrame(const QRect& screenRect) {
  if (screenRect.isEmpty()) {
    if (m_dragFrame) m_dragFrame->hide();
    return;
  }
  // Made at the first drag and then kept, only hidden between drags.
  if (!m_dragFrame) m_dragFrame = std::make_unique<plat::ScreenFrame>();
  m_dragFrame->ShowAt(screenRect);
}

QTableWidget* MakeFileChoiceList(QWidget* parent, int id) {
  auto* list = new QTableWidget(parent);
  plat::SetDlgCtrlID(list, id);
  list->setColumnCount(1);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setShowGrid(true);
  list->verticalHeader()->hide();
  list->horizontalHeader()->setStretchLastSection(true);
  return list;
}
