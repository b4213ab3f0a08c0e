#include "view/trackview.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/langstr.h"
#include "common/uisink.h"
#include "control/globals.h"
#include "interp/simulation.h"
#include "platform/system/bigblock.h"
#include "view/viewstate.h"

using view::CanvasPoint;
using view::ScreenPoint;

namespace {

std::atomic<bool> g_failAllocation{false};

// Entries a pass handles under one hold of the lock: a few hundred
// microseconds of work, so the producers and the monitor go on meanwhile.
constexpr int kPassBatch = 8192;
// A pass shows its progress every so many entries.
constexpr int kProgressEntries = 2000000;
// The pen is put here by the centring (drawing-area coordinates).
constexpr int kCentreX = 315, kCentreY = 242;
constexpr int kCentreEnlargedX = 483, kCentreEnlargedY = 232;
// Status message when the point buffers cannot be had.
constexpr int kNoMemoryText = 42420;

template <class T>
std::unique_ptr<T[]> Allocate(size_t n) {
  if (g_failAllocation) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// A point buffer; its entries are written before they are read.
TrackPoint* AllocatePoints(size_t n) {
  if (g_failAllocation) return nullptr;
  return static_cast<TrackPoint*>(plat::AllocateBigBlock(n * sizeof(TrackPoint)));
}

// An entry of the screen buffer rebuilt by a re-projection. A long path's
// buffer is far larger than the caches and is not read again in this pass:
// the entry goes straight to memory, without the read of its cache line
// that a store would make first (a third of the pass's memory traffic).
inline void StoreRebuilt(TrackPoint* to, const TrackPoint& entry) {
#if defined(__SSE2__)
  static_assert(sizeof(TrackPoint) == 5 * sizeof(int));
  int words[5];
  std::memcpy(words, &entry, sizeof words);
  auto* const out = reinterpret_cast<int*>(to);
  for (int k = 0; k < 5; ++k) _mm_stream_si32(out + k, words[k]);
#else
  *to = entry;
#endif
}

// Makes the entries stored by StoreRebuilt visible before the lock is let go.
inline void StoresDone() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

#if defined(__SSE2__)
// A mask of the lanes given as 1.
inline __m128 Lanes(bool l0, bool l1, bool l2, bool l3) {
  return _mm_castsi128_ps(_mm_set_epi32(-int{l3}, -int{l2}, -int{l1}, -int{l0}));
}

// Four rebuilt entries (80 bytes, `to` on a 16-byte boundary) in five
// 16-byte stores past the cache, a fifth of the stores of StoreRebuilt: the
// four world entries as they are, the canvas x and y put in place of a and
// b as floats and c cleared, moved between the lanes without arithmetic.
inline void StreamFourRebuilt(TrackPoint* to, const TrackPoint* world, const int32_t* x, const int32_t* y) {
  static_assert(sizeof(TrackPoint) == 20);
  const auto* from = reinterpret_cast<const float*>(world);
  const __m128 fx = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)));
  const __m128 fy = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
  const __m128 lo = _mm_unpacklo_ps(fx, fy);  // x0 y0 x1 y1
  const __m128 hi = _mm_unpackhi_ps(fx, fy);  // x2 y2 x3 y3
  const __m128 middle = Lanes(false, true, true, false);
  // kind0 line0 x0 y0
  const __m128 v0 = _mm_movelh_ps(_mm_loadu_ps(from), lo);
  // c0 kind1 line1 a1 -> 0 kind1 line1 x1
  const __m128 v1 =
      _mm_or_ps(_mm_and_ps(_mm_loadu_ps(from + 4), middle),
                _mm_and_ps(_mm_shuffle_ps(lo, lo, _MM_SHUFFLE(2, 0, 0, 0)), Lanes(false, false, false, true)));
  // b1 c1 kind2 line2 -> y1 0 kind2 line2
  const __m128 v2 =
      _mm_or_ps(_mm_and_ps(_mm_loadu_ps(from + 8), Lanes(false, false, true, true)),
                _mm_and_ps(_mm_shuffle_ps(lo, lo, _MM_SHUFFLE(0, 0, 0, 3)), Lanes(true, false, false, false)));
  // a2 b2 c2 kind3 -> x2 y2 0 kind3
  const __m128 v3 = _mm_or_ps(_mm_and_ps(_mm_loadu_ps(from + 12), Lanes(false, false, false, true)),
                              _mm_movelh_ps(hi, _mm_setzero_ps()));
  // line3 a3 b3 c3 -> line3 x3 y3 0
  const __m128 v4 = _mm_or_ps(_mm_and_ps(_mm_loadu_ps(from + 16), Lanes(true, false, false, false)),
                              _mm_and_ps(_mm_shuffle_ps(hi, hi, _MM_SHUFFLE(0, 3, 2, 0)), middle));
  auto* out = reinterpret_cast<float*>(to);
  _mm_stream_ps(out, v0);
  _mm_stream_ps(out + 4, v1);
  _mm_stream_ps(out + 8, v2);
  _mm_stream_ps(out + 12, v3);
  _mm_stream_ps(out + 16, v4);
}
#endif

}  // namespace

