// libFuzzer target, differential: the text pre-scan takes whole lines where
// the G-code reader holds them (ScanLines, vectorised) and any other line as
// the reader hands it on (ScanLine); both must come to the same state, line
// by line, as a scan that takes every line from the reader. The input text
// is placed across the end of the reader's first read chunk, where a line is
// split between two reads: the first byte picks how far before the end it
// starts, the second how many lines each in-place step may take (and the
// tool mode, whether word starts are found 16 or 32 bytes at a time and
// whether the lines before the text are comments), the rest is the text.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interp/prescan.h"
#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Lines that change nothing the scan keeps, up to `size` bytes, the last
// one ending just there: comments, or letters of no use (then the text
// that follows is scanned in windows without comments).
std::string Filler(size_t size, bool comments) {
  std::string s;
  const std::string line = comments ? "(" + std::string(200, 'f') + ")\n" : std::string(200, 'N') + "\n";
  while (s.size() + line.size() <= size) s += line;
  if (s.size() < size) s += std::string(size - s.size() - 1, ' ') + "\n";
  return s;
}

bool SameState(const CPrescanLineScanner& a, const CPrescanLineScanner& b) {
  const BreakpointRecord ra = a.Record(1, 2), rb = b.Record(1, 2);
  if (a.LineFeeds() != b.LineFeeds() || std::memcmp(&ra, &rb, sizeof ra) != 0) return false;
  if (a.Tools().size() != b.Tools().size()) return false;
  for (size_t i = 0; i < a.Tools().size(); ++i)
    if (std::memcmp(&a.Tools()[i], &b.Tools()[i], sizeof(ToolIndexEntry)) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  constexpr int kChunk = CGCodeParser::kReadChunkSize;
  // Starts up to 250 bytes (or a whole chunk, when that is less) before
  // the chunk's end: a filler ending in a line feed fills what comes before.
  const size_t before = 1 + data[0] % (kChunk < 250 ? kChunk : 250);
  const std::string program =
      (before < size_t(kChunk) ? Filler(size_t(kChunk) - before, (data[1] & 0x20) != 0) : std::string()) +
      std::string(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (!fuzzfile::Write("\\diff.nc", reinterpret_cast<const uint8_t*>(program.data()), program.size())) return 0;

  // One pair of readers for every case, as the pre-scan keeps one: their
  // read buffers are had once.
  static CGCodeParser byLine, inPlace;
  for (CGCodeParser* p : {&byLine, &inPlace}) {
    p->Reset();
    if (p->Open("\\diff.nc") != 1) return 0;
  }
  const bool multiTool = (data[1] & 0x80) != 0;
  CPrescanLineScanner::SetWideMasks((data[1] & 0x40) == 0);
  CPrescanLineScanner want(18000, 3000, multiTool), got(18000, 3000, multiTool);
  uint32_t seed = data[1];
  auto limit = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % 4 == 0 ? 1 : 1 + static_cast<int>((seed >> 12) % 40);
  };
  int64_t wantUsed = 0, gotUsed = 0;
  int length = 0, skipped = 0, eof = 0;
  while (!eof) {
    const int most = limit();
    const CGCodeParser::ReadAhead ahead = inPlace.Ahead();
    int bytes = 0;
    int lines = got.ScanLines(ahead.text, ahead.length, ahead.readable, most, &bytes);
    if (lines > 0) {
      Check(lines <= most && bytes > 0 && bytes <= ahead.length);
      inPlace.Skip(bytes);
      gotUsed += bytes;
    } else {
      if (inPlace.ReadLine(inPlace.LineBuffer(), &length, &skipped, &eof) != 1) return 0;
      got.ScanLine(inPlace.LineBuffer(), length);
      gotUsed += length + skipped;
      lines = 1;
    }
    for (int k = 0; k < lines; ++k) {
      int wantEof = 0;
      Check(byLine.ReadLine(byLine.LineBuffer(), &length, &skipped, &wantEof) == 1);
      Check(wantEof == (k + 1 == lines ? eof : 0));
      want.ScanLine(byLine.LineBuffer(), length);
      wantUsed += length + skipped;
    }
    Check(gotUsed == wantUsed && SameState(got, want));
  }
  // Every byte, and the CR LF the reader gives the last line.
  Check(gotUsed == static_cast<int64_t>(program.size()) + 2);
  return 0;
}

// Programs of what the reader changes or stops at, in GBK too, each placed
// a few ways across the chunk end.
std::vector<FuzzCase> FuzzSeeds() {
  const std::string texts[] = {
      "G90G17\nG0X0Y0Z5\nT1M6\nM3S18000\nG1X10Y10Z-1F500\nG2X20Y0I5J-5\nT2M6\nG3X0Y0R15\nM30\n",
      "G 0 2 X 1 2 . 5 Y-3\nG992I1J2\ng3x1y1i1j0\n(a X1 G91)G91G1X1\n(T7\nT 1 2\nt0\nT\nG55G18F12.5S\r\n",
      // Chinese comments in GBK, some of whose second bytes are letters.
      "(\xB5\xF1\xBF\xCC \xCE\xC4\xD7\xD6)\r\nT1M6(\xC6\xBD\xB5\xD7\xB5\xB6)\r\nG1Z-0.5F300(\xCF\xC2\xB5\xB6)\r\n"
      "(\x81\x58\xB0\x47)G1X3\r\n\xC4\xE3G1Y4\r\nM30(\xBD\xE1\xCA\xF8)\r\n",
      std::string(296, 'N') + "X12\n" + std::string(297, 'N') + "X12\n" + std::string(520, 'N') + "X1\nG1X7",
      std::string("G1X1\0Y2\n\r\nX\x7f\x40[_`{3\nG1X", 22),
      // G words of one digit, written every way, among others: the scan
      // takes the motion of the short ones from the end back.
      "G1 X1.5 Y2\nG0 Z5\nG1 7X3\nG 1Y2\nG01X4\nG1  X5\nG2 X1 Y1 I1 J0\ng3\nG4 P1\nG1\nG0\n"
      "G1 0X1\nG3 Y2\nG17G2X1\nG992 I1 J1\nG1 I2\nG3 G992I3\nG1X1(G2)\nG2 (c) G1 \nG0X1 G1 Y2 G9\n",
      // Only the first line has S and F; the rest, long enough to fill
      // scan windows, has neither.
      "S12000F300\n" +
          [] {
            std::string s;
            for (int i = 0; i < 150; ++i) s += "G1 X" + std::to_string(i) + ".125 Y-" + std::to_string(i % 7) + "\n";
            return s;
          }(),
  };
  std::vector<FuzzCase> seeds;
  int n = 0;
  for (const std::string& t : texts) {
    for (uint8_t at : {3, 60}) {
      // Word starts found 32 bytes at a time from one place, 16 from the
      // other; the fillers before the text alternate.
      const uint8_t mode = at == 3 ? (n % 2 ? 0x00 : 0x20) : (n % 2 ? 0x40 : 0x60);
      FuzzCase c{"text " + std::to_string(n) + " from " + std::to_string(at) + " before the end",
                 {at, uint8_t(((at * 37 + n) & ~0x60) | mode)}};
      c.bytes.insert(c.bytes.end(), t.begin(), t.end());
      seeds.push_back(std::move(c));
    }
    ++n;
  }
  return seeds;
}
