// The rows of the parameter list by page and level.

#include "tests/params/paramtest.h"

namespace {

class ListTest : public ParamsTest {
 protected:
  void SetUp() override {
    ParamsTest::SetUp();
    // The expected texts below, such as 3000.000 for N11000, are default values, so the defaults
    // are loaded once the base fixture has prepared the data root.
    params.SetDefaults();
  }
  // Fills a new list from index 0, so the end index that FillParamList returns must equal the
  // number of rows.
  std::vector<ParamListRow> Fill(int page, int level, int language = 0) {
    std::vector<ParamListRow> rows;
    int end = params.FillParamList(rows, page, level, language, 0);
    EXPECT_EQ(end, static_cast<int>(rows.size()));
    return rows;
  }
  // Returns a pointer into the caller's vector, or null when no row has that number. Headers and
  // blank rows have number 0, so only a nonzero number picks out one parameter.
  static const ParamListRow* Row(const std::vector<ParamListRow>& rows, int number) {
    for (const auto& r : rows)
      if (r.number == number) return &r;
    return nullptr;
  }
};

TEST_F(ListTest, UserLevelOfPageOneStartsInItsFixedOrder) {
  auto rows = Fill(1, 0);
  // A 0 marks a row without a parameter. Row 0 is the section header, row 1 is blank in all six
  // columns, and row 9 is a heading with texts in columns 1 and 4 between 12000 and 12001.
  const int numbers[] = {0, 0,     11000, 11001, 11002, 11003, 0,     0,    12000,
                         0, 12001, 12002, 12003, 12004, 12005, 12006, 12007};
  for (int i = 0; i < static_cast<int>(std::size(numbers)); ++i) EXPECT_EQ(rows[i].number, numbers[i]) << i;
  EXPECT_EQ(rows[0].columns[1], "1.1." + LoadLangString(40012, 0));
  EXPECT_EQ(rows[1].columns, (std::array<std::string, 6>{}));
  EXPECT_EQ(rows[9].columns[1], LoadLangString(40034, 0));
  EXPECT_EQ(rows[9].columns[4], LoadLangString(40416, 0));
  EXPECT_TRUE(rows[10].columns[5].empty());
  EXPECT_EQ(rows[2].columns[0], "N11000");
  EXPECT_EQ(rows[2].columns[2], "3000.000");
  EXPECT_EQ(rows[2].columns[3], "mm/min");
  EXPECT_EQ(rows[4].columns[2], "是");
  EXPECT_EQ(Row(rows, 12500), nullptr) << "manufacturer row at the user level";
  EXPECT_EQ(Row(rows, 14500), nullptr) << "section 1.4 is the manufacturer's";
  EXPECT_FALSE(CSysParam::IsRowEditable(rows, 0));
  EXPECT_TRUE(CSysParam::IsRowEditable(rows, 2));
  // An index past the end of the list must be answered with false.
  EXPECT_FALSE(CSysParam::IsRowEditable(rows, 9999));
}

TEST_F(ListTest, RowCountsByPageAndLevel) {
  // Page 1 at level 5 expects no rows although level 0 fills it: an unused level gives an empty
  // list and does not fall back to a lower one.
  struct Case {
    int page, level;
    size_t rows;
  } cases[] = {
      {6, 0, 0},  {6, 10, 0}, {5, 0, 0},   {7, 0, 0},  {2, 0, 2},   {4, 0, 3}, {3, 0, 5},
      {3, 10, 9}, {5, 10, 9}, {7, 10, 15}, {8, 0, 12}, {8, 10, 12}, {9, 0, 0}, {1, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Fill(c.page, c.level).size(), c.rows) << c.page << "/" << c.level;
  // At level 100 the page argument makes no difference; each button gives the same three rows.
  for (int page = 1; page <= 8; ++page) {
    auto rows = Fill(page, 100);
    ASSERT_EQ(rows.size(), 3u) << "developer level shows the developer page, button " << page;
    EXPECT_EQ(rows[2].number, 91000);
    EXPECT_EQ(rows[0].columns[1], "9.1." + LoadLangString(40420, 0));
  }
}

TEST_F(ListTest, DeveloperOverviewChainsThePagesAndMarksEverySection) {
  std::vector<ParamListRow> rows;
  int end = params.FillCategory(rows, 9, 100, 0);
  EXPECT_EQ(end, static_cast<int>(rows.size()));
  EXPECT_EQ(rows.back().number, 91000);
  EXPECT_EQ(params.m_sectionCount, 13);
  for (int i = 0; i < params.m_sectionCount; ++i) {
    // m_sectionRows holds the index of each section's header in the filled list. Reading r + 1
    // stays inside it because the last row is parameter 91000, never a header.
    int r = params.m_sectionRows[i];
    EXPECT_EQ(rows[r].number, 0);
    EXPECT_FALSE(rows[r].columns[1].empty());
    EXPECT_TRUE(rows[r + 1].columns[1].empty()) << "an empty row follows each header";
  }
  // Appending one page behind another starts where the previous call ended.
  std::vector<ParamListRow> chained;
  int next = params.FillParamList(chained, 1, 10, 0, 0);
  next = params.FillParamList(chained, 2, 10, 0, next);
  // next is the end of the whole list, so taking off the length of page 2 gives its first row. If
  // page 1 took 40 rows and page 2 took 30, that is 70 - 30 = 40.
  EXPECT_EQ(chained[next - Fill(2, 10).size()].columns[1], "2.1." + LoadLangString(41003, 0));
}

TEST_F(ListTest, RotaryUnitsFollowTheTableConfiguration) {
  struct Case {
    int table, axis;
    const char *u12001, *u12002, *u21500, *u21501;
  } cases[] = {
      {1, 0, "deg", "mm", "deg/p", "mm/p"},
      {1, 1, "mm", "deg", "mm/p", "deg/p"},
      {0, 0, "mm", "mm", "mm/p", "mm/p"},
  };
  // With 91500 at 1, parameter 91501 picks the rotary pair: 0 turns 12001 and 21500 to degrees, 1
  // turns 12002 and 21501. With 91500 at 0 all four stay in millimetres.
  for (const Case& c : cases) {
    params.SetInt(91500, c.table);
    params.SetInt(91501, c.axis);
    // The units are texts stored in the rows, so both pages are filled again after each change.
    auto p1 = Fill(1, 10), p2 = Fill(2, 10);
    EXPECT_EQ(Row(p1, 12001)->columns[3], c.u12001);
    EXPECT_EQ(Row(p1, 12002)->columns[3], c.u12002);
    EXPECT_EQ(Row(p2, 21500)->columns[3], c.u21500);
    EXPECT_EQ(Row(p2, 21501)->columns[3], c.u21501);
    // Only the unit text follows the configuration; the shown value stays the same in each case.
    EXPECT_EQ(Row(p2, 21500)->columns[2], "0.00100000");
  }
}

TEST_F(ListTest, YesNoTextsByLanguageAndEffects) {
  // A stored 2 must read as no, and as 0 in language 2, so a yes/no value is not simply tested for
  // being nonzero.
  params.SetInt(11002, 2);
  EXPECT_EQ(Row(Fill(1, 0), 11002)->columns[2], "否");
  EXPECT_EQ(Row(Fill(1, 0, 1), 11003)->columns[2], LoadLangString(40083, 1));
  EXPECT_EQ(Row(Fill(1, 0, 2), 11003)->columns[2], "1");
  EXPECT_EQ(Row(Fill(1, 0, 2), 11002)->columns[2], "0");
  for (int lang = 0; lang < 5; ++lang) EXPECT_EQ(Row(Fill(8, 0, lang), 71006)->columns[2], "1");
  auto p4 = Fill(4, 10);
  EXPECT_EQ(Row(p4, 41518)->columns[4], LoadLangString(40418, 0));
  // The heading has no number to search for, so it is reached as the row just before 41518 in the
  // same vector.
  const ParamListRow* sub = Row(p4, 41518) - 1;
  EXPECT_EQ(sub->columns[1], LoadLangString(40447, 0));
  EXPECT_EQ(sub->columns[4], LoadLangString(40416, 0));
  EXPECT_FALSE(Row(p4, 41000)->columns[5].empty()) << "descriptions come from the string table";
}

TEST_F(ListTest, EveryTextOfTheTableIsInEveryLanguage) {
  // The tables have always lacked 40158 and 40953 in English and Vietnamese.
  // Vietnamese once lacked 41066..41069 too, the names and descriptions of
  // 12016 and 12017: rows the operator changes need them, and they are
  // this project's own texts now.
  auto knownGap = [](int id, int lang) { return (id == 40158 || id == 40953) && (lang == 1 || lang == 2); };
  // Page 6 is left out; the row counts above expect nothing on it. An id of 0 means that a row has
  // no such text and is skipped.
  for (int page : {1, 2, 3, 4, 5, 7, 8, params::kDeveloperPage})
    for (const params::ListRowDef& r : params::PageRows(page))
      for (int id : {r.nameId, r.descId})
        for (int lang = 0; lang < kLanguageCount; ++lang)
          if (id && !knownGap(id, lang)) {
            EXPECT_FALSE(LoadLangString(id, lang).empty()) << id << " language " << lang;
          }
}

}  // namespace
