// The cost of the monitor's reads: one status-block read through the command
// layer, the device table and the simulated machine, idle and with an axis
// moving; and the busy poll of the wait loops.

#include <benchmark/benchmark.h>

#include "driver/drv.h"
#include "simmachine/simmachine.h"

namespace {

struct Machine {
  Machine() {
    sim = SimMachine::Install(plat::SystemClock::Instance(), "");  // keeps nothing on disk
    DrvOpen();
  }
  ~Machine() {
    DrvClose();
    SimMachine::Uninstall();
  }
  std::shared_ptr<SimMachine> sim;
};

void BM_StatusBlockIdle(benchmark::State& state) {
  Machine m;
  DrvStatusBlock status;
  for (auto _ : state) {
    DrvReadStatusBlock(&status);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_StatusBlockIdle);

void BM_StatusBlockWhileJogging(benchmark::State& state) {
  Machine m;
  DrvSetAxisProfile(1, 0, 600, 1000);
  DrvJogAxis(1, 1);
  DrvStatusBlock status;
  for (auto _ : state) {
    DrvReadStatusBlock(&status);
    benchmark::DoNotOptimize(status);
  }
  DrvStopAxis(1);
}
BENCHMARK(BM_StatusBlockWhileJogging);

void BM_BusyPoll(benchmark::State& state) {
  Machine m;
  for (auto _ : state) benchmark::DoNotOptimize(DrvIsAxisBusy(1));
}
BENCHMARK(BM_BusyPoll);

}  // namespace
