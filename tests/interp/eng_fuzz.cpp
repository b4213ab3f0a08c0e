// Fuzz target of one .eng reader (chosen at build time): the input is taken
// as a program file and read to its end the way the reader's callers drive
// it; every coordinate, centre, extent and feed handed on must be a number.
// The path-block variants are also converted to G-code text as the array
// program generator does, and that text must hold only numbers within
// travel.
//
// For Eng550 an input whose first byte is odd is taken as program text
// instead and wrapped into a well-formed file, so that the decompression
// slices, the line scan and the parser see arbitrary text, and the
// conversion's check of every line it writes sees it too.
//
// Arcs may have their centres far away (a centre need only be a number);
// every place an arc goes, as the planner sweeps it, must lie within travel,
// in what the readers hand on and in what the G-code reader makes of the
// converted text.
//
// For the segment stream an input that begins with 'R' carries a resume
// point: 'R', a 16-bit length n, n bytes of "brkfile.ini", then the program;
// the run resumes at one of the index's records.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "common/crc32.h"
#include "common/uisink.h"
#include "interp/arrayprogram.h"
#include "interp/gcodeparser.h"
#include "interp/progrecords.h"
#include "platform/system/files.h"
#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"
#include "tests/interp/eng_fuzzseeds.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The converters tell the operator why they stop; a fuzzing run has no one
// to tell.
class SilentSink final : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string&) override {}
};

[[maybe_unused]] bool EndsWithin(const engt::MovePass& p) {
  double from[3] = {0, 0, 0};
  for (const EngMove& m : p.moves) {
    const double to[3] = {m.x, m.y, m.z}, centre[3] = {m.cx, m.cy, m.cz};
    if (!eng::AreUsableCoordinates(to)) return false;
    if (IsArcKind(m.kind) && !eng::ArcStaysWithin(m.kind, from, to, centre)) return false;
    std::copy(to, to + 3, from);
  }
  return true;
}

// The converted text, read line by line by the G-code reader from `start`:
// every line is one it takes, every move it makes ends within travel, and
// every arc stays within it.
[[maybe_unused]] void CheckConvertedText(const std::string& text, const double start[3]) {
  CGCodeParser reader;
  double from[3] = {start[0], start[1], start[2]};
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    char line[CGCodeParser::kLineBufferSize];
    int n = 0;
    for (size_t i = at; i < end; ++i) {
      Check(n < CGCodeParser::kLineBufferSize);
      if (text[i] != ' ') line[n++] = text[i];
    }
    at = end;
    GCodeBlock block;
    GCodeSegment seg;
    Check(reader.ParseBlock(line, n, &block));
    reader.ApplyBlock(&block, &seg);
    Check(reader.LastError() == 100);
    const bool arc = IsArcKind(seg.kind);
    if (seg.kind != 0 && seg.kind != 1 && !arc) continue;
    const double to[3] = {seg.endX, seg.endY, seg.endZ}, centre[3] = {seg.centreX, seg.centreY, seg.centreZ};
    Check(eng::AreUsableCoordinates(to));
    if (arc) Check(eng::ArcStaysWithin(seg.kind, from, to, centre));
    std::copy(to, to + 3, from);
  }
}

template <class Converter>
[[maybe_unused]] void Convert(const std::string& source, Converter convert, const double start[3]) {
  static SilentSink sink;
  IUiSink* previous = SetUiSink(&sink);
  const std::string out = "\\converted.nc";
  CArrayProgramGenerator gen;
  gen.SetPassword(engt::kPassword);
  if (gen.OpenTemp(out)) {
    const bool converted = convert(gen, source);
    gen.CloseTemp();
    std::string text;
    if (converted && plat::ReadWholeFile(out, &text)) CheckConvertedText(text, start);
  }
  SetUiSink(previous);
}

// Where the readers start: the origin, Eng520 at the safe height above it.
[[maybe_unused]] constexpr double kOrigin[3] = {0, 0, 0};
[[maybe_unused]] constexpr double kAboveOrigin[3] = {0, 0, eng::kSafeHeight};

}  // namespace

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
#if defined(ENG_FUZZ_READER_stream)
  EngResumePoint resume;
  if (size >= 3 && data[0] == 'R') {
    const size_t n = std::min<size_t>(data[1] | (size_t{data[2]} << 8), size - 3);
    std::vector<BreakpointRecord> records;
    if (fuzzfile::Write("\\brkfile.ini", data + 3, n) && ReadBreakFile("\\brkfile.ini", &records) &&
        !records.empty()) {
      const BreakpointRecord& r = records[size % records.size()];
      resume = {r.index, r.line, r.fileOffset};
    }
    bytes.assign(data + 3 + n, data + size);
  }
#endif
  const std::string path = "\\fuzz.eng";
  if (!fuzzfile::Write(path, bytes.data(), bytes.size())) return 0;
#if defined(ENG_FUZZ_READER_518)
  const auto pass = engt::WalkMoves<CEng518Reader>(path);
  Check(engt::Finite(pass) && EndsWithin(pass));
  Convert(
      path, [](CArrayProgramGenerator& g, const std::string& s) { return g.ConvertEng518(s); }, kOrigin);
