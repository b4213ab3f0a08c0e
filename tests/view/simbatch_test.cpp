// The simulation's points as they reach the toolpath view in batches: a
// generated path with rapids, feeds, pen restarts, points far outside the
// visible part and back, pans, zooms and projection changes in between,
// polylines of every length from 1 point to beyond the polyline buffer, and
// an automatic release of the memory in the middle of a batch. After each
// step the path image's pixels, the new entries of both point buffers, the
// counters, the pen and the current point are folded into one fingerprint,
// pinned below: anything the view draws or keeps that changes fails here.

#include <gtest/gtest.h>
#include "tests/testsupport/runstatenumbers.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/ui/dlgcom.h"
#include "control/globals.h"
#include "interp/simulation.h"
#include "tests/testsupport/fnvhash.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/uitest.h"
#include "tests/view/recordingsurfaces.h"
#include "view/tracksurfaces.h"
#include "view/viewstate.h"

namespace {

// A path as the planner hands it over: short feed steps (lines and arc
// chords) about a centre, a rapid now and then, and excursions that leave
// the visible part of the view and come back.
class PathMaker {
 public:
  explicit PathMaker(uint32_t seed) : m_rng(seed) {}

  // n points walking about (cx, cy) within `spread` world units; every
  // `rapidEvery`-th point a rapid to a new place, every `outEvery`-th a
  // run of feed points out to `far` units and back.
  std::vector<SimViewPoint> Walk(int n, float cx, float cy, float spread, int rapidEvery, int outEvery, float far) {
    std::vector<SimViewPoint> out;
    out.reserve(n);
    while (static_cast<int>(out.size()) < n) {
      const int i = static_cast<int>(out.size());
      if (rapidEvery > 0 && i % rapidEvery == 0) {
        m_x = cx + Signed(spread);
        m_y = cy + Signed(spread);
        m_z = Signed(10.0f);
        out.push_back(Point(0));
        continue;
      }
      if (outEvery > 0 && i % outEvery == outEvery / 2) {
        // Out to `far` along a straight line in a few long chords, then back.
        const float ex = cx + (m_rng() % 2 ? far : -far), ey = cy + Signed(far);
        const float sx = m_x, sy = m_y;
        for (int k = 1; k <= 6 && static_cast<int>(out.size()) < n; ++k) {
          const float t = (k <= 3 ? k : 6 - k) / 3.0f;
          m_x = sx + (ex - sx) * t;
          m_y = sy + (ey - sy) * t;
          out.push_back(Point(1));
        }
        continue;
      }
      const int kind = 1 + static_cast<int>(m_rng() % 3);
      m_x += Signed(3.0f);
      m_y += Signed(3.0f);
      m_z += Signed(0.5f);
      // Back towards the centre when the walk strays.
      if (std::fabs(m_x - cx) > spread) m_x = cx + (m_x > cx ? spread : -spread) * 0.9f;
      if (std::fabs(m_y - cy) > spread) m_y = cy + (m_y > cy ? spread : -spread) * 0.9f;
      out.push_back(Point(kind));
    }
    return out;
  }

  // A spiral of n feed points without a rapid: a polyline longer than any
  // the view holds.
  std::vector<SimViewPoint> Spiral(int n, float r0, float r1) {
    std::vector<SimViewPoint> out;
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / n;
      const float r = r0 + (r1 - r0) * t;
      const float a = static_cast<float>(i) * 0.37f;
      m_x = r * std::cos(a);
      m_y = r * std::sin(a);
      m_z = -t * 5.0f;
      out.push_back(Point(i % 2 ? 2 : 3));
    }
    return out;
  }

