/*
 * Tests the question dialog that picks its texts by a number in a global variable. One group
 * compares the texts with the string table, with the names and tool number from the globals filled
 * in. Another builds the dialog for each question in each language and measures whether text,
 * buttons and caption fit. The last runs it modally and checks which inputs mean OK and which mean
 * Cancel. The language and the question number must be set before the dialog is created.
 */
#include "common/ui/dlgmessage.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/ui/controls.h"
#include "tests/common/ui/uifixture.h"
#include "tests/testsupport/screenshot.h"

namespace {

// Fills the globals that some questions quote with values easy to spot in the result: question 19
// then contains PART-7.nc and question 47 contains T12.
class DlgMessage : public CommonUiTest {
 protected:
  void SetUp() override {
    CommonUiTest::SetUp();
    g_msgFileName = QStringLiteral("PART-7.nc");
    g_msgFileFolder = QStringLiteral("\\硬盘2\\ProcessFile\\");
    g_msgOverwriteName = QStringLiteral("OLD.nc");
    g_msgDeleteName = QStringLiteral("GONE.nc");
    g_msgIoName = QStringLiteral("X0");
    g_toolSelection = 12;
  }
};

// Expected texts come from the same table the dialog reads, so a reworded entry does not break the
// tests; what they check is which entries are used and in which order.
QString L(int id, int language) { return QString::fromStdString(LoadLangString(id, language)); }

// The numbers that have a question. 52 and 53 are gaps, and the test below expects them to be
// refused like numbers out of range. A new question has to be added here to be measured.
constexpr int kNumbers[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                            19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,
                            38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 54, 55, 56};

TEST_F(DlgMessage, EveryNumberedQuestionHasItsTextsInBothLanguages) {
  for (int no : kNumbers) {
    QString caption[2], question[2];
    for (int lang : {0, 1}) {
      ASSERT_TRUE(GetMessageDlgTexts(no, lang, &caption[lang], &question[lang])) << no;
      EXPECT_FALSE(caption[lang].isEmpty()) << no;
      EXPECT_FALSE(question[lang].isEmpty()) << no;
    }
    // Equal texts would mean that one language had been left with the other's wording.
    EXPECT_NE(question[0], question[1]) << no << " is translated";
  }
  // The pieces and their order.
  struct Case {
    int no;
    int language;
    QString caption;
    QString question;
  } cases[] = {
      {0, 1, L(40466, 1), L(40272, 1)},
      {14, 0, L(40215, 0), L(40214, 0)},
      {16, 1, L(40217, 1), L(40217, 1)},
      {44, 1, L(40232, 1), L(40226, 1)},
      {19, 0, L(40466, 0), L(40250, 0) + "PART-7.nc" + L(40257, 0)},
      {20, 1, L(40239, 1), "Are you sure delete the file\"\\硬盘2\\ProcessFile\\PART-7.nc\"?"},
      {21, 1, L(40466, 1), L(40593, 1) + "OLD.nc" + L(40257, 1)},
      {23, 0, L(40239, 0), L(40237, 0) + "GONE.nc" + L(40238, 0)},
      {36, 1, L(40466, 1), "File Already Loaded!PART-7.nc\" is existing in system, overwrite it?"},
      {45, 1, L(40466, 1), "Is Opposition(X0)Polarity?"},
      {47, 0, "消息", "是否写入T12刀具X偏移值?"},
      {48, 1, "Message", "Write in T12 Tool Y Offset Value?"},
  };
  // Some questions are pieced together. 19 is string 40250, the file name and string 40257; 20
  // puts the folder in front of the name; 16 uses one string as both caption and question.
  for (const Case& c : cases) {
    QString caption, question;
    GetMessageDlgTexts(c.no, c.language, &caption, &question);
    EXPECT_EQ(caption, c.caption) << c.no;
    EXPECT_EQ(question, c.question) << c.no;
  }
  // An unknown number returns false but still sets the Chinese caption, even when language 1 is
  // asked for, and leaves the question empty.
  for (int no : {-1, 52, 53, 57, 1000}) {
    QString caption, question;
    EXPECT_FALSE(GetMessageDlgTexts(no, 1, &caption, &question));
    EXPECT_EQ(caption, QStringLiteral("消息"));
    EXPECT_TRUE(question.isEmpty());
  }
}

// Every question in every language shows in full inside the dialog, and the
// dialog fits the panel.
TEST_F(DlgMessage, EveryQuestionShowsInFullInAllFiveLanguages) {
  const QSet<int> pictured = {8, 20, 32, 47, 99};
  QList<int> numbers(std::begin(kNumbers), std::end(kNumbers));
  // A number without a question is measured too, since the dialog can still be opened with it and
  // needs a sound layout.
  numbers << 99;
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    g_language = lang;
    for (int no : numbers) {
      g_messageDlgNo = no;
      CDlgMessage dlg;
      // Builds the controls without showing the window, which is enough to measure them.
      dlg.Create();
      QString caption, question;
      GetMessageDlgTexts(no, lang, &caption, &question);
      EXPECT_EQ(dlg.windowTitle(), caption);
      auto* text = plat::GetDlgItemAs<QLabel>(&dlg, kMessageTextId);
      ASSERT_NE(text, nullptr);
      // Wrapping may turn a space into a line break, so both are stripped from each side before
      // comparing. What remains must match character for character, which shows that nothing was
      // cut off.
      QString shown = text->text();
      EXPECT_EQ(shown.remove('\n').remove(' '), question.remove(' ')) << no << " in " << lang;
      // Each line is measured in the label's own font, since the font changes with the language.
      const QFontMetrics fm(text->font());
      for (const QString& line : text->text().split('\n'))
        EXPECT_LE(fm.horizontalAdvance(line), text->contentsRect().width()) << no << " in " << lang;
      EXPECT_LE(text->sizeHint().height(), text->height()) << no << " in " << lang;
      EXPECT_LE(text->sizeHint().width(), text->width()) << no << " in " << lang;
      for (int id : {kMessageOkId, kMessageCancelId}) {
        auto* b = plat::GetDlgItemAs<QPushButton>(&dlg, id);
        ASSERT_NE(b, nullptr);
        // Keeps 8 pixels free for the button's frame.
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - 8);
        EXPECT_LE(b->geometry().bottom(), dlg.height());
        EXPECT_GT(b->geometry().top(), text->geometry().bottom());
      }
      // The caption starts 8 pixels from the left and the close box begins 35 from the right edge,
      // so the text has to end between them.
      const QFontMetrics titleFm(g_uiFont);
      EXPECT_LT(8 + titleFm.horizontalAdvance(caption), dlg.width() - 35)
          << "the caption stays clear of the close box";
      EXPECT_LE(dlg.width(), 800);
      EXPECT_LE(dlg.height(), 600);
      if (pictured.contains(no)) {
        dlg.show();
        SaveScreen(&dlg, QStringLiteral("dlgmessage_%1_lang%2").arg(no).arg(lang));
      }
    }
  }
}

