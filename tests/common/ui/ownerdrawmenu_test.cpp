/*
 * Fills a menu, converts it to owner drawing and checks its measured sizes, its drawn text and its
 * handling of keys. LoadFromMenu gives each action a record, and MeasureItem and DrawItem work
 * from that record, so every test converts the menu first. The language is a global that the
 * drawing reads, so tests change it between two drawings and compare the results. Commands reach a
 * message target that collects their ids.
 */
#include "common/ui/ownerdrawmenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPainter>
#include <QTest>

#include "tests/common/ui/uifixture.h"
#include "tests/testsupport/screenshot.h"

namespace {

// Positions count the separator: Copy is 0, the separator 1, Paste 2, Show rapid moves 3, the two
// slots 4 and 5, and the Vietnamese item 6.
class Menu : public CommonUiTest {
 protected:
  void SetUp() override {
    CommonUiTest::SetUp();
    // Set after the base SetUp, which has saved the previous language for TearDown.
    g_language = 1;
    m_menu.AppendMenu(MF_STRING, 100, QStringLiteral("&Copy\tCtrl+C"));
    m_menu.AppendMenu(MF_SEPARATOR);
    m_menu.AppendMenu(MF_STRING | MF_GRAYED, 101, QStringLiteral("Paste"));
    m_menu.AppendMenu(MF_STRING | MF_CHECKED, 102, QStringLiteral("Show rapid moves"));
    m_menu.AppendMenu(MF_STRING, 32775, QStringLiteral("slot"));
    m_menu.AppendMenu(MF_STRING, 32785, QStringLiteral("slot"));
    m_menu.AppendMenu(MF_STRING, 103, QStringLiteral("Việt hay"));
    m_menu.SetSlotText(QStringLiteral("G55 origin"), 3);
    m_owner.OnMessage(WM_COMMAND, [this](WPARAM id, LPARAM) {
      m_commands.push_back(static_cast<UINT>(id));
      return LRESULT(0);
    });
  }

  // Ink width of an item drawn on its own.
  int InkWidth(int pos) {
    QImage img(300, 23, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter dc(&img);
    dc.setFont(m_menu.font());
    m_menu.DrawItem(dc, img.rect(), *m_menu.RecordOf(m_menu.ActionAt(pos)), false, true, false);
    // The painter has to be finished before the image's pixels are read.
    dc.end();
    // Start values that any dark pixel replaces; with no ink at all the result is -1 - 300 = -301.
    int left = 300, right = -1;
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 300; ++x)
        if (qGray(img.pixel(x, y)) < 128) left = std::min(left, x), right = std::max(right, x);
    return right - left;
  }

