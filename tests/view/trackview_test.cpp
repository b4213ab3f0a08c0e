#include "view/trackview.h"

#include <gtest/gtest.h>
#include "tests/testsupport/runstatenumbers.h"

#include <cmath>
#include <cstring>
#include <set>
#include <thread>

#include "common/uisink.h"
#include "control/globals.h"
#include "interp/simulation.h"
#include "tests/view/recordingsurfaces.h"
#include "view/viewstate.h"

using namespace view;

namespace {

struct StatusSink : IUiSink {
  std::vector<std::string> status;
  void ShowStatusMessage(const std::string& text, int, int) override { status.push_back(text); }
  void MessageBox(const std::string&) override {}
};

class TrackViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetViewState();
    g_rapidMove = 0;
    g_feedMove = 1;
    g_simTextProgram = 1;
    g_simStepsShort = 500;
    view.SetHost(&host);
  }
  void TearDown() override {
    view.ReleaseBuffers();
    CTrackView::FailAllocationForTest(false);
    ResetViewState();
  }
  // The images, and the world origin centred at 315, 242.
  void InitRecording(bool thread = false) {
    view.Init(std::make_unique<RecordingSurfaces>(&segments, &clears), thread);
    view.MovePenToCurrent();
  }
  void Sim(float x, float y, float z, bool rapid, int line = 0) {
    view.m_fCurX = x;
    view.m_fCurY = y;
    view.m_fCurZ = z;
    view.m_nCurKind = rapid ? 0 : 1;
    view.m_nCurLine = line;
    g_rapidMove = rapid ? 1 : 0;
    view.AddSimPoint(false);
  }
  // A 20 x 20 square drawn by the simulation, starting with a rapid move.
  void SimSquare() {
    Sim(0, 0, 0, true, 1);
    Sim(20, 0, 0, false, 2);
    Sim(20, 20, 0, false, 3);
    Sim(0, 20, 0, false, 4);
    Sim(0, 0, 0, false, 5);
    view.AddSimPoint(true);
  }
  std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> SegmentSet() const {
    std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> out;
    for (const auto& [a, b] : segments)
      if (!(a == b)) out.insert({{a.x, a.y}, {b.x, b.y}});
    return out;
  }

  FakeHost host;
  CTrackView view;
  std::vector<RecordingSurfaces::Segment> segments;
  int clears = 0;
};

}  // namespace

TEST_F(TrackViewTest, SimulatedPathIsDrawnAsTheRedrawDrawsIt) {
  InitRecording();
  view.CenterAndRedraw();
  ASSERT_TRUE(view.RunRedrawPass());
  SimSquare();
  EXPECT_EQ(view.WorldCount(), 6);
  EXPECT_EQ(view.ScreenCount(), 6);
  // Top view at 2 pixels a unit, origin centred at 315, 242: the square's
  // four sides, and nothing for the rapid move.
  const auto incremental = SegmentSet();
  EXPECT_EQ(incremental.size(), 4u);
  EXPECT_TRUE(incremental.count({{315, 242}, {355, 242}}));
  EXPECT_TRUE(incremental.count({{355, 202}, {315, 202}}));
  // A full redraw replays the screen buffer into the same picture.
  view.CenterAndRedraw();
  ASSERT_TRUE(view.RunRedrawPass());
  EXPECT_EQ(SegmentSet(), incremental);
  // A pan moves the picture with the mouse; the replay follows.
  view.Pan(10, -5);
  ASSERT_TRUE(view.RunRedrawPass());
  EXPECT_TRUE(SegmentSet().count({{325, 237}, {365, 237}}));
  EXPECT_EQ(SegmentSet().size(), 4u);
}

// Small batches (a low feed override) draw the path piece by piece: each
// piece joins the one before, so no segment is missing until a redraw.
TEST_F(TrackViewTest, SimulatedPathDrawnInSmallBatchesHasNoGaps) {
  InitRecording();
  for (const int batch : {1, 2, 3, 4}) {
    SCOPED_TRACE(batch);
    g_simStepsShort = batch;
    view.Clear();
    g_viewCleared = 0;  // no pass is running for the clear to stop
    view.CenterAndRedraw();
    ASSERT_TRUE(view.RunRedrawPass());
    segments.clear();
    SimSquare();
    const auto incremental = SegmentSet();
    view.CenterAndRedraw();
    ASSERT_TRUE(view.RunRedrawPass());
    EXPECT_EQ(incremental, SegmentSet());
    EXPECT_EQ(incremental.size(), 4u);
  }
}

TEST_F(TrackViewTest, PointsWhileARedrawIsDueAreBufferedAndAppearAfterIt) {
  InitRecording();
  view.CenterAndRedraw();  // due, not yet run
  SimSquare();
  EXPECT_TRUE(SegmentSet().empty());
  EXPECT_EQ(view.WorldCount(), 6);
  ASSERT_TRUE(view.RunRedrawPass());
  EXPECT_EQ(SegmentSet().size(), 4u);
}

