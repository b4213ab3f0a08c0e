#pragma once
// The toolpath view engine: the points of the run and of the simulation and
// the view's current point. This keeps the points and hands them to the
// toolpath host window, which paints them.

#include <atomic>
#include <mutex>
#include <vector>

class dlgview;

struct TrackPoint {
  float x, y, z;
  int motionCode;  // 0 rapid move
};

class CTrackView {
 public:
  // The current point, motion code and line that the frame sets before it draws.
  float m_curX = 0, m_curY = 0, m_curZ = 0;
  int m_nCurMotion = 0;
  std::atomic<int> m_nCurLine{0};
  std::atomic<int> m_bSimDisplay{0};
  std::atomic<int> m_nUnitCount{0};

  void AttachHost(dlgview* host) { m_host = host; }
  void AddRunPoint();
  void AddSimPoint(int flag);
  void Clear();
  void CenterAndRedraw();
  void ZoomIn();
  void ZoomOut();
  void ReleaseBuffers();
  void LoadViewColors() {}

  std::vector<TrackPoint> Points() const;
  int Scale() const { return m_scale; }

 private:
  void Append();
  void Redraw();
  mutable std::mutex m_mutex;
  std::vector<TrackPoint> m_points;
  dlgview* m_host = nullptr;
  int m_scale = 1;
};
