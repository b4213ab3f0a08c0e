#pragma once
// The toolpath view engine. It keeps every point of the simulated or
// machined path in two buffers (world coordinates, and canvas coordinates
// of the current projection), maps the canvas onto the drawing area of the
// host window, draws each new point at once into the off-screen path image
// and rebuilds the whole image on its own redraw thread after a pan, zoom,
// centring or change of projection. It also finds the program line under
// the pointer.
//
// Three threads use it: the UI thread (the monitor's run points, pan, zoom,
// centring, clear, painting), the simulation thread (simulated points) and
// the redraw thread. One lock guards the buffers, the viewport and the
// images; it is held for one point or one batch, never for a whole pass, so
// that the 1 ms monitor never waits long. The flags of viewstate.h tell each
// side whether its work is still current.
//
// The engine is free of any window: it draws through TrackSurfaces (the Qt
// images of tracksurfaces.h in the program, a recorder in tests) and reaches
// its window through ITrackHost.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/runstate.h"
#include "platform/system/timing.h"
#include "platform/ui/wintypes.h"
#include "view/viewmath.h"

// One entry of the point buffers. World buffer: a, b, c are world X, Y, Z.
// Screen buffer: a, b are the canvas x, y (integers kept as floats; they stay
// below 2^24, so exactly), c is not written.
struct SimViewPoint;

struct TrackPoint {
  int32_t kind;  // 0 rapid, 1 line, 2 arc clockwise, 3 arc counter-clockwise
  int32_t line;  // program line
  float a, b, c;
};

// The n screen-buffer entries `to` that a re-projection rebuilds from the
// world entries and their canvas points x, y: kind and line of the world
// entry, x and y as floats, c 0. Written past the cache (the buffer is
// not read again in the pass) and visible to the next holder of the lock.
void RebuildScreenEntries(TrackPoint* to, const TrackPoint* world, const int32_t* x, const int32_t* y, int n);

// What the engine draws on. Called with the engine's lock held.
class TrackSurfaces {
 public:
  virtual ~TrackSurfaces() = default;
  // Path image (drawing-area coordinates): fill with the background and
  // reset the position marker to it.
  virtual void ClearPath(COLORREF background) = 0;
  // A fresh pen in this colour for the path image.
  virtual void SetPathColor(COLORREF color) = 0;
  // The path image's current position, and a line from it.
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // One polyline through n >= 2 points; the current position moves to the last.
  virtual void Polyline(const view::ScreenPoint* points, int n) = 0;
  // Redraws both ruler strips.
  virtual void DrawRulers(const view::RulerLayout& rulers) = 0;
};

// What the engine needs of its window. Present and SetPickedLine may be
// called from any thread with the engine's lock held: they must not block
// (they queue the work for the UI thread).
class ITrackHost {
 public:
  virtual ~ITrackHost() = default;
  // The window composes the view again (TrackSurfaces and the overlays).
  virtual void Present() = 0;
  // The pointer in window coordinates; false when unknown. UI thread.
  virtual bool PointerInWindow(int* x, int* y) = 0;
  // The line under the pointer (0: none). Redraw thread.
  virtual void SetPickedLine(int line) = 0;
};

// What a composition of the window shows besides the images.
struct TrackComposeState {
  view::Viewport viewport;
  view::ScreenPoint pen;  // drawing-area position of the marker
  int viewMode = 0;
  bool simDisplay = false;
  int memUnits = 0;
  bool memReleased = false;
};

class CTrackView {
 public:
  static constexpr int kBufferPoints = 3000000;
  static constexpr int kSimPolylinePoints = 50000;
  static constexpr int kRedrawPolylinePoints = 500000;
  static constexpr int kUnitPoints = 100000;  // one unit of the memory line
  static constexpr int kReleaseUnits = 50;

  CTrackView();
  ~CTrackView();
  CTrackView(const CTrackView&) = delete;
  CTrackView& operator=(const CTrackView&) = delete;

