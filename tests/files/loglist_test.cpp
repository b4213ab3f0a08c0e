/*
 * Drives the log page with simulated clicks, keys and popup choices, and checks the rows, filter
 * and file that result. The fixture builds the page over the log that LogTest prepares. A reported
 * event reaches the list through a refresh on the event loop, so tests let events run before they
 * read rows. Popup commands are also posted, and their effect is awaited in the same way.
 */
#include "files/loglist.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "common/ui/dlgcom.h"
#include "common/ui/dlgmessage.h"
#include "platform/ui/controls.h"
#include "tests/files/logfixture.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/uitest.h"

namespace {

class LogPage : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    CreateUiFont();
    g_dialogOpen = 0;
    page = std::make_unique<CDlgLogList>(log, nullptr);
    // The check reads inView when it is called, so a test can move the page out of view after
    // SetUp.
    page->SetInViewCheck([this] { return inView; });
    page->Create(&host);
    host.resize(570, 426);
    page->resize(570, 426);
    host.show();
    page->show();
  }
  void TearDown() override {
    // The page goes first, while the log, the language and the data root it was built with are
    // still in place.
    page.reset();
    LogTest::TearDown();
  }

  // The texts of the list's items, top to bottom, as the list asks for them.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    QAbstractItemModel* m = page->LogList()->model();
    for (int i = 0; i < m->rowCount(); ++i) out.push_back(m->index(i, 1).data().toString().toStdString());
    return out;
  }
  // Reports an event and lets the UI thread run the refresh it asks for.
  void ReportAndShow(int code) {
    Report(log, code);
    // On a timeout the assertion leaves only this helper; the calling test records the failure and
    // carries on.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !page->FromMemory(); }));
  }
  // Picks an item of the list's popup by command id, as the operator does.
  void ChooseFromPopup(UINT id) {
    bool chosen = false;
    // The handler has to be set before the right click, because it runs during that click: chosen
    // is checked straight after it.
    OnNextPopup([&](QWidget* w) {
      auto* menu = static_cast<QMenu*>(w);
      for (QAction* a : menu->actions()) {
        if (plat::CMenu::CommandId(a) != id) continue;
        chosen = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
      }
    });
    // The old values are taken before the click so that the wait below can see a change. The
    // helper therefore suits commands that alter the filter or the this-run mark, not the clear
    // command.
    const int filter = page->LogList()->Filter();
    const bool thisRun = page->LogList()->IsThisRunOnly();
    QTest::mouseClick(page->LogList()->viewport(), Qt::RightButton, {}, QPoint(40, 40));
    EXPECT_TRUE(chosen);
    // The command reaches the list as a posted message.
    ProcessEventsUntil(
        [&] { return page->LogList()->Filter() != filter || page->LogList()->IsThisRunOnly() != thisRun; });
  }

  bool inView = true;
  QWidget host;  // the lower window's page area
  std::unique_ptr<CDlgLogList> page;
};

