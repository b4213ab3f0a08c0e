/*
 * Keeps the toolpath view's three images and puts the window together from them. Path lines are
 * written directly into the path image's pixels through PathTarget, while a painter held open on
 * that image does the clearing. MoveTo, LineTo and Polyline share one current position, so what a
 * call draws can depend on the call before it. PaintTrackView has the view call back with its
 * surfaces and a snapshot of its state, and PaintTo then layers path, marker, overlays and ruler
 * strips, in that order. The overlays are computed anew from that snapshot and from global limits
 * and positions at each composition.
 */
#include "view/tracksurfaces.h"

#include <QFontMetrics>
#include <QPen>

#include "common/langstr.h"
#include "common/ui/dlgcom.h"
#include "control/globals.h"
#include "platform/ui/gdi.h"
#include "platform/ui/textfit.h"
#include "view/viewstate.h"

using namespace view;

namespace {

// Each of these values reads the same with red and blue swapped, so COLORREF's byte order does not
// show here; a less symmetric colour would depend on it.
constexpr COLORREF kRulerText = 0xC0C0C0;
constexpr COLORREF kRulerBackground = 0xFFFFFF;
constexpr COLORREF kMarkerFill = 0x00FF00;
constexpr COLORREF kMarkerCross = 0xFFFFFF;

QColor Q(COLORREF c) { return plat::ToQColor(c); }

void DrawMarkerCross(QImage& marker) {
  QPainter p(&marker);
  p.setPen(Q(kMarkerCross));
  p.drawLine(0, 5, 9, 5);
  p.drawLine(5, 0, 5, 9);
}

}  // namespace

// A new QImage holds undefined pixels, so all three are filled here. The path is filled before its
// painter begins; later clearing goes through that painter.
CTrackImages::CTrackImages()
    : m_ruler(kViewWidth, kViewHeight, QImage::Format_RGB32),
      m_path(kAreaWidth, kAreaHeight, QImage::Format_RGB32),
      m_marker(10, 10, QImage::Format_RGB32) {
  m_ruler.fill(Q(kRulerBackground));
  m_path.fill(Q(g_viewColors.background));
  m_marker.fill(Q(kMarkerFill));
  DrawMarkerCross(m_marker);
  m_pathDc.begin(&m_path);
  SetPathColor(g_viewColors.path);
}

// Qt needs the image to outlive a painter active on it, so the painter is ended while m_path still
// exists.
CTrackImages::~CTrackImages() { m_pathDc.end(); }

// The marker takes the background too because PaintTo ORs it onto the path: over empty path the
// fill then changes nothing and only the white cross shows. The current position is left as it
// was.
void CTrackImages::ClearPath(COLORREF background) {
  m_pathDc.fillRect(m_path.rect(), Q(background));
  m_marker.fill(Q(background));
  DrawMarkerCross(m_marker);
}

// rgb() gives an opaque 0xFFRRGGBB value, the layout of a Format_RGB32 pixel, so the raster code
// can store it unconverted. Lines already drawn keep their colour.
void CTrackImages::SetPathColor(COLORREF color) { m_pathColour = Q(color).rgb(); }

PixelTarget CTrackImages::PathTarget() {
  // The painter on the image is active for the image's lifetime, so any
  // copy of it is a deep one and these pixels are the image's own.
  return {reinterpret_cast<uint32_t*>(m_path.bits()), static_cast<int>(m_path.bytesPerLine() / sizeof(uint32_t)),
          m_path.width(), m_path.height(), m_pathColour};
}

void CTrackImages::MoveTo(int x, int y) { m_current = {x, y}; }

// The position moves even if the line was clipped away or had no length. It is kept unclipped, so
// a path that leaves the image comes back in at the right slope.
void CTrackImages::LineTo(int x, int y) {
  const ScreenPoint to{x, y};
  RasterLine(PathTarget(), m_current, to);
  m_current = to;
}

// Nothing joins the current position to points[0]; a caller that wants the join calls LineTo
// first. A single point draws nothing but still becomes the current position.
void CTrackImages::Polyline(const ScreenPoint* points, int n) {
  if (n < 1) return;
  RasterPolyline(PathTarget(), points, n);
  m_current = points[n - 1];
}

