/*
 * Small configuration texts are turned into UTF-16LE bytes, handed to CDefineCfg::Parse, and
 * judged by what the getters return afterwards. Dump flattens the row lists into one string, so a
 * case can state its whole expected result as text. Malformed input ends in one of two ways here:
 * a line or record is skipped, or the whole file is refused, with GetDamage and DamageMessage
 * giving the reason. The remaining tests cover the fallback texts of getters that have nothing to
 * return and the clamping of decimal numbers.
 */
#include "servotool/definecfg.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/servotool/cfgfixture.h"

namespace {

// Every non-empty list, one line each: "name: rec | rec", fields joined by ",".
std::string Dump(const CDefineCfg& c) {
  // One list of the configuration behind a common (row, field) getter, so that a single loop can
  // print them all.
  struct List {
    const char* name;
    int count;
    int fields;
    std::function<std::string(int, int)> get;
  };
  // Wraps a getter that takes only an index in the two-index form; the field is ignored, which is
  // right because such a list is given one field.
  auto oneField = [](std::function<std::string(int)> f) { return [f](int i, int) { return f(i); }; };
  // The order here fixes the order of the lines in every expected string, and the field counts fix
  // how many commas each record shows. Remarks and function descriptions have no line of their
  // own: they show only where a parameter row refers to them.
  const List lists[] = {
      {"show", c.GetShowScreenCount(), 1, oneField([&](int i) { return c.GetShowScreen(i); })},
      {"param", c.GetParamCount(), 12, [&](int r, int f) { return c.GetParamField(r, f); }},
      {"state", c.GetServoStateCount(), 5, [&](int r, int f) { return c.GetServoStateField(r, f); }},
      {"alarm", c.GetAlarmCount(), 3, [&](int r, int f) { return c.GetAlarmField(r, f); }},
      {"in", c.GetIoInputCount(), 3, [&](int r, int f) { return c.GetIoInputField(r, f); }},
      {"out", c.GetIoOutputCount(), 3, [&](int r, int f) { return c.GetIoOutputField(r, f); }},
  };
  std::string out;
  for (const List& l : lists) {
    // A list without records leaves no line at all, so an empty dump means that none of these
    // lists holds anything. The refusal test relies on this.
    if (l.count == 0) continue;
    out += std::string(l.name) + ":";
    for (int r = 0; r < l.count; ++r) {
      out += r ? " | " : " ";
      for (int f = 0; f < l.fields; ++f) {
        if (f) out += ",";
        out += l.get(r, f);
      }
    }
    out += "\n";
  }
  return out;
}

// A text to parse and the dump it must give; `what` labels the failure, and `bom` puts a
// byte-order mark before the text.
struct ParseCase {
  const char* what;
  std::string text;
  std::string expected;
  bool bom = false;
};

// Checks which lines become records and how their fields are cleaned up. In the parameter row the
// references resolve in three ways: %RK1% becomes "first remark", %RK0% was never defined and
// becomes the out-of-range text, and %RK5 without its closing percent sign becomes an empty field.
TEST(DefineCfg, LinesBecomeRecords) {
  const ParseCase cases[] = {
      {"show entries in file order, index numbers only for the eye", "[<0>]\n[Title]0\n[Monitor] 7\n#END\n",
       "show: Title | Monitor\n"},
      {"an entry whose brackets lie on two lines keeps the break", "[<0>]\n[first line\nsecond]1\n#END\n",
       "show: first line\r\nsecond\n"},
      {"CR is dropped, noise lines are skipped, #END with a tail closes",
       "[<0>]\r\nnoise\r\n[a]\r\n#END of texts\r\n[b]\r\n", "show: a\n"},
      {"a section given twice keeps the last one", "[<0>]\n[a]\n#END\n[<0>]\n[b]\n#END\n", "show: b\n"},
      {"a byte-order mark does not hide the first header", "[<0>]\n[a]\n#END\n", "show: a\n", true},
      {"a header must start its line", " [<0>]\n[a]\n#END\n", ""},
      {"remark and description references in a parameter row",
       "[<1>]\n#RK1=[first remark]\n#RM0=\n[desc\nzero]\n#RK2 without equals\n[stray]\n#END\n"
       "[<2>]\n#[W][0][0][P0-00][Mode][%RM0%][0][6][0][%RK1%][%RK0%][%RK5]\n#END\n",
       "param: W,0,0,P0-00,Mode,desc\r\nzero,0,6,0,first remark,!Out of Parameter Remark range "
       "ERROR!,\n"},
      {"short records are dropped, extra fields and non-# lines ignored",
       "[<3>]\n#[INT16S][2048][Speed][1][rpm][extra]\n#[INT16S][2049][Short]\n"
       "x[INT16S][1][2][3][4]\n#END\n",
       "state: INT16S,2048,Speed,1,rpm\n"},
      {"an alarm text over three lines keeps its breaks and ends with CR LF",
       "[<5>]\n#[7][line one\nline two\nline three][fix it]\n#[8][a][b]\n#END\n",
       "alarm: 7,line one\r\nline two\r\nline three\r\n,fix it | 8,a,b\n"},
      {"an alarm field that never closes does not swallow the next section",
       "[<5>]\n#[1][open\n#END\n[<6>]\n#[0][X0][1]\n#END\n[<7>]\n#[0][Y0][0]\n#END\n", "in: 0,X0,1\nout: 0,Y0,0\n"},
  };
  for (const ParseCase& c : cases) {
    // A new object for each case, so no section read by one case can show up in the dump of the
    // next.
    CDefineCfg cfg;
    cfg.Parse(CfgBytes(c.text, c.bom));
    EXPECT_EQ(Dump(cfg), c.expected) << c.what;
  }
}

// Checks that a line can end without a line feed, either at the length limit or at a form feed,
// and that an entry still open there continues on the next line with CR LF at the join.
TEST(DefineCfg, LongLinesAndSpecialUnitsSplitLines) {
  // 600 units: the first 512 form a line of their own, so the closing
  // bracket lands on the next line and the entry spans both.
  std::string longText(600, 'x');
  CDefineCfg cfg;
  // The opening bracket counts towards the limit: "[" and 511 of the x make the first 512 units,
  // which leaves 600 - 511 = 89 for the next line.
  cfg.Parse(CfgBytes("[<0>]\n[" + longText + "]\n[b\x0c[c]\n#END\n"));
  ASSERT_EQ(cfg.GetShowScreenCount(), 2);
  EXPECT_EQ(cfg.GetShowScreen(0), std::string(511, 'x') + "\r\n" + std::string(89, 'x'));
  // A form feed is kept and ends its line; that entry runs on to the next "]".
  EXPECT_EQ(cfg.GetShowScreen(1), "b\x0c\r\n[c");
}

// A row of a table addressed by position that is short of fields or too
// long would, dropped, move every later row onto the wrong register or bit:
// the whole file is refused, naming the line.
TEST(DefineCfg, ADamagedPositionalRowRefusesTheFile) {
  // A sound row of twelve fields. The third is the register number, which must equal the row's
  // position in the table, so this row fits only as the first.
  const std::string row = "#[W][0][0][P0][n][d][0][9][0][u][e][r]\n";
  // The 37 characters before the padding, 520 of x and the closing bracket make 558, well over the
  // limit of 512.
  const std::string longRow = "#[W][0][0][P0][n][d][0][9][0][u][e][r" + std::string(520, 'x') + "]\n";
  const std::string head = "[<0>]\n[title]\n#END\n[<2>]\n" + row;  // the row is line 5
  const struct {
    const char* what;
    std::string text;
    int line;
    std::string message;
  } cases[] = {
      {"a parameter row with 11 fields", head + "#[W][0][1][P1][n][d][0][9][0][u][e]\n" + row + "#END\n", 6,
       "!CFG file parameter table ERROR! Define.cfg line 6: 11 of 12 fields; nothing of the file is used."},
      {"a parameter row over the line limit", head + longRow + row + "#END\n", 6,
       "!CFG file parameter table ERROR! Define.cfg line 6: longer than 512 characters; nothing of the file is "
       "used."},
      {"an input name row without its level", head + "#END\n[<6>]\n#[0][X0][1]\n#[1][X1]\n#END\n", 9,
       "!CFG file IOInput ERROR! Define.cfg line 9: 2 of 3 fields; nothing of the file is used."},
      {"an output row, CR LF lines", "[<7>]\r\n#[0][Y0][1]\r\n#[1]\r\n#END\r\n", 3,
       "!CFG file IOOutput ERROR! Define.cfg line 3: 1 of 3 fields; nothing of the file is used."},
      {"a parameter row below one that lost its \"#\"",
       head + " #[W][0][1][P1][n][d][0][9][0][u][e][r]\n#[W][0][2][P2][n][d][0][9][0][u][e][r]\n#END\n", 7,
       "!CFG file parameter table ERROR! Define.cfg line 7: register 2 in the row of register 1; nothing of the "
       "file is used."},
      {"a parameter row of the wrong register", head + "#[W][0][-1][P1][n][d][0][9][0][u][e][r]\n#END\n", 6,
       "!CFG file parameter table ERROR! Define.cfg line 6: register -1 in the row of register 1; nothing of "
       "the file is used."},
      {"an input row that lost its \"#\"", "[<6>]\n#[0][X0][1]\n [1][X1][1]\n#[2][X2][1]\n#END\n", 3,
       "!CFG file IOInput ERROR! Define.cfg line 3: a row without its leading \"#\"; nothing of the file is "
       "used."},
      {"an output row that lost its \"#\", the last one", "[<7>]\n#[0][Y0][1]\n[1][Y1][0]\n#END\n", 3,
       "!CFG file IOOutput ERROR! Define.cfg line 3: a row without its leading \"#\"; nothing of the file is "
       "used."},
      {"a bracket inside a name shifts the fields after it",
       head + "#[W][0][1][P1][最高转速限制[rpm]][d][0][9][0][u][e][r]\n#END\n", 6,
       "!CFG file parameter table ERROR! Define.cfg line 6: a \"]\" before the \"[\" of field 6 (a bracket in "
       "a field); nothing of the file is used."},
      {"a bracket inside a status record's name", "[<3>]\n#[INT16S][2048][Speed [x]][1][rpm]\n#END\n", 2,
       "!CFG file servo state parameter ERROR! Define.cfg line 2: a \"]\" before the \"[\" of field 4 (a "
       "bracket in a field); nothing of the file is used."},
      {"a minimum without digits", head + "#[W][0][1][P1][n][d][min][9][0][u][e][r]\n#END\n", 6,
       "!CFG file parameter table ERROR! Define.cfg line 6: the minimum is no number; nothing of the file is "
       "used."},
      {"a maximum that a remark makes a word",
       "[<1>]\n#RK1=[fast]\n#END\n[<2>]\n#[W][0][0][P0][n][d][0][%RK1%][0][u][e][r]\n#END\n", 5,
       "!CFG file parameter table ERROR! Define.cfg line 5: the maximum is no number; nothing of the file is "
       "used."},
      {"a factory value that is a lone sign, in a middle row",
       head + "#[W][0][1][P1][n][d][0][9][-][u][e][r]\n" + "#[W][0][2][P2][n][d][0][9][0][u][e][r]\n#END\n", 6,
       "!CFG file parameter table ERROR! Define.cfg line 6: the factory value is no number; nothing of the file "
       "is used."},
  };
  for (const auto& c : cases) {
    CDefineCfg cfg;
    cfg.Parse(CfgBytes(c.text));
    // Must stop the test on failure, because the next line dereferences the damage.
    ASSERT_TRUE(cfg.GetDamage()) << c.what;
    EXPECT_EQ(cfg.GetDamage()->line, c.line) << c.what;
    EXPECT_EQ(cfg.DamageMessage(), c.message) << c.what;
    // The title in `head` is sound and comes before the bad row, yet it must be gone too: a
    // refusal also discards sections already read.
    EXPECT_EQ(Dump(cfg), "") << c.what;
    EXPECT_EQ(cfg.GetShowScreen(0), "!CFG file Show Screen ERROR!") << c.what;
  }

  // Rows that carry their own key (status register, alarm code), a row of
  // exactly the line limit and comment lines are not damaged.
  const std::string fits = "#[W][0][0][P0][n][d][0][9][0][u][e][r" + std::string(474, 'x') + "]";
  // 37 characters, 474 of x and one bracket make 512, so the limit itself is still allowed. The CR
  // LF added below does not count towards it.
  ASSERT_EQ(fits.size(), 512u);
  CDefineCfg cfg;
  // The second row also shows what passes as a number: a leading sign, as in -5 and +3, and text
  // after the digits, as in "100 rpm". Anything after the twelfth field is ignored, even a stray
  // bracket.
  cfg.Parse(CfgBytes("[<2>]\n; rows by register\n" + fits +
                     "\r\n#[W][0][1][P1][n][d][-5][100 rpm][+3][u][e][r]"
                     "[extra] ]\n#END\n[<3>]\n#[INT16S][2048]\n#END\n[<6>]\n; inputs [X0 .. X7], one a bit\n"
                     "#[0][X0][1]\n\n#END\n[<7>]\n  (outputs)\n#[0][Y0][1]\n#END\n"));
  EXPECT_FALSE(cfg.GetDamage()) << cfg.DamageMessage();
  EXPECT_EQ(cfg.GetParamCount(), 2);
  EXPECT_EQ(cfg.GetIoInputCount(), 1);
  EXPECT_EQ(cfg.GetIoOutputCount(), 1);
  EXPECT_EQ(cfg.DamageMessage(), "");
  // A later good parse forgets an earlier damage.
  cfg.Parse(CfgBytes(head + "#[W]\n#END\n"));
  ASSERT_TRUE(cfg.GetDamage());
  // The same object is parsed again on purpose, since a new one could not show that the damage is
  // cleared.
  cfg.Parse(CfgBytes(head + "#END\n"));
  EXPECT_FALSE(cfg.GetDamage());
}

// The file must be UTF-16LE: one that holds no section header in it is
// said, with what it looks like instead.
TEST(DefineCfg, AFileOfAnotherEncodingIsSaid) {
  // The non-ASCII characters matter: plain ASCII has the same bytes in UTF-8 and GBK, so those two
  // cases could not be told apart.
  const std::string text = "; drive\n[<0>]\n[伺服]0\n#END\n";
  const std::u16string units = plat::Utf8ToUtf16(text);
  std::string be;
  for (char16_t u : units) {
    // High byte first, which gives the big-endian form of the same units.
    be.push_back(static_cast<char>(u >> 8));
    be.push_back(static_cast<char>(u & 0xFF));
  }
  // Each message is `head`, then the guessed encoding if there is one, then `tail`. The last case
  // has no guess: its encoding is right, but the space before its only header keeps that line from
  // counting as one.
  const std::string head =
      "!CFG file ERROR! Define.cfg: no section header \"[<0>]\" .. \"[<7>]\" found; "
      "the file must be UTF-16LE text";
  const std::string tail = "; nothing of the file is used.";
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"UTF-8", text, head + ", this one is UTF-8" + tail},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text, head + ", this one is UTF-8" + tail},
      {"UTF-16BE", be, head + ", this one is UTF-16BE" + tail},
      {"UTF-16BE with a byte-order mark", "\xFE\xFF" + be, head + ", this one is UTF-16BE" + tail},
      {"GBK", plat::Utf8ToAnsi(text), head + ", this one is GBK" + tail},
      {"UTF-16LE without any header", plat::Utf8ToUtf16LEBytes("; drive\n [<0>]\n[a]\n#END\n"), head + tail},
  };
  for (const auto& c : cases) {
    CDefineCfg cfg;
    // The bytes go in as they are; CfgBytes would convert them to UTF-16LE and undo the case.
    cfg.Parse(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    ASSERT_TRUE(cfg.GetDamage()) << c.what;
    EXPECT_EQ(cfg.DamageMessage(), c.message) << c.what;
    EXPECT_EQ(cfg.GetShowScreen(0), "!CFG file Show Screen ERROR!") << c.what;
  }
  // An empty file configures nothing and says nothing, like a missing one.
  CDefineCfg empty;
  empty.Parse({});
  EXPECT_FALSE(empty.GetDamage());
}

