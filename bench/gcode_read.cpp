// Throughput of the G-code reader: reads one program through the file
// reader, the lexer and the interpretation (every line, every error counted)
// and prints "lines N bytes B seconds S"; the error count goes to stderr.
//
//   gcode_read FILE
//   gcode_read --generate FILE [LINES]   writes a program of mixed G0/G1/G2/G3
//                                        lines (200,000 by default, about 6 MB)
//
// The generated program is plain standard G-code (a feed before the first
// move, arcs whose radius reaches at least half their chord), so other
// G-code readers accept it too and can be timed on the same file.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/uisink.h"
#include "interp/gcodeparser.h"
#include "platform/system/cefs.h"

namespace {

class CountingSink final : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override { ++messages; }
  void MessageBox(const std::string&) override { ++messages; }
  long messages = 0;
};

int Generate(const char* path, long lines) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::perror(path);
    return 1;
  }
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
      case 0:
        std::fprintf(f, "G0 X%.3f Y%.3f Z%.3f\n", nx, ny, next(5000) / 1000.0);
        break;
      case 1:
        std::fprintf(f, "G1X%.3fY%.3fZ-%.3fF%d\n", nx, ny, next(2000) / 1000.0, 500 + next(3000));
        break;
      case 2:
        std::fprintf(f, "G2X%.3fY%.3fI%.3fJ%.3f\n", nx, ny, (nx - x) / 2, (ny - y) / 2);
        break;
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
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--generate")
    return Generate(argv[2], argc >= 4 ? std::atol(argv[3]) : 200000);
  if (argc != 2) {
    std::fprintf(stderr, "usage: gcode_read FILE | gcode_read --generate FILE [LINES]\n");
    return 2;
  }
  // The reader opens CE paths: the program's folder becomes the root.
  const std::filesystem::path file = std::filesystem::absolute(argv[1]);
  plat::SetCeRoot(file.parent_path().string());
  std::string cePath = "\\";
  cePath += file.filename().string();

  CountingSink sink;
  SetUiSink(&sink);
  CGCodeParser parser;
  parser.SetSettings({.checkSyntax = true, .arcIjkIncremental = true});

  const auto start = std::chrono::steady_clock::now();
  parser.Reset();
  if (!parser.Open(cePath)) {
    SetUiSink(nullptr);
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const int64_t bytes = parser.FileSize();
  long lines = 0, failed = 0;
  int length = 0, skipped = 0, eof = 0;
  while (!eof) {
    if (!parser.ReadLine(parser.LineBuffer(), &length, &skipped, &eof)) break;
    parser.SetLineNumber(static_cast<int>(++lines));
    if (!parser.ParseBlock(parser.LineBuffer(), length, parser.Block())) ++failed;
    parser.ApplyBlock(parser.Block(), parser.Segment());
  }
  parser.Close();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SetUiSink(nullptr);

  std::printf("lines %ld bytes %lld seconds %.6f\n", lines, static_cast<long long>(bytes), seconds);
  std::fprintf(stderr, "errors %ld (blocks refused %ld)\n", sink.messages, failed);
  return 0;
}
