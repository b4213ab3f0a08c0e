// The numbers the program writes under an operator's locale with a decimal
// comma: the process's C library set to such a locale after the
// application object exists (as the window toolkit does from the
// environment), the default locale of the window toolkit likewise, then the
// program's own start-up; array programs, the program text converted from
// ENG files, the parameter window and the speed dialogs still write and read
// points.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/uisink.h"
#include "control/globals.h"
#include "interp/arrayprogram.h"
#include "params/ui/dlgparameter.h"
#include "platform/ui/controls.h"
#include "screens/dlgarray.h"
#include "screens/dlgspeed.h"
#include "tests/app/simframefixture.h"
#include "tests/interp/eng_writer.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/uitest.h"

namespace {

class LocaleBoxes : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// The comma locale of the C library: one the system has, else German built
// from the system's locale sources into `folder`. False when neither can be.
bool UseCommaLocale(const std::string& folder, std::string* why) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, name)) return true;
  if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
    *why = "no comma locale on this system and no locale sources to build one from";
    return false;
  }
  const std::string build = "localedef -i de_DE -f UTF-8 -c '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
  const int status = std::system(build.c_str());
  ::setenv("LOCPATH", folder.c_str(), 1);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
  *why = "localedef could not build de_DE.UTF-8 (status " + std::to_string(status) + ")";
  return false;
}

class NumbersUnderACommaLocale : public SimFrameFixture {
 protected:
  void SetUp() override {
    InstallMachine("\\硬盘2\\ProcessFile");
    std::string why;
    if (!UseCommaLocale(root.dir(), &why)) GTEST_SKIP() << why;
    m_commaLocale = true;
    m_qtLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    char written[16];
    std::snprintf(written, sizeof written, "%.1f", 2.5);
    ASSERT_STREQ(written, "2,5") << "the C library writes with a comma";
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));

    ASSERT_NO_FATAL_FAILURE(StartFrame());
    ActivateWithTimerStopped();
    SetUiSink(&boxes);
  }
  void TearDown() override {
    SetUiSink(nullptr);
    g_arraySourceName.clear();
    RemoveFrameAndMachine();
    if (m_commaLocale) {
      std::setlocale(LC_NUMERIC, "C");
      ::unsetenv("LOCPATH");
      QLocale::setDefault(m_qtLocale);
    }
  }
  static void Type(QWidget* dlg, int id, const QString& text) {
    auto* e = plat::GetDlgItemAs<QLineEdit>(dlg, id);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  static void Click(QWidget* dlg, int id) {
    QTest::mouseClick(plat::GetDlgItemAs<QAbstractButton>(dlg, id), Qt::LeftButton);
  }
  static std::string Read(const std::string& name) {
    std::string s;
    plat::ReadWholeFile(GetProcessFileDir() + name, &s);
    return s;
  }

  LocaleBoxes boxes;
  bool m_commaLocale = false;
  QLocale m_qtLocale;
};

}  // namespace

TEST_F(NumbersUnderACommaLocale, ArrayProgramsAndEngConversionsWritePoints) {
  // Through the array dialog, as the operator makes one: spacings with
  // decimals give shift lines that the program's own reader takes whole.
  std::ofstream(root.host(GetProcessFileDir() + "shape.nc"), std::ios::binary) << "G0X0Y0\r\nG1X10\r\nM30\r\n";
  OnNextModal([&](QWidget* w) {
    auto* dlg = dynamic_cast<CDlgArrayProcess*>(w);
    ASSERT_NE(dlg, nullptr);
    g_arraySourceName = "shape.nc";
    dlg->Edit(1250)->setText("shape.nc");
    Type(dlg, 1241, "3");
    Type(dlg, 1243, "2");
    Type(dlg, 1245, "12.5");
    Type(dlg, 1247, "-30.25");
    boxes.texts.clear();
    Click(dlg, 32919);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{LangStr(40622) + "shape-3X2.nc"});
    SaveScreen(dlg, "locale_comma_array_dialog");
    QMetaObject::invokeMethod(dlg, "reject");
  });
  frame->OnCommand(32918);
  const std::string array = Read("shape-3X2.nc");
  EXPECT_NE(array.find("\r\nG992 I12.500000\r\n"), std::string::npos) << array;
  EXPECT_NE(array.find("\r\nG992 I-25.000000 J-30.250000\r\n"), std::string::npos) << array;
  EXPECT_EQ(array.find(','), std::string::npos) << array;

  // The ENG programs converted to program text.
  using engw::P3;
  engw::Header51x h;
  engw::Bytes arc;
  engw::Arc519(arc, 'S', P3{1, 2, -0.5f}, P3{0.5f, 2, -0.5f});
  engw::Header520 h520;
  engw::Bytes rec;
  engw::Rec520(rec, 0x03, {6.25f, 5});
  struct Case {
    const char* source;
    engw::Bytes bytes;
    const char* output;
    const char* text;  // a piece the output holds
  } cases[] = {
      {"A.eng", engw::WriteEng518(h, {{1, 0, {P3{1.5f, 2, -0.5f}, P3{3, 2, -0.5f}}}}), "A-1X1.nc",
       "G01X1.500Y2.000Z-0.500\r\nG01X3.000Y2.000Z-0.500\r\n"},
      {"B.eng", engw::WriteEng519(h, {{1, 0, P3{0, 2, -0.5f}, arc}}), "B-1X1.nc",
       "X1.000Y2.000Z-0.500I0.500J0.000K0.000\r\n"},
      {"C.eng", engw::WriteEng520(h520, {{0, 12000, 20, P3{5, 5, -1}, "p", rec}}), "C-1X1.nc",
       "G00Z10.000\r\nG00X5.000Y5.000\r\nG01Z-1.000\r\nX6.250Y5.000\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    engw::WriteHostFile(root.host(GetProcessFileDir() + c.source), c.bytes);
    CArrayProgramGenerator gen;
    ASSERT_TRUE(gen.Generate(ArrayRequest{c.source, "1", "1", "0", "0"}));
    const std::string text = Read(c.output);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << text;
  }
}