void CTrackImages::DrawRulers(const RulerLayout& computed) {
  // The digits at the panel's smallest readable size, in the band above the
  // half ticks; the left ruler's read upwards, as its 30 pixels would not
  // hold three digits across clear of its ticks.
  QFont font;
  font.setPixelSize(plat::kSmallestFitPixels);
  const QFontMetrics metrics(font);
  // Thinning changes the layout, so it works on a copy. It needs the widest label of both rulers,
  // which is why all are measured first.
  RulerLayout rulers = computed;
  int longest = 0;
  for (const auto* labels : {&rulers.topLabels, &rulers.leftLabels})
    for (const RulerLabel& l : *labels)
      longest = std::max(longest, metrics.horizontalAdvance(QString::number(l.value)));
  ThinRulerLabels(&rulers, longest);

  QPainter p(&m_ruler);
  // Only the two strips are wiped, as PaintTo copies nothing else from this image.
  p.fillRect(QRect(0, 0, kViewWidth, kRuler), Q(kRulerBackground));
  p.fillRect(QRect(0, 0, kRuler, kViewHeight), Q(kRulerBackground));
  p.setPen(Q(kRulerText));
  for (const RulerTick& t : rulers.top) p.drawLine(t.pos, t.from, t.pos, kRuler);
  for (const RulerTick& t : rulers.left) p.drawLine(t.from, t.pos, kRuler, t.pos);
  p.setFont(font);
  const UINT placed = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  for (const RulerLabel& l : rulers.topLabels) {
    const QString text = QString::number(l.value);
    plat::DrawText(p, text, WinRect(l.pos, 0, l.pos + metrics.horizontalAdvance(text), kRulerLabelBand), placed);
  }
  for (const RulerLabel& l : rulers.leftLabels) {
    const QString text = QString::number(l.value);
    const int length = metrics.horizontalAdvance(text);
    p.save();
    // After the turn, local x runs up the window and local y to the right. With pos 100 and length
    // 18 the text starts at row 118 and ends at row 100, within the label band. The save and
    // restore keep one label's transform from adding to the next.
    p.translate(0, l.pos + length);
    p.rotate(-90);
    plat::DrawText(p, text, WinRect(0, 0, length, kRulerLabelBand), placed);
    p.restore();
  }
}

void CTrackImages::PaintTo(QPainter& dc, const TrackComposeState& state) const {
  dc.drawImage(kRuler, kRuler, m_path);
  const QPainter::CompositionMode mode = dc.compositionMode();
  dc.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  // The drawing area starts 30 pixels into the window and the cross is centred on marker pixel 5,
  // hence 30 - 5 = 25.
  dc.drawImage(state.pen.x + 25, state.pen.y + 25, m_marker);
  // Without this the overlays and rulers would be ORed onto the picture as well.
  dc.setCompositionMode(mode);
  DrawViewOverlays(dc, state);
  dc.drawImage(0, 0, m_ruler, 0, 0, kViewWidth, kRuler);
  dc.drawImage(0, 0, m_ruler, 0, 0, kRuler, kViewHeight);
}

