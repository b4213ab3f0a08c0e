// Axitune: reading the whole parameter table from a drive on a
// pseudo-terminal, against the time a 115,200-baud line needs for the same
// bytes. A pty moves bytes at memory speed, so the ratio shows what the tool
// and libmodbus add on top of the line (pauses, extra requests, waits).

#include <benchmark/benchmark.h>

#include <chrono>

#include "servotool/servoapp.h"
#include "tests/servotool/cfgfixture.h"
#include "tests/servotool/ptyslave.h"

namespace {

// Bytes on the line for one table read: per block a request of 8 bytes and
// an answer of 5 + 2·k bytes (address, function, count, k registers, CRC).
int64_t TableReadBytes(int n) {
  int64_t bytes = 0;
  for (int start = 0; start < n; start += CServoToolApp::kParamBlock) {
    const int k = std::min(CServoToolApp::kParamBlock, n - start);
    bytes += 8 + 5 + 2 * k;
  }
  return bytes;
}

void BM_ReadWholeParameterTable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PtyModbusSlave slave;
  CServoToolApp app;
  app.m_config.Parse(CfgBytes(GenericCfgText(n)));
  app.ResetDriveValues();
  if (!slave.Ok() || !app.Connect(slave.DevicePath(), 5, 0)) {
    state.SkipWithError("no pseudo-terminal drive");
    return;
  }
  std::chrono::duration<double> spent{0};
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!app.ReadAllParams()) state.SkipWithError("table read failed");
    spent += std::chrono::steady_clock::now() - t0;
  }
  // 8N1: ten bits a byte.
  const double lineSeconds = static_cast<double>(TableReadBytes(n)) * 10.0 / 115200.0;
  const double perRead = spent.count() / static_cast<double>(state.iterations());
  state.counters["line_ms"] = lineSeconds * 1000.0;
  state.counters["read_ms"] = perRead * 1000.0;
  state.counters["ratio_to_line"] = perRead / lineSeconds;  // must stay at or below 1.5
  state.SetBytesProcessed(state.iterations() * TableReadBytes(n));
}
BENCHMARK(BM_ReadWholeParameterTable)->Arg(45)->Arg(400)->UseRealTime();

}  // namespace
