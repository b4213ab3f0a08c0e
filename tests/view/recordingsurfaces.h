#pragma once
// Test doubles of the view engine's window: surfaces that record what is
// drawn, and a host that keeps what the engine reports.

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "view/trackview.h"

// Segments drawn into the path image, in drawing-area coordinates.
struct RecordingSurfaces : TrackSurfaces {
  using Segment = std::pair<view::ScreenPoint, view::ScreenPoint>;
  std::vector<Segment>* segments;  // owned by the test; the engine owns this object
  int* clears;
  view::ScreenPoint current;
  RecordingSurfaces(std::vector<Segment>* s, int* c) : segments(s), clears(c) {}
  void ClearPath(COLORREF) override {
    segments->clear();
    ++*clears;
  }
  void SetPathColor(COLORREF) override {}
  void MoveTo(int x, int y) override { current = {x, y}; }
  void LineTo(int x, int y) override {
    segments->push_back({current, {x, y}});
    current = {x, y};
  }
  void Polyline(const view::ScreenPoint* p, int n) override {
    for (int i = 1; i < n; ++i) segments->push_back({p[i - 1], p[i]});
    if (n > 0) current = p[n - 1];
  }
  void DrawRulers(const view::RulerLayout&) override {}
};

struct FakeHost : ITrackHost {
  std::atomic<int> presents{0};
  std::atomic<int> picked{-1};
  std::atomic<int> pointerX{-1}, pointerY{-1};
  void Present() override { ++presents; }
  bool PointerInWindow(int* x, int* y) override {
    *x = pointerX;
    *y = pointerY;
    return pointerX >= 0;
  }
  void SetPickedLine(int line) override { picked = line; }
};
