// Fuzz target of one .eng reader (chosen at build time): the input is taken
// as a program file and read to its end the way the reader's callers drive
// it. For Eng550 an input whose first byte is odd is taken as program text
// instead and wrapped into a well-formed file, so that the decompression
// slices, the line scan and the parser see arbitrary text.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"
#include "tests/interp/eng_fuzzseeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engw::Bytes bytes(data, data + size);
#if defined(ENG_FUZZ_READER_550)
  if (size > 0 && (data[0] & 1)) {
    engw::Program550 p;
    engw::Block550 b;
    b.text.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    b.chunk = 48;
    b.gap = 16;
    p.blocks.push_back(b);
    bytes = engw::WriteEng550(p);
  }
#endif
  const std::string path = "\\fuzz.eng";
  if (!fuzzfile::Write(path, bytes.data(), bytes.size())) return 0;
#if defined(ENG_FUZZ_READER_518)
  engt::WalkMoves<CEng518Reader>(path);
#elif defined(ENG_FUZZ_READER_519)
  engt::WalkMoves<CEng519Reader>(path);
#elif defined(ENG_FUZZ_READER_520)
  engt::Walk520(path);
#elif defined(ENG_FUZZ_READER_stream)
  EngRunSettings run;
  run.startLine = size % 7;
  engt::WalkStream(path, run, {}, size % 2 ? 90 : 0, 0, int(size % 3));
#elif defined(ENG_FUZZ_READER_550)
  engt::Walk550(path, true);
#endif
  return 0;
}

// The programs of every variant; for Eng550 also program texts behind an
// odd first byte.
std::vector<FuzzCase> FuzzSeeds() {
  std::vector<FuzzCase> seeds = {{"empty", {}}};
  for (FuzzCase& c : EngProgramSeeds()) seeds.push_back(std::move(c));
  seeds.push_back({"Eng550 text", fuzzcase::Bytes("\x01G1X1.27Y2.72Z-1F100\nG2X3Y3R2\nT1\nM5\nM30\n")});
  seeds.push_back({"Eng550 text without end", fuzzcase::Bytes("\x03G0X1\r\nG1Y" + std::string(200, '9'))});
  return seeds;
}