// Two kinds of fallback are kept apart: a section that was never loaded gives its own error text,
// while a bad index into a loaded section gives an out-of-range text.
TEST(DefineCfg, FallbackTexts) {
  CDefineCfg empty;
  empty.Load("/nonexistent/Define.cfg");
  EXPECT_EQ(empty.GetShowScreen(0), "!CFG file Show Screen ERROR!");
  EXPECT_EQ(empty.GetParamField(0, 3), "!CFG file parameter table ERROR!");
  EXPECT_EQ(empty.GetAlarmField(0, 1), "!CFG file alarm information ERROR!");
  EXPECT_EQ(empty.GetRemark(1), "!CFG file Parameter Remark ERROR!");

  CDefineCfg cfg;
  // This text has 132 screen entries (0 to 131), three parameter rows (0 to 2), remark 1 and
  // description 0. So 132 and 3 are the first indexes past the end, and remark 0 is out of range
  // although remark 1 exists.
  cfg.Parse(CfgBytes(GenericCfgText(3)));
  EXPECT_EQ(cfg.GetShowScreen(132), "!Out of Show Screen range ERROR!");
  EXPECT_EQ(cfg.GetShowScreen(-1), "!Out of Show Screen range ERROR!");
  EXPECT_EQ(cfg.GetParamField(3, 0), "!Out of parameter table range ERROR!");
  // A field past the last one of an existing row gives an empty string, not an error text.
  EXPECT_EQ(cfg.GetParamField(0, 12), "");
  EXPECT_EQ(cfg.GetIoInputField(9, 1), "!Out of IOInput range ERROR!");
  EXPECT_EQ(cfg.GetRemark(0), "!Out of Parameter Remark range ERROR!");
  EXPECT_EQ(cfg.GetRemark(1), "remark one");
  EXPECT_EQ(cfg.GetFunctionDescription(0), "function zero");
  EXPECT_EQ(cfg.GetFunctionDescription(1), "!Out of Parameter Function Description range ERROR!");
}

// Leading spaces and a sign are accepted and reading stops at the first character that is no
// digit. Text without digits gives 0, so the result alone cannot tell "0" from "-". Eleven nines
// overflow 32 bits only, twenty-four overflow 64 bits as well, and both must clamp rather than
// wrap.
TEST(DefineCfg, DecimalValueSaturates) {
  const std::pair<const char*, int32_t> cases[] = {
      {"12abc", 12},
      {"  -7", -7},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
      {"999999999999999999999999", INT32_MAX},
  };
  for (auto [text, value] : cases) EXPECT_EQ(DecimalValue(text), value) << text;
  // The lowest 64-bit value must be read exactly, although its digits without the sign are one
  // more than INT64_MAX.
  EXPECT_EQ(DecimalValue64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(DecimalValue64("99999999999999999999"), INT64_MAX);
}

}  // namespace