  // Single points the view must survive: far beyond the canvas, on its
  // limits, and not a number.
  std::vector<SimViewPoint> Extremes() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = 3.0e9f;
    std::vector<SimViewPoint> out;
    for (const auto& [x, y, z] : std::vector<std::array<float, 3>>{{10, 10, 0},
                                                                   {big, 0, 0},
                                                                   {12, 12, 0},
                                                                   {-big, big, -big},
                                                                   {14, 10, 0},
                                                                   {2999.9f, -2999.9f, 0},
                                                                   {-5000, 4000, 100},
                                                                   {16, 8, 0},
                                                                   {nan, 0, 0},
                                                                   {18, 6, 0},
                                                                   {0, nan, nan},
                                                                   {20, 4, 0}}) {
      m_x = x;
      m_y = y;
      m_z = z;
      out.push_back(Point(1));
    }
    return out;
  }

 private:
  float Signed(float range) { return (static_cast<float>(m_rng() % 20001) / 10000.0f - 1.0f) * range; }
  SimViewPoint Point(int kind) {
    SimViewPoint p;
    p.x = m_x;
    p.y = m_y;
    p.z = m_z;
    p.line = ++m_line;
    p.kind = kind;
    p.rapid = !(kind == 1 || kind == 2 || kind == 3);
    return p;
  }

  std::mt19937 m_rng;
  float m_x = 0, m_y = 0, m_z = 0;
  int m_line = 0;
};

// The view's images, with every drawing call folded into a fingerprint on
// its way to them: the polylines' points and joins, not only the pixels
// they leave.
class FingerprintedImages final : public TrackSurfaces {
 public:
  explicit FingerprintedImages(Fnv1a* calls) : m_calls(calls) {}
  void ClearPath(COLORREF background) override {
    Call('C', background, 0);
    m_images.ClearPath(background);
  }
  void SetPathColor(COLORREF color) override {
    Call('S', color, 0);
    m_images.SetPathColor(color);
  }
  void MoveTo(int x, int y) override {
    Call('M', x, y);
    m_images.MoveTo(x, y);
  }
  void LineTo(int x, int y) override {
    Call('L', x, y);
    m_images.LineTo(x, y);
  }
  void Polyline(const view::ScreenPoint* points, int n) override {
    Call('P', n, 0);
    for (int i = 0; i < n; ++i) Call('p', points[i].x, points[i].y);
    m_images.Polyline(points, n);
  }
  void DrawRulers(const view::RulerLayout& rulers) override { m_images.DrawRulers(rulers); }
  CTrackImages& Images() { return m_images; }

 private:
  void Call(char what, int64_t a, int64_t b) {
    m_calls->Add(what);
    m_calls->Add(a);
    m_calls->Add(b);
  }
  Fnv1a* m_calls;
  CTrackImages m_images;
};

// The fingerprints of the steps against the pinned ones; on a mismatch the
// new ones are printed, ready to pin.
void ExpectFingerprints(const std::vector<uint64_t>& steps, const std::vector<uint64_t>& expected) {
  std::string printed;
  for (const uint64_t v : steps) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull, ", static_cast<unsigned long long>(v));
    printed += text;
  }
  EXPECT_EQ(steps, expected) << printed;
}

class SimBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateUiFont();
    ResetViewState();
    SetDefaultViewColors();
    g_simTextProgram = 1;
    g_simStepsShort = 1000;
    g_rapidMove = 0;
    view.SetHost(&host);
    auto surfaces = std::make_unique<FingerprintedImages>(&calls);
    images = &surfaces->Images();
    view.Init(std::move(surfaces), false);
    view.MovePenToCurrent();
    view.CenterAndRedraw();
    EXPECT_TRUE(view.RunRedrawPass());
  }
  void TearDown() override {
    view.ReleaseBuffers();
    ResetViewState();
  }

  // The points in batches whose sizes go round `sizes`; a size of 0 hands
  // one point on its own with the flush flag, as the simulation's last.
  void Feed(const std::vector<SimViewPoint>& points, const std::vector<int>& sizes) {
    size_t i = 0, k = 0;
    while (i < points.size()) {
      const int size = sizes[k++ % sizes.size()];
      if (size == 0) {
        view.AddSimPoint(points[i++], true);
        continue;
      }
      const int n = static_cast<int>(std::min<size_t>(size, points.size() - i));
      view.AddSimPoints(points.data() + i, n);
      i += n;
    }
  }

  void Redraw() { EXPECT_TRUE(view.RunRedrawPass()); }

  // The fingerprint of what the view shows and keeps now: the path image,
  // the buffer entries added since the last step (all of them after a
  // wrap or a release), the counters, the pen and the current point.
  uint64_t Step() {
    Fnv1a h;
    h.Add(calls.h);
    const QImage& image = images->PathImage();
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) h.Add(row[x]);
    }
    const int world = view.WorldCount(), screen = view.ScreenCount();
    for (int i = world >= m_world ? m_world : 0; i < world; ++i) AddEntry(h, view.WorldEntry(i));
    for (int i = screen >= m_screen ? m_screen : 0; i < screen; ++i) AddEntry(h, view.ScreenEntry(i));
    m_world = world;
    m_screen = screen;
    h.Add(world);
    h.Add(screen);
    const view::ScreenPoint pen = view.Pen();
    h.Add(pen.x);
    h.Add(pen.y);
    h.Add(view.m_fCurX.load());
    h.Add(view.m_fCurY.load());
    h.Add(view.m_fCurZ.load());
    h.Add(view.m_nCurLine.load());
    h.Add(view.m_nCurKind.load());
    h.Add(g_rapidMove.load());
    h.Add(view.m_bRestartPen.load());
    h.Add(view.m_nMemUnits.load());
    h.Add(view.m_nRunUnits.load());
    h.Add(view.m_bMemReleased.load());
    h.Add(host.presents.load());
    return h.h;
  }
  // The fingerprint after a full redraw: as Step, and every entry of the
  // screen buffer (a re-projection rebuilds it in place).
  uint64_t PassStep() {
    Fnv1a h;
    h.Add(Step());
    const int screen = view.ScreenCount();
    for (int i = 0; i < screen; ++i) AddEntry(h, view.ScreenEntry(i));
    return h.h;
  }
  static void AddEntry(Fnv1a& h, const TrackPoint& e) {
    h.Add(e.kind);
    h.Add(e.line);
    h.Add(e.a);
    h.Add(e.b);
    h.Add(e.c);
  }

  FakeHost host;
  CTrackView view;
  Fnv1a calls;
  CTrackImages* images = nullptr;  // owned by the view
  int m_world = 0, m_screen = 0;
};

}  // namespace

