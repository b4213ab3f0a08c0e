// What the four variants share: telling the variant, the protection gate,
// the Eng520 scramble methods and the Eng550 chunk rule.

#include <gtest/gtest.h>

#include "interp/engfile.h"
#include "interp/engformat.h"
#include "tests/interp/eng_testutil.h"

namespace {

// An offset a case does not list stays 0, and the rules read those zeros too. The order of the
// rules shows where two of them match: 5 at 0x10 wins over a broken 03 00 01 at 0x15, yet loses to
// 5 at 0x15 with 7 at 0x14, which gives kEng550.
TEST(EngVariant, TellsTheVariantFromTheHeaderBytes) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint8_t>> bytes;
    EngVariant expected;
  };
  const Case cases[] = {
      {"03 00 00", {{0x15, 3}}, kEng518},
      {"03 00 01 names nothing", {{0x15, 3}, {0x17, 1}}, kEngUnknown},
      {"04 00 00", {{0x15, 4}}, kEng519},
      {"04 01 00 names nothing", {{0x15, 4}, {0x16, 1}}, kEngUnknown},
      {"05 00 00 at 0x10", {{0x10, 5}}, kEng519},
      {"05 00 00 at 0x10, then 03 00 01 keeps Eng519", {{0x10, 5}, {0x15, 3}, {0x17, 1}}, kEng519},
      {"05 with 0x14 below 5", {{0x15, 5}, {0x14, 4}, {0x16, 9}}, kEng520},
      {"05 00 00 at 0x10 and 05 with 0x14 = 7", {{0x10, 5}, {0x15, 5}, {0x14, 7}}, kEng550},
      {"nothing", {}, kEngUnknown},
  };
  for (const auto& c : cases) {
    uint8_t h[eng::kVariantProbeSize] = {};
    for (auto [at, v] : c.bytes) h[at] = v;
    EXPECT_EQ(eng::TellVariant(h, sizeof h), c.expected) << c.name;
  }
  // Sixteen bytes end at offset 0x0F, so the bytes that tell the variants, at 0x10 and 0x14 to
  // 0x17, all lie beyond the size passed in.
  uint8_t shortHeader[0x10] = {};
  EXPECT_EQ(eng::TellVariant(shortHeader, sizeof shortHeader), kEngUnknown);
}

TEST(EngScramble, EveryMethodRoundTripsAndChangesTheData) {
  engw::Bytes plain;
  // The data has to be a run of whole records with known codes, because some methods walk from
  // code to code and answer kEngErrData for anything else.
  engw::Rec520(plain, 0x07, {1.5f, -2.25f, 0.5f});
  engw::Rec520(plain, 0x11, {10, 0, 5, 0});
  engw::Rec520(plain, 0x23, {3, 2});
  engw::Rec520(plain, 0xB0, {0});
  engw::Rec520(plain, 0x50, {1, 0});
  for (int method = 0; method <= 10; ++method) {
    for (auto [k1, k2] : {std::pair<uint8_t, uint8_t>{0x35, 0xC9}, {2, 0x80}, {0xFF, 0x00}}) {
      engw::Bytes data = plain;
      engw::Scramble(method, k1, k2, data);
      // Without this check a Scramble and Descramble that both did nothing would pass the round
      // trip. Methods 0 and 10 are left out, as is method 3 with k1 above 3, so only the pair with
      // k1 = 2 demands a change from method 3.
      if (method >= 1 && method <= 9 && !(method == 3 && k1 > 3)) {
        EXPECT_NE(data, plain) << "method " << method << " k1 " << int(k1);
      }
      ASSERT_EQ(eng::Descramble(method, k1, k2, data.data(), data.size()), kEngNoError) << method;
      EXPECT_EQ(data, plain) << "method " << method << " k1 " << int(k1);
    }
  }
  engw::Bytes data = plain;
  EXPECT_EQ(eng::Descramble(1, 0, 0x44, data.data(), data.size()), kEngNoError);
  EXPECT_EQ(data, plain) << "method 1 with k1 = 0 changes nothing";
}

TEST(EngScramble, RecordWalksRefuseUnknownCodesAndCutRecords) {
  for (int method : {2, 3, 5, 6, 7, 8, 9}) {
    engw::Bytes bad = {0x08, 1, 2, 3, 4};
    // With k1 = 0x21 the stored byte is 0x08 ^ 0x21 = 0x29, which the walk turns back into the
    // unknown code 0x08.
    if (method == 2) bad[0] ^= 0x21;  // the walk XORs the code first
    EXPECT_EQ(eng::Descramble(method, 0x21, 0x43, bad.data(), bad.size()), kEngErrData) << method;
    engw::Bytes cut;
    engw::Rec520(cut, 0x07, {1, 2, 3});
    // A 0x07 record is one code byte and three 4-byte floats, 13 bytes; dropping one leaves the
    // last operand a byte short while the code itself stays valid.
    cut.pop_back();
    if (method == 2) cut[0] ^= 0x21;
    EXPECT_EQ(eng::Descramble(method, 0x21, 0x43, cut.data(), cut.size()), kEngErrData) << method;
  }
}

