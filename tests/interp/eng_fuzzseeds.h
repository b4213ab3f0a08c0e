/*
 * Builds named byte images of whole program files: each variant's function fills the writer's
 * header and block structures, serialises them and returns the list. Nothing is shared between
 * calls, so a caller may move cases out of the result. The order within a list matters at its
 * front: the first entry is a valid program and the second the same program protected, and
 * EngProgramSeeds picks them by position. Behind these come unusual blocks, bad numbers and the
 * case tables shared with other tests.
 */
#pragma once
// Seed cases of the fuzz targets that read ENG programs, built with the
// test-side writer: valid programs of each variant in every form its reader
// takes (block types, record codes, scramble methods, key lengths), each
// also behind the protection header with the tests' password, the programs
// whose coordinates once reached the machine as no numbers, arcs round far
// centres (once refused although they stay within travel, or drawn by the
// simulation although refused), points at 1e30, NaN or minus infinity and
// Eng550 words with garbled numbers (once read as 0 or cut).

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/fuzzcase.h"
#include "tests/interp/eng550_words.h"
#include "tests/interp/eng_arccases.h"
#include "tests/interp/eng_refusedpoints.h"
#include "tests/interp/eng_testutil.h"

namespace engseeds {

// The bare file goes in before its protected twin, an order EngProgramSeeds relies on. A reader
// gets past the twin's header only with engt::kPassword.
inline void AddPlainAndProtected(std::vector<FuzzCase>& seeds, const std::string& name, const engw::Bytes& bytes) {
  seeds.push_back({name, bytes});
  seeds.push_back({name + " protected", engw::Protect(bytes, engt::kPassword)});
}

inline engw::Header51x Header51x() {
  engw::Header51x h;
  h.extent = {-1, -2, -3, 30, 40, 0};
  // Three names cover the tool indices 0 to 2 that the Eng518 and Eng519 blocks use.
  h.tools = {"tool 1", "tool 2", "V 30 degrees 0.2"};
  return h;
}

}  // namespace engseeds

inline std::vector<FuzzCase> Eng518Seeds() {
  using engw::P3;
  std::vector<FuzzCase> seeds;
  const engw::Header51x h = engseeds::Header51x();
  engw::Block518 points;
  points.points = {{0, 0, 1}, {10, 0, -1}, {10, 10, -1}, {0, 10, -2}};
  engw::Block518 second = points;  // type 2, another tool, joined to the first
  second.type = 2;
  second.toolIndex = 1;
  second.points = {{0, 10, -2}, {-5.5f, 12.25f, -0.5f}, {9999, -9999, -3}};
  // One point, no points, and a type other than 1 and 2. They are written ahead of an ordinary
  // block, so a reader that loses its place in one of them meets the next block at the wrong
  // offset.
  engw::Block518 single{1, 2, {P3{20, 20, -1}}};
  engw::Block518 empty{1, 0, {}};
  engw::Block518 otherType{7, 0, {P3{1, 1, -1}, P3{2, 2, -1}}};
  engseeds::AddPlainAndProtected(seeds, "Eng518", engw::WriteEng518(h, {points, second}));
  engseeds::AddPlainAndProtected(seeds, "Eng518 single, empty and type 7 blocks",
                                 engw::WriteEng518(h, {single, empty, otherType, points}));
  seeds.push_back({"Eng518 without blocks", engw::WriteEng518(h, {})});
  // Points that are no numbers or beyond travel: refused as damaged data.
  for (float bad : {std::nanf(""), INFINITY, 1e23f}) {
    // Each round starts from a fresh copy, so X of the third point is the only bad value and two
    // good points stand before it.
    engw::Block518 b = points;
    b.points[2].x = bad;
    seeds.push_back({"Eng518 point " + std::to_string(bad), engw::WriteEng518(h, {b})});
  }
  for (const refusedpoints::Program& p : refusedpoints::Eng518()) seeds.push_back({p.what, p.bytes});
  return seeds;
}

