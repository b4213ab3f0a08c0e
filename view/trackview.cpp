#include "view/trackview.h"

#include "view/dlgview.h"

namespace {
// At 50 stored units of 100,000 points the view starts afresh.
constexpr size_t kUnitPoints = 100000;
constexpr int kMaxUnits = 50;
}  // namespace

void CTrackView::Append() {
  std::lock_guard lock(m_mutex);
  if (m_points.size() >= kUnitPoints * kMaxUnits) {
    m_points.clear();
    m_nUnitCount = 0;
  }
  m_points.push_back({m_curX, m_curY, m_curZ, m_nCurMotion});
  m_nUnitCount = static_cast<int>(m_points.size() / kUnitPoints);
}

void CTrackView::Redraw() {
  if (m_host) m_host->RequestRepaint();
}

void CTrackView::AddRunPoint() {
  Append();
  Redraw();
}

void CTrackView::AddSimPoint(int) {
  Append();
  Redraw();
}

void CTrackView::Clear() {
  {
    std::lock_guard lock(m_mutex);
    m_points.clear();
  }
  Redraw();
}

void CTrackView::CenterAndRedraw() { Redraw(); }

void CTrackView::ZoomIn() {
  if (m_scale > 1) m_scale /= 2;
  Redraw();
}

void CTrackView::ZoomOut() {
  if (m_scale < 16384) m_scale *= 2;
  Redraw();
}

void CTrackView::ReleaseBuffers() {
  std::lock_guard lock(m_mutex);
  m_points.clear();
  m_points.shrink_to_fit();
}

std::vector<TrackPoint> CTrackView::Points() const {
  std::lock_guard lock(m_mutex);
  return m_points;
}