#elif defined(ENG_FUZZ_READER_519)
  const auto pass = engt::WalkMoves<CEng519Reader>(path);
  const auto relative = engt::WalkMoves<CEng519Reader>(path, engt::kPassword, true);
  Check(engt::Finite(pass) && EndsWithin(pass) && engt::Finite(relative));
  Convert(
      path, [](CArrayProgramGenerator& g, const std::string& s) { return g.ConvertEng519(s); }, kOrigin);
#elif defined(ENG_FUZZ_READER_520)
  const auto pass = engt::Walk520(path);
  Check(engt::Finite(pass));
  for (const engt::Point3& q : pass.positions)
    Check(eng::IsUsableCoordinate(q.x) && eng::IsUsableCoordinate(q.y) && eng::IsUsableCoordinate(q.z));
  Convert(
      path, [](CArrayProgramGenerator& g, const std::string& s) { return g.ConvertEng520(s); }, kAboveOrigin);
#elif defined(ENG_FUZZ_READER_stream)
  EngRunSettings run;
  run.startLine = size % 7;
  const int angle = size % 2 ? 90 : 0;
  const auto stream = engt::WalkStream(path, run, resume, angle, 0, int(size % 3));
  Check(engt::Finite(stream));
  // Arcs as the stream hands them on, from the end of the segment before;
  // turned, they are checked by the turn's own tests.
  double from[3] = {0, 0, eng::kSafeHeight};
  for (const EngSegment& seg : stream.segments) {
    const double to[3] = {seg.x, seg.y, seg.z}, centre[3] = {seg.cx, seg.cy, seg.cz};
    Check(eng::AreUsableCoordinates(to));
    if (angle == 0 && IsArcKind(seg.kind)) Check(eng::ArcStaysWithin(seg.kind, from, to, centre));
    std::copy(to, to + 3, from);
  }
#elif defined(ENG_FUZZ_READER_550)
  const auto lines = engt::Walk550(path, true);
  Check(lines.finite && lines.within);
  Convert(
      path, [](CArrayProgramGenerator& g, const std::string& s) { return g.ConvertEng550(s); }, kOrigin);
#endif
  return 0;
}

namespace {

[[maybe_unused]] std::vector<FuzzCase> StreamSeeds() {
  std::vector<FuzzCase> seeds = Eng520Seeds();
  // Resume points as the pre-scan stores them: block i (from 1) of a
  // program begins where the program of its first i - 1 blocks ends.
  engw::Header520 h;
  h.tools = {"T1"};
  std::vector<engw::Block520> blocks;
  for (uint8_t i = 0; i < 4; ++i) blocks.push_back(Eng520Block(uint8_t(i * 2), 0, {float(i * 10), 0, -1}));
  const engw::Bytes program = engw::WriteEng520(h, blocks);
  std::vector<uint8_t> index;
  for (int32_t i = 1; i <= 4; ++i) {
    BreakpointRecord r{};
    r.index = i;
    r.line = 1 + 24 * (i - 1);
    r.fileOffset = int32_t(engw::WriteEng520(h, {blocks.begin(), blocks.begin() + (i - 1)}).size());
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    index.insert(index.end(), p, p + sizeof r);
  }
  const auto trailer = MakeCrcTrailer(index.data(), index.size());
  index.insert(index.end(), trailer.begin(), trailer.end());
  auto resumed = [&](const std::string& name, const std::vector<uint8_t>& brk) {
    FuzzCase c{name, {'R', uint8_t(brk.size()), uint8_t(brk.size() >> 8)}};
    c.bytes.insert(c.bytes.end(), brk.begin(), brk.end());
    c.bytes.insert(c.bytes.end(), program.begin(), program.end());
    return c;
  };
  seeds.push_back(resumed("Eng520 resumed from its index", index));
  seeds.push_back(resumed("Eng520 with an empty index", {}));
  std::vector<uint8_t> wrong = index;
  wrong[5 * 4] ^= 0x40;  // a file offset inside a block, the trailer no longer matching
  seeds.push_back(resumed("Eng520 with a damaged index", wrong));
  return seeds;
}

}  // namespace

std::vector<FuzzCase> FuzzSeeds() {
  std::vector<FuzzCase> seeds = {{"empty", {}}};
#if defined(ENG_FUZZ_READER_518)
  std::vector<FuzzCase> own = Eng518Seeds();
#elif defined(ENG_FUZZ_READER_519)
  std::vector<FuzzCase> own = Eng519Seeds();
#elif defined(ENG_FUZZ_READER_520)
  std::vector<FuzzCase> own = Eng520Seeds();
#elif defined(ENG_FUZZ_READER_stream)
  std::vector<FuzzCase> own = StreamSeeds();
#else
  std::vector<FuzzCase> own = Eng550Seeds();
  own.push_back({"Eng550 text", fuzzcase::Bytes("\x01G1X1.27Y2.72Z-1F100\nG2X3Y3R2\nT1\nM5\nM30\n")});
  own.push_back({"Eng550 text without end", fuzzcase::Bytes("\x03G0X1\r\nG1Y" + std::string(200, '9'))});
  own.push_back(
      {"Eng550 text in GBK", fuzzcase::Bytes("\x05(\xBF\xCC\xD7\xD6 \xB2\xE2\xCA\xD4)\r\nG91G1X5000\r\nX5000\r\n")});
#endif
  for (FuzzCase& c : own) seeds.push_back(std::move(c));
  return seeds;
}
