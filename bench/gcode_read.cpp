// Throughput of the G-code reader: reads one program through the file
// reader, the lexer and the interpretation (every line, every error counted)
// and prints "lines N bytes B seconds S"; the error count goes to stderr.
//
//   gcode_read FILE
//   gcode_read --generate FILE [LINES]   writes a program of mixed G0/G1/G2/G3
//                                        lines (200,000 by default, about 6 MB)
//
// The generated program is the one of gcodegen.h.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/gcodegen.h"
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
  if (WriteGeneratedProgram(path, lines)) return 0;
  std::perror(path);
  return 1;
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
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  SetUiSink(nullptr);

  std::printf("lines %ld bytes %lld seconds %.6f\n", lines, static_cast<long long>(bytes), seconds);
  std::fprintf(stderr, "errors %ld (blocks refused %ld)\n", sink.messages, failed);
  return 0;
}
