#pragma once
// The toolpath view's images: the rulers (996 x 495, of which the top and
// left strips are shown), the path (966 x 465, drawing-area coordinates) and
// the position marker (10 x 10), and the composition of the window from
// them with the overlays: the memory line, the axis triad, the machine's
// travel box and, during a simulation, its word and the work-origin line.
// Workers draw only into these images; the window composes them on the UI
// thread.

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include "view/pathraster.h"
#include "view/trackview.h"

class CTrackImages final : public TrackSurfaces {
 public:
  CTrackImages();
  ~CTrackImages() override;

  void ClearPath(COLORREF background) override;
  void SetPathColor(COLORREF color) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void Polyline(const view::ScreenPoint* points, int n) override;
  void DrawRulers(const view::RulerLayout& rulers) override;

  // The five steps of a composition: path, marker (OR-ed onto it), overlays,
  // top and left ruler strips (last, over anything drawn under them).
  void PaintTo(QPainter& dc, const TrackComposeState& state) const;

  const QImage& PathImage() const { return m_path; }

 private:
  // The path's lines go straight into the image's pixels; the painter
  // fills it.
  view::PixelTarget PathTarget();

  QImage m_ruler, m_path, m_marker;
  QPainter m_pathDc;
  view::ScreenPoint m_current;
  QRgb m_pathColour = 0;
};

// A rectangle as the drawing code gives it: left, top, right, bottom (right
// and bottom outside).
inline QRect WinRect(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The overlays of a composition (memory line and the view mode's own).
void DrawViewOverlays(QPainter& dc, const TrackComposeState& state);

// Composes the view on a painter (the window's paint, pictures in tests).
void PaintTrackView(CTrackView& view, QPainter& dc);
// The view as the window shows it, 996 x 495.
QImage RenderTrackView(CTrackView& view);