void RebuildScreenEntries(TrackPoint* to, const TrackPoint* world, const int32_t* x, const int32_t* y, int n) {
  int k = 0;
#if defined(__SSE2__)
  for (; k < n && reinterpret_cast<uintptr_t>(to + k) % 16 != 0; ++k)
    StoreRebuilt(to + k, {world[k].kind, world[k].line, static_cast<float>(x[k]), static_cast<float>(y[k]), 0.0f});
  for (; k + 4 <= n; k += 4) StreamFourRebuilt(to + k, world + k, x + k, y + k);
#endif
  for (; k < n; ++k)
    StoreRebuilt(to + k, {world[k].kind, world[k].line, static_cast<float>(x[k]), static_cast<float>(y[k]), 0.0f});
  StoresDone();
}

// The drawing state of one redraw pass: the redraw polyline with its
// count, the previous canvas point and the last drawing-area point; and the
// stretch of entries in hand: their canvas points (every canvas value fits
// 32 bits), drawing-area points and where they lie against `visible`.
struct CTrackView::PassState {
  int k = 0;
  bool firstFeed = true;
  CanvasPoint prev;
  ScreenPoint last;
  view::CanvasRect visible;
  int32_t x[kStretch], y[kStretch];
  ScreenPoint screen[kStretch];
  uint8_t where[kStretch];
  bool inside = false;  // every one of them inside `visible`

  CanvasPoint Canvas(int j) const { return {x[j], y[j]}; }
};

CTrackView::CTrackView() { m_vp.UpdateOrigin(); }

CTrackView::~CTrackView() { ReleaseBuffers(); }

void CTrackView::FailAllocationForTest(bool fail) { g_failAllocation = fail; }

void CTrackView::BigBlockFree::operator()(TrackPoint* block) const { plat::FreeBigBlock(block); }

void CTrackView::SetHost(ITrackHost* host) {
  std::lock_guard lock(m_lock);
  m_host = host;
}

void CTrackView::SetRunStateSource(const std::atomic<RunState>* runState) {
  std::lock_guard lock(m_lock);
  m_runState = runState;
}

bool CTrackView::MachineIdle() const { return !m_runState || m_runState->load() == RunState::Idle; }

// --- Buffers ---------------------------------------------------------------------

bool CTrackView::EnsureBuffersLocked() {
  if (m_released) return false;
  if (m_world) return true;
  if (m_allocFailed) return false;
  m_world.reset(AllocatePoints(kBufferPoints));
  m_screen.reset(AllocatePoints(kBufferPoints));
  m_simPoly = Allocate<ScreenPoint>(kSimPolylinePoints);
  m_redrawPoly = Allocate<ScreenPoint>(kRedrawPolylinePoints);
  if (m_world && m_screen && m_simPoly && m_redrawPoly) return true;
  FreeBuffersLocked();
  m_allocFailed = true;
  m_allocReportDue = true;
  return false;
}

void CTrackView::FreeBuffersLocked() {
  m_world.reset();
  m_screen.reset();
  m_simPoly.reset();
  m_redrawPoly.reset();
  m_nWorldCount = m_nScreenCount = m_simPolyCount = 0;
  m_simPolyJoins = false;
}

void CTrackView::ReportAllocationFailure() {
  // Called after every point: the flag is read without the lock, and
  // exchanged so that only one caller reports.
  if (!m_allocReportDue.load(std::memory_order_relaxed)) return;
  // Outside the lock: the status line may wait for the UI thread.
  if (m_allocReportDue.exchange(false)) UiSink().ShowStatusMessage(LangStr(kNoMemoryText), 1, 1);
}

bool CTrackView::BuffersFailed() const {
  std::lock_guard lock(m_lock);
  return m_allocFailed;
}

void CTrackView::StoreWorldPoint(float x, float y, float z) {
  {
    std::lock_guard lock(m_lock);
    StoreWorldPointLocked(x, y, z);
  }
  ReportAllocationFailure();
}

void CTrackView::StoreWorldPointLocked(float x, float y, float z) {
  StoreWorldPointLocked(x, y, z, m_nCurKind.load(), m_nCurLine.load());
}

void CTrackView::StoreWorldPointLocked(float x, float y, float z, int kind, int line) {
  if (!EnsureBuffersLocked()) return;
  if (m_nWorldCount >= kBufferPoints) m_nWorldCount = 0;
  m_world[m_nWorldCount++] = {kind, line, x, y, z};
  m_lastWorld[0] = x;
  m_lastWorld[1] = y;
  m_lastWorld[2] = z;
}

void CTrackView::AppendPoint(int64_t px, int64_t py, int kind, int line, bool live) {
  {
    std::lock_guard lock(m_lock);
    AppendPointLocked(px, py, kind, line, live);
  }
  ReportAllocationFailure();
}

void CTrackView::AppendPointLocked(int64_t px, int64_t py, int kind, int line, bool live) {
  if (!EnsureBuffersLocked()) return;
  if (m_nScreenCount >= kBufferPoints || m_nScreenCount < 0) m_nScreenCount = 0;
  const TrackPoint entry{kind, line, static_cast<float>(view::ClampCanvas(px)),
                         static_cast<float>(view::ClampCanvas(py)), 0.0f};
  if (!live && g_reprojecting && !MachineIdle()) {
    m_screen[std::clamp(m_rebuildSlot, 0, kBufferPoints - 1)] = entry;
    return;
  }
  m_screen[m_nScreenCount++] = entry;
  if (live && m_nScreenCount % kUnitPoints == 0) CountMemoryUnitLocked();
}

