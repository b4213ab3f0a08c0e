#include <gtest/gtest.h>

#include <thread>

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
  EXPECT_EQ(plat::AnsiToUtf8(std::string("a\xFF" "b", 3)), "a?b");
  // A lead byte cut off at the end.
  EXPECT_EQ(plat::AnsiToUtf8(std::string("ab\xB2", 3)), "ab?");
  EXPECT_EQ(plat::CodePointCount("a硬b"), 3u);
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
