// A fingerprint of a simulation of the generated program (gcodegen.h): every
// point the simulation hands out (position, line, kind, rapid flag) goes into
// one FNV-1a hash, every planned-time text it shows into another (the points
// reach the host on the drawing thread, the texts on the simulation thread:
// each stream keeps its own order, not the order between them). Run it
// before and after a change meant to make reading or planning faster: the
// hashes must not move. It also prints the CPU time of the simulation itself.
//
//   simhash [lines (200000)] [planner mode (the parameter's default)] [runs (1)]

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/benchsimhost.h"
#include "bench/gcodegen.h"
#include "tests/testsupport/fnvhash.h"
#include "common/uisink.h"
#include "control/runstartrecords.h"
#include "interp/simulation.h"
#include "params/sysparam.h"
#include "platform/system/cefs.h"

namespace {

class HashHost final : public QuietSimulationHost {
 public:
  void AddPoint(const SimViewPoint& p, bool flush) override {
    if (flush) return;
    Add(p.x);
    Add(p.y);
    Add(p.z);
    Add(p.line);
    Add(p.kind);
    Add(static_cast<int>(p.rapid));
    ++m_points;
  }
  void AddPoints(const SimViewPoint* points, int n) override {
    for (int i = 0; i < n; ++i) AddPoint(points[i], false);
  }
  void ShowPlannedTime(const std::string& text) override {
    for (char c : text) m_times.Add(c);
  }

  uint64_t Hash() const { return m_fnv.h; }
  uint64_t TimesHash() const { return m_times.h; }
  long Points() const { return m_points; }

 private:
  template <class T>
  void Add(const T& v) {
    m_fnv.Add(v);
  }
  Fnv1a m_fnv, m_times;
  long m_points = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantrel-simhash-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "generated.nc";
  if (!WriteGeneratedProgram(file.c_str(), lines)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }
  plat::SetCeRoot(dir.string());
  QuietSink sink;
  SetUiSink(&sink);
  CSysParam params;
  params.SetDefaults();
  SimulationSource source;
  source.programPath = "\\generated.nc";
  source.programType = 1;
  SimulationSettings settings = MakeSimulationSettings(params, source);
  if (argc > 2) settings.planner.mode = std::atoi(argv[2]);
  g_simStepsShort = 1000;
  g_simStepsLong = 3000;

  const int runs = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 1;
  // The same simulation `runs` times; the fastest counts (the machine is shared).
  HashHost host;
  double cpu = 0;
  for (int r = 0; r < runs; ++r) {
    host = HashHost{};
    g_simRunning = true;
    const std::clock_t start = std::clock();
    SimulationThread(settings, host);
    const double t = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    cpu = r == 0 ? t : std::min(cpu, t);
  }
  SetUiSink(nullptr);
  std::filesystem::remove_all(dir);
  std::printf(
      "lines %ld mode %d last line %d points %ld hash %016" PRIx64 " times %016" PRIx64 " cpu %.3f s (best of %d)\n",
      lines, settings.planner.mode, host.LastLine(), host.Points(), host.Hash(), host.TimesHash(), cpu, runs);
  return 0;
}
