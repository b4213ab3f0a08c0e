// Fuzz target of one .eng reader (chosen at build time): the input is taken
// as a program file and read to its end the way the reader's callers drive
// it. For Eng550 an input whose first byte is odd is taken as program text
// instead and wrapped into a well-formed file, so that the decompression
// slices, the line scan and the parser see arbitrary text.

#include <cstddef>
#include <cstdint>

#include "tests/interp/eng_testutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TempCeRoot root;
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
  const std::string path = engt::PutProgram(root, bytes, "fuzz.eng");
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
