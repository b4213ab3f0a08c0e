// The PLT statement reader.

#include "interp/hpglparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/progerror.h"
#include "platform/system/files.h"
#include "tests/interp/garbled_words.h"
#include "tests/testsupport/tempcefs.h"

using namespace std::literals;

namespace {

constexpr float kUnits = CHpglParser::kUnitsPerMm;

// What one ParseStatement call gave.
struct Step {
  bool ok;
  HpglMove move;
  int numberValid;
  int length;
  int eof;
  int error;
  int errorStatement;
};

std::vector<Step> ParseAll(CHpglParser& p, std::string_view program) {
  plat::WriteFileAtomic("\\p.plt", program);
  std::vector<Step> steps;
  if (!p.Open("\\p.plt")) return steps;
  p.Init();
  for (int guard = 0; guard < 100000; ++guard) {
    HpglMove m;
    const bool ok = p.ParseStatement(&m);
    steps.push_back({ok, ok ? m : p.LastMove(), p.NumberValid(), p.StatementLength(), p.EndOfFile(), p.LastError(),
                     p.ErrorStatement()});
    if (!ok && (p.EndOfFile() || p.LastError() == kProgErrRead)) break;
  }
  p.Close();
  return steps;
}

}  // namespace

TEST(HpglParser, AbsoluteRelativeAndScaling) {
  TempCeRoot root;
  CHpglParser p;
  auto steps = ParseAll(p, "IN;PA4019.6,4019.6;PR401.96;PR0,-401.96;pa0,0;");
  ASSERT_EQ(steps.size(), 6u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(steps[i].ok) << i;
    EXPECT_EQ(steps[i].move.statement, i + 1);
    EXPECT_EQ(steps[i].error, kProgErrNone);
  }
  EXPECT_NEAR(steps[1].move.x, 100, 1e-4);
  EXPECT_NEAR(steps[1].move.y, 100, 1e-4);
  EXPECT_NEAR(steps[2].move.x, 110, 1e-4);
  EXPECT_NEAR(steps[3].move.y, 90, 1e-4);
  EXPECT_NEAR(steps[4].move.x, 0, 1e-6);
  EXPECT_EQ(steps[4].move.kind, 0);  // the pen starts up: nothing is cut
  EXPECT_NEAR(steps[4].move.z, 400 / kUnits, 1e-6);
  EXPECT_FALSE(steps[5].ok);
  EXPECT_EQ(steps[5].eof, 1);
}

TEST(HpglParser, PenHeightsKindsAndPens) {
  TempCeRoot root;
  CHpglParser p;
  auto steps = ParseAll(p, "SP2;PD;PA0,0;PU;PD-80;PA10,10;PU0,0;SP3;");
  ASSERT_GE(steps.size(), 8u);
  struct Expect {
    int kind;
    float z;
    int pen;
  };
  const Expect expect[] = {
      {0, 400, 2}, {0, -40, 2}, {1, -40, 2}, {0, 400, 2}, {0, -80, 2}, {1, -80, 2}, {0, 0, 2}, {0, 0, 3},
  };
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(steps[i].ok) << i;
    EXPECT_EQ(steps[i].move.kind, expect[i].kind) << i;
    EXPECT_NEAR(steps[i].move.z, expect[i].z / kUnits, 1e-6) << i;
    EXPECT_EQ(steps[i].move.pen, expect[i].pen) << i;
  }
  // PU0,0 sets the height and Y, it is no move to (0, 0).
  EXPECT_NEAR(steps[6].move.x, 10 / kUnits, 1e-6);
  EXPECT_NEAR(steps[6].move.y, 0, 1e-6);
}

TEST(HpglParser, EndOfFileShortStatementsAndLineEnds) {
  TempCeRoot root;
  CHpglParser p;
  // A lone ';', a line end between statements, a last statement without ';'.
  auto steps = ParseAll(p, "IN;;PU;\r\nPA40.196,80.392");
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_TRUE(steps[0].ok);
  EXPECT_FALSE(steps[1].ok);  // too short: not counted
  EXPECT_EQ(steps[1].length, 1);
  EXPECT_EQ(steps[1].eof, 0);
  EXPECT_TRUE(steps[2].ok);
  EXPECT_EQ(steps[2].move.statement, 2);
  ASSERT_TRUE(steps[3].ok);
  EXPECT_EQ(steps[3].error, kProgErrNone);  // line ends are no error
  EXPECT_EQ(steps[3].eof, 1);               // completed by a ';' at the end
  EXPECT_NEAR(steps[3].move.x, 1, 1e-6);
  EXPECT_NEAR(steps[3].move.y, 2, 1e-6);
  EXPECT_EQ(steps[3].move.statement, 3);
  EXPECT_FALSE(steps[4].ok);
  EXPECT_EQ(steps[4].eof, 1);
}