void CTrackView::CountMemoryUnitLocked() {
  // The memory line shows the most units one run has appended since the
  // last release; after 50 units the view empties itself.
  if (m_nRunUnits >= m_nMemUnits) ++m_nMemUnits;
  ++m_nRunUnits;
  if (m_nMemUnits == 2) m_bMemReleased = 0;
  if (m_nMemUnits >= kReleaseUnits) {
    m_bMemReleased = 1;
    ClearLocked();
    m_nMemUnits = 0;
  }
}

// --- Current point and drawing -----------------------------------------------------

CanvasPoint CTrackView::CurrentCanvasLocked() const { return CanvasOf(g_viewMode, m_fCurX, m_fCurY, m_fCurZ); }

CanvasPoint CTrackView::CanvasOf(int mode, float x, float y, float z) {
  int32_t u, v;
  view::ProjectPath(mode, x, y, z, &u, &v);
  return view::CanvasFromProjected(u, v);
}

bool CTrackView::DrawingCurrentLocked() const {
  return m_surfaces && !g_viewChanged && m_drawnOriginValid && m_drawnOx == m_vp.ox && m_drawnOy == m_vp.oy;
}

void CTrackView::PresentLocked() {
  if (m_host) m_host->Present();
}

void CTrackView::DrawSimPolylineLocked(int count, bool joins) {
  if (count == 1) {
    m_surfaces->LineTo(m_simPoly[0].x, m_simPoly[0].y);
  } else if (count > 1) {
    if (joins)
      m_surfaces->LineTo(m_simPoly[0].x, m_simPoly[0].y);
    else
      m_surfaces->MoveTo(m_simPoly[0].x, m_simPoly[0].y);
    m_surfaces->Polyline(m_simPoly.get(), count);
  }
}

void CTrackView::AddSimPoint(bool flush) {
  {
    std::lock_guard lock(m_lock);
    const SimViewPoint point{m_fCurX, m_fCurY, m_fCurZ, m_nCurLine, m_nCurKind, g_rapidMove != 0};
    if (!m_released && EnsureBuffersLocked()) AddSimBatchLocked(&point, 1, flush);
  }
  ReportAllocationFailure();
}

void CTrackView::AddSimPoint(const SimViewPoint& point, bool flush) { AddSimPoints(&point, 1, flush); }

void CTrackView::AddSimPoints(const SimViewPoint* points, int n) { AddSimPoints(points, n, false); }

void CTrackView::AddSimPoints(const SimViewPoint* points, int n, bool flush) {
  if (n <= 0) return;
  {
    std::lock_guard lock(m_lock);
    if (!m_released && EnsureBuffersLocked()) AddSimBatchLocked(points, n, flush);
    // The current point is the batch's last: whoever reads it under the
    // lock sees it as if the points had come one by one. Relaxed stores,
    // ordered by the lock.
    const SimViewPoint& last = points[n - 1];
    constexpr auto relaxed = std::memory_order_relaxed;
    m_fCurX.store(last.x, relaxed);
    m_fCurY.store(last.y, relaxed);
    m_fCurZ.store(last.z, relaxed);
    m_nCurLine.store(last.line, relaxed);
    m_nCurKind.store(last.kind, relaxed);
    g_rapidMove.store(last.rapid ? 1 : 0, relaxed);
  }
  ReportAllocationFailure();
}

int CTrackView::SimPolylineBatch() {
  // A batch below 1 (the feed override at 0) counts as 1.
  return std::max(1, g_simTextProgram ? g_simStepsShort.load() : g_simStepsLong.load());
}

void CTrackView::AddSimBatchLocked(const SimViewPoint* points, int n, bool flush) {
  // Nothing that decides how the points are drawn changes while the lock
  // is held (the view's commands and the redraw thread take it), so it is
  // read once for the batch: the projection, the polyline's length, whether
  // the path image is current, the mapping to the drawing area.
  const int mode = g_viewMode;
  const int batch = SimPolylineBatch();
  const bool drawing = DrawingCurrentLocked();
  const bool viewChanged = g_viewChanged != 0;
  const view::ScreenMapping toScreen(m_vp);
  // The points go in stretches that end where a buffer wraps or the screen
  // buffer fills a unit of the memory line; the release that may follow
  // comes after the stretch's last point, as it would after that point.
  CanvasPoint* const canvas = m_stretchCanvas;
  for (int i = 0; i < n;) {
    if (m_nWorldCount >= kBufferPoints) m_nWorldCount = 0;
    if (m_nScreenCount >= kBufferPoints || m_nScreenCount < 0) m_nScreenCount = 0;
    const int m = std::min({n - i, kStretch, kBufferPoints - m_nWorldCount, kBufferPoints - m_nScreenCount,
                            kUnitPoints - m_nScreenCount % kUnitPoints});
    const SimViewPoint* const stretch = points + i;
    TrackPoint* const world = m_world.get() + m_nWorldCount;
    TrackPoint* const screen = m_screen.get() + m_nScreenCount;
    view::ProjectPoints(mode, stretch, m, [&](int k, const CanvasPoint& c) {
      const SimViewPoint& p = stretch[k];
      world[k] = {p.kind, p.line, p.x, p.y, p.z};
      screen[k] = {p.kind, p.line, static_cast<float>(c.x), static_cast<float>(c.y), 0.0f};
      canvas[k] = c;
    });
    m_nWorldCount += m;
    m_nScreenCount += m;
    if (drawing) {
      DrawSimStretchLocked(stretch, canvas, m, flush, batch, toScreen);
    } else {
      if (viewChanged || flush) {
        m_simPolyCount = 0;
        m_simPolyJoins = false;
      }
      m_lastSimCanvas = canvas[m - 1];
      m_pen = toScreen(canvas[m - 1]);
    }
    if (m_nScreenCount % kUnitPoints == 0) CountMemoryUnitLocked();
    i += m;
  }
  const SimViewPoint& last = points[n - 1];
  m_lastWorld[0] = last.x;
  m_lastWorld[1] = last.y;
  m_lastWorld[2] = last.z;
}