TEST_F(DlgMessage, ButtonsAndFontsFollowTheLanguage) {
  for (int lang : {1, 2}) {
    g_language = lang;
    g_messageDlgNo = 99;  // no such question
    CDlgMessage dlg;
    dlg.Create();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("消息"));
    EXPECT_TRUE(plat::GetDlgItemText(&dlg, kMessageTextId).isEmpty());
    EXPECT_EQ(plat::GetDlgItemText(&dlg, kMessageOkId), L(40674, lang));
    EXPECT_EQ(plat::GetDlgItemText(&dlg, kMessageCancelId), L(40675, lang));
    // The dialog uses g_uiFont in language 2 but another font in language 1, for the button and
    // the question alike.
    EXPECT_EQ(plat::GetDlgItem(&dlg, kMessageOkId)->font() == g_uiFont, lang == 2);
    EXPECT_EQ(plat::GetDlgItem(&dlg, kMessageTextId)->font() == g_uiFont, lang == 2);
  }
}

// Each way of answering gets a fresh dialog, so no result carries over from the case before.
TEST_F(DlgMessage, TheAnswerIsOkOnlyForOkOrEnter) {
  g_language = 1;
  g_messageDlgNo = 3;
  struct Case {
    const char* how;
    std::function<void(CDlgMessage&)> act;
    int result;
  } cases[] = {
      {"OK",
       [](CDlgMessage& d) { QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(&d, kMessageOkId), Qt::LeftButton); },
       IDOK},
      {"Cancel",
       [](CDlgMessage& d) {
         QTest::mouseClick(plat::GetDlgItemAs<QPushButton>(&d, kMessageCancelId), Qt::LeftButton);
       },
       IDCANCEL},
      {"Enter", [](CDlgMessage& d) { QTest::keyClick(&d, Qt::Key_Return); }, IDOK},
      {"Escape", [](CDlgMessage& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
      {"close box",
       [](CDlgMessage& d) {
         // The close box gets its rectangle when the title bar is painted; without this the click
         // would aim at the centre of an empty one.
         RenderWindow(&d);
         QTest::mouseClick(&d, Qt::LeftButton, {}, d.CloseBoxRect().center());
       },
       IDCANCEL},
      {"Alt+C",
       [](CDlgMessage& d) {
         // Qt delivers shortcuts only to the active window, so the dialog must be active before
         // Alt+C is sent.
         QApplication::setActiveWindow(&d);
         ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
         QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier);
         EXPECT_TRUE(ProcessEventsUntil([&] { return !d.isVisible(); }));  // a mnemonic clicks after a blink
       },
       IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    CDlgMessage dlg;
    EXPECT_EQ(g_dialogOpen, 0) << "a dialog that is not shown does not count";
    EXPECT_EQ(RunModal<CDlgMessage>(dlg,
                                    [&](CDlgMessage& d) {
                                      // Checked from inside the modal loop, the one time the
                                      // dialog counts as open.
                                      EXPECT_EQ(g_dialogOpen, 1);
                                      c.act(d);
                                    }),
              c.result)
        << c.how;
  }
  EXPECT_EQ(g_dialogOpen, 0);
  // The dialog reads the number but does not reset it, so a caller must set it before each use or
  // the previous question appears again.
  EXPECT_EQ(g_messageDlgNo, 3) << "the number stays for the next caller to overwrite";
}

}  // namespace