TEST_F(TrackViewTest, ModeChangeReprojectsAndCentringPlacesTheCurrentPoint) {
  InitRecording();
  view.CenterAndRedraw();
  ASSERT_TRUE(view.RunRedrawPass());
  Sim(0, 0, 0, true);
  Sim(10, 20, 30, false);
  g_viewMode = 7;
  g_modeChanged = 1;
  g_modeSwitch = 1;
  view.CenterAndRedraw();
  const ScreenPoint pen = view.Pen();
  EXPECT_EQ(pen, (ScreenPoint{315, 242}));
  ASSERT_TRUE(view.RunRedrawPass());
  EXPECT_EQ(view.LastDrawnMode(), 7);
  EXPECT_EQ(g_modeChanged, 0);
  int32_t u, v;
  ProjectPath(7, 10, 20, 30, &u, &v);
  const CanvasPoint p = CanvasFromProjected(u, v);
  ASSERT_EQ(view.ScreenCount(), 2);
  EXPECT_EQ(view.ScreenEntry(1).a, static_cast<float>(p.x));
  EXPECT_EQ(view.ScreenEntry(1).b, static_cast<float>(p.y));
  // The current point (the last one) sits where the centring put it.
  EXPECT_EQ(view.GetViewport().ToScreen(p), (ScreenPoint{315, 242}));
  // Enlarged, the middle of the drawing area.
  g_viewEnlarged = 1;
  view.CenterAndRedraw();
  EXPECT_EQ(view.GetViewport().ToScreen(p), (ScreenPoint{483, 232}));
}

TEST_F(TrackViewTest, ZoomAtTheLimitsChangesNothing) {
  InitRecording();
  for (int i = 0; i < 8; ++i) view.ZoomIn();
  EXPECT_EQ(view.GetViewport().d, 1);
  g_viewChanged = 0;
  view.ZoomIn();
  EXPECT_EQ(g_viewChanged, 0);
  for (int i = 0; i < 14; ++i) view.ZoomOut();
  EXPECT_EQ(view.GetViewport().d, 16384);
  g_viewChanged = 0;
  view.ZoomOut();
  EXPECT_EQ(g_viewChanged, 0);
  // With the pointer over the drawing area the point under it stays.
  view.CenterAndRedraw();
  host.pointerX = 800;
  host.pointerY = 400;
  const Viewport before = view.GetViewport();
  const CanvasPoint under = before.ToCanvas(800 - 30, 400 - 30);
  view.ZoomIn();
  const ScreenPoint s = view.GetViewport().ToScreen(under);
  EXPECT_NEAR(s.x, 770, 1);
  EXPECT_NEAR(s.y, 370, 1);
}

TEST_F(TrackViewTest, RunPointsOfAStandingMachineAreStoredOnce) {
  InitRecording();
  view.CenterAndRedraw();
  ASSERT_TRUE(view.RunRedrawPass());
  view.m_fCurX = 5;
  view.AddRunPoint();
  view.AddRunPoint();
  view.AddRunPoint();
  EXPECT_EQ(view.WorldCount(), 1);
  EXPECT_EQ(view.ScreenCount(), 1);
  // A rapid move while rapid lines are not drawn moves without a line.
  g_rapidMove = 1;
  g_feedMove = 0;
  view.m_fCurX = 30;
  view.AddRunPoint();
  EXPECT_TRUE(SegmentSet().empty());
  g_rapidMove = 0;
  g_feedMove = 1;
  view.m_fCurX = 40;
  view.AddRunPoint();
  EXPECT_EQ(SegmentSet().size(), 1u);
  EXPECT_EQ(view.WorldCount(), 3);
}

TEST_F(TrackViewTest, BuffersWrapAtCapacity) {
  for (int i = 0; i < CTrackView::kBufferPoints; ++i) view.StoreWorldPoint(1, 2, 3);
  EXPECT_EQ(view.WorldCount(), CTrackView::kBufferPoints);
  view.StoreWorldPoint(7, 8, 9);
  EXPECT_EQ(view.WorldCount(), 1);
  EXPECT_EQ(view.WorldEntry(0).a, 7);
  for (int i = 0; i < CTrackView::kBufferPoints; ++i) view.AppendPoint(i, 0, 1, 0, false);
  view.AppendPoint(-5, -6, 1, 42, false);
  EXPECT_EQ(view.ScreenCount(), 1);
  EXPECT_EQ(view.ScreenEntry(0).line, 42);
  EXPECT_EQ(view.ScreenEntry(1).a, 1);
}