void CTrackView::DrawSimStretchLocked(const SimViewPoint* points, const CanvasPoint* canvas, int n, bool flush,
                                      int batch, const view::ScreenMapping& mapping) {
  // A copy of its own, which the calls in the loop cannot touch: its values
  // stay in registers.
  const view::ScreenMapping toScreen = mapping;
  ScreenPoint* const poly = m_simPoly.get();
  int count = m_simPolyCount;
  bool joins = m_simPolyJoins;
  CanvasPoint last = m_lastSimCanvas, lastPoly = m_lastPolyCanvas;
  const view::CanvasRect visible = m_visible;
  // The polyline is drawn when it holds this many points (at once when flushing).
  const int drawAt = flush ? std::numeric_limits<int>::min() : batch - 1;
  // The restart is asked for between batches, by the thread that hands
  // them over: read before the exchange, which a locked exchange on every
  // point cost as much as the rest of it.
  bool restart = m_bRestartPen.load(std::memory_order_relaxed) != 0;
  // m_pen is the pen at point penAt (where the path image's position is
  // before it); at any other point it is the screen point of the one before.
  int penAt = 0;
  for (int k = 0; k < n; ++k) {
    const CanvasPoint p = canvas[k];
    if (points[k].rapid) {
      // Rapid moves are never drawn: the pending feed points are, and
      // the next polyline starts at the rapid point.
      if (count > 0) {
        if (count > 1 || joins) DrawSimPolylineLocked(count, joins);
        PresentLocked();
      }
      const ScreenPoint s = toScreen(p);
      m_surfaces->MoveTo(s.x, s.y);
      poly[0] = s;
      count = 1;
      joins = false;
      lastPoly = p;
    } else {
      if (restart) {
        restart = false;
        if (m_bRestartPen.exchange(0)) {
          m_pen = toScreen(p);
          penAt = k;
          m_surfaces->MoveTo(m_pen.x, m_pen.y);
          joins = false;
        }
      }
      if (view::BoxMeets(last, p, visible)) {
        // A segment that re-enters the view starts at the pen.
        if (!(last == lastPoly)) {
          count = std::min(count, kSimPolylinePoints - 2);
          poly[count++] = k == penAt ? m_pen : toScreen(last);
          if (count == 1) joins = false;
        }
        count = std::min(count, kSimPolylinePoints - 1);
        poly[count++] = toScreen(p);
        lastPoly = p;
      }
    }
    if (count >= drawAt) {
      DrawSimPolylineLocked(count, joins);
      // The next piece goes on from this one's last point, which stays
      // the path image's current position.
      joins = count > 0 || joins;
      count = 0;
      PresentLocked();
    }
    last = p;
  }
  m_simPolyCount = count;
  m_simPolyJoins = joins;
  m_lastSimCanvas = last;
  m_lastPolyCanvas = lastPoly;
  m_pen = toScreen(last);
}

void CTrackView::AddRunPoint() {
  {
    std::lock_guard lock(m_lock);
    AddRunPointLocked();
  }
  ReportAllocationFailure();
}

void CTrackView::AddRunPointLocked() {
  {
    if (m_released) return;
    const float x = m_fCurX, y = m_fCurY, z = m_fCurZ;
    // A standing machine is stored once.
    if (!m_world || x != m_lastWorld[0] || y != m_lastWorld[1] || z != m_lastWorld[2])
      StoreWorldPointLocked(x, y, z);
    if (!m_world) return;
    const CanvasPoint p = CurrentCanvasLocked();
    const ScreenPoint s = m_vp.ToScreen(p);
    if (m_surfaces) {
      // While a full redraw is due nothing is drawn: it will include the point.
      if (m_pickMode == 0 || !m_runPointDrawn) m_surfaces->MoveTo(s.x, s.y);
      if (g_rapidMove && !g_feedMove)
        m_surfaces->MoveTo(s.x, s.y);
      else
        m_surfaces->LineTo(s.x, s.y);
    }
    // Points that land on the pen's pixel are not buffered.
    if (s.x != m_pen.x || (s.y != m_pen.y && m_runPointDrawn))
      AppendPointLocked(p.x, p.y, m_nCurKind, m_nCurLine, true);
    m_pen = s;
    if (m_surfaces && !m_runPointDrawn) {
      m_runPointDrawn = true;
      m_surfaces->MoveTo(s.x, s.y);
    }
    PresentLocked();
  }
}

void CTrackView::Clear() {
  std::lock_guard lock(m_lock);
  // A run start after a failed allocation tries again.
  m_allocFailed = false;
  ClearLocked();
}

