// The password dialogs: the three passwords, wrong entries, the logo dialog
// after the manufacturer password and the change of the file password.

#include "params/ui/dlgpassword.h"

#include <QLineEdit>

#include "params/ui/dlglogoload.h"
#include "platform/system/registry.h"
#include "tests/params/ui/paramuitest.h"

namespace {

// Simulated typing and clicks drive the password dialogs, and each outcome is checked through the
// return code, the message boxes, the stored files or the recorded driver requests. Global flags
// choose which password a dialog asks for, so they have to be set before the dialog is
// constructed. RunModal hands the open dialog to a lambda, which must close it on every path,
// because a refused entry leaves it open.
class Passwords : public ParamUiTest {
 protected:
  void TearDown() override {
    // The flags outlive a test in the same process. ChangeOfTheManufacturerPassword sets none of
    // them and relies on finding file mode off.
    g_developerAccess = false;
    g_filePasswordMode = false;
    g_manufacturerAccess = false;
    ParamUiTest::TearDown();
  }
};

TEST_F(Passwords, DeveloperAndManufacturerPasswords) {
  if (!SetDeveloperPassword("Secret", plat::Registry::Instance()))
    GTEST_SKIP() << "the registry lives in an earlier test's root: run each test in its own process (ctest)";
  struct Case {
    bool developer;
    const char* typed;
    // "secret" differs from the stored "Secret" only in case, so the first row shows that case
    // counts.
    bool right;
  } cases[] = {{true, "secret", false}, {true, "Secret", true}, {false, "x", false}, {false, "", true}};
  // No "Password.ini" yet: the first manufacturer check creates it empty,
  // and an empty entry matches.
  for (const Case& c : cases) {
    g_developerAccess = c.developer;
    // Boxes add up over the cases. Without this, the exact comparison below would also see the box
    // of an earlier refusal.
    sink.boxes.clear();
    bool logoShown = false;
    CDlgPassword dlg;
    const int result = RunModal<CDlgPassword>(dlg, [&](CDlgPassword& d) {
      if (c.developer)
        SaveScreen(&d, "password_developer");
      else
        SaveScreen(&d, "password_manufacturer");
      Type(&d, 1418, QString::fromLatin1(c.typed));
      // The hook has to be in place before OK is clicked, since the logo dialog opens and ends
      // inside that click.
      if (c.right && !c.developer) {
        OnNextModal([&](QWidget* logo) {
          logoShown = dynamic_cast<CDlgLogoLoad*>(logo) != nullptr;
          SaveScreen(logo, "logo_load");
          Click(logo, IDCANCEL);  // however it ends, the password dialog ends with OK
        });
      }
      Click(&d, IDOK);
      if (!c.right) {
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40213)});
        // Qt gives no widget the focus while its window is inactive, so the focus is demanded only
        // of an active window.
        EXPECT_TRUE(plat::GetDlgItem(&d, 1418)->hasFocus() || !d.isActiveWindow());
        Click(&d, IDCANCEL);
      }
    });
    EXPECT_EQ(result, c.right ? IDOK : IDCANCEL) << c.typed;
    EXPECT_EQ(logoShown, c.right && !c.developer) << c.typed;
  }
  EXPECT_TRUE(plat::FileExists(GetMakerPasswordPath()));
}

TEST_F(Passwords, PromptUnlocksOnlyWhenAskedByTheWindow) {
  plat::WriteFileAtomic(GetFilePasswordPath(), plat::Utf8ToUtf16LEBytes("12345678"));
  struct Case {
    bool fileMode;
    const char* typed;
    int result;
  } cases[] = {{true, "12345678", IDOK}, {true, "1234567", IDCANCEL}, {false, "", IDOK}};
  // "1234567" is the stored password less its last digit, so a matching beginning is not enough.
  for (const Case& c : cases) {
    g_filePasswordMode = c.fileMode;
    g_manufacturerAccess = false;
    CDlgPasswordPrompt dlg;
    const int result = RunModal<CDlgPasswordPrompt>(dlg, [&](CDlgPasswordPrompt& d) {
      SaveScreen(&d, c.fileMode ? "password_prompt_file" : "password_prompt_manufacturer");
      Type(&d, 1104, QString::fromLatin1(c.typed));
      Click(&d, IDOK);
      // A refused entry keeps the prompt open; Cancel then ends it with the IDCANCEL that the
      // second case expects.
      if (d.isVisible()) Click(&d, IDCANCEL);
    });
    EXPECT_EQ(result, c.result) << c.typed;
  }
}

TEST_F(Passwords, ChangeOfTheFilePassword) {
  g_filePasswordMode = true;
  struct Case {
    const char* old;
    const char* typedNew;  // as typed: letters are dropped
    const char* confirm;
    int message;  // 0: changed
  } cases[] = {
      {"", "1234a567", "1234567", 40998},    // seven digits after the letter is dropped
      {"9", "12345678", "87654321", 40213},  // a wrong old one first, even when the two differ
      {"", "12345678", "87654321", 40227},
      {"", "1234x5678", "12345678", 0},
  };
  // The successful change comes last: the refused rows leave the old password empty, which the
  // last row still enters as the old one.
  for (const Case& c : cases) {
    sink.boxes.clear();
    CDlgChangePassword dlg(host);
    std::vector<Sent> sent;
    const int result = RunModal<CDlgChangePassword>(dlg, [&](CDlgChangePassword& d) {
      Type(&d, 1120, QString::fromLatin1(c.old));
      Type(&d, 1121, QString::fromLatin1(c.typedNew));
      Type(&d, 1122, QString::fromLatin1(c.confirm));
      SaveScreen(&d, "password_change_file");
      // Only the click on OK is recorded, so requests sent earlier cannot count as part of the
      // change.
      sent = Record([&] { Click(&d, IDOK); });
      if (d.isVisible()) Click(&d, IDCANCEL);
    });
    if (c.message) {
      EXPECT_EQ(result, IDCANCEL) << c.typedNew;
      EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(c.message)}) << c.typedNew;
      EXPECT_TRUE(sent.empty());
      continue;
    }
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(sink.boxes.empty());
    // The driver has the new digits at once, without a restart.
    const auto want = Record([] { DrvSetUserPassword(DrvUserPassword{{1, 2, 3, 4, 5, 6, 7, 8}}); });
    EXPECT_EQ(sent, want);
    uint8_t digits[8];
    // The array is not initialised, so a failed read must end the test before digits[7] is looked
    // at.
    ASSERT_TRUE(ReadFilePasswordDigits(digits));
    EXPECT_EQ(digits[7], 8);
  }
}

TEST_F(Passwords, ChangeOfTheManufacturerPassword) {
  CDlgChangePassword dlg(host);
  const int result = RunModal<CDlgChangePassword>(dlg, [&](CDlgChangePassword& d) {
    EXPECT_EQ(d.windowTitle(), QString::fromStdString(LangStr(40825)));
    Type(&d, 1121, "Mk-1a");  // letters are fine here
    Type(&d, 1122, "Mk-1a");
    SaveScreen(&d, "password_change_manufacturer");
    Click(&d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(CheckMakerPassword("Mk-1a"), PasswordCheck::Match);
  std::string stored;
  plat::ReadWholeFile(GetMakerPasswordPath(), &stored);
  EXPECT_EQ(stored.find("Mk-1a"), std::string::npos) << "never kept in the clear";
}

}  // namespace