TEST_F(TrackViewTest, MemoryUnitsAndTheAutomaticRelease) {
  InitRecording();
  // One run's 49 units shown; the 50th clears the view.
  view.m_nMemUnits = 49;
  view.m_nRunUnits = 49;
  for (int i = 0; i < CTrackView::kUnitPoints; ++i) view.AppendPoint(i, 0, 1, 0, true);
  EXPECT_EQ(view.m_nMemUnits, 0);
  EXPECT_EQ(view.m_bMemReleased, 1);
  EXPECT_EQ(view.ScreenCount(), 0);
  EXPECT_EQ(view.m_nRunUnits, 50);
  // A new run counts from 0; the shown count grows only when it catches up.
  view.m_nRunUnits = 0;
  view.m_nMemUnits = 1;
  for (int i = 0; i < CTrackView::kUnitPoints; ++i) view.AppendPoint(i, 0, 1, 0, true);
  EXPECT_EQ(view.m_nMemUnits, 1);
  EXPECT_EQ(view.m_nRunUnits, 1);
  for (int i = 0; i < CTrackView::kUnitPoints; ++i) view.AppendPoint(i, 0, 1, 0, true);
  EXPECT_EQ(view.m_nMemUnits, 2);
  EXPECT_EQ(view.m_bMemReleased, 0);  // cleared at 2 units
  // Points that are not live never count.
  for (int i = 0; i < CTrackView::kUnitPoints; ++i) view.AppendPoint(i, 0, 1, 0, false);
  EXPECT_EQ(view.m_nRunUnits, 2);
}

TEST_F(TrackViewTest, ReprojectionWhileRunningWithAnEmptyWorldBufferKeepsTheIndexInside) {
  std::atomic<RunState> runState{RunState::AutoRun};
  view.SetRunStateSource(&runState);
  InitRecording();
  g_modeChanged = 1;
  g_redrawBusy = 0;
  view.CenterAndRedraw();
  ASSERT_TRUE(view.RunRedrawPass());
  EXPECT_EQ(view.ScreenCount(), 0);
  view.m_fCurX = 1;
  view.AddRunPoint();
  EXPECT_EQ(view.ScreenCount(), 1);
  EXPECT_EQ(view.WorldCount(), 1);
}

TEST_F(TrackViewTest, PointsBeforeTheSurfacesAreBufferedAndAfterTheReleaseIgnored) {
  SimSquare();
  view.m_fCurX = 3;
  view.AddRunPoint();
  EXPECT_EQ(view.WorldCount(), 7);
  EXPECT_EQ(view.ScreenCount(), 7);
  InitRecording();
  view.CenterAndRedraw();
  ASSERT_TRUE(view.RunRedrawPass());
  EXPECT_EQ(SegmentSet().size(), 5u);
  view.ReleaseBuffers();
  view.m_fCurX = 9;
  view.AddRunPoint();
  SimSquare();
  view.Clear();
  EXPECT_EQ(view.WorldCount(), 0);
  EXPECT_EQ(view.ScreenCount(), 0);
}

TEST_F(TrackViewTest, FailedAllocationLeavesAnEmptyViewWithAMessage) {
  StatusSink sink;
  IUiSink* previous = SetUiSink(&sink);
  CTrackView::FailAllocationForTest(true);
  InitRecording();
  view.CenterAndRedraw();
  EXPECT_TRUE(view.RunRedrawPass());
  SimSquare();
  view.m_fCurX = 3;
  view.AddRunPoint();
  EXPECT_TRUE(view.BuffersFailed());
  EXPECT_EQ(view.WorldCount(), 0);
  EXPECT_EQ(sink.status.size(), 1u);  // said once
  view.CenterAndRedraw();
  EXPECT_TRUE(view.RunRedrawPass());
  // The next run start tries again.
  CTrackView::FailAllocationForTest(false);
  view.Clear();
  view.AddRunPoint();
  EXPECT_EQ(view.WorldCount(), 1);
  SetUiSink(previous);
}

TEST_F(TrackViewTest, LinePickFindsTheFirstMatchingSegmentOrNothing) {
  InitRecording(true);
  const Viewport vp = view.GetViewport();
  auto at = [&](int sx, int sy, int line) {
    const CanvasPoint c = vp.ToCanvas(sx, sy);
    view.AppendPoint(c.x, c.y, 1, line, false);
  };
  // Two segments over the same pixels: the first in buffer order wins.
  at(100, 100, 5);
  at(300, 100, 7);
  at(100, 100, 9);
  at(100, 300, 11);
  // A pick asked while the first pass after the start still runs is not
  // taken (the view picks only at rest): wait for the view to settle.
  ASSERT_TRUE(view.WaitUntilIdle(5000));
  ASSERT_EQ(view.PickMode(), 1);
  struct Case {
    int x, y, line;  // window coordinates
  } cases[] = {
      {230, 131, 7},   // 1 pixel off the first segment
      {230, 133, 7},   // 3 pixels: still within 4
      {230, 136, 0},   // 6 pixels: too far
      {131, 230, 11},  // beside the vertical segment
      {700, 400, 0},   // empty space
  };
  for (const Case& c : cases) {
    host.picked = -1;
    view.RequestPick(c.x, c.y);
    ASSERT_TRUE(view.WaitUntilIdle(5000));
    EXPECT_EQ(host.picked, c.line) << c.x << "," << c.y;
    EXPECT_EQ(view.PickMode(), 1);
    EXPECT_EQ(g_redrawBusy, 0);
  }
}