TEST_F(SimBatchTest, AGeneratedPathKeepsItsPixelsBuffersAndCounters) {
  PathMaker maker(20261216);
  std::vector<uint64_t> steps;
  auto step = [&] { steps.push_back(Step()); };
  // The memory line one unit short of the release: it falls on the
  // 100,000th point of the screen buffer, inside a batch.
  view.m_nMemUnits = 49;
  view.m_nRunUnits = 49;
  // The view's own projection first, the polyline drawn every 1000 points.
  g_viewMode = 7;
  g_modeChanged = 1;
  view.CenterAndRedraw();
  Redraw();
  view.m_bRestartPen = 1;
  Feed(maker.Walk(3000, 0, 0, 80, 250, 97, 400), {256, 1, 2, 3, 17, 255, 0, 64, 1000});
  step();
  // Polylines of 1, 2 and 7 points (a low feed override), and 0 (counts as 1).
  for (const int batch : {1, 2, 7, 0}) {
    g_simStepsShort = batch;
    Feed(maker.Walk(700, 20, -10, 60, 90, 41, 250), {5, 1, 3, 0, 256, 2});
    step();
  }
  // A pen restart right after a piece was drawn: the next piece does not
  // join it.
  g_simStepsShort = 7;
  Feed(maker.Walk(20, 20, -10, 60, 0, 0, 0), {3, 0});
  view.m_bRestartPen = 1;
  Feed(maker.Walk(20, 20, -10, 60, 0, 0, 0), {4});
  step();
  g_simStepsShort = 1000;
  // A pan while points come: they are kept, not drawn, until the redraw;
  // the pen restarts meanwhile and takes effect when drawing resumes.
  view.Pan(40, -25);
  Feed(maker.Walk(600, -30, 20, 50, 200, 0, 0), {256, 7});
  view.m_bRestartPen = 1;
  Feed(maker.Walk(300, -30, 20, 50, 150, 0, 0), {31});
  step();
  Redraw();
  Feed(maker.Walk(1500, -30, 20, 90, 300, 61, 300), {256, 1, 128, 0});
  step();
  // Zoomed in (points mostly outside the view) and out.
  view.ZoomIn();
  view.ZoomIn();
  Redraw();
  view.m_bRestartPen = 1;
  Feed(maker.Walk(2500, 5, 5, 70, 400, 53, 200), {256, 100, 3});
  step();
  for (int i = 0; i < 5; ++i) view.ZoomOut();
  Redraw();
  Feed(maker.Walk(2500, 5, 5, 300, 400, 53, 2000), {256, 11});
  step();
  for (int i = 0; i < 3; ++i) view.ZoomIn();
  // Another projection, first without a redraw (the points are drawn in it
  // over the old picture), then re-projected and centred.
  g_viewMode = 0;
  Feed(maker.Walk(800, 0, 0, 60, 200, 77, 300), {256});
  step();
  g_modeChanged = 1;
  view.CenterAndRedraw();
  Redraw();
  Feed(maker.Extremes(), {1, 2, 3, 0, 4, 2});
  step();
  // The enlarged page shows more of the path.
  g_viewEnlarged = 1;
  view.MovePenToCurrent();
  Feed(maker.Walk(3000, 100, 0, 150, 500, 89, 600), {256, 256, 33});
  step();
  g_viewEnlarged = 0;
  view.MovePenToCurrent();
  // A polyline longer than the view's polyline buffer: it keeps its last
  // place for the newest point until the rapid or flush draws it.
  g_viewMode = 1;
  g_modeChanged = 1;
  view.m_fCurX = 0;
  view.m_fCurY = 0;
  view.m_fCurZ = 0;
  view.MovePenToCurrent();
  view.CenterAndRedraw();
  Redraw();
  g_simStepsShort = CTrackView::kSimPolylinePoints + 10000;
  std::vector<SimViewPoint> spiral = maker.Spiral(CTrackView::kSimPolylinePoints + 5000, 5, 100);
  spiral.front().rapid = true;
  spiral.front().kind = 0;
  Feed(spiral, {256, 4096, 1});
  step();
  view.AddSimPoint(spiral.back(), true);
  step();
  g_simStepsShort = 3000;
  // The rest in the south-east and north-west views, large and small
  // batches, until the memory line releases the view mid-batch and after.
  g_viewMode = 9;
  g_modeChanged = 1;
  view.CenterAndRedraw();
  Redraw();
  view.m_bRestartPen = 1;
  int before = 0;
  while (view.m_bMemReleased == 0) {
    before = view.ScreenCount();
    Feed(maker.Walk(4096 + 17, -20, 40, 120, 700, 131, 500), {4096, 17});
    step();
  }
  // The release fell inside a batch: the view holds the points after it.
  EXPECT_GT(before, 0);
  EXPECT_GT(view.ScreenCount(), 0);
  EXPECT_LT(view.ScreenCount(), 4096 + 17);
  EXPECT_EQ(view.m_nMemUnits, 0);
  g_viewMode = 6;
  Feed(maker.Walk(5000, 0, 0, 100, 333, 71, 350), {1, 256, 3, 0, 255, 2});
  step();
  view.AddSimPoint(SimViewPoint{1, 2, 3, 4, 1, false}, true);
  step();

  // The fingerprints of the view as it has always drawn this path.
  const std::vector<uint64_t> expected = {
      0x8079ca284d232607ull, 0x01800e76ece944a6ull, 0xed9ee765e90201a1ull, 0x9304ecaee5865ac6ull,
      0xd2450d5f492a8713ull, 0x968863e57f20bf93ull, 0xbd38d1dd88974038ull, 0xeb9f930bd6b82f7dull,
      0x735a4528819aa1d8ull, 0xb37e14f55384be78ull, 0x9cbd6f3c8f9f03b6ull, 0x458c18b98b0da24full,
      0x5bc577485c129675ull, 0x7211306979b340efull, 0x031226fd9a521a21ull, 0xba691941012d4dfeull,
      0x7e35e388d849afc2ull, 0xb2b0ad004558a156ull, 0x6de5c1462f04a5e8ull, 0x3ddeb5bd6c16277bull,
      0x824b553b9632c1d2ull, 0xfedb17bb3c52446dull, 0xa247ea9755b85858ull, 0x24850a49cfdd9389ull};
  ExpectFingerprints(steps, expected);

  // The last picture, to look at.
  const QString dir = QDir::cleanPath(ScreensDir());
  QDir().mkpath(dir);
  QImage picture(view::kViewWidth, view::kViewHeight, QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter dc(&picture);
    view.Compose([&](TrackSurfaces&, const TrackComposeState& state) { images->PaintTo(dc, state); });
  }
  EXPECT_TRUE(picture.save(QDir(dir).filePath("view_simulated_batches.png"), "PNG"));
}

