/*
 * Checks how a program error number turns into text and how that text reaches the operator. A
 * table pins exact strings, a sweep asks for a text in each language, and the last test sends
 * reports through a CaptureSink. That test changes the global g_language, so it has to put it
 * back.
 */
#include "interp/progerror.h"

#include <gtest/gtest.h>

#include "common/langstr.h"
#include "tests/interp/progerror_testsink.h"

namespace {

struct TextCase {
  int error, line, language;
  const char* expected;
};

const TextCase kTextCases[] = {
    // Numbers with a line: the prefix runs straight into the message.
    {104, 12, 0, "错误:第12行 G地址字顺序错误!"},
    {104, 12, 1, "Error: No.12 LineG Address Word Sequential Error!"},
    {117, 3, 1, "Error: No.3 LineFloat Illegal Or Float Value Missing!"},
    {126, 7, 1, "Error: No.7 LineCircular Interpolation "},
    {253, 40, 0, "错误:第40行 出现系统不识别的字符或指令!"},
    // Numbers without a line.
    {301, 5, 0, "打开加工文件失败!"},
    {301, 5, 1, "Machining File Open Failure!"},
    {101, 0, 1, "Obtain Machining File Size Failure!"},
    {313, 9, 1, "Software Limit: Z \"-\" Direction Out of Limit!"},
    // Outside the table, and a language outside 0..4: nothing.
    {100, 1, 0, ""},
    {128, 1, 0, ""},
    {200, 1, 1, ""},
    {254, 1, 1, ""},
    {0, 1, 1, ""},
    {104, 1, 5, ""},
};

}  // namespace

TEST(ProgramErrorText, PrefixAndMessageByNumber) {
  for (const auto& c : kTextCases)
    EXPECT_EQ(ProgramErrorText(c.error, c.line, c.language), c.expected)
        << "error " << c.error << " language " << c.language;
}

TEST(ProgramErrorText, EveryNumberHasATextInEveryLanguage) {
  const int numbers[] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115,
                         116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 201, 251, 252,
                         253, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313};
  for (int n : numbers) {
    const int id = ProgramErrorStringId(n);
    ASSERT_NE(id, 0) << n;
    for (int lang = 0; lang < kLanguageCount; ++lang) {
      EXPECT_FALSE(LoadLangString(id, lang).empty()) << n << " language " << lang;
      // Searched for, not compared, because numbers such as 104 put a line prefix first. An empty
      // string is found in any text, so this check relies on the one above.
      EXPECT_NE(ProgramErrorText(n, 1, lang).find(LoadLangString(id, lang)), std::string::npos);
    }
  }
  // 111 and 114 share their text.
  EXPECT_EQ(ProgramErrorText(111, 2, 1), ProgramErrorText(114, 2, 1));
}

TEST(ReportProgramError, ShowsAnAlarmInTheInterfaceLanguage) {
  CaptureSink sink;
  const int saved = g_language;
  g_language = 1;
  ReportProgramError(105, 8);
  ReportProgramError(128, 8);  // unknown: nothing
  g_language = 0;
  ReportProgramError(302, 8);
  // Restored ahead of the ASSERT below, which leaves the test at once when it fails and would pass
  // the changed language on to later tests.
  g_language = saved;
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[0], "Error: No.8 LineSame Group Appear Not Compatible G Code!");
  EXPECT_EQ(sink.messages[1], "读取加工文件内容失败!");
  EXPECT_EQ(sink.kinds, (std::vector<int>{1, 1}));
  EXPECT_EQ(sink.levels, (std::vector<int>{1, 1}));
  EXPECT_TRUE(sink.boxes.empty());
}