namespace {

struct Arrow {
  int x, y;  // end, relative to the bottom B for y
  const char* letter;
  int l, t, r, b;  // the letter's rectangle, t and b relative to B
};

// One entry per view mode, in mode order. Only the first count arrows are used, and the last four
// numbers matter only when third is set.
struct Triad {
  Arrow arrows[3];
  int count;
  const char* third;  // the flat views' third letter, without an arrow
  int l, t, r, b;
};

// The axis triad of each view; arrows start at (80, B - 70).
const Triad kTriads[10] = {
    {{{115, -70, "X", 115, -68, 130, -55}, {80, -105, "Y", 81, -115, 98, -100}}, 2, "Z", 75, -68, 90, -55},
    {{{115, -70, "X", 115, -68, 130, -55}, {80, -35, "Y", 81, -40, 98, -25}}, 2, "Z", 75, -68, 90, -55},
    {{{115, -70, "X", 115, -68, 130, -55}, {80, -105, "Z", 80, -115, 95, -100}}, 2, "Y", 75, -68, 90, -55},
    {{{45, -70, "X", 40, -68, 55, -55}, {80, -105, "Z", 81, -115, 98, -100}}, 2, "Y", 75, -68, 90, -55},
    {{{45, -70, "Y", 40, -68, 55, -55}, {80, -105, "Z", 81, -115, 98, -100}}, 2, "X", 75, -68, 90, -55},
    {{{115, -70, "Y", 115, -68, 130, -55}, {80, -105, "Z", 80, -115, 95, -100}}, 2, "X", 75, -68, 90, -55},
    {{{45, -95, "Y", 30, -95, 45, -80}, {115, -95, "X", 115, -95, 130, -80}, {80, -105, "Z", 81, -115, 98, -100}},
     3,
     nullptr,
     0,
     0,
     0,
     0},
    {{{115, -55, "X", 115, -55, 130, -35}, {115, -95, "Y", 115, -95, 130, -80}, {80, -105, "Z", 81, -115, 98, -100}},
     3,
     nullptr,
     0,
     0,
     0,
     0},
    {{{115, -55, "Y", 115, -55, 130, -35}, {115, -95, "X", 115, -95, 130, -80}, {80, -105, "Z", 81, -115, 98, -100}},
     3,
     nullptr,
     0,
     0,
     0,
     0},
    {{{115, -55, "X", 115, -55, 130, -35}, {45, -55, "Y", 45, -55, 60, -35}, {80, -105, "Z", 81, -115, 98, -100}},
     3,
     nullptr,
     0,
     0,
     0,
     0},
};

struct Corner {
  float x, y, z;
};

// The range check guards both table lookups below, kTriads[mode] and hidden[mode - 6].
void DrawViewOverlay(QPainter& dc, const TrackComposeState& st) {
  const int mode = st.viewMode;
  if (mode < 0 || mode > 9) return;
  const QColor color = Q(g_viewColors.text);
  const QPen previous = dc.pen();
  QPen solid(color);
  solid.setCosmetic(true);
  dc.setPen(solid);
  const int B = kViewHeight;
  const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

  // 1. The axis triad at the lower left.
  const Triad& tri = kTriads[mode];
  for (int i = 0; i < tri.count; ++i) {
    const Arrow& a = tri.arrows[i];
    dc.drawLine(80, B - 70, a.x, B + a.y);
    plat::DrawFittedText(dc, a.letter, WinRect(a.l, B + a.t, a.r, B + a.b), centred);
  }
  if (tri.third) plat::DrawFittedText(dc, tri.third, WinRect(tri.l, B + tri.t, tri.r, B + tri.b), centred);

  // 2. The travel box (X lower, X upper, Y lower, Y upper, Z lower, Z upper).
  const float xl = g_softLimitCache[0], xu = g_softLimitCache[1];
  const float yl = g_softLimitCache[2], yu = g_softLimitCache[3];
  const float zl = g_softLimitCache[4], zu = g_softLimitCache[5];
  const Viewport& vp = st.viewport;
  auto at = [&](const Corner& c) {
    return QPoint(vp.ToWindowX(mode, c.x, c.y, c.z), vp.ToWindowY(mode, c.x, c.y, c.z));
  };
  auto line = [&](const Corner& a, const Corner& b) { dc.drawLine(at(a), at(b)); };
  // Machine minus work position is the work origin in machine coordinates: machine 120 and work 20
  // put it at 100. The line runs along Z from 5 below that point to 50 above.
  auto originLine = [&] {
    if (!st.simDisplay) return;
    plat::DrawFittedText(dc, QString::fromStdString(LangStr(40298)), WinRect(45, 45, 100, 75), centred);
    const float ox = g_machinePos[0] - g_workPos[0];
    const float oy = g_machinePos[1] - g_workPos[1];
    const float oz = g_machinePos[2] - g_workPos[2];
    line({ox, oy, oz - 5}, {ox, oy, oz + 50});
  };
  if (mode <= 5) {
    // The corners go round the rectangle, so joining each to the next, and 3 back to 0, closes it.
    // Modes 0 and 1 span X and Y, 2 and 3 X and Z, 4 and 5 Y and Z.
    Corner c[4];
    if (mode <= 1)
      c[0] = {xl, yl, zu}, c[1] = {xu, yl, zu}, c[2] = {xu, yu, zu}, c[3] = {xl, yu, zu};
    else if (mode <= 3)
      c[0] = {xl, yl, zu}, c[1] = {xl, yl, zl}, c[2] = {xu, yl, zl}, c[3] = {xu, yl, zu};
    else
      c[0] = {xl, yl, zu}, c[1] = {xl, yu, zu}, c[2] = {xl, yu, zl}, c[3] = {xl, yl, zl};
    for (int i = 0; i < 4; ++i) line(c[i], c[(i + 1) % 4]);
    originLine();
  } else {
    // The twelve edges of the box; the three that meet at the hidden corner
    // are drawn dashed, after the others.
    const Corner hidden[4] = {{xu, yu, zl}, {xl, yu, zl}, {xu, yl, zl}, {xl, yl, zl}};
    const Corner h = hidden[mode - 6];
    const float xs[2] = {xl, xu}, ys[2] = {yl, yu}, zs[2] = {zl, zu};
    struct Edge {
      Corner a, b;
    };
    Edge edges[12];
    int n = 0;
    // Each of the four passes adds one edge along X, one along Y and one along Z, which makes
    // twelve.
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        edges[n++] = {{xl, ys[j], zs[k]}, {xu, ys[j], zs[k]}};
        edges[n++] = {{xs[j], yl, zs[k]}, {xs[j], yu, zs[k]}};
        edges[n++] = {{xs[j], ys[k], zl}, {xs[j], ys[k], zu}};
      }
    auto touchesHidden = [&](const Edge& e) {
      // Exact float comparison works because both sides are copies of the same limit values.
      auto same = [&](const Corner& c) { return c.x == h.x && c.y == h.y && c.z == h.z; };
      return same(e.a) || same(e.b);
    };
    for (const Edge& e : edges)
      if (!touchesHidden(e)) line(e.a, e.b);
    // Drawn before the pen changes, so that the origin line stays solid.
    originLine();
    QPen dashed(color, 1, Qt::DashLine);
    dashed.setCosmetic(true);
    dc.setPen(dashed);
    for (const Edge& e : edges)
      if (touchesHidden(e)) line(e.a, e.b);
  }
  dc.setPen(previous);
}

}  // namespace