inline std::vector<FuzzCase> Eng519Seeds() {
  using engw::P3;
  std::vector<FuzzCase> seeds;
  const engw::Header51x h = engseeds::Header51x();
  engw::Block519 coded;
  coded.start = {0, 0, -1};
  engw::Line519(coded.data, {12, 0, -2});
  // Every arc starts where the record before it ended and has its centre midway to its end, so
  // both radii agree: N goes from (12, 0) to (12, 4) round (12, 2), radius 2. A and B move in X
  // and Z, C and D in Y and Z. Changing one end point means changing the next arc's centre too.
  engw::Arc519(coded.data, 'N', {12, 4, -2}, {12, 2, -2});
  engw::Arc519(coded.data, 'S', {14, 6, -2}, {13, 5, -2});
  engw::Arc519(coded.data, 'A', {16, 6, -3}, {15, 6, -2.5f});
  engw::Arc519(coded.data, 'B', {14, 6, -2}, {15, 6, -2.5f});
  engw::Arc519(coded.data, 'C', {14, 8, -3}, {14, 7, -2.5f});
  engw::Arc519(coded.data, 'D', {14, 6, -2}, {14, 7, -2.5f});
  engw::Arc519(coded.data, 'Q', {15, 6, -2}, {0, 0, 0});  // an unknown letter: a line
  for (char letter : {'S', 'N', 'A', 'B', 'C', 'D', 'Q'}) engw::Circle519(coded.data, letter, {10, 4, -2});
  engw::Block519 pointBlock;
  // This block's data is bare points, written with PutPoint instead of the coded line and arc
  // records above.
  pointBlock.type = 2;
  pointBlock.toolIndex = 1;
  engw::PutPoint(pointBlock.data, {1, 1, -1});
  engw::PutPoint(pointBlock.data, {2, 3, -1});
  engw::Block519 otherType{5, 2, {}, {}};
  engw::PutPoint(otherType.data, {4, 4, -0.5f});
  // A start point with no data after it, so the block holds a position but no move.
  engw::Block519 startOnly{1, 0, {30, 30, -1}, {}};
  engseeds::AddPlainAndProtected(seeds, "Eng519", engw::WriteEng519(h, {coded, pointBlock}));
  engseeds::AddPlainAndProtected(seeds, "Eng519 start-only and type 5 blocks",
                                 engw::WriteEng519(h, {startOnly, otherType, coded}));
  for (float bad : {std::nanf(""), INFINITY}) {
    engw::Block519 b{1, 0, {1, 1, -1}, {}};
    engw::Line519(b.data, {bad, 5, -1});
    // A good line follows the bad one, so a reader that merely passed over the bad record would
    // still find something to hand on.
    engw::Line519(b.data, {2, 5, -2});
    seeds.push_back({"Eng519 line " + std::to_string(bad), engw::WriteEng519(h, {b})});
    engw::Block519 c{1, 0, {1, 1, -1}, {}};
    // Only the centre is bad; the end point is fine, so a check of end points alone would let this
    // arc through.
    engw::Arc519(c.data, 'S', {3, 1, -1}, {2, bad, -1});
    seeds.push_back({"Eng519 centre " + std::to_string(bad), engw::WriteEng519(h, {c})});
  }
  for (const arccases::Case& c : arccases::Cases())
    seeds.push_back({std::string("Eng519 ") + c.what, arccases::Eng519(c)});
  return seeds;
}

inline engw::Block520 Eng520Block(uint8_t method, uint16_t tool, engw::P3 start) {
  engw::Block520 k;
  k.method = method;
  k.k1 = 0x5A;
  k.k2 = 0x33;
  k.toolIndex = tool;
  k.start = start;
  // The first record is derived from the start, so a start X of NaN or infinity reaches this
  // operand as well.
  engw::Rec520(k.records, 0x07, {start.x + 1, start.y + 2, 0.5f});
  for (uint8_t line = 1; line <= 6; ++line) {
    // In a line code each set bit stands for one operand: 4 takes one, 5 and 6 take two, and 7,
    // written above, takes three. A wrong count would make the record walk read its next code from
    // the middle of a float.
    std::vector<float> ops(size_t(__builtin_popcount(line)), 1.5f);
    k.records.push_back(line);
    for (float f : ops) engw::PutF32(k.records, f);
  }
  for (uint8_t arc = 0x10; arc <= 0x15; ++arc) engw::Rec520(k.records, arc, {5, 4, 4, 4});
  for (uint8_t circle = 0x20; circle <= 0x25; ++circle) engw::Rec520(k.records, circle, {0, 0});
  engw::Rec520(k.records, 0x50, {2, 0});
  engw::Rec520(k.records, 0xB0, {0});
  return k;
}