TEST(HpglParser, BadStatementsAreRefusedAndReadingGoesOn) {
  TempCeRoot root;
  CHpglParser p;
  const std::string longStatement = "PA1" + std::string(150, '0') + ";";
  const std::string program =
      "PA;"     // PA without a number
      "PA1-2;"  // a malformed number
      "PA1" +
      std::string(60, '0') + ";" +  // a number too long
      longStatement +               // a statement too long
      "SP;"                         // SP without a number
      "SP99999999999;"              // a pen number out of range
      "PA10,;"                      // ',' without a number
      "PA40.196,40.196;";
  auto steps = ParseAll(p, program);
  ASSERT_GE(steps.size(), 8u);
  struct Expect {
    bool ok;
    int numberValid;
    int error;
  };
  const Expect expect[] = {
      {false, 0, 251}, {false, 0, 251}, {false, 0, 251}, {false, 0, 251},
      {false, 1, 251}, {false, 0, 251}, {false, 1, 251}, {true, 1, 100},
  };
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(steps[i].ok, expect[i].ok) << i;
    EXPECT_EQ(steps[i].numberValid, expect[i].numberValid) << i;
    EXPECT_EQ(steps[i].error, expect[i].error) << i;
  }
  // Refused statements with a cleared number flag are counted.
  EXPECT_EQ(steps[0].errorStatement, 1);
  EXPECT_EQ(steps[5].errorStatement, 5);
  EXPECT_EQ(steps[7].move.statement, 6);
  EXPECT_NEAR(steps[7].move.x, 1, 1e-6);
  EXPECT_NEAR(steps[7].move.y, 1, 1e-6);
  EXPECT_LE(steps[3].length, CHpglParser::kStatementSize);
}

TEST(HpglParser, UnknownCharactersArePassedOver) {
  TempCeRoot root;
  CHpglParser p;
  // Statements this reader does not know, a tab, a NUL byte, and a
  // double-byte character whose second byte is a 'P' before "A5".
  auto steps = ParseAll(p, "PA40.196,0;LT;VS10;\tPU;\0\0;\xB0PA5;PA0,40.196;"sv);
  ASSERT_GE(steps.size(), 7u);
  const int errors[] = {100, 253, 253, 100, 253, 253, 100};
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(steps[i].ok) << i;
    EXPECT_EQ(steps[i].error, errors[i]) << i;
  }
  EXPECT_NEAR(steps[5].move.x, 1, 1e-6);  // "A5" after the double-byte character is no PA
  EXPECT_NEAR(steps[6].move.y, 1, 1e-6);
}

TEST(HpglParser, StatementsAcrossReadBuffers) {
  TempCeRoot root;
  CHpglParser p;
  std::string program = "PU;";
  int n = 0;
  while (program.size() < CHpglParser::kReadBufferSize * 3) program += "PA" + std::to_string(++n) + ",7;";
  auto steps = ParseAll(p, program);
  ASSERT_EQ(steps.size(), static_cast<size_t>(n) + 2);
  for (int i = 1; i <= n; ++i) {
    ASSERT_TRUE(steps[i].ok) << i;
    ASSERT_NEAR(steps[i].move.x, i / kUnits, 1e-4) << i;
  }
  EXPECT_FALSE(p.Close());  // already closed
}

// A statement with a garbled number is refused (error 251, the number-valid
// flag cleared, the statement counted) and undoes what it set before that
// number: the moves around it are those of the program without it.
TEST(HpglParser, AGarbledNumberRefusesItsStatementWhole) {
  TempCeRoot root;
  auto moves = [](const std::vector<Step>& steps) {
    std::vector<HpglMove> m;
    for (const Step& s : steps)
      if (s.ok) m.push_back(s.move);
    return m;
  };
  CHpglParser p;
  const std::vector<HpglMove> without = moves(ParseAll(p, std::string(garbled::kHpglBefore) + garbled::kHpglAfter));
  ASSERT_EQ(without.size(), 7u);
  for (const char* statement : garbled::kHpgl) {
    SCOPED_TRACE(statement);
    const auto steps = ParseAll(p, std::string(garbled::kHpglBefore) + statement + garbled::kHpglAfter);
    if (steps.size() <= 4) {
      ADD_FAILURE() << "the program ended early";
      continue;
    }
    EXPECT_FALSE(steps[4].ok);
    EXPECT_EQ(steps[4].numberValid, 0);
    EXPECT_EQ(steps[4].error, kProgErrPltBadValue);
    EXPECT_EQ(steps[4].errorStatement, 5);
    const std::vector<HpglMove> with = moves(steps);
    EXPECT_EQ(with.size(), without.size());
    for (size_t i = 0; i < with.size() && i < without.size(); ++i) {
      EXPECT_EQ(with[i].kind, without[i].kind) << i;
      EXPECT_EQ(with[i].x, without[i].x) << i;
      EXPECT_EQ(with[i].y, without[i].y) << i;
      EXPECT_EQ(with[i].z, without[i].z) << i;
      EXPECT_EQ(with[i].pen, without[i].pen) << i;
    }
  }
}

// Numbers in their valid forms, and letters apart from a number, are read
// as before.
TEST(HpglParser, ValidNumbersAndLettersApartFromThem) {
  TempCeRoot root;
  CHpglParser p;
  const auto steps = ParseAll(p, "PA.5,-.5;PA401.96,0001.0;PA-0,4.;PA10 E,5;");
  ASSERT_GE(steps.size(), 4u);
  EXPECT_NEAR(steps[0].move.x, 0.5 / kUnits, 1e-6);
  EXPECT_NEAR(steps[0].move.y, -0.5 / kUnits, 1e-6);
  EXPECT_NEAR(steps[1].move.x, 10, 1e-5);
  EXPECT_NEAR(steps[1].move.y, 1 / kUnits, 1e-6);
  EXPECT_NEAR(steps[2].move.y, 4 / kUnits, 1e-6);
  // A letter after a blank is no part of the number: passed over (253).
  EXPECT_TRUE(steps[3].ok);
  EXPECT_NEAR(steps[3].move.x, 10 / kUnits, 1e-6);
  EXPECT_EQ(steps[3].error, kProgErrPltBadCharacter);
}