// The font set here also serves the triad letters and the simulation word drawn by
// DrawViewOverlay. The caller's pen and font are put back at the end.
void DrawViewOverlays(QPainter& dc, const TrackComposeState& st) {
  const QPen previous = dc.pen();
  const QFont previousFont = dc.font();
  dc.setPen(Q(g_viewColors.text));
  dc.setFont(g_uiFont);
  const UINT format = DT_LEFT | DT_VCENTER;
  const QString memory =
      QString::fromStdString(LangStr(40875)) + QString::number(st.memUnits) + QStringLiteral("M/50M");
  // Both texts stand at the height of the axis triad's lowest letters (the
  // view's last rows are below its window), to the right of the triad,
  // whose letters end at x 130: beside them the memory text ran into the
  // letter at its end ("Memory:0M/50MX").
  plat::DrawFittedText(dc, memory, WinRect(136, kViewHeight - 50, 256, kViewHeight - 30), format);
  if (st.memReleased)
    plat::DrawFittedText(dc, QString::fromStdString(LangStr(40876)),
                         WinRect(266, kViewHeight - 50, 506, kViewHeight - 30), format);
  DrawViewOverlay(dc, st);
  dc.setFont(previousFont);
  dc.setPen(previous);
}

// The callback runs while Compose holds the view's lock, so workers that take it cannot alter the
// images meanwhile. Surfaces of another type paint nothing.
void PaintTrackView(CTrackView& view, QPainter& dc) {
  view.Compose([&dc](TrackSurfaces& surfaces, const TrackComposeState& state) {
    if (auto* images = dynamic_cast<const CTrackImages*>(&surfaces)) images->PaintTo(dc, state);
  });
}

QImage RenderTrackView(CTrackView& view) {
  QImage image(kViewWidth, kViewHeight, QImage::Format_RGB32);
  // The picture stays white if the view has no surfaces, since Compose then returns without
  // calling back.
  image.fill(Qt::white);
  QPainter dc(&image);
  PaintTrackView(view, dc);
  return image;
}