void CTrackView::ClearLocked() {
  g_viewCleared = 1;
  m_nWorldCount = 0;
  m_nScreenCount = 0;
  m_simPolyCount = 0;
  m_simPolyJoins = false;
  if (g_redrawBusy) {
    g_redrawRestart = 1;
    g_redrawBusy = 0;
  }
  if (m_surfaces) m_surfaces->ClearPath(g_viewColors.background);
  PresentLocked();
}

// --- Viewport ---------------------------------------------------------------------

void CTrackView::UpdateOriginLocked() {
  m_vp.UpdateOrigin();
  // A running pass started with an old origin.
  if (g_redrawBusy) {
    g_redrawRestart = 1;
    g_redrawBusy = 0;
  }
}

void CTrackView::DrawRulersLocked() {
  if (m_surfaces) m_surfaces->DrawRulers(view::ComputeRulers(m_vp));
}

void CTrackView::RequestRedrawLocked() {
  m_visible = m_vp.VisibleRect(g_viewEnlarged != 0);
  if (!m_thread.joinable()) return;
  if (!g_redrawBusy)
    m_redrawEvent.Set();
  else
    g_redrawRestart = 1;
}

void CTrackView::Pan(int dx, int dy) {
  std::lock_guard lock(m_lock);
  g_viewChanged = 1;
  m_pickMode = 0;
  m_drawnOriginValid = false;
  m_pen.x += dx;
  m_pen.y += dy;
  m_vp.MoveCentreBy(-int64_t{dx}, -int64_t{dy});
  UpdateOriginLocked();
  DrawRulersLocked();
  RequestRedrawLocked();
}

void CTrackView::ZoomIn() { Zoom(true); }
void CTrackView::ZoomOut() { Zoom(false); }

void CTrackView::Zoom(bool in) {
  int x = 0, y = 0;
  const bool pointer = m_host && m_host->PointerInWindow(&x, &y);
  std::lock_guard lock(m_lock);
  if (in ? m_vp.d <= view::kMinDivisor : m_vp.d >= view::kMaxDivisor) return;
  g_viewChanged = 1;
  m_drawnOriginValid = false;
  m_pickMode = 0;
  m_vp.Zoom(in, pointer, x, y);
  UpdateOriginLocked();
  m_pen = m_vp.ToScreen(CurrentCanvasLocked());
  if (m_surfaces) m_surfaces->MoveTo(m_pen.x, m_pen.y);
  DrawRulersLocked();
  RequestRedrawLocked();
}

void CTrackView::CenterAndRedraw() {
  std::lock_guard lock(m_lock);
  g_viewChanged = 1;
  m_pickMode = 0;
  m_drawnOriginValid = false;
  // After a change of projection the pen still holds a point of the old one.
  if (m_lastDrawnMode != g_viewMode) m_pen = m_vp.ToScreen(CurrentCanvasLocked());
  const bool enlarged = g_viewEnlarged != 0;
  const int tx = enlarged ? kCentreEnlargedX : kCentreX;
  const int ty = enlarged ? kCentreEnlargedY : kCentreY;
  m_vp.cx += int64_t{m_pen.x - tx} * m_vp.d;
  m_vp.cy += int64_t{m_pen.y - ty} * m_vp.d;
  m_pen = {tx, ty};
  UpdateOriginLocked();
  DrawRulersLocked();
  RequestRedrawLocked();
}

void CTrackView::MovePenToCurrent() {
  std::lock_guard lock(m_lock);
  m_pen = m_vp.ToScreen(CurrentCanvasLocked());
  if (m_surfaces) m_surfaces->MoveTo(m_pen.x, m_pen.y);
  RequestRedrawLocked();
}

// --- Lifecycle ----------------------------------------------------------------------

void CTrackView::Init(std::unique_ptr<TrackSurfaces> surfaces, bool startThread) {
  std::lock_guard lock(m_lock);
  if (m_initialised || m_released) return;
  m_initialised = true;
  m_vp = view::Viewport{};
  m_vp.rulerStep = 10;
  m_surfaces = std::move(surfaces);
  UpdateOriginLocked();
  m_visible = m_vp.VisibleRect(g_viewEnlarged != 0);
  if (startThread) m_thread = std::thread([this] { ThreadMain(); });
}

bool CTrackView::IsInitialised() const {
  std::lock_guard lock(m_lock);
  return m_initialised;
}

void CTrackView::ReleaseBuffers() {
  {
    std::lock_guard lock(m_lock);
    if (m_released) return;
    m_released = true;
  }
  // The thread ends before its buffers go.
  m_stopThread = true;
  m_redrawEvent.Set();
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard lock(m_lock);
  FreeBuffersLocked();
  m_surfaces.reset();
  m_host = nullptr;
}

void CTrackView::Compose(const std::function<void(TrackSurfaces&, const TrackComposeState&)>& paint) {
  std::lock_guard lock(m_lock);
  if (!m_surfaces) return;
  TrackComposeState state;
  state.viewport = m_vp;
  state.pen = m_pen;
  state.viewMode = g_viewMode;
  state.simDisplay = m_bSimDisplay != 0;
  state.memUnits = m_nMemUnits;
  state.memReleased = m_bMemReleased != 0;
  paint(*m_surfaces, state);
}

