#pragma once
// The large G-code program the benchmarks read and simulate: mixed G0, G1,
// G2 and G3 lines over a 400 x 300 mm field from a fixed seed (200,000
// lines make about 6 MB). It is plain standard G-code (a feed before the
// first move, arcs whose radius reaches at least half their chord), so
// other G-code readers accept it too and can be timed on the same file.

#include <cmath>
#include <cstdint>
#include <cstdio>

// Writes the program; false when the file cannot be written.
inline bool WriteGeneratedProgram(const char* path, long lines) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "%%\nG90G17G21\nF1000\nG0X0Y0Z5 (start)\nM3S18000\n");
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  double x = 0, y = 0;
  for (long i = 0; i < lines; ++i) {
    const double nx = next(400000) / 1000.0, ny = next(300000) / 1000.0;
    switch (next(4)) {
      case 0: std::fprintf(f, "G0 X%.3f Y%.3f Z%.3f\n", nx, ny, next(5000) / 1000.0); break;
      case 1: {
        // One draw at a time: a call's arguments are evaluated in no fixed
        // order, and the program must not depend on the compiler.
        const int feed = 500 + next(3000);
        std::fprintf(f, "G1X%.3fY%.3fZ-%.3fF%d\n", nx, ny, next(2000) / 1000.0, feed);
        break;
      }
      case 2: std::fprintf(f, "G2X%.3fY%.3fI%.3fJ%.3f\n", nx, ny, (nx - x) / 2, (ny - y) / 2); break;
      default: {
        // At least half the chord, with a margin over the printed rounding.
        const double halfChord = std::hypot(nx - x, ny - y) / 2;
        std::fprintf(f, "G3X%.3fY%.3fR%.3f\n", nx, ny, halfChord + 1.0 + next(100000) / 1000.0);
        break;
      }
    }
    x = nx;
    y = ny;
  }
  std::fprintf(f, "M5\nM30\n");
  return std::fclose(f) == 0;
}
