// Throughput of the path planner (planned segments a second) and of the
// S-curve profile (profiles a second).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "interp/planner.h"
#include "interp/scurve.h"

namespace {

PlannerSettings Settings(int mode) {
  PlannerSettings s;
  s.mode = mode;
  s.idleSpeed_mm_min = 6000;
  s.plungeSpeed_mm_min = 1200;
  s.liftSpeed_mm_min = 2400;
  s.startSpeed_mm_min = 60;
  s.linearAccel_mm_s2 = 1000;
  s.turningAccel_mm_s2 = 1000;
  s.jerk_mm_s3 = 20000;
  s.axisMaxSpeed_mm_min = {12000, 12000, 6000};
  s.arcMinSpeed_mm_min = 120;
  s.refCircleRadius_mm = 10;
  s.refCircleSpeed_mm_min = 6000;
  s.angularTolerance_mm = 0.01;
  return s;
}

struct Discard : IPlannedPointSink {
  double sum = 0;
  void AddPlannedPoint(const PlannedPoint& p) override { sum += p.x; }
};

// Feeds `moves` records made by `make(i)` through the planner as the
// simulation does and takes every block; returns the ring entries written.
template <class Make>
int64_t Run(CPathPlanner& planner, int mode, int moves, Make&& make, Discard& sink) {
  planner.Configure(Settings(mode));
  planner.InitPlanner();
  planner.ResetPlanner();
  int64_t points = 0;
  int32_t info = 0, count = 0;
  double duration = 0;
  for (int i = 0; i < moves; ++i) {
    PlannerSegment m = make(i);
    do {
      while (planner.IsPlannerRingFull()) {
        planner.GetPlannedPoints(info, duration, count, sink);
        points += count;
      }
      planner.AddPlannerSegment(m, false);
    } while (!planner.PlannerWantsSegment());
  }
  while (planner.GetPlannedPoints(info, duration, count, sink)) points += count;
  return points;
}

// A long chain of short lines: a zig-zag of 0.2 mm steps, turning by small
// angles as a carved contour does.
void BM_PlanShortLines(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  auto planner = std::make_unique<CPathPlanner>();
  Discard sink;
  int64_t points = 0;
  for (auto _ : state) {
    points += Run(
        *planner, mode, 10000,
        [](int i) {
          PlannerSegment m;
          m.kind = kMoveLine;
          m.end = {0.2 * i, 0.5 * std::sin(i * 0.05), -1};
          m.feed = 100;
          return m;
        },
        sink);
  }
  benchmark::DoNotOptimize(sink.sum);
  state.counters["segments/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlanShortLines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Full circles of radius 5 through the origin, alternately to either side
// and in either direction (about 50 chords each).
void BM_PlanArcs(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  auto planner = std::make_unique<CPathPlanner>();
  Discard sink;
  int64_t points = 0;
  for (auto _ : state) {
    points += Run(
        *planner, mode, 400,
        [](int i) {
          PlannerSegment m;
          m.kind = (i % 2 ? kMoveArcCw : kMoveArcCcw) | (kPlaneXY << 8);
          m.end = {0, 0, 0};
          m.centre = {i % 2 ? -5.0 : 5.0, 0, 0};
          m.feed = 60;
          return m;
        },
        sink);
  }
  benchmark::DoNotOptimize(sink.sum);
  state.counters["segments/s"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlanArcs)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One S-curve profile a call over a spread of blocks: long ones that cruise,
// short ones that need a fitting routine.
void BM_SCurveProfile(benchmark::State& state) {
  SCurveProfile p;
  double total = 0;
  int64_t calls = 0;
  int i = 0;
  for (auto _ : state) {
    double L = 0.05 + (i % 97) * 0.3;
    double vs = (i % 7) * 10.0, ve = (i % 5) * 12.0;
    total += PlanSCurveProfile(p, vs, ve, 0, 0, 100, 1210, 20000, L);
    ++i;
    ++calls;
  }
  benchmark::DoNotOptimize(total);
  state.counters["profiles/s"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SCurveProfile);

}  // namespace