// --- Redraw thread -------------------------------------------------------------------

void CTrackView::ThreadMain() {
  plat::SetThreadName("view redraw");
  while (!Stopping()) {
    if (!m_redrawEvent.Wait()) continue;
    if (Stopping()) break;
    m_passRunning = true;
    if (m_pickMode == 1)
      PickLine();
    else
      Redraw();
    std::lock_guard lock(m_lock);
    m_passRunning = false;
    // Requests made meanwhile leave one of these set: the next pass starts at once.
    if (g_redrawBusy || g_viewChanged || (m_lastDrawnMode != g_viewMode && g_modeChanged)) continue;
    m_redrawEvent.Reset();
    m_pickMode = 1;
  }
}

bool CTrackView::WaitUntilIdle(uint32_t timeoutMs) {
  const uint32_t start = plat::GetTickCount();
  for (;;) {
    {
      std::lock_guard lock(m_lock);
      if (!m_passRunning && !m_redrawEvent.IsSet()) return true;
    }
    if (plat::GetTickCount() - start > timeoutMs) return false;
    plat::Sleep(1);
  }
}

void CTrackView::PassWait(uint32_t ms) {
  for (uint32_t waited = 0; waited < ms && !Stopping(); waited += 10) plat::Sleep(10);
}

bool CTrackView::RunRedrawPass() {
  if (!Redraw()) return false;
  // As the thread does once nothing more is asked of it.
  m_pickMode = 1;
  return true;
}

bool CTrackView::Redraw() {
  {
    std::lock_guard lock(m_lock);
    if (m_host) m_host->SetPickedLine(0);
    if (!m_surfaces) return true;
    m_surfaces->SetPathColor(g_viewColors.path);
    g_redrawBusy = 1;
    m_drawnOriginValid = true;
    m_drawnOx = m_vp.ox;
    m_drawnOy = m_vp.oy;
    m_surfaces->ClearPath(g_viewColors.background);
    PresentLocked();
  }
  const int mode = g_viewMode;
  const bool finished = (m_lastDrawnMode == mode && !g_modeChanged) ? ReplayScreenBuffer() : ReprojectWorldBuffer();
  if (!finished) return false;
  std::lock_guard lock(m_lock);
  g_modeChanged = 0;
  g_redrawBusy = 0;
  m_lastDrawnMode = mode;
  PresentLocked();
  return true;
}

bool CTrackView::PassStopRequested() {
  if (Stopping()) return true;
  if (g_redrawRestart || g_viewChanged || !g_redrawBusy) {
    g_redrawRestart = 0;
    return true;
  }
  if (g_viewCleared) {
    g_viewCleared = 0;
    g_redrawRestart = 0;
    return true;
  }
  return false;
}

// Draws the pending redraw polyline; with keepLast it goes on from its last
// point (a batch boundary, or the polyline reached its size), so that no
// segment is lost between two polylines. A pass that must stop draws nothing.
void CTrackView::FlushPass(PassState& st, bool keepLast) {
  const bool stale = g_redrawRestart || g_viewChanged || !g_redrawBusy || Stopping();
  if (st.k > 1 && !stale) {
    m_surfaces->MoveTo(m_redrawPoly[0].x, m_redrawPoly[0].y);
    m_surfaces->Polyline(m_redrawPoly.get(), st.k);
  }
  if (keepLast && st.k > 0 && !stale) {
    m_redrawPoly[0] = m_redrawPoly[st.k - 1];
    st.k = 1;
  } else {
    st.k = 0;
  }
}

void CTrackView::FeedPass(PassState& st, int kind, const CanvasPoint& p, const ScreenPoint& s) {
  if (kind == 0) {
    FlushPass(st, false);
    m_surfaces->MoveTo(s.x, s.y);
    m_redrawPoly[0] = s;
    st.k = 1;
  } else {
    if (st.firstFeed) {
      st.firstFeed = false;
      if (st.k == 0) {
        st.prev = p;
        st.last = s;
      }
    }
    if (view::BoxMeets(st.prev, p, st.visible)) {
      const bool prevInside = view::Inside(st.prev, st.visible);
      const bool curInside = view::Inside(p, st.visible);
      if (!prevInside && !curInside) {
        // A segment that crosses the view from outside to outside: drawn
        // from the last point on its own.
        const int had = st.k;
        FlushPass(st, false);
        m_surfaces->MoveTo(st.last.x, st.last.y);
        if (had >= 1 && !(st.last == s)) m_surfaces->LineTo(s.x, s.y);
        st.k = 0;
      } else if (!prevInside && curInside && st.k > 0 && !(m_redrawPoly[st.k - 1] == st.last)) {
        // Coming back into the view: the polyline restarts where the path left.
        FlushPass(st, false);
        m_surfaces->MoveTo(st.last.x, st.last.y);
        m_redrawPoly[0] = st.last;
        st.k = 1;
      }
      m_redrawPoly[st.k++] = s;
      if (st.k >= kRedrawPolylinePoints) FlushPass(st, true);
    }
  }
  st.prev = p;
  st.last = s;
}

