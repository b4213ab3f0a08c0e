// Damaged files of every variant: a file cut short anywhere, length and
// count fields beyond the file, and (Eng550) any changed byte of a block.
// Each must end in an error, never in a program read to its end, and never
// read outside its buffers or size a buffer by an unchecked field.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/interp/eng_arccases.h"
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
      {"Eng518", engw::WriteEng518(h51, b518),
       [](const std::string& p) { return engt::WalkMoves<CEng518Reader>(p).error; }},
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
  const size_t h51 =
      eng::Eng51xFixedSize(eng::kEng518GapSize) + 2 * eng::kToolRecordSize + eng::kEng51xAfterToolsSize;
  const size_t h519 =
      eng::Eng51xFixedSize(eng::kEng519GapSize) + 2 * eng::kToolRecordSize + eng::kEng51xAfterToolsSize;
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

// A coordinate that is not a number, or one beyond the limit every reader
// shares, is damage: each reader ends with kEngErrData and has handed on
// only numbers before it; the limit itself is still taken. A centre need
// only be a number (the programs marked "centre" take the finite values
// beyond the limit where the arc stays within travel; ArcCentres below).
TEST(EngDamage, CoordinatesThatAreNoNumbersOrBeyondTheLimit) {
  TempCeRoot root;
  using engw::P3;
  const float limit = float(eng::kCoordinateLimit);
  struct Program {
    const char* name;
    std::function<engw::Bytes(float)> write;
    std::function<std::pair<int, bool>(const std::string&)> walk;
  };
  const auto moves518 = [](const std::string& p) {
    const auto pass = engt::WalkMoves<CEng518Reader>(p);
    return std::pair{pass.error, engt::Finite(pass)};
  };
  const auto moves519 = [](const std::string& p) {
    const auto a = engt::WalkMoves<CEng519Reader>(p);
    const auto r = engt::WalkMoves<CEng519Reader>(p, engt::kPassword, true);
    return std::pair{a.error == r.error ? a.error : -1, engt::Finite(a) && engt::Finite(r)};
  };
  const auto records520 = [](const std::string& p) {
    const auto pass = engt::Walk520(p);
    return std::pair{pass.error, engt::Finite(pass)};
  };
  const auto stream = [](const std::string& p) {
    const auto pass = engt::WalkStream(p);
    return std::pair{pass.error, engt::Finite(pass)};
  };
  const auto lines550 = [](const std::string& p) {
    const auto pass = engt::Walk550(p, true);
    return std::pair{pass.error, pass.finite};
  };
  engw::Header51x h51;
  const auto block520 = [](P3 start, std::initializer_list<float> ops, uint8_t code = 0x07) {
    engw::Block520 b;
    b.start = start;
    engw::Rec520(b.records, 0x03, {1, 1});
    engw::Rec520(b.records, code, ops);
    return b;
  };
  const Program programs[] = {
      {"Eng518 point",
       [&](float v) {
         return engw::WriteEng518(h51, {{1, 0, {P3{1, 1, -1}, P3{v, 5, -1}}}});
       },
       moves518},
      {"Eng518 depth",
       [&](float v) {
         return engw::WriteEng518(h51, {{2, 0, {P3{1, 1, -1}, P3{2, 5, v}}}});
       },
       moves518},
      {"Eng518 extent",
       [&](float v) {
         engw::Header51x h = h51;
         h.extent[4] = std::isfinite(v) ? 1 : v;  // a large extent is taken
         return engw::WriteEng518(h, {{1, 0, {P3{1, 1, -1}, P3{2, 1, -1}}}});
       },
       moves518},
      {"Eng519 line",
       [&](float v) {
         engw::Block519 b{1, 0, {1, 1, -1}, {}};
         engw::Line519(b.data, {2, v, -1});
         return engw::WriteEng519(h51, {b});
       },
       moves519},
      {"Eng519 arc centre",
       [&](float v) {
         engw::Block519 b{1, 0, {1, 1, -1}, {}};
         engw::Arc519(b.data, 'N', {3, 1, -1}, {2, 1, v});
         return engw::WriteEng519(h51, {b});
       },
       moves519},
      {"Eng519 circle",
       [&](float v) {
         engw::Block519 b{1, 0, {1, 1, -1}, {}};
         engw::Circle519(b.data, 'S', {v, 1, -1});
         return engw::WriteEng519(h51, {b});
       },
       moves519},
      {"Eng519 coded start",
       [&](float v) {
         return engw::WriteEng519(h51, {{1, 0, {v, 1, -1}, {}}});
       },
       moves519},
      {"Eng519 point block",
       [&](float v) {
         engw::Block519 b{2, 0, {}, {}};
         engw::PutPoint(b.data, {1, v, -1});
         engw::PutPoint(b.data, {2, 1, -1});
         return engw::WriteEng519(h51, {b});
       },
       moves519},
      {"Eng520 line",
       [&](float v) {
         return engw::WriteEng520({}, {block520({0, 0, -1}, {1, 2, v})});
       },
       records520},
      {"Eng520 arc centre",
       [&](float v) {
         return engw::WriteEng520({}, {block520({0, 0, -1}, {3, 1, 2, v}, 0x10)});
       },
       records520},
      {"Eng520 block start",
       [&](float v) {
         return engw::WriteEng520({}, {block520({0, v, -1}, {1, 2, 3})});
       },
       records520},
      {"Eng520 extent",
       [&](float v) {
         engw::Header520 h;
         h.max = {1, std::isfinite(v) ? 1 : v, 0};
         return engw::WriteEng520(h, {block520({0, 0, -1}, {1, 2, 3})});
       },
       records520},
      {"stream line",
       [&](float v) {
         return engw::WriteEng520({}, {block520({0, 0, -1}, {1, 2, v})});
       },
       stream},
      {"stream circle centre",
       [&](float v) {
         return engw::WriteEng520({}, {block520({0, 0, -1}, {v, 2}, 0x21)});
       },
       stream},
      {"stream block start",
       [&](float v) {
         return engw::WriteEng520({}, {block520({v, 0, -1}, {1, 2, 3})});
       },
       stream},
      {"stream feed",
       [&](float v) {
         engw::Block520 b = block520({0, 0, -1}, {1, 2, 3});
         b.feed = std::isfinite(v) ? 20 : v;  // any finite feed is taken
         return engw::WriteEng520({}, {b});
       },
       stream},
  };
  const float bad[] = {std::nanf(""), INFINITY, -INFINITY, std::nextafter(limit, INFINITY), -10000.0f, 3e38f};
  for (const Program& prog : programs) {
    const std::string name = prog.name;
    for (float v : bad) {
      const bool centre = name.find("centre") != std::string::npos;
      if (centre && std::isfinite(v)) continue;  // ArcCentres below
      const auto [error, finite] = prog.walk(engt::PutProgram(root, prog.write(v)));
      const bool extentOrFeed = name.find("extent") != std::string::npos || name.find("feed") != std::string::npos;
      EXPECT_EQ(error, extentOrFeed && std::isfinite(v) ? kEngNoError : kEngErrData) << prog.name << " " << v;
      EXPECT_TRUE(finite) << prog.name << " " << v;
    }
    // (A centre at the limit: whether its arc stays within travel is the
    // arc's geometry, ArcCentres below.)
    for (float v : {limit, -limit}) {
      if (name.find("centre") != std::string::npos || name.find("circle") != std::string::npos) continue;
      const auto [error, finite] = prog.walk(engt::PutProgram(root, prog.write(v)));
      EXPECT_EQ(error, kEngNoError) << prog.name << " " << v;
      EXPECT_TRUE(finite) << prog.name << " " << v;
    }
  }

  // Eng550 text: its numbers are finite, so only the limit can be passed,
  // by a word or by relative steps adding up.
  struct Text {
    const char* text;
    int error;
  };
  const Text texts[] = {
      {"G1X9999Y-9999\r\nG2X9999Y-9998I0J1\r\n", kEngNoError},
      {"G1X10000\r\n", kEngErrData},
      {"G1Z-99999999999999999999999999999999999999999999999\r\n", kEngErrData},
      {"G2X1Y1I20000J0\r\n", kEngNoError},  // a centre 20 m away: the arc stays near the origin
      {"G3X1Y1I20000J0\r\n", kEngErrData},  // the long way round reaches 40 m
      {"G91\r\nG1X5000\r\nG1X5000\r\n", kEngErrData},
  };
  for (const Text& t : texts) {
    engw::Program550 p;
    engw::Block550 b;
    b.text = t.text;
    p.blocks = {b};
    const auto [error, finite] = lines550(engt::PutProgram(root, engw::WriteEng550(p)));
    EXPECT_EQ(error, t.error) << t.text;
    EXPECT_TRUE(finite) << t.text;
  }
}