TEST_F(LogPage, ShowsNewestFirstAndKeepsTheChosenFilter) {
  programPath = "\\硬盘2\\ProcessFile\\a.nc";
  for (int code : {1, 22, 105}) ReportAndShow(code);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"错误:第0行 出现同组不兼容G指令!", "急停!", "a.nc自动加工开始!"}));
  EXPECT_EQ(page->RowCount(), 3);
  // Row 0 is code 105, the last one reported, and carries the error image 2; row 2 is code 1, an
  // information event with image 0.
  EXPECT_EQ(page->CellImage(0), 2);
  EXPECT_EQ(page->CellImage(2), 0);
  EXPECT_EQ(page->CellText(2, 0), QStringLiteral("\t2026-03-04  05:06:07"));
  SaveScreen(page.get(), "log_page");

  // Information hidden: the choice holds for the refresh a new event asks
  // for and for the next selection of the page.
  ChooseFromPopup(CLogListCtrl::kInfoId[0]);
  // The filter is a decimal number with one digit per kind: hundreds for errors, tens for
  // warnings, units for information. Hiding information turns 111 into 110, which leaves codes 105
  // and 22.
  EXPECT_EQ(page->LogList()->Filter(), 110);
  EXPECT_EQ(Shown().size(), 2u);
  ReportAndShow(7);
  EXPECT_EQ(Shown().size(), 2u) << "the new information event stays hidden";
  ReportAndShow(20);
  EXPECT_EQ(Shown().front(), "仿真完成!");
  page->RefreshList(200, page->LogList()->Filter());
  EXPECT_EQ(Shown().size(), 3u);

  // Hiding warnings as well turns 110 into 100, so 22 and 20 go and only the error 105 stays.
  // Choosing information again sets its digit back, giving 101.
  ChooseFromPopup(CLogListCtrl::kWarningId[0]);
  EXPECT_EQ(page->LogList()->Filter(), 100);
  EXPECT_EQ(Shown(), std::vector<std::string>{"错误:第0行 出现同组不兼容G指令!"});
  ChooseFromPopup(CLogListCtrl::kInfoId[0]);
  EXPECT_EQ(page->LogList()->Filter(), 101);
}

TEST_F(LogPage, OutOfViewTheListStaysEmpty) {
  inView = false;
  Report(log, 22);
  ASSERT_TRUE(ProcessEventsUntil([this] { return !page->FromMemory(); }));
  EXPECT_EQ(page->RowCount(), 0);
  EXPECT_EQ(page->LogList()->GetItemCount(), 0);
  // Changing inView does not refresh anything by itself, so the explicit refresh is what brings up
  // the event reported while out of view.
  inView = true;
  page->RefreshList(200, 111);
  EXPECT_EQ(Shown(), std::vector<std::string>{"急停!"});
}

TEST_F(LogPage, ThisRunOnlyShowsTheMemoryListAndTwiceTheFileAgain) {
  {
    CSysLog earlierRun;
    UseLog(earlierRun);
    // The event goes only into the file, through a second log object, so the memory list of this
    // run's log never holds it. That difference separates the two views: two rows from the file,
    // one from memory.
    earlierRun.AppendToLogFile(260, 0);
  }
  ReportAndShow(22);
  page->RefreshList(200, 111);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"急停!", "主轴报警!"})) << "the file holds both runs";
  ChooseFromPopup(CLogListCtrl::kThisRunId[0]);
  EXPECT_TRUE(page->LogList()->IsThisRunOnly());
  EXPECT_EQ(Shown(), std::vector<std::string>{"急停!"});
  ChooseFromPopup(CLogListCtrl::kThisRunId[0]);
  EXPECT_FALSE(page->LogList()->IsThisRunOnly());
  EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(LogPage, ClearAsksAndOnOkEmptiesEverything) {
  ReportAndShow(22);
  log.Flush();
  ASSERT_TRUE(plat::FileExists(GetLogPath()));
  // Cancel is tried first because it must leave the file and the event in place; the same event
  // then serves for the OK pass.
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    bool asked = false;
    // The question is answered inside OnClearLogs, so the handler is set beforehand and asked can
    // be checked as soon as the call returns.
    OnNextModal([&](QWidget* w) {
      asked = true;
      EXPECT_EQ(plat::GetDlgItemText(w, kMessageTextId), QString::fromStdString(LangStr(40232)));
      SaveScreen(w, "log_clear_question");
      static_cast<QPushButton*>(plat::GetDlgItem(w, confirm ? kMessageOkId : kMessageCancelId))->click();
    });
    page->LogList()->OnClearLogs();
    EXPECT_TRUE(asked);
    EXPECT_EQ(plat::FileExists(GetLogPath()), !confirm);
    EXPECT_EQ(log.Events().size(), confirm ? 0u : 1u);
    EXPECT_EQ(page->LogList()->GetItemCount(), confirm ? 0 : 1);
  }
  ReportAndShow(2);
  log.Flush();
  // A single record shows that the earlier event 22 did not come back with the new file.
  EXPECT_EQ(FileRecords().size(), 1u) << "the next event starts a new file";
}