void CTrackView::FeedStretch(PassState& st, const TrackPoint* entries, int n) {
  // Points of a pass whose origin is no longer the path image's are not
  // drawn (the pass stops before its next stretch).
  if (!(m_drawnOriginValid && m_drawnOx == m_vp.ox && m_drawnOy == m_vp.oy)) return;
  ScreenPoint* const poly = m_redrawPoly.get();
  unsigned prevWhere = view::Where(st.prev, st.visible);
  int k = st.k;
  if (!st.firstFeed) {
    // The usual stretches: feed points all inside the view, which go to
    // the polyline at once, or all of whose segments miss it.
    bool feeds = true;
    for (int j = 0; j < n; ++j) feeds &= entries[j].kind != 0;
    bool done = false;
    if (feeds && st.inside && (prevWhere & view::kWithin) && k + n < kRedrawPolylinePoints) {
      std::copy(st.screen, st.screen + n, poly + k);
      st.k = k + n;
      done = true;
    } else if (feeds && !st.inside) {
      bool miss = true;
      for (unsigned j = 0, before = prevWhere; j < static_cast<unsigned>(n); before = st.where[j++])
        miss &= (before & st.where[j] & view::kBeyond) != 0;
      done = miss;
    }
    if (done) {
      st.prev = st.Canvas(n - 1);
      st.last = st.screen[n - 1];
      return;
    }
  }
  // A feed point is taken by the polyline when its segment lies inside the
  // view, and passed over when the segment's box misses the view; FeedPass
  // has every other case.
  bool firstFeed = st.firstFeed;
  for (int j = 0; j < n; ++j) {
    const unsigned where = st.where[j], both = prevWhere & where;
    if (both != 0 && entries[j].kind != 0 && !firstFeed && k < kRedrawPolylinePoints - 1) {
      if (both & view::kWithin) poly[k++] = st.screen[j];
    } else {
      st.k = k;
      if (j > 0) {
        st.prev = st.Canvas(j - 1);
        st.last = st.screen[j - 1];
      }
      FeedPass(st, entries[j].kind, st.Canvas(j), st.screen[j]);
      k = st.k;
      firstFeed = st.firstFeed;
    }
    prevWhere = where;
  }
  st.k = k;
  st.prev = st.Canvas(n - 1);
  st.last = st.screen[n - 1];
}

template <class Source, class Map>
bool CTrackView::RunPass(PassState& st, int n, bool modeSwitchStops, Source&& source, Map&& map) {
  for (int i = 0; i < n;) {
    std::lock_guard lock(m_lock);
    const TrackPoint* const entries = source();
    if (!entries) return false;
    const int end = std::min(n, i + kPassBatch);
    const view::ScreenMapping toScreen(m_vp);
    while (i < end) {
      if ((modeSwitchStops && g_modeSwitch) || PassStopRequested()) {
        m_surfaces->MoveTo(st.last.x, st.last.y);
        return false;
      }
      // A stretch ends where the pass shows its progress.
      const int progressAt = i > 0 && i % kProgressEntries == 0 ? i : (i / kProgressEntries + 1) * kProgressEntries;
      const int m = map(i, std::min({kStretch, end - i, progressAt - i + 1}), toScreen);
      FeedStretch(st, entries + i, m);
      i += m;
      if (i - 1 == progressAt) PresentLocked();
    }
    FlushPass(st, true);
  }
  return true;
}

bool CTrackView::ReplayScreenBuffer() {
  if (!MachineIdle()) PassWait(50);
  PassState st;
  int n;
  {
    std::lock_guard lock(m_lock);
    g_viewChanged = 0;
    n = std::min(m_nScreenCount, kBufferPoints);
    m_simPolyCount = 0;
    m_simPolyJoins = false;
    st.visible = m_visible;
  }
  const bool finished = RunPass(
      st, n, false, [this] { return m_screen.get(); },
      [&](int i, int m, const view::ScreenMapping& toScreen) {
        // The entries hold canvas values, integers that a float keeps exactly.
        const TrackPoint* const entries = m_screen.get() + i;
        for (int k = 0; k < m; ++k) {
          st.x[k] = static_cast<int32_t>(entries[k].a);
          st.y[k] = static_cast<int32_t>(entries[k].b);
        }
        st.inside = toScreen.Map(st.x, st.y, m, st.visible, st.screen, st.where);
        return m;
      });
  if (!finished) return false;
  std::lock_guard lock(m_lock);
  if (m_surfaces) m_surfaces->MoveTo(st.last.x, st.last.y);
  return true;
}

