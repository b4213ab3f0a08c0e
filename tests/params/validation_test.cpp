// Checks of a typed parameter value, addressed as the window addresses it.

#include <functional>

#include "tests/params/paramtest.h"

namespace {

// Typed texts go through ValidateInput with a row, page and level, and either become a stored
// value or are refused. RowOf finds the row by asking ParamAtRow, so most tests name a parameter
// by its number and don't depend on its place in the list. The outcome shows in the parameter
// store, in g_paramModified, in the message boxes of the sink and in dialogEntries, which the hook
// from SetUp fills.
class ValidationTest : public ParamsTest {
 protected:
  void SetUp() override {
    ParamsTest::SetUp();
    params.SetDefaults();
    params.SetMessageDialogHook([this](int entry) { dialogEntries.push_back(entry); });
  }
  // The row of a parameter in the overview at a level that shows it.
  int RowOf(int number, int level) {
    // Page 9 is searched from the top, and the first match wins. The bound of 400 only ends the
    // search for a number the level doesn't show.
    for (int row = 0; row < 400; ++row)
      if (params.ParamAtRow(row, 9, level) == number) return row;
    return -1;
  }
  std::vector<int> dialogEntries;
};

TEST_F(ValidationTest, FixedCoordinatesOfTheOtherScreens) {
  struct {
    int page, level, row, number;
  } coords[] = {{1, 0, 2, 11000},  {1, 0, 3, 11001},  {1, 0, 15, 12006},
                {1, 0, 16, 12007}, {3, 10, 5, 31500}, {3, 10, 6, 31501}};
  for (const auto& c : coords) EXPECT_EQ(params.ParamAtRow(c.row, c.page, c.level), c.number) << c.number;
}

TEST_F(ValidationTest, TableOfEntries) {
  const std::string prompt500 = "请输入 1.000 到 500.000之间的数字!";
  struct Case {
    const char* what;
    int number;
    std::function<void(CSysParam&)> setup;
    const char* text;
    bool accepted;
    double stored;        // checked when accepted
    std::string message;  // the one message box text expected ("" none)
  };
  // Sets the three axis speeds that limit other entries. With 1000, 2000 and 3000, parameter 11001
  // may reach the largest, 3000, while 12500 stops at the smallest, so 1500 is refused. The speeds
  // are captured by value because the returned lambda outlives this call.
  auto axes = [](float x, float y, float z) {
    return [=](CSysParam& p) {
      p.SetFloat(12504, x);
      p.SetFloat(12505, y);
      p.SetFloat(12506, z);
    };
  };
  auto none = [](CSysParam&) {};
  const std::string refused40228 = LoadLangString(40228, 0);
  // The words are read as numbers, 是 as 1 and 否 as 0, and then meet the same limits: 否 is stored
  // for 12000 (0 to 2) but refused for 71000 (1 to 1000). Direction parameters refuse 0 with their
  // own message, not with a range prompt.
  const Case cases[] = {
      {"below the range", 12005, none, "0", false, 0, prompt500},
      {"inside the tolerance stays as typed", 12005, none, "500.0005", true, 500.0005, ""},
      {"not a number", 12005, none, "12a", false, 0, prompt500},
      {"-0.001 inside the range is a value like any other", 21506, none, "-0.001", true, -0.001, ""},
      {"forty digits", 21506, none, "9999999999999999999999999999999999999999", false, 0,
       "请输入 -9999.000 到 2500.000之间的数字!"},
      {"integer prompt", 12000, none, "3", false, 0, "请输入 0 到 2之间的数字!"},
      {"yes word", 12000, none, "是", true, 1, ""},
      {"no word", 12000, none, "否", true, 0, ""},
      {"yes/no row", 12008, none, "否", true, 0, ""},
      {"no word outside the range", 71000, none, "否", false, 0, "请输入 1 到 1000之间的数字!"},
      {"divisor 0 by the no word", 71001, none, "否", false, 0, "请输入 1 到 1000之间的数字!"},
      {"pulse equivalent 0", 21500, none, "0", false, 0, "请输入 0.000 到 9999.000之间的数字!"},
      {"pulse equivalent small", 21500, none, "0.0005", true, 0.0005, ""},
      {"direction 0", 11500, none, "0", false, 0, refused40228},
      {"direction 00", 11500, none, "00", false, 0, refused40228},
      {"direction no word", 41503, none, "否", false, 0, refused40228},
      {"direction -1", 11500, none, "-1", true, -1, ""},
      {"direction 2", 71007, none, "2", false, 0, "请输入 -1 到 1之间的数字!"},
      {"largest axis speed X low", 11001, axes(1000, 2000, 3000), "3000", true, 3000, ""},
      {"largest axis speed X high", 11001, axes(3000, 2000, 1000), "3000", true, 3000, ""},
      {"above the largest axis speed", 11001, axes(3000, 2000, 1000), "3001", false, 0,
       "请输入 200.000 到 3000.000之间的数字!"},
      {"start speed under the smallest axis", 12500, axes(1000, 2000, 3000), "1500", false, 0,
       "请输入 0.000 到 1000.000之间的数字!"},
      {"arc maximum not below the minimum", 12508, [](CSysParam& p) { p.SetFloat(12507, 400); }, "399", false, 0,
       "请输入 400.000 到 6000.000之间的数字!"},
      {"rotary X angle", 12001,
       [](CSysParam& p) {
         // With 91501 at 0 the rotary axis is X, so 359 is taken as an angle and not held to the
         // travel.
         p.SetInt(91500, 1);
         p.SetInt(91501, 0);
       },
       "359", true, 359, ""},
      {"linear X travel", 12001, [](CSysParam& p) { p.SetFloat(21509, 100); }, "359", false, 0,
       "请输入 0.000 到 100.000之间的数字!"},
      {"rotary Y does not free X", 12001,
       [](CSysParam& p) {
         // 91501 keeps its default here, which doesn't make X the rotary axis, so the travel of
         // 100 still refuses 359.
         p.SetInt(91500, 1);
         p.SetFloat(21509, 100);
       },
       "359", false, 0, "请输入 0.000 到 100.000之间的数字!"},
      {"fine homing speed up to the coarse one", 41512, none, "1200", true, 1200, ""},
      {"fine homing speed above the coarse one", 41512, none, "1200.5", false, 0,
       "请输入 0.100 到 1200.000之间的数字!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Defaults come first, then the setup; the other way round they would wipe what the case
    // prepared.
    params.SetDefaults();
    c.setup(params);
    sink.boxes.clear();
    g_paramModified = false;
    const int row = RowOf(c.number, 10);
    ASSERT_GE(row, 0);
    // The raw word is taken after the setup and compares bit for bit, whether the parameter holds
    // a float or an integer.
    const uint32_t before = params.Values().Word(params.Values().SlotOf(c.number, 0));
    EXPECT_EQ(params.ValidateInput(row, 9, 10, c.text), c.accepted);
    EXPECT_EQ(g_paramModified, c.accepted);
    if (c.accepted) {
      // The record's type picks the getter. The expected double is narrowed to float first, since
      // a value such as 500.0005 has no exact float form.
      if (params::FindValue(c.number)->record->type == params::ValueType::Float)
        EXPECT_FLOAT_EQ(params.GetFloat(c.number), static_cast<float>(c.stored));
      else
        EXPECT_EQ(params.GetInt(c.number), static_cast<int>(c.stored));
      EXPECT_TRUE(sink.boxes.empty());
    } else {
      EXPECT_EQ(params.Values().Word(params.Values().SlotOf(c.number, 0)), before) << "a refusal stores nothing";
      // Must stop the test on a wrong count, because the next line reads the first box.
      ASSERT_EQ(sink.boxes.size(), 1u);
      EXPECT_EQ(sink.boxes[0], c.message);
    }
  }
}

TEST_F(ValidationTest, AllowedDirectionZeroUsesTheMessageDialog) {
  // Zero for each of these three numbers is reported through the hook with its own entry, 10, 11
  // or 12, and no message box appears.
  for (auto [number, entry] : {std::pair{41518, 10}, {41519, 11}, {41520, 12}}) {
    dialogEntries.clear();
    EXPECT_FALSE(params.ValidateInput(RowOf(number, 10), 9, 10, "0"));
    EXPECT_EQ(dialogEntries, std::vector<int>{entry});
  }
  EXPECT_TRUE(sink.boxes.empty());
  EXPECT_TRUE(params.ValidateInput(RowOf(41518, 10), 9, 10, "-1"));
  EXPECT_EQ(params.GetInt(41518), -1);
}

TEST_F(ValidationTest, RowsWithoutAParameterRefuseSilently) {
  struct {
    int row, page, level;
  } rows[] = {{0, 1, 0}, {1, 1, 0}, {9, 1, 0}, {0, 6, 10}, {3, 6, 10}, {500, 1, 10}, {-1, 1, 0}};
  // The text is "1" throughout, so the position alone causes the refusal, including a row past the
  // end and a negative one.
  for (const auto& r : rows) EXPECT_FALSE(params.ValidateInput(r.row, r.page, r.level, "1")) << r.row;
  EXPECT_TRUE(sink.boxes.empty());
  EXPECT_FALSE(g_paramModified);
}

TEST_F(ValidationTest, DeveloperRowsFollowTheManufacturerOverview) {
  std::vector<ParamListRow> rows;
  const int row = RowOf(91000, 100);
  // FillCategory returns the number of rows, so 91000 has to be the last one at level 100.
  EXPECT_EQ(row, params.FillCategory(rows, 9, 100, 0) - 1);
  EXPECT_TRUE(params.ValidateInput(row, 9, 100, "否"));
  EXPECT_EQ(params.GetInt(91000), 0);
  EXPECT_EQ(params.ParamAtRow(2, 5, 100), 91000) << "any page button shows the developer page";
}

}  // namespace