TEST_F(LogPage, PopupItemsBehaveAlikeInEveryLanguage) {
  struct Case {
    int language;
    int ids;  // which column of ids the language uses
    const char* clearText;
  };
  const Case cases[] = {{0, 0, "清除日志(&C)"},
                        {1, 1, "Clear Logs(&C)"},
                        {2, 0, "Xóa thư mục(&C)"},
                        {3, 0, "清除日誌(&C)"},
                        {4, 0, "Очис-ть журн(&C)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    g_language = c.language;
    // The page is rebuilt under the new language. The new one is constructed before the assignment
    // destroys the old, so two pages briefly share the log, and the menu pointer must be fetched
    // again in every pass.
    page = std::make_unique<CDlgLogList>(log, nullptr);
    page->SetInViewCheck([] { return true; });
    page->Create(&host);
    page->resize(570, 426);
    page->show();
    plat::CMenu* menu = page->LogList()->PopupMenu();
    ASSERT_EQ(menu->GetMenuItemCount(), 7);
    EXPECT_EQ(menu->GetMenuString(0).toStdString(), c.clearText);
    EXPECT_EQ(menu->GetMenuItemID(0), CLogListCtrl::kClearId[c.ids]);
    EXPECT_EQ(menu->GetMenuState(2) & MF_CHECKED, 0u) << "this run only starts unmarked";
    for (int pos : {4, 5, 6}) EXPECT_NE(menu->GetMenuState(pos) & MF_CHECKED, 0u);
    ChooseFromPopup(CLogListCtrl::kErrorId[c.ids]);
    // 11 is 011: the error digit is cleared and the mark at position 6 goes with it. Choosing the
    // item again restores 111.
    EXPECT_EQ(page->LogList()->Filter(), 11);
    EXPECT_EQ(menu->GetMenuState(6) & MF_CHECKED, 0u);
    ChooseFromPopup(CLogListCtrl::kErrorId[c.ids]);
    EXPECT_EQ(page->LogList()->Filter(), 111);
    if (c.language == 2) {
      // This popup is opened only for its picture, and the handler closes it without choosing a
      // command.
      OnNextPopup([](QWidget* w) {
        SaveScreen(w, "log_popup_vi");
        w->close();
      });
      QTest::mouseClick(page->LogList()->viewport(), Qt::RightButton, {}, QPoint(40, 40));
    }
  }
}

TEST_F(LogPage, EnterIsTakenAndJSelectsManualMode) {
  int manual = 0;
  page->SetManualKeyHandler([&] { ++manual; });
  page->LogList()->setFocus();
  QTest::keyClick(page->LogList(), Qt::Key_Return);
  QTest::keyClick(page.get(), Qt::Key_Enter);
  EXPECT_TRUE(page->isVisible()) << "Enter never closes the page";
  QTest::keyClick(page->LogList(), Qt::Key_J);
  EXPECT_EQ(manual, 1);
  // The count stays at 1 from the plain J, so the handler was not called a second time.
  QTest::keyClick(page->LogList(), Qt::Key_J, Qt::AltModifier);
  EXPECT_EQ(manual, 1) << "with Alt the key goes on unhandled";
}

TEST_F(LogPage, LayoutOfTheTemplate) {
  const QRect list = page->LogList()->geometry();
  // The pixels fit 1.5 per horizontal and 1.625 per vertical unit, rounded: 5 gives 7.5, so 8, and
  // 252 gives 409.5, so 410.
  EXPECT_EQ(list, QRect(8, 11, 548, 410));  // (5, 7) 365 x 252 dialog units
  EXPECT_EQ(page->LogList()->header()->sectionSize(0), 180);
  EXPECT_EQ(page->LogList()->header()->sectionSize(1), 455);
  EXPECT_EQ(page->LogList()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("时间"));
  EXPECT_EQ(plat::GetDlgCtrlID(page->LogList()), 1050);
}

}  // namespace
