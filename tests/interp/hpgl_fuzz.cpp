// libFuzzer target: any bytes as a PLT program, parsed statement by
// statement to the end. Nothing may overrun, hang or trip a sanitizer.

#include <cstdint>

#include "interp/hpglparser.h"
#include "tests/interp/gcode_fuzzfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzfile::Write("\\fuzz.plt", data, size)) return 0;

  CHpglParser p;
  if (!p.Open("\\fuzz.plt")) return 0;
  p.Init();
  // Every call takes at least one byte or ends the program.
  for (size_t calls = 0;; ++calls) {
    if (calls > size + 2) __builtin_trap();
    HpglMove move;
    const bool ok = p.ParseStatement(&move);
    if (p.StatementLength() > CHpglParser::kStatementSize) __builtin_trap();
    if (!ok && (p.EndOfFile() || p.LastError() == 302)) break;
  }
  p.Close();
  return 0;
}