  // The current point, written by the producer before AddSimPoint or
  // AddRunPoint.
  std::atomic<float> m_fCurX{0}, m_fCurY{0}, m_fCurZ{0};
  std::atomic<int> m_nCurLine{0};
  std::atomic<int> m_nCurKind{0};
  // The simulation sets it when it starts: its first feed point starts the pen.
  std::atomic<int> m_bRestartPen{0};
  // Set while a simulation runs (the overlays show it).
  std::atomic<int> m_bSimDisplay{0};
  // Memory line: units shown, units of the current run (the run starts set
  // it to 0), and the automatic release shown.
  std::atomic<int> m_nMemUnits{0};
  std::atomic<int> m_nRunUnits{0};
  std::atomic<int> m_bMemReleased{0};

  // Wiring, before Init: the window, and the run state that tells whether
  // the machine is idle (3). Without a run state the machine counts as idle.
  void SetHost(ITrackHost* host);
  void SetRunStateSource(const std::atomic<RunState>* runState);

  // Once, when the window first has a size: geometry, surfaces and the
  // redraw thread. Points added before are buffered without drawing.
  // Without a thread (tests, benchmarks) RunRedrawPass does the work.
  void Init(std::unique_ptr<TrackSurfaces> surfaces, bool startThread = true);
  bool IsInitialised() const;

  // Producers.
  void AddSimPoint(bool flush);
  // The simulation's point: the current point, its line, kind and rapid
  // flag are set and the point added under one hold of the lock, so that a
  // centring's AddSimPoint never takes half of a point.
  void AddSimPoint(const SimViewPoint& point, bool flush);
  // Several such points, none flushing, under one hold of the lock.
  void AddSimPoints(const SimViewPoint* points, int n);
  void AddRunPoint();
  void StoreWorldPoint(float x, float y, float z);
  void AppendPoint(int64_t px, int64_t py, int kind, int line, bool live);

  // View commands.
  void Clear();
  void Pan(int dx, int dy);
  void ZoomIn();
  void ZoomOut();
  void CenterAndRedraw();
  void MovePenToCurrent();
  void RequestPick(int x, int y);
  int PickMode() const { return m_pickMode.load(); }

  // Ends the redraw thread, then frees the buffers and the surfaces; points
  // added afterwards are ignored.
  void ReleaseBuffers();

  // Composes the window under the engine's lock (the window's paint).
  void Compose(const std::function<void(TrackSurfaces&, const TrackComposeState&)>& paint);

  // One full redraw on the calling thread, as the redraw thread does it;
  // true when the pass finished. For a view initialised without its thread.
  bool RunRedrawPass();
  // Waits until the redraw thread has nothing in hand (tests), at most
  // timeoutMs; true when it is idle.
  bool WaitUntilIdle(uint32_t timeoutMs);

  // What tests and benchmarks read.
  int WorldCount() const;
  int ScreenCount() const;
  TrackPoint WorldEntry(int i) const;
  TrackPoint ScreenEntry(int i) const;
  view::Viewport GetViewport() const;
  view::ScreenPoint Pen() const;
  int LastDrawnMode() const;
  bool BuffersFailed() const;
  // Makes the next buffer allocation fail, as when memory has run out.
  static void FailAllocationForTest(bool fail);

 private:
  struct PassState;

  bool EnsureBuffersLocked();
  void FreeBuffersLocked();
  void Zoom(bool in);
  static int SimPolylineBatch();
  void AddSimPoints(const SimViewPoint* points, int n, bool flush);
  // Simulated points into both buffers and, while the path image is
  // current, into the simulation polyline; the buffers are there.
  void AddSimBatchLocked(const SimViewPoint* points, int n, bool flush);
  // The drawing of n of them whose canvas points are given; the polyline is
  // drawn every `batch` points.
  void DrawSimStretchLocked(const SimViewPoint* points, const view::CanvasPoint* canvas, int n, bool flush,
                            int batch, const view::ScreenMapping& toScreen);
  // The memory line after a live point filled a unit of the screen buffer.
  void CountMemoryUnitLocked();
  void AddRunPointLocked();
  void StoreWorldPointLocked(float x, float y, float z);
  void StoreWorldPointLocked(float x, float y, float z, int kind, int line);
  void AppendPointLocked(int64_t px, int64_t py, int kind, int line, bool live);
  void ClearLocked();
  void UpdateOriginLocked();
  void DrawRulersLocked();
  void RequestRedrawLocked();
  void PresentLocked();
  bool DrawingCurrentLocked() const;
  view::CanvasPoint CurrentCanvasLocked() const;
  static view::CanvasPoint CanvasOf(int mode, float x, float y, float z);
  // The simulation polyline's first `count` points (the piece before it
  // joined when `joins`).
  void DrawSimPolylineLocked(int count, bool joins);
  void ReportAllocationFailure();

