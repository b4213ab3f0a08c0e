/*
 * Tests the message box: how it breaks lines, whether the text shows in full, which answer each
 * key or click gives, and how a worker thread gets a box on screen. The first tests call the box
 * directly. The last goes through the sink, which hands the request to the UI thread and holds the
 * worker until the operator answers. For that the UI thread has to keep processing events.
 */
#include "common/ui/afxmsgbox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <atomic>
#include <thread>

#include "common/ui/uisinkqt.h"
#include "platform/ui/controls.h"
#include "tests/common/ui/uifixture.h"
#include "tests/testsupport/screenshot.h"

namespace {

using MsgBox = CommonUiTest;

// An empty text gives one empty line, not an empty list, which is why length 0 expects {0}.
QStringList Lines(const QString& s) { return s.split('\n'); }

TEST_F(MsgBox, ChineseTextsBreakAfterThe16thAnd32ndCharacter) {
  struct Case {
    int length;
    int language;
    QList<int> lines;
  } cases[] = {
      {40, 0, {16, 16, 8}}, {20, 0, {16, 4}},      {16, 0, {16}},
      {33, 0, {16, 16, 1}}, {50, 0, {16, 16, 18}},  // the rest stays on the third line
      {40, 1, {40}},        {40, 4, {40}},         {0, 0, {0}},
  };
  for (const Case& c : cases) {
    // The text is one Chinese character repeated, so only its length and the language decide the
    // breaks. 50 characters give 16, 16 and 18, while 40 in language 1 or 4 stay on one line.
    const QStringList lines = Lines(CAfxMsgBox::BreakLines(QString(c.length, QChar(0x4E2D)), c.language));
    QList<int> lengths;
    for (const QString& l : lines) lengths << static_cast<int>(l.size());
    EXPECT_EQ(lengths, c.lines) << "length " << c.length << " language " << c.language;
  }
}

TEST_F(MsgBox, ShowsTheTextInFullAndAnswersByKey) {
  struct Case {
    int language;
    QString text;
    std::function<void(CAfxMsgBox&)> answer;
    int result;
  };
  // Padded to 40 characters, because the check inside the loop expects lines of 16, 16 and 8.
  // leftJustified does not shorten, so the two strings together must not exceed 40.
  const QString longChinese =
      QString::fromStdString(LoadLangString(40254, 0) + LoadLangString(40246, 0)).leftJustified(40, QChar(0x4E2D));
  auto enter = [](CAfxMsgBox& b) { QTest::keyClick(&b, Qt::Key_Return); };
  auto escape = [](CAfxMsgBox& b) { QTest::keyClick(&b, Qt::Key_Escape); };
  auto closeBox = [](CAfxMsgBox& b) { QTest::mouseClick(&b, Qt::LeftButton, {}, b.CaptionCloseRect().center()); };
  const Case cases[] = {
      {0, longChinese, enter, IDOK},
      {1, QString::fromStdString(LoadLangString(40254, 1)), escape, IDCANCEL},
      {2, QString::fromStdString(LoadLangString(40254, 2) + " " + LoadLangString(40246, 2)), closeBox, IDCANCEL},
      {3, QString::fromStdString(LoadLangString(40254, 3)), enter, IDOK},
      {4, QString::fromStdString(LoadLangString(40254, 4) + " " + LoadLangString(40246, 4)), enter, IDOK},
      {1, QStringLiteral("File <b>not</b> found: /USB Storage/AVeryLongProgramNameWithoutAnySpaces_0123456789.nc"),
       enter, IDOK},
  };
  // Numbers the saved pictures and names the failing case.
  int n = 0;
  for (const Case& c : cases) {
    g_language = c.language;
    CAfxMsgBox box(c.text);
    const int result = RunModal<CAfxMsgBox>(box, [&](CAfxMsgBox& b) {
      SaveScreen(&b, QStringLiteral("msgbox_%1").arg(n));
      auto* text = plat::GetDlgItemAs<QLabel>(&b, kMsgBoxTextId);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(b.windowTitle(), QStringLiteral("Vantrel"));
      EXPECT_EQ(text->font(), g_uiFont);
      // Every character shows, and every line fits in the text area.
      QString shown = text->text();
      QString expected = c.text;
      // Breaks and spaces are left out, since wrapping may swap one for the other; the characters
      // between them must all be there.
      EXPECT_EQ(shown.remove('\n').remove(' '), expected.remove(' '));
      const QFontMetrics fm(text->font());
      // The last case holds a long file name without a space, which wrapping at spaces alone could
      // not shorten.
      for (const QString& line : text->text().split('\n')) EXPECT_LE(fm.horizontalAdvance(line), text->width());
      EXPECT_LE(text->sizeHint().height(), text->height());
      EXPECT_LE(text->sizeHint().width(), text->width());
      EXPECT_TRUE(b.rect().contains(text->geometry()));
      EXPECT_LE(b.width(), 800);
      if (c.language == 0) {
        QList<int> lengths;
        for (const QString& l : text->text().split('\n')) lengths << static_cast<int>(l.size());
        EXPECT_EQ(lengths, QList<int>({16, 16, 8}));
      }
      c.answer(b);
    });
    EXPECT_EQ(result, c.result) << "case " << n;
    ++n;
  }
}

TEST_F(MsgBox, AWorkersMessageBoxIsShownByTheUiThreadWhileTheWorkerWaits) {
  g_language = 1;
  CUiSinkQt sink;
  IUiSink* previous = SetUiSink(&sink);
  // Atomic because the worker sets it while the UI thread reads it.
  std::atomic<bool> returned{false};
  std::thread::id shownOn;
  // Registered before the worker starts, so the box cannot open before there is someone to answer
  // it.
  OnNextModal([&](QWidget* modal) {
    shownOn = std::this_thread::get_id();
    auto* box = dynamic_cast<CAfxMsgBox*>(modal);
    ASSERT_NE(box, nullptr);
    SaveScreen(box, QStringLiteral("msgbox_from_worker"));
    EXPECT_EQ(plat::GetDlgItemText(box, kMsgBoxTextId),
              QStringLiteral("Accessing UDisk failed or not found UDisk!"));
    EXPECT_NE(g_dialogOpen, 0);
    // The worker is still waiting for the operator.
    QTest::qWait(20);
    // Still false after 20 ms of running events: MessageBox does not return to the worker while
    // the box is open.
    EXPECT_FALSE(returned);
    QTest::keyClick(box, Qt::Key_Return);
  });
  std::thread worker([&] {
    UiSink().MessageBox(LoadLangString(40254, g_language));
    returned = true;
  });
  // The join must come after this wait. Joining first would block the UI thread, which has to show
  // the box the worker is waiting for.
  EXPECT_TRUE(ProcessEventsUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(shownOn, std::this_thread::get_id());
  EXPECT_EQ(g_dialogOpen, 0);
  // The sink is a local object, so the previous one goes back before it is destroyed.
  SetUiSink(previous);
}

}  // namespace