TEST_F(NumbersUnderACommaLocale, ParameterWindowAndSpeedDialogsShowAndTakePoints) {
  const float feed = frame->m_params.GetFloat(12007);
  const std::string shown = std::to_string(static_cast<int>(feed)) + ".000";
  ASSERT_EQ(static_cast<float>(static_cast<int>(feed)), feed) << "a whole default feed";

  // The parameter window: a float row shows a point, and confirming it
  // unchanged is accepted.
  bool opened = false;
  OnNextModal([&](QWidget* window) {
    opened = true;
    auto* dlg = dynamic_cast<CDlgParameter*>(window);
    ASSERT_NE(dlg, nullptr);
    dlg->FindParam("N12007");
    ASSERT_GE(dlg->SelectedRow(), 0);
    EXPECT_EQ(dlg->CellText(dlg->SelectedRow(), 2).toStdString(), shown);
    for (int r = 0; r < static_cast<int>(dlg->Rows().size()); ++r)
      EXPECT_FALSE(dlg->CellText(r, 2).contains(',')) << dlg->CellText(r, 0).toStdString();
    SaveScreen(dlg, "locale_comma_parameter_window");
    bool asked = false;
    OnNextModal([&](QWidget* input) {
      asked = true;
      EXPECT_EQ(plat::GetDlgItemText(input, 1109).toStdString(), shown);
      SaveScreen(input, "locale_comma_parameter_input");
      Click(input, IDOK);
      EXPECT_FALSE(input->isVisible()) << "the unchanged value is accepted";
    });
    QTest::keyClick(dlg->List(), Qt::Key_Return);
    EXPECT_TRUE(asked);
    Click(dlg, IDOK);
  });
  frame->OnCommand(32792);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  EXPECT_EQ(frame->m_params.GetFloat(12007), feed);

  // The speed dialog: shown with a point, confirmed unchanged, and a typed
  // value with decimals taken as typed.
  {
    CDlgAutoSpeed speed;
    const int answer = RunModal<CDlgAutoSpeed>(speed, [&](CDlgAutoSpeed& d) {
      EXPECT_EQ(d.Edit(1233)->text().toStdString(), shown);
      Type(&d, 1234, "2500.5");
      SaveScreen(&d, "locale_comma_speed_dialog");
      Click(&d, IDOK);
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    EXPECT_EQ(frame->m_params.GetFloat(12007), feed);
    EXPECT_FLOAT_EQ(frame->m_params.GetFloat(12006), 2500.5f);
  }

  // The cycle count takes digits only, whatever the toolkit's locale calls
  // a group separator: "1.000" and "1,000" become 1000, never 1 or 0.
  for (const char* typed : {"1.000", "1,000"}) {
    SCOPED_TRACE(typed);
    CSetCricelProcess cycles(0);
    const int answer = RunModal<CSetCricelProcess>(cycles, [&](CSetCricelProcess& d) {
      Type(&d, 32929, typed);
      EXPECT_EQ(plat::GetDlgItemText(&d, 32929), QStringLiteral("1000"));
      Click(&d, IDOK);
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(g_cycleCount.load(), 1000);
    g_cycleCount = 1;
  }
}
