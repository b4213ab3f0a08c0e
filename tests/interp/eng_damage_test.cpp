// Damaged files of every variant: a file cut short anywhere, length and
// count fields beyond the file, and (Eng550) any changed byte of a block.
// Each must end in an error, never in a program read to its end, and never
// read outside its buffers or size a buffer by an unchecked field.

#include <gtest/gtest.h>

#include <functional>

#include "tests/interp/eng_testutil.h"

namespace {

using Walk = std::function<int(const std::string&)>;

struct Variant {
  const char* name;
  engw::Bytes bytes;
  Walk walk;
};

engw::Block520 Block520At(float x) {
  engw::Block520 b;
  b.start = {x, 0, -1};
  b.method = 5;
  b.k1 = 0x42;
  b.k2 = 0x17;
  engw::Rec520(b.records, 0x03, {x + 1, 1});
  engw::Rec520(b.records, 0x11, {x + 2, 2, x + 1, 2});
  return b;
}

engw::Program550 Program550() {
  engw::Program550 p;
  p.tools = {{1, "t1"}};
  for (int i = 0; i < 2; ++i) {
    engw::Block550 b;
    b.text = "G0X1Y1\r\nG1Z-1F100\r\nG2X3Y1I1J0\r\nG1X" + std::to_string(i) + "\r\n";
    b.chunk = 32;
    b.gap = 0;
    b.method = uint16_t(5 + i);
    for (int k = 0; k < 32; ++k) b.key[k] = uint8_t(k + 1);
    p.blocks.push_back(b);
  }
  return p;
}

std::vector<Variant> Variants() {
  engw::Header51x h51;
  h51.tools = {"a", "b"};
  std::vector<engw::Block518> b518 = {{1, 0, {{1, 1, -1}, {2, 1, -1}}}, {2, 1, {{5, 5, -2}, {6, 5, -2}}}};
  engw::Block519 coded{1, 0, {1, 1, -1}, {}};
  engw::Line519(coded.data, {2, 1, -1});
  engw::Arc519(coded.data, 'S', {3, 2, -1}, {2, 2, -1});
  engw::Block519 points{2, 0, {}, {}};
  engw::PutPoint(points.data, {4, 4, -1});
  engw::PutPoint(points.data, {5, 4, -1});
  engw::Header520 h520;
  h520.tools = {"x"};
  const auto e520 = engw::WriteEng520(h520, {Block520At(0), Block520At(5)});
  const auto streamWalk = [](const std::string& p) {
    const auto pass = engt::WalkStream(p);
    return pass.error;
  };
  return {
      {"Eng518", engw::WriteEng518(h51, b518), [](const std::string& p) { return engt::WalkMoves<CEng518Reader>(p).error; }},
      {"Eng519", engw::WriteEng519(h51, {coded, points}),
       [](const std::string& p) { return engt::WalkMoves<CEng519Reader>(p).error; }},
      {"Eng520", e520, [](const std::string& p) { return engt::Walk520(p).error; }},
      {"Eng520 stream", e520, streamWalk},
      {"Eng550", engw::WriteEng550(Program550()), [](const std::string& p) { return engt::Walk550(p, true).error; }},
  };
}

TEST(EngDamage, EveryFileCutShortIsReportedDamaged) {
  TempCeRoot root;
  for (const auto& v : Variants()) {
    for (bool protect : {false, true}) {
      const engw::Bytes whole = protect ? engw::Protect(v.bytes, engt::kPassword) : v.bytes;
      ASSERT_EQ(v.walk(engt::PutProgram(root, whole)), kEngNoError) << v.name;
      // Behind the protection header a cut reads as in the plain file.
      const size_t end = protect ? eng::kProtectHeaderSize + 40 : whole.size();
      for (size_t size = 0; size < end; ++size) {
        const engw::Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
        const int error = v.walk(engt::PutProgram(root, cut));
        EXPECT_NE(error, kEngNoError) << v.name << (protect ? " protected" : "") << " cut to " << size << " bytes";
      }
    }
  }
}

// Puts a 16- or 32-bit field at an offset.
engw::Bytes With(engw::Bytes b, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(value >> (8 * i));
  return b;
}

TEST(EngDamage, LengthAndCountFieldsBeyondTheFile) {
  TempCeRoot root;
  const auto vs = Variants();
  const size_t h51 = eng::Eng51xFixedSize(eng::kEng518GapSize) + 2 * eng::kToolRecordSize + eng::kEng51xAfterToolsSize;
  const size_t h519 = eng::Eng51xFixedSize(eng::kEng519GapSize) + 2 * eng::kToolRecordSize + eng::kEng51xAfterToolsSize;
  const size_t h520 = eng::kEng520IdentSize + eng::kToolRecordSize + eng::kEng520AfterToolsSize;
  struct Case {
    const char* name;
    size_t variant;
    size_t at;
    uint32_t value;
    int bytes;
  };
  const Case cases[] = {
      {"Eng518 tool count", 0, 314, 0xFFFF, 2},
      {"Eng518 block count", 0, h51 - 10, 0xFFFF, 2},
      {"Eng518 point count", 0, h51 + 8, 0xFFFF, 2},
      {"Eng519 data length", 1, h519 + 28, 0xFFFFFFFF, 4},
      {"Eng519 coded length below its first point", 1, h519 + 28, 5, 4},
      {"Eng520 data length", 2, h520 + 56, 0xFFFFFFFF, 4},
      {"Eng520 stream data length", 3, h520 + 56, 0xFFFFFFFF, 4},
      {"Eng520 stream block start far away", 3, h520 + 20, 0x4f000000, 4},
      {"Eng550 tool count", 4, eng::kEng550IdentSize, 0xFFFF, 2},
  };
  for (const auto& c : cases) {
    const auto& v = vs[c.variant];
    const int error = v.walk(engt::PutProgram(root, With(v.bytes, c.at, c.value, c.bytes)));
    EXPECT_NE(error, kEngNoError) << c.name;
  }
}

TEST(EngDamage, Eng550BlockChecks) {
  TempCeRoot root;
  const auto p = Program550();
  const engw::Bytes good = engw::WriteEng550(p);
  const size_t body = eng::kEng550IdentSize + 2 + eng::kEng550ToolRecordSize + eng::kEng550KeySize +
                      eng::kEng550SealedSize + p.extraLength;
  ASSERT_EQ(engt::Walk550(engt::PutProgram(root, good), true).error, kEngNoError);

  // Any changed byte of a block is found, but for the head's unused fields.
  const uint32_t firstStored = eng::LoadU32(good.data() + body);
  const size_t secondHead = body + eng::kEng550BlockHeadSize + firstStored;
  auto unused = [&](size_t at) {
    for (size_t head : {body, secondHead}) {
      if (at < head || at >= head + eng::kEng550BlockHeadSize) continue;
      const size_t f = at - head;
      return (f >= 8 && f < 12) || f == 50 || f == 51 || f >= 56;
    }
    return false;
  };
  for (size_t at = body; at < good.size(); ++at) {
    if (unused(at)) continue;
    engw::Bytes bad = good;
    bad[at] ^= 0x5A;
    EXPECT_NE(engt::Walk550(engt::PutProgram(root, bad), true).error, kEngNoError) << "byte " << at - body;
  }

  struct Case {
    const char* name;
    std::function<void(engw::Program550&)> change;
  };
  const Case cases[] = {
      {"lc beyond 8", [](engw::Program550& q) { q.blocks[0].props = 9, q.blocks[0].streamProps = 93; }},
      {"lc beyond 4", [](engw::Program550& q) { q.blocks[0].props = 5, q.blocks[0].streamProps = 93; }},
      {"pb beyond 4", [](engw::Program550& q) { q.blocks[0].props = 230, q.blocks[0].streamProps = 93; }},
      {"mask method outside 5..9", [](engw::Program550& q) { q.blocks[0].method = 4; }},
  };
  for (const auto& c : cases) {
    engw::Program550 q = p;
    c.change(q);
    const engw::Bytes bytes = engw::WriteEng550(q);
    EXPECT_EQ(engt::Walk550(engt::PutProgram(root, bytes), true).error, kEngErrData) << c.name;
  }

  // A text length beyond the limit is refused before anything is allocated.
  const auto huge = With(good, body + 4, 0xFFFFFFF0u, 4);
  EXPECT_EQ(engt::Walk550(engt::PutProgram(root, huge), true).error, kEngErrData);
  engw::Program550 none = p;
  none.blocks.clear();
  EXPECT_EQ(engt::Walk550(engt::PutProgram(root, engw::WriteEng550(none)), true).error, kEngNoError)
      << "no block: an empty program";
}

}  // namespace
