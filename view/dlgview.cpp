#include "view/dlgview.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "view/trackview.h"

dlgview::dlgview(CTrackView& view, QWidget* parent) : QWidget(parent), m_view(view) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  view.AttachHost(this);
}

void dlgview::RequestRepaint() {
  m_msg.Ref().Post([this] { update(); });
}

void dlgview::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  auto points = m_view.Points();
  if (points.empty()) return;
  // Fit the path into the window, keeping its proportions, Y upwards.
  float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
  for (const auto& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  double span = std::max({maxX - minX, maxY - minY, 1.0f}) * m_view.Scale();
  double k = (std::min(width(), height()) - 20) / span;
  auto at = [&](const TrackPoint& p) {
    return QPointF(10 + (p.x - minX) * k, height() - 10 - (p.y - minY) * k);
  };
  for (size_t i = 1; i < points.size(); ++i) {
    dc.setPen(points[i].motionCode == 0 ? QColor(255, 255, 0) : QColor(0, 255, 0));
    dc.drawLine(at(points[i - 1]), at(points[i]));
  }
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