inline std::vector<FuzzCase> Eng520Seeds() {
  std::vector<FuzzCase> seeds;
  engw::Header520 h;
  h.max = {50, 50, 0};
  h.tools = {"T1", "T2"};
  std::vector<engw::Block520> blocks;
  // Each method gets its own block: method 7, for example, uses tool 1 and starts at (7, 1, -1).
  // The remainder by 2 keeps the tool index within the two names in the header.
  for (uint8_t method = 0; method <= 10; ++method)
    blocks.push_back(Eng520Block(method, method % 2, {float(method), float(method % 3), -1}));
  engw::Block520 empty;
  empty.start = {3, 3, -1};
  // Puts the block without records between those of methods 1 and 2, so the reader has to go from
  // an empty block into a scrambled one.
  blocks.insert(blocks.begin() + 2, empty);
  engseeds::AddPlainAndProtected(seeds, "Eng520 every method and code", engw::WriteEng520(h, blocks));
  engw::Block520 slow = Eng520Block(0, 1, {0, 0, -1});
  slow.feed = 0.5f;
  slow.spindle = 5;
  seeds.push_back({"Eng520 slow block", engw::WriteEng520(h, {slow})});
  // Once handed on as no numbers: a start, an operand, a far coordinate, a
  // feed.
  for (float bad : {std::nanf(""), INFINITY, 7.0975523e22f}) {
    engw::Block520 start = Eng520Block(1, 0, {bad, 5, -1});
    seeds.push_back({"Eng520 start " + std::to_string(bad), engw::WriteEng520(h, {start})});
    engw::Block520 op = Eng520Block(0, 0, {0, 0, -1});
    // Code 0x04 takes a single operand. It is appended after the valid records, so the walk meets
    // the bad number only at the very end of the block.
    engw::Rec520(op.records, 0x04, {bad});
    seeds.push_back({"Eng520 operand " + std::to_string(bad), engw::WriteEng520(h, {op})});
  }
  engw::Block520 feed = Eng520Block(0, 0, {0, 0, -1});
  feed.feed = std::nanf("");
  seeds.push_back({"Eng520 feed nan", engw::WriteEng520(h, {feed})});
  for (const arccases::Case& c : arccases::Cases())
    seeds.push_back({std::string("Eng520 ") + c.what, arccases::Eng520(c)});
  return seeds;
}

inline std::vector<FuzzCase> Eng550Seeds() {
  std::vector<FuzzCase> seeds;
  engw::Program550 p;
  p.tools = {{1, "T1 flat"}, {2, "T2 ball"}};
  engw::Block550 b1;
  b1.text = "G90G17\nG0X0Y0Z5\nG1X10.5Y2.7Z-1F800\nG2X20Y0I5J-5\nT2\nG3X0Y0R15\nM30\n";
  p.blocks = {b1};
  for (uint16_t method = 5; method <= 9; ++method) {
    engw::Block550 b = b1;
    b.method = method;
    // Methods 5 to 9 get key lengths 32, 16, 24, 32 and 16, so all three lengths occur. The chunk
    // grows from 16 to 80 and the gap from 0 to 32; method 7 has 48 and 16.
    b.keyLength = uint16_t(16 + 8 * (method % 3));
    b.props = method % 2 ? eng::kLzmaPropsKeep : eng::kLzmaPropsInitial;
    b.chunk = uint16_t(16 * (method - 4));
    b.gap = uint16_t(8 * (method - 5));
    for (size_t k = 0; k < b.key.size(); ++k) b.key[k] = uint8_t(k * method + 1);
    // Lines end in CR LF here and in LF alone in the first block. The last line selects tools 5 to
    // 9, which the program's tool list does not name.
    b.text = "G18\r\nG91G1X1.27Y-2.72Z0.5\r\nG19G2Y3Z1J1K0\r\nG90(刻字 GBK)\r\nS12000M3\r\nT" +
             std::to_string(method) + "\r\n";
    p.blocks.push_back(b);
  }
  engseeds::AddPlainAndProtected(seeds, "Eng550 every method", engw::WriteEng550(p));
  engw::Program550 plain = p;
  plain.blocks = {b1};
  plain.blocks[0].keyLength = 0;  // not enciphered
  plain.swapFirst = '0';
  plain.swapSecond = '5';
  seeds.push_back({"Eng550 plain block, other swap", engw::WriteEng550(plain)});
  engw::Program550 none = p;
  none.blocks.clear();
  seeds.push_back({"Eng550 without blocks", engw::WriteEng550(none)});
  for (const arccases::Case& c : arccases::Cases())
    seeds.push_back({std::string("Eng550 ") + c.what, arccases::Eng550(c)});
  // Copied from the plain program, so these blocks are not enciphered either and keep its swap
  // characters.
  engw::Program550 words = plain;
  words.blocks[0].text.clear();
  for (const eng550words::Case& c : eng550words::kCases) {
    engw::Program550 one = words;
    // The garbled line stands between a good first line and a good move, so reading on past it
    // would show up as a further move.
    one.blocks[0].text = std::string(eng550words::kFirstLine) + "\r\n" + c.line + "\r\nG1X2Y2\r\n";
    seeds.push_back({std::string("Eng550 ") + c.line, engw::WriteEng550(one)});
  }
  return seeds;
}

// One valid program of every variant, plain and protected in turn (in the
// order Eng518, Eng519, Eng520, Eng550), for targets that read them all.
inline std::vector<FuzzCase> EngProgramSeeds() {
  std::vector<FuzzCase> seeds;
  for (auto* make : {Eng518Seeds, Eng519Seeds, Eng520Seeds, Eng550Seeds}) {
    std::vector<FuzzCase> own = make();
    // Taken by position: a case added in front of a list's first pair would change what these
    // targets receive.
    seeds.push_back(std::move(own[0]));
    seeds.push_back(std::move(own[1]));
  }
  return seeds;
}
