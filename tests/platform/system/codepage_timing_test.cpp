#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/timing.h"

TEST(CodePage, GbkUtf8Utf16RoundTrips) {
  const std::string utf8 = "G01 X1 (硬盘 程序) ;";
  std::string gbk = plat::Utf8ToAnsi(utf8);
  EXPECT_EQ(gbk.size(), utf8.size() - 4);  // each of the four characters: 3 bytes in UTF-8, 2 in GBK
  EXPECT_EQ(plat::AnsiToUtf8(gbk), utf8);
  EXPECT_EQ(plat::Utf16ToUtf8(plat::Utf8ToUtf16(utf8)), utf8);
  std::string le = plat::Utf8ToUtf16LEBytes("A硬");
  EXPECT_EQ(le, std::string("A\0\x6c\x78", 4));
  EXPECT_EQ(plat::Utf16LEBytesToUtf8(le), "A硬");
}

TEST(CodePage, BadBytesBecomeQuestionMarksAndTheRestSurvives) {
  // 0xFF is no GBK lead byte; the text after it must not be lost.
  EXPECT_EQ(plat::AnsiToUtf8(std::string("a\xFF"
                                         "b",
                                         3)),
            "a?b");
  // A lead byte cut off at the end.
  EXPECT_EQ(plat::AnsiToUtf8(std::string("ab\xB2", 3)), "ab?");
  EXPECT_EQ(plat::CodePointCount("a硬b"), 3u);
}

// UTF-16 to UTF-8 as every reader of UTF-16 files has it: ASCII, other
// characters, pairs of surrogates and unpaired ones (a '?' each, the rest
// kept), NUL units kept; a long text between short ones changes nothing of
// what they give.
TEST(CodePage, Utf16ToUtf8KeepsEveryCharacterAndMarksUnpairedSurrogates) {
  const struct {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"#RK1=[Speed]", "#RK1=[Speed]"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {u"A硬盘", "A硬盘"},
      {u"x\U0001F600y", "x\xF0\x9F\x98\x80y"},
      {std::u16string(u"a\xD800", 2), "a?"},                // cut after its first half
      {std::u16string{u'\xD800', u'A'}, "?A"},              // a first half without its second
      {std::u16string{u'\xDC00', u'B', u'\xDFFF'}, "?B?"},  // second halves alone
      {u"Д\x7F\x80", "Д\x7F\xC2\x80"},
  };
  const std::u16string longText(100000, u'硬');
  std::string longUtf8;
  for (int i = 0; i < 100000; ++i) longUtf8 += "硬";
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) EXPECT_EQ(plat::Utf16ToUtf8(c.in), c.out) << c.out;
    EXPECT_EQ(plat::Utf16ToUtf8(longText), longUtf8);
  }
}

// A change of the ANSI code page takes effect at the next conversion, on
// every thread, also on one that has converted before (and so keeps a
// converter for the old page); a cut-off sequence does not spill into the
// next conversion.
TEST(CodePage, AChangedCodePageTakesEffectOnEveryThread) {
  const std::string gbk("\xD3\xB2", 2), cyrillic("\xC4", 1);  // 硬 in GBK, Д in Windows-1251
  const auto convertAll = [&] {
    std::vector<std::string> out;
    for (const std::string& in : {gbk, cyrillic, std::string("\xB2", 1), std::string("G1 X1\r\n")})
      out.push_back(plat::AnsiToUtf8(in));
    out.push_back(plat::Utf8ToAnsi("Д硬"));
    return out;
  };
  const std::vector<std::string> inGbk{"硬", "?", "?", "G1 X1\r\n", "\xA7\xA5" + gbk};
  const std::vector<std::string> in1251{"УІ", "Д", "І", "G1 X1\r\n", cyrillic + "???"};  // a ? for each byte of 硬
  EXPECT_EQ(convertAll(), inGbk);
  std::vector<std::string> other;
  std::thread([&] { other = convertAll(); }).join();
  EXPECT_EQ(other, inGbk);
  plat::SetAnsiCodePage("CP1251");
  EXPECT_EQ(convertAll(), in1251);
  std::thread([&] { other = convertAll(); }).join();
  EXPECT_EQ(other, in1251);
  plat::SetAnsiCodePage("GBK");
  EXPECT_EQ(convertAll(), inGbk);
}

TEST(Timing, EventWaitsAndResets) {
  plat::Event manual(true, false);
  EXPECT_FALSE(manual.Wait(1));
  std::thread t([&] { manual.Set(); });
  EXPECT_TRUE(manual.Wait(5000));
  t.join();
  EXPECT_TRUE(manual.Wait(0));  // stays set
  manual.Reset();
  EXPECT_FALSE(manual.Wait(0));

  plat::Event automatic(false, true);
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(0));  // consumed by the first wait
}

TEST(Timing, ManualClockMovesOnlyWhenAdvanced) {
  plat::ManualClock clock(100);
  EXPECT_EQ(clock.NowMs(), 100u);
  std::thread t([&] { clock.Advance(50); });
  EXPECT_TRUE(clock.WaitUntil(150, 5000));
  t.join();
  EXPECT_FALSE(clock.WaitUntil(151, 1));
}