// Arcs of every radius through every reader that carries arcs: a centre
// metres or a kilometre away is taken, as the file gives it; an arc or
// circle that would reach beyond travel, or a centre that is no number, is
// damage (kEngErrData), and nothing beyond travel is handed on before it.
TEST(EngDamage, ArcCentres) {
  TempCeRoot root;
  for (const arccases::Case& c : arccases::Cases()) {
    SCOPED_TRACE(c.what);
    const int want = c.loads ? kEngNoError : kEngErrData;

    const auto at519 = engt::PutProgram(root, arccases::Eng519(c), "a519.eng");
    const auto a = engt::WalkMoves<CEng519Reader>(at519);
    const auto r = engt::WalkMoves<CEng519Reader>(at519, engt::kPassword, true);
    EXPECT_EQ(a.error, want) << "Eng519";
    EXPECT_EQ(r.error, want) << "Eng519, centres as offsets";
    const auto arc =
        std::find_if(a.moves.begin(), a.moves.end(), [](const EngMove& m) { return IsArcKind(m.kind); });
    if (c.loads) {
      ASSERT_NE(arc, a.moves.end());
      EXPECT_EQ(arc->kind, c.ccw ? kMoveArcCcwXY : kMoveArcCwXY);
      EXPECT_EQ(arc->cx, c.cx);
      EXPECT_EQ(arc->cy, c.cy);
      EXPECT_EQ(arc->x, c.circle ? 0 : 1000);
    } else {
      EXPECT_EQ(arc, a.moves.end()) << "the arc is not handed on";
    }

    const auto at520 = engt::PutProgram(root, arccases::Eng520(c), "a520.eng");
    EXPECT_EQ(engt::Walk520(at520).error, want) << "Eng520";
    const auto stream = engt::WalkStream(at520);
    EXPECT_EQ(stream.error, want) << "segment stream";
    bool streamArc = false;
    for (const EngSegment& seg : stream.segments) {
      EXPECT_TRUE(eng::IsUsableCoordinate(seg.x) && eng::IsUsableCoordinate(seg.y)) << "segment stream";
      if (!IsArcKind(seg.kind)) continue;
      streamArc = true;
      EXPECT_EQ(seg.cx, c.cx) << "segment stream";
      EXPECT_EQ(seg.cy, c.cy) << "segment stream";
    }
    EXPECT_EQ(streamArc, c.loads) << "segment stream";

    const auto at550 = engt::PutProgram(root, arccases::Eng550(c), "a550.eng");
    const auto lines = engt::Walk550(at550, true);
    // Text writes numbers with four decimals; 1e30 in digits is a number
    // too, NaN and infinity are garbled words.
    EXPECT_EQ(lines.error, want) << "Eng550: " << arccases::Eng550Text(c);
    EXPECT_TRUE(lines.within) << "Eng550";
    EXPECT_EQ(lines.lines.size(), c.loads ? 3u : 1u) << "Eng550";
  }
}

}  // namespace
