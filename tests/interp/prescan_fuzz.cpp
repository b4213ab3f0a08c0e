// libFuzzer target: any bytes as a program of one of the types that get a
// pre-scan (the first byte picks the type), scanned the way program loading
// does it. A scan that succeeds leaves an index that reads back whole, a
// tool list of 1..10 entries and at most 50 preview lines.

#include <cstdint>
#include <string>
#include <vector>

#include "common/uisink.h"
#include "interp/prescan.h"
#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"
#include "tests/interp/eng_fuzzseeds.h"

namespace {

// The program types with a pre-scan: text 0, 1, 3, 5, 9, 13; ENG 2, 6, 7, 8.
constexpr int kTypes[] = {0, 1, 3, 5, 9, 13, 2, 6, 7, 8};
constexpr uint8_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

class QuietSink final : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string&) override {}
};

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietSink sink;
  [[maybe_unused]] static IUiSink* const previous = SetUiSink(&sink);
  if (size == 0) return 0;
  const int type = kTypes[data[0] % kTypeCount];
  const std::string program = "\\fuzz.prog", index = "\\brkfile.ini";
  if (!fuzzfile::Write(program, data + 1, size - 1)) return 0;

  static CProgramPrescan scan;
  PrescanSettings s;
  s.defaultSpindle_rpm = 18000;
  s.defaultFeed_mm_min = 3000;
  s.multiTool = (data[0] & 0x80) != 0;
  s.password = engt::kPassword;
  scan.SetSettings(s);
  CBreakFileWriter out;
  out.Create(index);
  PrescanResult result;
  const bool ok = scan.Scan(type, program, out, &result);
  scan.CloseReaders();
  if (ok) {
    Check(!result.tools.empty() && result.tools.size() <= static_cast<size_t>(kMaxToolEntries));
    Check(result.preview.size() <= static_cast<size_t>(kPrescanPreviewLines));
    if (out.Count() > 0) {
      const int records = out.Count();
      std::vector<BreakpointRecord> back;
      Check(out.Commit() && ReadBreakFile(index, &back) && static_cast<int>(back.size()) == records);
    }
  }
  return 0;
}

// A program of every type: text programs and the ENG variants.
std::vector<FuzzCase> FuzzSeeds() {
  using fuzzcase::Bytes;
  using fuzzcase::Selected;
  const std::string gcode =
      "%\nG90G17G21\nF1000\nG0X0Y0Z5\nT1M6\nM3S18000\nG1X10Y10Z-1F500\nG2X20Y0I5J-5\nT2M6\n"
      "G3X0Y0R15\nG81X1Y1Z-2R1\nG80\nM5\nM30\n";
  const std::string plt = "IN;SP1;PU0,0;PD100,0,100,100;SP2;PU0,0;PD50,50;PU;SP0;";
  std::vector<FuzzCase> seeds;
  for (uint8_t t = 0; t < 6; ++t)
    seeds.push_back(Selected("text type " + std::to_string(kTypes[t]), t, Bytes(kTypes[t] == 3 ? plt : gcode)));
  seeds.push_back(Selected("G-code, tool calls mark records", 0x80, Bytes(gcode)));
  // Each ENG program under each ENG type: the right one scans, the others
  // refuse (the protected copies under one type each).
  const std::vector<FuzzCase> eng = EngProgramSeeds();
  for (size_t i = 0; i < eng.size(); ++i)
    for (uint8_t t = 6; t < kTypeCount; ++t)
      if (i % 2 == 0 || t == 6 + (i / 2) % 4)
        seeds.push_back(Selected(eng[i].name + " as type " + std::to_string(kTypes[t]), t, eng[i].bytes));
  return seeds;
}