  COwnerDrawMenu m_menu;
  plat::MsgTarget m_owner;
  std::vector<UINT> m_commands;
};

TEST_F(Menu, ConvertsOnceAndMeasuresItemsWithTheMenusOwnFont) {
  // The menu is its own source here, so its actions are converted in place.
  m_menu.LoadFromMenu(&m_menu);
  ASSERT_TRUE(m_menu.IsLoaded());
  auto* copy = m_menu.RecordOf(m_menu.ActionAt(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->id, 100u);
  EXPECT_EQ(m_menu.RecordOf(m_menu.ActionAt(1))->id, 0u) << "the separator";

  plat::CMenu other;
  other.AppendMenu(MF_STRING, 200, QStringLiteral("Other"));
  m_menu.LoadFromMenu(&other);
  EXPECT_EQ(m_menu.RecordOf(other.ActionAt(0)), nullptr) << "a second call changes nothing";
  EXPECT_NE(other.style(), m_menu.style());

  const QFontMetrics fm(m_menu.font());
  // A text 50 pixels wide gives an item of 116 x 23; the separator below is only 13 high.
  EXPECT_EQ(m_menu.MeasureItem(*copy, fm), QSize(fm.horizontalAdvance(copy->text) + 66, 23));
  EXPECT_EQ(m_menu.MeasureItem(*m_menu.RecordOf(m_menu.ActionAt(1)), fm).height(), 13);
  // Measured in the menu's font even where the bold item font is drawn.
  g_language = 2;
  EXPECT_EQ(m_menu.MeasureItem(*copy, fm).width(), fm.horizontalAdvance(copy->text) + 66);
}

TEST_F(Menu, SlotTextsAndTheBoldFontOfVietnamese) {
  m_menu.LoadFromMenu(&m_menu);
  const int normal = InkWidth(0);
  const int vietOther = InkWidth(6);
  // The widths are not used; both items are drawn once before the texts in their records are
  // compared.
  InkWidth(4);
  InkWidth(5);
  EXPECT_EQ(m_menu.RecordOf(m_menu.ActionAt(4))->text, QStringLiteral("G55 origin"));
  EXPECT_EQ(m_menu.RecordOf(m_menu.ActionAt(5))->text, QStringLiteral("G55 origin"))
      << "32785 shows slot 3 like 32775";
  g_language = 2;
  // Bold letters run wider, so the same item must now leave more ink than in language 1.
  EXPECT_GT(InkWidth(0), normal) << "every item bold in Vietnamese";
  EXPECT_EQ(InkWidth(6), vietOther) << "the Vietnamese language item is bold in every language";
  // Guards the comparison above, which two empty drawings would also pass with -301 each.
  EXPECT_GT(vietOther, 0);
}

TEST_F(Menu, ArrowKeysMoveTheSelectionAndEnterSendsTheCommand) {
  m_menu.LoadFromMenu(&m_menu);
  std::vector<QString> path;
  // Set up before TrackPopupMenu, which returns only when the menu has closed; the keys are sent
  // while it is open.
  OnNextPopup([&](QWidget* popup) {
    ASSERT_EQ(popup, &m_menu);
    for (Qt::Key key :
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) {
      QTest::keyClick(popup, key);
      path.push_back(m_menu.activeAction() ? m_menu.activeAction()->text() : QString());
      // After the third Down the selection is on the checked item, which is the state saved as a
      // picture.
      if (path.size() == 3) SaveScreen(popup, QStringLiteral("ownerdrawmenu_lang1"));
    }
    QTest::keyClick(popup, Qt::Key_Return);
  });
  EXPECT_EQ(m_menu.TrackPopupMenu(0, 100, 100, m_owner.Ref()), 100u);
  const std::vector<QString> expected = {QStringLiteral("&Copy\tCtrl+C"),    QStringLiteral("Paste"),
                                         QStringLiteral("Show rapid moves"), QStringLiteral("Paste"),
                                         QStringLiteral("&Copy\tCtrl+C"),    QStringLiteral("Việt hay"),
                                         QStringLiteral("&Copy\tCtrl+C")};
  EXPECT_EQ(path, expected) << "the separator is skipped, the disabled item reachable, the ends wrap";
  // The command arrives through the event loop, so it may not be there yet when TrackPopupMenu
  // returns.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !m_commands.empty(); }));
  EXPECT_EQ(m_commands, std::vector<UINT>{100});

  // A disabled item does not run; Escape closes without a command.
  g_language = 2;
  OnNextPopup([&](QWidget* popup) {
    // Two Downs pass Copy and the separator and stop on the disabled Paste.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    SaveScreen(popup, QStringLiteral("ownerdrawmenu_lang2"));
    QTest::keyClick(popup, Qt::Key_Return);
    // Escape is sent only if Return on the disabled item has left the menu open.
    if (popup->isVisible()) QTest::keyClick(popup, Qt::Key_Escape);
  });
  EXPECT_EQ(m_menu.TrackPopupMenu(TPM_RETURNCMD, 100, 100, m_owner.Ref()), 0u);
  // Gives a wrongly sent command the chance to arrive; the count must still be the 1 from the
  // first round.
  QCoreApplication::processEvents();
  EXPECT_EQ(m_commands.size(), 1u);
}

}  // namespace
