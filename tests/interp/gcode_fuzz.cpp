// libFuzzer target: any bytes as a G-code program, read line by line, lexed
// and interpreted as the simulation does, and once more handed to the lexer
// as one raw line (spaces and all). Nothing may overrun, hang or trip a
// sanitizer.

#include <cstdint>
#include <string>

#include "common/uisink.h"
#include "interp/gcodeparser.h"
#include "tests/interp/gcode_fuzzfile.h"

namespace {

class QuietSink final : public IUiSink {
 public:
  void ShowStatusMessage(const std::string& text, int, int) override { chars += text.size(); }
  void MessageBox(const std::string&) override {}
  size_t chars = 0;
};

QuietSink g_sink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static IUiSink* const previous = SetUiSink(&g_sink);
  if (!fuzzfile::Write("\\fuzz.nc", data, size)) return 0;

  CGCodeParser p;
  const uint8_t flags = size ? data[0] : 0;
  p.SetSettings({.checkSyntax = (flags & 1) != 0, .arcIjkIncremental = (flags & 2) != 0});
  p.Reset();
  if (p.Open("\\fuzz.nc")) {
    int length = 0, skipped = 0, eof = 0, line = 0;
    size_t consumed = 0;
    while (!eof) {
      if (!p.ReadLine(p.LineBuffer(), &length, &skipped, &eof)) break;
      consumed += static_cast<size_t>(length + skipped);
      if (length < 1 || length > CGCodeParser::kLineBufferSize || consumed > size + 2) __builtin_trap();
      p.SetLineNumber(++line);
      p.ParseBlock(p.LineBuffer(), length, p.Block());
      p.ApplyBlock(p.Block(), p.Segment());
    }
    p.Close();
  }

  // The lexer alone over the raw bytes, with a copy so that ASan sees the
  // exact bounds.
  const size_t n = size < 4096 ? size : 4096;
  char* raw = new char[n ? n : 1];
  for (size_t i = 0; i < n; ++i) raw[i] = static_cast<char>(data[i]);
  GCodeBlock block;
  p.ParseBlock(raw, static_cast<int>(n), &block);
  p.ApplyBlock(&block, p.Segment());
  delete[] raw;
  return 0;
}
