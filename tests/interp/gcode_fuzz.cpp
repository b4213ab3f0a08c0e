// libFuzzer target: any bytes as a G-code program, read line by line, lexed
// and interpreted as the simulation does, and once more handed to the lexer
// as one raw line (spaces and all). Nothing may overrun, hang or trip a
// sanitizer.

#include <cstdint>
#include <string>

#include "common/uisink.h"
#include "interp/gcodeparser.h"
#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"
#include "tests/interp/garbled_words.h"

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

  // One parser for every case, as program loading keeps one: its half-
  // megabyte read buffer, had at the first Reset, serves every pass. The
  // pass is not closed here (Close would free the buffer, and the next
  // Open closes the file anyway), so a case costs what reading its bytes
  // costs. Reset starts each case afresh; only the G992 shift, which the
  // parser keeps for its life, carries over.
  static CGCodeParser p;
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

// The first byte of a case also sets the syntax check (bit 0) and the
// incremental arc centres (bit 1): '%' 0x25, 'G' 0x47, '(' 0x28, 'N' 0x4E.
std::vector<FuzzCase> FuzzSeeds() {
  using fuzzcase::Bytes;
  // Garbled numbers between moves, and numbers in their valid forms.
  std::string garbledLines = "G1X10Y10F600\n", validLines = "G1X10Y10\n";
  for (const garbled::GCodeCase& c : garbled::kGCode) garbledLines += std::string(c.line) + "\nG1X3Y4\n";
  for (const garbled::ValidCase& c : garbled::kValid) validLines += std::string(c.line) + "\n";
  validLines += garbled::kRelativeThenX5;
  return {
      {"garbled numbers, check on", Bytes(garbledLines)},
      {"garbled numbers, check off", Bytes("(off)\n" + garbledLines)},
      {"valid number forms, check on", Bytes(validLines)},
      {"valid number forms, check off", Bytes("(off)\n" + validLines)},
      {"empty", {}},
      {"moves and arcs",
       Bytes("%\nO1234\nG90G17G21\nF1000\nG0X0Y0Z5(start)\nM3S18000\nG1X10Y10Z-1F500\nG2X20Y0I5J-5\n"
             "G3X0Y0R15\nG2X0Y0I10J0\nG3X5Y5R-4\nM5\nM30\n%\n")},
      {"canned cycles", Bytes("G99G81X1Y1Z-2R1F100\nG82X2P1.5\nG83X3Q0.5\nG73X4\nG98G81X5Z-1R2\nG80\nM30\n")},
      {"mirror, rotation, scaling",
       Bytes("(transforms)\nG51X0Y0P2\nG1X5Y1F100\nG50\nG68X0Y0R30\nG1X10\nG2X0Y10R10\nG69\nG24X5\nG1X7\n"
             "G25\nG24Y3\nG1Y1\nG25\nG992I1J2K3\nG1X1\nG51X1Y1P0.5\nG68X1Y1R45\nG3X2Y2I1J0\nG69G50\n")},
      {"inch, planes, compensation, systems",
       Bytes("N1G20\nN2G18\nG2X1Z1I0.5K0F10\nG19\nG3Y1Z0J0K-0.5\nG17\nG41D1\nG42D2\nG40\nG43H1Z5\nG44H2\n"
             "G49\nG54\nG55\nG59\nG92X0Y0\nG28X0Y0\nG29X1\nG53G0Z0\nG4P1\nG91G1X1Y-1\nG90\nG21\nG71\n"
             "T0M6\nT1M6\nT15M6\nM98P10L2\nM99\nA10C5\n:5\nM2\n")},
      {"errors of every kind",
       Bytes("GG1X--1\nG1.5\nN10G1N20\nX1G1\nG12\nM77\nG1G0\nM5X1\nG4\nG1X1 2\nabc\n(unclosed\nG1X1\rY2\n"
             "G51\nG81X1\nD99\nH-1\nT-1\nL-1\nF-1\nS-1\nP-1\nG1X1.2.3\nG1X+\nG1X\nM\nG2X1Y1\nG3X5R1\n"
             "G1X12345678901234567890123456789\nG1G2G3\nG17G18\no1\n%1\nO\n")},
      {"long and spaced lines", Bytes("N1 G1 X 1 Y 2 F 100\nG1X" + std::string(400, '1') + "\n" +
                                      std::string(310, ' ') + "G1X2\n" + "(" + std::string(320, 'c') + ")G1X3\n")},
      {"line ends", Bytes("G1X1\r\nG1X2\r\r\nG1X3\rG1X4\n\nG1X5")},
      // Programs as carving software writes them: comments in Chinese, in
      // GBK ("雕刻 文字", "平底刀", "下刀", "抬刀", "结束"), some of whose
      // second bytes are letters, digits or '(' / ')'.
      {"Chinese comments in GBK",
       Bytes("%\r\n(\xB5\xF1\xBF\xCC \xCE\xC4\xD7\xD6)\r\nG90G17G21\r\nT1M6(\xC6\xBD\xB5\xD7\xB5\xB6 3.175)\r\n"
             "G0X0Y0Z5\r\nG1Z-0.5F300(\xCF\xC2\xB5\xB6)\r\nG1X10Y10\r\nG0Z5(\xCC\xA7\xB5\xB6)\r\n"
             "M30(\xBD\xE1\xCA\xF8)\r\n%\r\n")},
      {"GBK whose second bytes are words and brackets",
       Bytes("G1X1(\x81\x28\x81\x29\xFE\x58)Y2\n(\xB0\x47\xB1\x31)G1X3\n\xC4\xE3G1X4\n(\xD6\xD0\n")},
      {"nothing but a line feed", Bytes("\n")},
  };
}