bool CTrackView::ReprojectWorldBuffer() {
  const bool idle = MachineIdle();
  {
    std::lock_guard lock(m_lock);
    if (idle) {
      m_nScreenCount = 0;
    } else {
      m_nScreenCount = std::min(m_nScreenCount, kBufferPoints);
      if (m_screen) std::memset(m_screen.get(), 0, sizeof(TrackPoint) * static_cast<size_t>(m_nScreenCount));
      // The producers' new points land behind the rebuilt ones; an empty
      // world buffer must not put the index before the buffer.
      m_nScreenCount = std::max(m_nWorldCount - 1, 0);
    }
  }
  if (!idle) PassWait(200);
  PassState st;
  int n;
  const int mode = g_viewMode;
  {
    std::lock_guard lock(m_lock);
    g_viewChanged = 0;
    n = std::min(m_nWorldCount, kBufferPoints - 1);
    g_reprojecting = 1;
    g_modeSwitch = 0;
    m_rebuildSlot = 0;
    st.visible = m_visible;
  }
  // Each stretch of world points is projected at once, the projection
  // chosen once for it, and its entries rebuilt in the screen buffer as
  // one point after another would be: while the machine runs, into the
  // rebuild slot (the entry's own index), else appended.
  const bool finished = RunPass(
      st, n, true, [this] { return m_world.get(); },
      [&](int i, int m, const view::ScreenMapping& toScreen) {
        m_rebuildSlot = i;
        TrackPoint* rebuilt = nullptr;
        if (!m_released) {
          if (m_nScreenCount >= kBufferPoints || m_nScreenCount < 0) m_nScreenCount = 0;
          if (g_reprojecting && !MachineIdle()) {
            rebuilt = m_screen.get() + i;
          } else {
            m = std::min(m, kBufferPoints - m_nScreenCount);
            rebuilt = m_screen.get() + m_nScreenCount;
            m_nScreenCount += m;
          }
        }
        const TrackPoint* const world = m_world.get() + i;
        view::ProjectPoints(mode, world, m, [&](int k, const CanvasPoint& c) {
          st.x[k] = static_cast<int32_t>(c.x);
          st.y[k] = static_cast<int32_t>(c.y);
        });
        st.inside = toScreen.Map(st.x, st.y, m, st.visible, st.screen, st.where);
        if (rebuilt) RebuildScreenEntries(rebuilt, world, st.x, st.y, m);
        m_rebuildSlot = i + m - 1;
        return m;
      });
  if (!finished) {
    g_reprojecting = 0;
    g_modeSwitch = 0;
    return false;
  }
  std::lock_guard lock(m_lock);
  if (m_surfaces) m_surfaces->MoveTo(st.last.x, st.last.y);
  g_reprojecting = 0;
  return true;
}

// --- Line pick -------------------------------------------------------------------------

void CTrackView::RequestPick(int x, int y) {
  std::lock_guard lock(m_lock);
  m_pickX = x;
  m_pickY = y;
  m_pickConsumed = false;
  if (!m_thread.joinable() || m_pickMode != 1) return;
  if (!g_redrawBusy) {
    m_redrawEvent.Set();
    g_redrawBusy = 1;
  } else {
    g_redrawRestart = 1;
  }
}

void CTrackView::PickLine() {
  int n;
  CanvasPoint t;
  view::CanvasRect box;
  int64_t tolerance;
  bool consumed;
  {
    std::lock_guard lock(m_lock);
    const int mx = m_pickX, my = m_pickY;
    t = m_vp.ToCanvas(mx - view::kRuler, my - view::kRuler);
    const CanvasPoint a = m_vp.ToCanvas(mx - 2 * view::kRuler, my - 2 * view::kRuler);
    const CanvasPoint b = m_vp.ToCanvas(mx, my);
    box = {a.x, a.y, b.x, b.y};
    tolerance = 4 * int64_t{m_vp.d};
    n = std::min(m_nScreenCount, kBufferPoints);
    consumed = m_pickConsumed;
  }
  int line = 0;
  if (!consumed && n > 0) {
    CanvasPoint r;
    bool found = false;
    for (int i = 0; i < n && !found;) {
      std::lock_guard lock(m_lock);
      if (!m_screen) break;
      const int end = std::min(n, i + kPassBatch);
      for (; i < end; ++i) {
        if (Stopping() || m_pickMode == 0 || g_redrawRestart) {
          g_redrawRestart = 0;
          return;
        }
        if (g_viewCleared) {
          g_viewCleared = 0;
          g_redrawRestart = 0;
          return;
        }
        const TrackPoint& e = m_screen[i];
        const CanvasPoint q{static_cast<int64_t>(e.a), static_cast<int64_t>(e.b)};
        if (i > 0 && view::BoxMeets(r, q, box) &&
            ((t.x > std::min(r.x, q.x) && t.x < std::max(r.x, q.x)) ||
             (t.y > std::min(r.y, q.y) && t.y < std::max(r.y, q.y))) &&
            view::SegmentDistance(r, q, t) < static_cast<double>(tolerance)) {
          line = e.line;
          m_pickConsumed = true;
          found = true;
          break;
        }
        r = q;
      }
    }
  }
  std::lock_guard lock(m_lock);
  if (m_host) m_host->SetPickedLine(line);
  g_redrawBusy = 0;
}

// --- What tests read --------------------------------------------------------------------

int CTrackView::WorldCount() const {
  std::lock_guard lock(m_lock);
  return m_nWorldCount;
}

int CTrackView::ScreenCount() const {
  std::lock_guard lock(m_lock);
  return m_nScreenCount;
}

TrackPoint CTrackView::WorldEntry(int i) const {
  std::lock_guard lock(m_lock);
  if (!m_world || i < 0 || i >= kBufferPoints) return {};
  return m_world[i];
}

TrackPoint CTrackView::ScreenEntry(int i) const {
  std::lock_guard lock(m_lock);
  if (!m_screen || i < 0 || i >= kBufferPoints) return {};
  return m_screen[i];
}

view::Viewport CTrackView::GetViewport() const {
  std::lock_guard lock(m_lock);
  return m_vp;
}

ScreenPoint CTrackView::Pen() const {
  std::lock_guard lock(m_lock);
  return m_pen;
}

int CTrackView::LastDrawnMode() const {
  std::lock_guard lock(m_lock);
  return m_lastDrawnMode;
}
