#include "view/dlgview.h"

#include <QCursor>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/dlgcom.h"
#include "platform/ui/gdi.h"
#include "view/tracksurfaces.h"

dlgview::dlgview(CTrackView& view, QWidget* parent) : QWidget(parent), m_view(view) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_view.SetHost(this);
}

void dlgview::Present() {
  if (m_repaintQueued.exchange(true)) return;
  m_msg.Ref().Post([this] {
    m_repaintQueued = false;
    update();
  });
}

bool dlgview::PointerInWindow(int* x, int* y) {
  const QPoint p = mapFromGlobal(QCursor::pos());
  *x = p.x();
  *y = p.y();
  return true;
}

void dlgview::SetPickedLine(int line) { m_pickedLine = line; }

void dlgview::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The first size gives the engine its images and its redraw thread.
  if (!m_view.IsInitialised()) m_view.Init(std::make_unique<CTrackImages>());
  update();
}

void dlgview::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  // Beyond the view's 996 x 495 the window shows the dialog face.
  plat::FillSolidRect(dc, rect(), kDlgFaceColor);
  PaintTrackView(m_view, dc);
}

CViewMode::CViewMode(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  for (const char* label : {"XY", "XZ", "YZ", "3D"}) {
    auto* b = new QPushButton(label, this);
    b->setFixedSize(30, 30);
    layout->addWidget(b);
  }
  layout->addStretch();
}