TEST_F(TrackViewTest, RedrawThreadWithPointsFromAnotherThread) {
  // Run under ThreadSanitizer too: the producers, the window's commands and
  // the redraw thread share the buffers, the viewport and the images.
  std::atomic<RunState> runState{RunState::Simulation};  // a simulation: re-projections rebuild behind the producer
  view.SetRunStateSource(&runState);
  InitRecording(true);
  g_simStepsShort = 20;
  std::atomic<bool> done{false};
  constexpr int kPoints = 60000;
  std::thread producer([&] {
    for (int i = 0; i < kPoints; ++i) {
      const float a = i * 0.01f;
      view.m_fCurX = 50 * std::cos(a);
      view.m_fCurY = 50 * std::sin(a);
      view.m_fCurZ = -0.0001f * i;
      view.m_nCurLine = i;
      view.m_nCurKind = i % 500 == 0 ? 0 : 1;
      g_rapidMove = i % 500 == 0 ? 1 : 0;
      view.AddSimPoint(false);
    }
    view.AddSimPoint(true);
    done = true;
  });
  int round = 0;
  while (!done) {
    switch (round++ % 7) {
      case 0: view.Pan(3, -2); break;
      case 1: view.ZoomIn(); break;
      case 2: view.ZoomOut(); break;
      case 3: view.CenterAndRedraw(); break;
      case 4: view.RequestPick(400, 200); break;
      case 5:
        g_viewMode = (g_viewMode + 1) % 10;
        g_modeChanged = 1;
        g_modeSwitch = 1;
        view.CenterAndRedraw();
        break;
      case 6:
        view.m_fCurX = 1.0f * round;
        view.AddRunPoint();
        break;
    }
    std::this_thread::yield();
  }
  producer.join();
  runState = StateNo(3);
  view.CenterAndRedraw();
  ASSERT_TRUE(view.WaitUntilIdle(10000));
  EXPECT_EQ(view.LastDrawnMode(), g_viewMode.load());
  EXPECT_EQ(g_redrawBusy, 0);
  EXPECT_EQ(view.PickMode(), 1);
  EXPECT_GE(view.WorldCount(), kPoints);
  EXPECT_GT(view.ScreenCount(), 0);
  // A clear in the middle of work leaves both buffers empty.
  view.Clear();
  EXPECT_EQ(view.WorldCount(), 0);
  view.ReleaseBuffers();  // joins the thread
}

// The rebuilt entries of a re-projection, however the buffer's entries lie
// against the 16-byte stores and however many there are: kind and line
// bit for bit (whatever float they would be), the canvas point as floats,
// c cleared, and nothing written beyond them.
TEST(RebuildScreenEntries, EveryPlaceAndLength) {
  constexpr int kMost = 13;
  std::vector<TrackPoint> world(kMost);
  std::vector<int32_t> x(kMost), y(kMost);
  const int32_t odd[] = {0, 1, -1, 0x7fc00001, static_cast<int32_t>(0xff800000), 0x7f800000, 123456789};
  const int32_t canvas[] = {0, -1, 1536000, -16777215, 16777215, 7, 3072000};
  for (int k = 0; k < kMost; ++k) {
    world[k] = {odd[k % 7], odd[(k + 3) % 7], 1.5f * k, -2.5f * k, 9.0f};
    x[k] = canvas[k % 7];
    y[k] = canvas[(k + 2) % 7];
  }
  // Room for every offset from a 16-byte boundary.
  alignas(16) TrackPoint out[kMost + 8];
  for (int offset = 0; offset < 4; ++offset)
    for (int n = 0; n <= kMost; ++n) {
      std::memset(out, 0xA5, sizeof out);
      RebuildScreenEntries(out + offset, world.data(), x.data(), y.data(), n);
      for (int k = 0; k < kMost + 8; ++k) {
        TrackPoint expected;
        std::memset(&expected, 0xA5, sizeof expected);
        if (k >= offset && k < offset + n) {
          const int j = k - offset;
          expected = {world[j].kind, world[j].line, static_cast<float>(x[j]), static_cast<float>(y[j]), 0.0f};
        }
        EXPECT_EQ(std::memcmp(&out[k], &expected, sizeof expected), 0)
            << "offset " << offset << " n " << n << " entry " << k;
      }
    }
}
