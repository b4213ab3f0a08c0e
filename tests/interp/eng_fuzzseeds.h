#pragma once
// Seed cases of the fuzz targets that read ENG programs, built with the
// test-side writer.

#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/fuzzcase.h"
#include "tests/interp/eng_testutil.h"

// Valid programs of every variant, each also behind the protection header
// with the tests' password.
inline std::vector<FuzzCase> EngProgramSeeds() {
  std::vector<FuzzCase> seeds;
  engw::Header51x h;
  h.extent = {-1, -2, -3, 30, 40, 0};
  h.tools = {"tool 1", "tool 2"};

  engw::Block518 points;
  points.points = {{0, 0, 1}, {10, 0, -1}, {10, 10, -1}, {0, 10, -2}};
  engw::Block518 second = points;
  second.type = 2;
  second.toolIndex = 1;
  const engw::Bytes eng518 = engw::WriteEng518(h, {points, second});

  engw::Block519 coded;
  coded.start = {0, 0, -1};
  engw::Line519(coded.data, {12, 0, -2});
  engw::Arc519(coded.data, 'N', {12, 4, -2}, {12, 2, -2});
  engw::Arc519(coded.data, 'S', {14, 6, -2}, {13, 5, -2});
  engw::Circle519(coded.data, 'S', {10, 4, -2});
  engw::Block519 pointBlock;
  pointBlock.type = 2;
  pointBlock.toolIndex = 1;
  engw::PutPoint(pointBlock.data, {1, 1, -1});
  engw::PutPoint(pointBlock.data, {2, 3, -1});
  const engw::Bytes eng519 = engw::WriteEng519(h, {coded, pointBlock});

  engw::Header520 h520;
  h520.max = {50, 50, 0};
  h520.tools = {"T1", "T2"};
  std::vector<engw::Block520> blocks520;
  for (uint8_t method : {0, 1, 2, 3, 4}) {
    engw::Block520 k;
    k.method = method;
    k.k1 = 0x5A;
    k.k2 = 0x33;
    k.toolIndex = method % 2;
    engw::Rec520(k.records, 0x07, {1, 2, 0.5f});
    engw::Rec520(k.records, 0x01, {3});
    engw::Rec520(k.records, 0x06, {4, 1});
    engw::Rec520(k.records, 0x10, {5, 4, 4, 4});
    engw::Rec520(k.records, 0x22, {0, 0});
    engw::Rec520(k.records, 0x50, {2, 0});
    engw::Rec520(k.records, 0xB0, {0});
    blocks520.push_back(k);
  }
  const engw::Bytes eng520 = engw::WriteEng520(h520, blocks520);

  engw::Program550 p550;
  p550.tools = {{1, "T1 flat"}, {2, "T2 ball"}};
  engw::Block550 b1;
  b1.text = "G90G17\nG0X0Y0Z5\nG1X10.5Y2.7Z-1F800\nG2X20Y0I5J-5\nT2\nG3X0Y0R15\nM30\n";
  engw::Block550 b2 = b1;
  b2.keyLength = 16;
  b2.method = 7;
  b2.props = eng::kLzmaPropsKeep;
  b2.chunk = 48;
  b2.gap = 16;
  p550.blocks = {b1, b2};
  const engw::Bytes eng550 = engw::WriteEng550(p550);

  const std::pair<const char*, const engw::Bytes*> programs[] = {
      {"Eng518", &eng518}, {"Eng519", &eng519}, {"Eng520", &eng520}, {"Eng550", &eng550}};
  for (const auto& [name, bytes] : programs) {
    seeds.push_back({name, *bytes});
    seeds.push_back({std::string(name) + " protected", engw::Protect(*bytes, engt::kPassword)});
  }
  return seeds;
}