  void ThreadMain();
  bool Redraw();
  bool ReplayScreenBuffer();
  bool ReprojectWorldBuffer();
  void PickLine();
  bool MachineIdle() const;
  bool Stopping() const { return m_stopThread.load(); }
  // Sleeps up to ms, in slices, ending early when the thread must stop.
  void PassWait(uint32_t ms);
  bool PassStopRequested();
  // One point of a pass, its canvas point p and drawing-area point s.
  void FeedPass(PassState& st, int kind, const view::CanvasPoint& p, const view::ScreenPoint& s);
  // The n points of the stretch in hand (st.x, st.y, st.screen, st.where),
  // whose kinds are those of entries.
  void FeedStretch(PassState& st, const TrackPoint* entries, int n);
  // The n entries of a pass in batches under the lock, each in stretches:
  // source() is the buffer (null when gone), map(i, m, toScreen) fills the
  // stretch's points of at most m entries from i and says how many. False
  // when the pass stopped.
  template <class Source, class Map>
  bool RunPass(PassState& st, int n, bool modeSwitchStops, Source&& source, Map&& map);
  void FlushPass(PassState& st, bool keepLast);

  mutable std::mutex m_lock;
  ITrackHost* m_host = nullptr;
  const std::atomic<RunState>* m_runState = nullptr;
  std::unique_ptr<TrackSurfaces> m_surfaces;
  bool m_initialised = false;
  bool m_released = false;

  // Buffers, allocated when the first point arrives. The two point buffers
  // are big blocks (platform/system/bigblock.h): the first simulation fills
  // them page by page.
  struct BigBlockFree {
    void operator()(TrackPoint* block) const;
  };
  std::unique_ptr<TrackPoint[], BigBlockFree> m_world, m_screen;
  std::unique_ptr<view::ScreenPoint[]> m_simPoly, m_redrawPoly;
  bool m_allocFailed = false;
  std::atomic<bool> m_allocReportDue{false};
  int m_nWorldCount = 0;
  int m_nScreenCount = 0;
  int m_simPolyCount = 0;
  // The simulation polyline's first point continues the piece drawn last
  // (the path image's current position is the point before it), so the
  // segment between the two pieces is drawn with it.
  bool m_simPolyJoins = false;
  int m_rebuildSlot = 0;
  float m_lastWorld[3] = {0, 0, 0};
  // The canvas points of a stretch of simulated points (kept here, so that
  // a batch does not clear a stack array of them first).
  static constexpr int kStretch = 256;
  view::CanvasPoint m_stretchCanvas[kStretch];
  view::CanvasPoint m_lastSimCanvas;   // last canvas point added by AddSimPoint
  view::CanvasPoint m_lastPolyCanvas;  // last canvas point put into the simulation polyline
  bool m_runPointDrawn = false;

  // Viewport.
  view::Viewport m_vp;
  bool m_drawnOriginValid = false;  // the path image was last fully drawn for this origin
  int64_t m_drawnOx = 0, m_drawnOy = 0;
  int m_lastDrawnMode = 0;
  view::CanvasRect m_visible;
  view::ScreenPoint m_pen;
  std::atomic<int> m_pickMode{1};
  int m_pickX = 0, m_pickY = 0;
  bool m_pickConsumed = true;

  // Redraw thread.
  plat::Event m_redrawEvent{true, false};
  std::thread m_thread;
  std::atomic<bool> m_stopThread{false};
  std::atomic<bool> m_passRunning{false};
};