// Full redraws of a buffered path, re-projected and replayed: a spiral of
// feed points over many of the passes' batches and a walk with rapids and
// excursions, in several projections, zoomed in to the finest
// step (where the mapping takes its general way) and out, panned beyond
// the canvas, on the enlarged page and while the machine runs (the rebuilt
// entries take their own places). Each pass's drawing calls, pixels, both
// counters and the rebuilt screen buffer are pinned.
TEST_F(SimBatchTest, RedrawPassesKeepTheirDrawingAndBuffers) {
  std::atomic<RunState> runState{RunState::Idle};
  view.SetRunStateSource(&runState);
  PathMaker maker(20261217);
  g_simStepsShort = 3000;
  std::vector<SimViewPoint> spiral = maker.Spiral(40000, 5, 100);
  spiral.front().rapid = true;
  spiral.front().kind = 0;
  Feed(spiral, {4096});
  Feed(maker.Walk(60000, -20, 30, 200, 3000, 997, 1500), {4096, 33});
  Feed(maker.Extremes(), {1});
  std::vector<uint64_t> steps{PassStep()};
  auto pass = [&] {
    Redraw();
    steps.push_back(PassStep());
  };
  auto reproject = [&](int mode) {
    g_viewMode = mode;
    g_modeChanged = 1;
    view.CenterAndRedraw();
    pass();
  };
  reproject(7);
  view.CenterAndRedraw();
  pass();
  view.ZoomIn();
  view.ZoomIn();
  pass();
  reproject(2);
  for (int i = 0; i < 6; ++i) view.ZoomIn();
  EXPECT_EQ(view.GetViewport().d, 1);
  pass();
  reproject(0);
  for (int i = 0; i < 12; ++i) view.ZoomOut();
  pass();
  view.Pan(700000, -3000);
  pass();
  reproject(9);
  view.Pan(-700000, 3000);
  pass();
  g_viewEnlarged = 1;
  view.MovePenToCurrent();
  pass();
  reproject(5);
  g_viewEnlarged = 0;
  runState = StateNo(1);
  view.MovePenToCurrent();
  reproject(6);
  runState = StateNo(3);
  view.CenterAndRedraw();
  pass();

  // As the passes have always drawn them.
  const std::vector<uint64_t> expected = {0x12b366b7bb003121ull, 0x89c5d08f09254254ull, 0x81a1c7b87eb1317dull,
                                          0xa6cd399b8b8251f5ull, 0xb200d51ddc79b79full, 0x65b4781c0eebbd3eull,
                                          0x7f999828ce454129ull, 0x0a7a704d52e43760ull, 0x81a93ef9458f5d00ull,
                                          0xcce2b326a1c1f18full, 0x393ab34444d7cf9bull, 0x1632fd1dd63333b0ull,
                                          0x37d5b60cda1b82fcull, 0xdd67e28224e093d8ull, 0x1fedd6ebb0be7600ull};
  ExpectFingerprints(steps, expected);
}
