// Speed of the toolpath view: fills the view with N points of a fixed
// generated path (a spiral inside the view, segments of 0.5 to 5 pixels,
// machine idle, top view at 2 pixels a unit) and prints
//
//   points N buffer-ns-per-point B map-ms M reproject-ms P redraw-ms R
//
// B: one point buffered (projection, StoreWorldPoint and AppendPoint, no
// drawing); M: one projection of every world point with the canvas and
// screen mapping; P: one re-projection pass (mapping, rebuilding the screen
// buffer and drawing into the off-screen path image); R: one full redraw
// pass replaying the screen buffer into the off-screen path image. With a
// number of rounds R, the two passes are timed R times, one line each.
//
//   view_redraw N [R]    (N at most 3,000,000; R 1 by default)

#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "view/tracksurfaces.h"
#include "view/viewmath.h"
#include "view/viewstate.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The spiral in world units: radius 5 to 105 units (10 to 210 pixels) and
// back, step lengths cycling through 0.5 .. 5 pixels.
std::vector<TrackPoint> Spiral(int n) {
  std::vector<TrackPoint> points(static_cast<size_t>(n));
  double angle = 0;
  for (int i = 0; i < n; ++i) {
    const double phase = (i % 200000) / 200000.0;
    const double r = 5 + 100 * (phase < 0.5 ? 2 * phase : 2 - 2 * phase);
    const double stepPixels = 0.5 + 4.5 * static_cast<double>((int64_t{i} * 7919) % 1000) / 1000.0;
    angle += (stepPixels / 2) / r;
    points[static_cast<size_t>(i)] = {i == 0 ? 0 : 1, i / 10, static_cast<float>(r * std::cos(angle)),
                                      static_cast<float>(r * std::sin(angle)), 0.0f};
  }
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: view_redraw N [R]\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  if (n < 1 || n > CTrackView::kBufferPoints) {
    std::fprintf(stderr, "N must be 1 .. %d\n", CTrackView::kBufferPoints);
    return 2;
  }
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 1;
  if (rounds < 1 || rounds > 1000) {
    std::fprintf(stderr, "R must be 1 .. 1000\n");
    return 2;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);

  ResetViewState();
  SetDefaultViewColors();
  const std::vector<TrackPoint> path = Spiral(n);

  CTrackView view;
  view.Init(std::make_unique<CTrackImages>(), false);
  // The pen at the current point, the world origin, which the centring
  // puts in the middle of the visible part: the spiral's 210 pixels fit
  // around it.
  view.MovePenToCurrent();
  view.CenterAndRedraw();
  view.RunRedrawPass();
  {
    int32_t u, v;
    view::ProjectPath(0, 0, 0, 0, &u, &v);
    const view::ScreenPoint centre = view.GetViewport().ToScreen(view::CanvasFromProjected(u, v));
    if (centre.x != 315 || centre.y != 242) {
      std::fprintf(stderr, "the spiral is not in the middle of the view\n");
      return 1;
    }
  }

  // Buffering.
  auto start = std::chrono::steady_clock::now();
  for (const TrackPoint& p : path) {
    view.m_nCurKind = p.kind;
    view.m_nCurLine = p.line;
    view.StoreWorldPoint(p.a, p.b, p.c);
    int32_t u, v;
    view::ProjectPath(0, p.a, p.b, p.c, &u, &v);
    const view::CanvasPoint c = view::CanvasFromProjected(u, v);
    view.AppendPoint(c.x, c.y, p.kind, p.line, false);
  }
  const double bufferNs = MsSince(start) * 1e6 / n;

  // Projection and mapping of every world point.
  const view::Viewport vp = view.GetViewport();
  start = std::chrono::steady_clock::now();
  int64_t sum = 0;
  for (const TrackPoint& p : path) {
    int32_t u, v;
    view::ProjectPath(0, p.a, p.b, p.c, &u, &v);
    const view::ScreenPoint s = vp.ToScreen(view::CanvasFromProjected(u, v));
    sum += s.x + s.y;
  }
  const double mapMs = MsSince(start);

  for (int round = 0; round < rounds; ++round) {
    // One re-projection pass (as after a change of projection).
    g_modeChanged = 1;
    view.CenterAndRedraw();
    start = std::chrono::steady_clock::now();
    const bool reprojected = view.RunRedrawPass();
    const double reprojectMs = MsSince(start);

    // One full redraw pass (as after a pan or zoom).
    view.CenterAndRedraw();
    start = std::chrono::steady_clock::now();
    const bool redrawn = view.RunRedrawPass();
    const double redrawMs = MsSince(start);

    std::printf("points %d buffer-ns-per-point %.1f map-ms %.1f reproject-ms %.1f redraw-ms %.1f\n", n, bufferNs,
                mapMs, reprojectMs, redrawMs);
    if (!reprojected || !redrawn || sum == 0) {
      std::fprintf(stderr, "a pass did not finish\n");
      return 1;
    }
  }
  view.ReleaseBuffers();
  return 0;
}