TEST(EngScramble, MaskMethodsGiveDistinctMasksForDistinctKeys) {
  for (int method = 5; method <= 9; ++method) {
    eng::MaskPair a, b;
    ASSERT_TRUE(eng::DeriveMasks(method, 0x12, 0x34, &a));
    // Both key pairs XOR to 0x26, so masks derived from k1 ^ k2 alone would come out equal and
    // fail here.
    ASSERT_TRUE(eng::DeriveMasks(method, 0x13, 0x35, &b));
    EXPECT_TRUE(a.first != b.first || a.second != b.second) << method;
  }
  eng::MaskPair m;
  EXPECT_FALSE(eng::DeriveMasks(4, 1, 2, &m));
  EXPECT_FALSE(eng::DeriveMasks(10, 1, 2, &m));
}

TEST(EngChunks, OnlyWholeChunksBeforeTheEndAreCiphered) {
  struct Case {
    size_t size, chunk, gap;
    std::vector<size_t> offsets;
  };
  // The step is chunk + gap: 16 and 8 give 0, 24, 48, 72. A later chunk that ends exactly at the
  // end is left out (80 + 16 = 96 in the second case), but a first chunk that fills the whole data
  // is still taken.
  const Case cases[] = {
      {100, 16, 0, {0, 16, 32, 48, 64, 80}},
      {96, 16, 0, {0, 16, 32, 48, 64}},
      {100, 16, 8, {0, 24, 48, 72}},
      {16, 16, 0, {0}},
      {15, 16, 0, {}},
      {100, 0, 0, {}},  // no chunk: no endless walk
      {100, 0, 5, {}},
  };
  for (const auto& c : cases) {
    std::vector<size_t> got;
    eng::ForEachCipheredChunk(c.size, c.chunk, c.gap, [&](size_t at) { got.push_back(at); });
    EXPECT_EQ(got, c.offsets) << c.size << " " << c.chunk << " " << c.gap;
  }
}

TEST(EngGate, PasswordGateOverTheFirstBytes) {
  TempCeRoot root;
  const EngPassword pw = engt::kPassword;
  EngPassword wrong = pw;
  wrong[7] = '0';
  const engw::Bytes body = {'b', 'o', 'd', 'y', 0, 1, 2, 3, 4, 5};
  struct Case {
    const char* name;
    engw::Bytes file;
    EngPassword password;
    int result;
    // -1 means the position is not checked, as after a refusal. A right password leaves the file
    // at 15, just past the protection header; without one it stays at 0.
    int64_t position;
  };
  engw::Bytes cut = engw::Protect(body, pw);
  cut.resize(12);
  const Case cases[] = {
      {"no protection header, any password", body, wrong, kEngNoError, 0},
      {"right password", engw::Protect(body, pw), pw, kEngNoError, 15},
      {"one byte of the password differs", engw::Protect(body, pw), wrong, kEngErrRead, -1},
      {"shorter than seven bytes", {'e', 'n', 'c'}, wrong, kEngNoError, 0},
      {"ends inside the password", cut, pw, kEngErrRead, -1},
  };
  for (const auto& c : cases) {
    const std::string path = engt::PutProgram(root, c.file);
    CEngFile f;
    ASSERT_TRUE(f.Open(path));
    EXPECT_EQ(f.CheckProtection(c.password), c.result) << c.name;
    if (c.position >= 0) {
      EXPECT_EQ(f.GetPosition(), c.position) << c.name;
    }
  }
  CEngFile closed;
  EXPECT_EQ(closed.CheckProtection(pw), kEngErrOpen);
}

TEST(EngFile, BufferedReadsSeeksAndSizeChecks) {
  TempCeRoot root;
  engw::Bytes b(200000);
  // The i >> 8 term keeps neighbouring 256-byte stretches different; i * 31 alone would repeat
  // every 256 bytes and hide a read that is off by such a step.
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 31 + (i >> 8));
  const std::string path = engt::PutProgram(root, b);
  CEngFile f;
  ASSERT_TRUE(f.Open(path));
  EXPECT_EQ(f.Size(), 200000);
  uint8_t small[10];
  ASSERT_TRUE(f.Read(small, sizeof small));
  EXPECT_EQ(small[9], b[9]);
  std::vector<uint8_t> big(150000);
  ASSERT_TRUE(f.Read(big.data(), big.size()));
  EXPECT_TRUE(std::equal(big.begin(), big.end(), b.begin() + 10));
  // Going back after the long read checks that bytes buffered from further on are not handed out
  // for the new position.
  ASSERT_TRUE(f.Seek(5));
  ASSERT_TRUE(f.Read(small, 1));
  EXPECT_EQ(small[0], b[5]);
  // Ten bytes are left here, so 10 is the largest size that fits and 11 the smallest that must be
  // refused.
  ASSERT_TRUE(f.Seek(199990));
  EXPECT_TRUE(f.Fits(10));
  EXPECT_FALSE(f.Fits(11));
  EXPECT_FALSE(f.Read(small, 11)) << "a read past the end fails";
  EXPECT_FALSE(f.Skip(1));
  EXPECT_FALSE(CEngFile().Open("\\missing.eng"));
}

}  // namespace
