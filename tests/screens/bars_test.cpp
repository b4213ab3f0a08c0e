// The bars of the main window on the simulated machine: the menu (its pages,
// enable rules, commands and keys), the tool bar's looks per run state, the
// tab bar's widening, the clock, the help and version screens, and pictures
// of the whole screen in every language.

#include <gtest/gtest.h>
#include "tests/testsupport/runstatenumbers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/framecommands.h"
#include "app/mainframe.h"
#include "app/pageswitch.h"
#include "app/splash.h"
#include "platform/ui/resources.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "tests/testsupport/bmpheader.h"
#include "common/langstr.h"
#include "common/ui/dlgcom.h"
#include "control/enablewords.h"
#include "control/globals.h"
#include "control/hotkeytable.h"
#include "driver/drv.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"
#include "screens/barlayout.h"
#include "screens/helpscreens.h"
#include "screens/titlebar.h"
#include "screens/softkeypad.h"
#include "simmachine/simmachine.h"
#include "view/viewstate.h"
#include "tests/app/simframefixture.h"
#include "tests/testsupport/keptlanguage.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/uitest.h"

namespace {

class Bars : public SimFrameFixture {
 protected:
  void SetUp() override { InstallMachine("\\硬盘2\\ProcessFile"); }
  void TearDown() override { RemoveFrameAndMachine(); }
  void Start(int language = 0) {
    ASSERT_NO_FATAL_FAILURE(KeepLanguageInDriver(language));
    StartDriverAndLanguage();
    ASSERT_EQ(g_language, language);
    ASSERT_NO_FATAL_FAILURE(CreateFrame());
    ActivateWithTimerStopped();
    frame->m_askConfirmation = [](int) { return false; };
    frame->m_runCtl.m_messageBox = [](int) {};
  }
  void EnterState(int state) {
    frame->m_runCtl.SetRunState(StateNo(state));
    frame->m_runCtl.m_bSimulationMode = state == RunState::Simulation;
    frame->m_runCtl.ShowRunState(StateNo(state), true);
    frame->m_wndMainToolBar->SetIndicatorState(state == RunState::Simulation);
    ProcessEventsUntil([] { return false; }, 5);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::activeModalWidget();
    if (!target) target = frame.get();
    QTest::keyClick(target, key, mods);
    ProcessEventsUntil([] { return false; }, 5);
  }
  CDlgMenuBar* Menu() { return frame->m_wndMenuBar; }
  CMenuCWnd* Panel() { return frame->m_wndMenuBar->MenuWindow(); }
};

// Each page's positions: their command, and whether they are enabled while
// idle (I), running (R) and simulating (S). The machine is a single-tool
// one without the multi-Z option.
TEST_F(Bars, MenuPagesEnableRulesAndCommands) {
  Start();
  struct Entry {
    int page, pos, command;
    bool idle, running, simulating;
  } entries[] = {
      {0, 0, 32834, true, true, true},      // reset: always (acts only when idle)
      {0, 1, 32835, true, false, false},    // start
      {0, 2, 32836, false, true, true},     // pause
      {0, 3, 32839, false, true, true},     // stop
      {0, 4, 32833, true, false, true},     // simulate
      {0, 6, 32797, true, false, false},    // advanced start
      {0, 9, 32918, true, true, true},      // array: always
      {0, 10, 205, true, true, true},       // program information: always
      {0, 13, 0, true, true, true},         // machine configuration popup
      {1, 0, 0, true, true, true},          // hand-wheel guide: always
      {1, 1, 32803, true, false, false},    // homing
      {1, 2, 32830, true, false, false},    // back to the work origin
      {1, 17, 32825, false, false, false},  // multi-tool Z: only on a multi-tool machine
      {2, 0, 32792, true, true, true},      // parameters (shown, edited only when idle)
      {3, 0, 32852, true, true, true},      // windows: always
      {3, 9, 32889, true, true, true},     {4, 3, 0, true, true, true},  // feed rate 50 %
      {5, 1, 32811, true, true, true},                                   // version
      {5, 7, 32899, true, true, true},                                   // shortcut keys
      {5, 10, 32941, true, true, true},                                  // network settings: always
  };
  const struct {
    int state;
    bool Entry::*expect;
    const char* name;
  } states[] = {{3, &Entry::idle, "idle"}, {1, &Entry::running, "running"}, {5, &Entry::simulating, "simulating"}};
  for (const auto& st : states) {
    EnterState(st.state);
    for (const Entry& e : entries) {
      Menu()->OpenMenuPage(e.page);
      EXPECT_EQ(Panel()->pages[e.page].enabled[e.pos] != 0, e.*st.expect)
          << st.name << " page " << e.page << " pos " << e.pos;
      EXPECT_EQ(CDlgMenuBar::CommandOf(e.page, e.pos), e.command) << e.page << "/" << e.pos;
    }
    Menu()->CloseMenu();
  }
  // Separators and the hidden tool marks are never enabled.
  EnterState(3);
  Menu()->OpenMenuPage(1);
  for (int pos : {3, 6, 11, 13, 14, 15, 16}) EXPECT_FALSE(Panel()->pages[1].enabled[pos]) << pos;
  EXPECT_EQ(Panel()->RowCount(), 18 - 3 - 4);
}

TEST_F(Bars, MenuKeysStayOnTheShownEntries) {
  Start(1);
  EnterState(3);
  Key(Qt::Key_O, Qt::AltModifier);
  ASSERT_TRUE(Menu()->IsMenuOpen());
  EXPECT_EQ(Panel()->Page(), 0);
  // Down runs through the enabled entries of the page and past its last
  // one back to the first; every entry reached is shown highlighted.
  std::vector<int> seen;
  for (int i = 0; i < 12; ++i) {
    Key(Qt::Key_Down);
    seen.push_back(Panel()->Current());
    EXPECT_FALSE(Panel()->HighlightRect().isNull());
    EXPECT_EQ(Panel()->HighlightRect(), Panel()->ItemRect(Panel()->Current()));
  }
  const std::vector<int> expect = {0, 1, 4, 6, 7, 8, 9, 10, 13, 0, 1, 4};
  EXPECT_EQ(seen, expect);
  SaveScreen(frame.get(), "menu_auto_keys_english");
  Key(Qt::Key_Up);
  EXPECT_EQ(Panel()->Current(), 1);
  Key(Qt::Key_Up);
  Key(Qt::Key_Up);
  EXPECT_EQ(Panel()->Current(), 0) << "Up on the first entry stays there";
  // Left and Right step the pages round.
  Key(Qt::Key_Left);
  EXPECT_EQ(Panel()->Page(), 5);
  Key(Qt::Key_Right);
  EXPECT_EQ(Panel()->Page(), 0);
  // Enter on a window entry runs it, hides the panel and gives the arrow
  // keys back.
  Key(Qt::Key_W, Qt::AltModifier);
  for (int i = 0; i < 6; ++i) Key(Qt::Key_Down);  // 0 1 2 3 5 6: program management
  EXPECT_EQ(Panel()->Current(), 6);
  Key(Qt::Key_Return);
  EXPECT_FALSE(Menu()->IsMenuOpen());
  EXPECT_FALSE(Panel()->isVisible());
  EXPECT_EQ(frame->m_wndTabBar->Tabs()->GetCurSel(), 1);
}

TEST_F(Bars, MenuClicksAndFeedRate) {
  Start();
  EnterState(3);
  // A click on a caption opens its page; the press on an entry runs the
  // entry under it.
  const QRect caption = Menu()->CaptionRect(4);
  QTest::mouseClick(Menu(), Qt::LeftButton, {}, caption.center());
  ASSERT_TRUE(Menu()->IsMenuOpen());
  EXPECT_EQ(Panel()->Page(), 4);
  SaveScreen(frame.get(), "menu_feed_rate");
  QTest::mouseClick(Panel(), Qt::LeftButton, {}, Panel()->ItemRect(3).center());
  EXPECT_FALSE(Menu()->IsMenuOpen());
  EXPECT_EQ(Menu()->FeedRatePercent(), 50);
  EXPECT_EQ(plat::GetDlgItemText(frame->m_wndAutoInfoBar, 1018), QStringLiteral("50%"));
  EXPECT_EQ(frame->m_wndAutoInfoBar->FeedOverride(), 50);
  EXPECT_TRUE(Panel()->pages[4].checked[3]);
  // The same entry again clears the marks and keeps the rate.
  Menu()->OpenMenuPage(4);
  QTest::mouseClick(Panel(), Qt::LeftButton, {}, Panel()->ItemRect(3).center());
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(Panel()->pages[4].checked[i]);
  EXPECT_EQ(Menu()->FeedRatePercent(), 50);

  // A press on a disabled entry keeps the menu open; a press elsewhere
  // closes it; one on the captions keeps it.
  EnterState(1);
  Menu()->OpenMenuPage(0);
  const QPoint start = Panel()->mapToGlobal(Panel()->ItemRect(1).center());
  Menu()->CloseMenuOnOutsideClick(start);
  QTest::mouseClick(Panel(), Qt::LeftButton, {}, Panel()->ItemRect(1).center());
  EXPECT_TRUE(Menu()->IsMenuOpen());
  Menu()->CloseMenuOnOutsideClick(Menu()->mapToGlobal(Menu()->CaptionRect(2).center()));
  EXPECT_TRUE(Menu()->IsMenuOpen());
  QTest::mouseClick(frame->m_wndClockBar, Qt::LeftButton, {}, QPoint(300, 10));
  EXPECT_FALSE(Menu()->IsMenuOpen());

  // A click on a caption opens its page unhighlighted; moving the mouse onto
  // another caption opens that page with its caption highlighted.
  QTest::mouseClick(Menu(), Qt::LeftButton, {}, Menu()->CaptionRect(0).center());
  ASSERT_TRUE(Menu()->IsMenuOpen());
  EXPECT_TRUE(Menu()->HighlightedCaption().isNull());
  QTest::mouseMove(Menu(), Menu()->CaptionRect(2).center());
  ProcessEventsUntil([this] { return Panel()->Page() == 2; }, 500);
  EXPECT_EQ(Panel()->Page(), 2);
  EXPECT_EQ(Menu()->HighlightedCaption(), Menu()->CaptionRect(2));
  Menu()->CloseMenu();
}

// The soft-keypad entry shows the on-screen keypad and then reads "hide";
// the keypad types into the field that has the focus, also in a dialog.
TEST_F(Bars, SoftKeypadTypesIntoTheFocusedField) {
  Start();
  EnterState(3);
  const QString show = QString::fromStdString(LangStr(40607)), hide = QString::fromStdString(LangStr(40608));
  Menu()->OpenMenuPage(5);
  ASSERT_TRUE(Panel()->pages[5].enabled[6]);
  EXPECT_EQ(CMenuCWnd::LabelOf(Panel()->pages[5].caption[6]), show);
  QTest::mouseClick(Panel(), Qt::LeftButton, {}, Panel()->ItemRect(6).center());
  EXPECT_FALSE(Menu()->IsMenuOpen());
  CSoftKeypad* keypad = Menu()->SoftKeypad();
  ASSERT_NE(keypad, nullptr);
  ASSERT_TRUE(keypad->isVisible());
  EXPECT_EQ(Panel()->pages[5].caption[6], hide);
  EXPECT_TRUE(frame->geometry().contains(keypad->geometry())) << "inside the screen";
  Menu()->OpenMenuPage(5);
  SaveScreen(frame.get(), "soft_keypad_entry");
  SaveScreen(keypad, "soft_keypad");

  class Field : public plat::CDialog {
   public:
    Field() { edit = new QLineEdit(this); }
    bool OnInitDialog() override {
      resize(300, 120);
      edit->setGeometry(20, 40, 200, 30);
      return true;
    }
    QLineEdit* edit;
  } dlg;
  QString typed;
  RunModal<Field>(dlg, [&](Field& d) {
    d.activateWindow();
    d.edit->setFocus();
    ProcessEventsUntil([&] { return QApplication::focusWidget() == d.edit; }, 2000);
    for (const char* key : {"1", "2", "\u2190", ".", "5"}) {
      QPushButton* b = keypad->Key(QString::fromUtf8(key));
      ASSERT_NE(b, nullptr) << key;
      QTest::mouseClick(b, Qt::LeftButton);
      ProcessEventsUntil([] { return false; }, 5);
    }
    typed = d.edit->text();
    EXPECT_EQ(QApplication::focusWidget(), d.edit) << "the keypad never takes the focus";
    d.OnCancel();
  });
  EXPECT_EQ(typed, QStringLiteral("1.5"));
  EXPECT_EQ(keypad->parentWidget(), frame.get()) << "back with the main window when the dialog closed";
  EXPECT_TRUE(keypad->isVisible());

  // The entry again hides it and reads "show" once more.
  Menu()->OpenMenuPage(5);
  QTest::mouseClick(Panel(), Qt::LeftButton, {}, Panel()->ItemRect(6).center());
  EXPECT_FALSE(keypad->isVisible());
  EXPECT_EQ(Panel()->pages[5].caption[6], show);
}

TEST_F(Bars, ToolBarLooksPerRunState) {
  Start();
  struct Case {
    int state;
    bool origin, measure, simulate, start, pause, resume, stop;
  } cases[] = {
      {3, true, true, true, true, false, true, false},
      {1, false, false, false, false, true, false, true},
      {5, false, false, true, false, true, false, true},
  };
  for (const Case& c : cases) {
    g_breakpointAvailable = 1;
    EnterState(c.state);
    const std::pair<int, bool> looks[] = {{1552, c.origin}, {1553, c.measure}, {1556, c.start},
                                          {1557, c.pause},  {1558, c.resume},  {1559, c.stop}};
    for (auto [id, on] : looks) {
      CHoverButton* b = frame->m_wndMainToolBar->Button(id);
      EXPECT_EQ(b->isEnabled(), on) << c.state << " " << id;
      EXPECT_EQ(b->State(), on ? 0 : 2) << c.state << " " << id;
    }
    // The simulate button is pressed while a simulation runs.
    EXPECT_EQ(frame->m_wndMainToolBar->Button(1554)->State(),
              c.state == RunState::Simulation ? 1 : (c.simulate ? 0 : 2));
    SaveScreen(frame->m_wndMainToolBar, QStringLiteral("toolbar_state_%1").arg(c.state));
  }
  // The simulation thread's indicator change reaches the bar on the UI thread.
  std::thread worker([this] { frame->m_wndMainToolBar->SetIndicatorState(false); });
  worker.join();
  ProcessEventsUntil([this] { return !frame->m_wndMainToolBar->IndicatorState(); }, 2000);
  EXPECT_FALSE(frame->m_wndMainToolBar->IndicatorState());
  // A caption tip under a button, in the main window.
  CHoverButton* start = frame->m_wndMainToolBar->Button(1556);
  QTest::mouseMove(start, QPoint(5, 5));
  ProcessEventsUntil([this] { return frame->m_wndMainToolBar->IsCaptionTipShown(); }, 500);
  frame->m_wndMainToolBar->ShowCaptionTip(start->mapTo(frame.get(), QPoint(0, start->height())), 4);
  EXPECT_EQ(frame->m_wndMainToolBar->CaptionTip()->Caption(), QString::fromStdString(LangStr(40006)));
  EXPECT_TRUE(frame->rect().contains(frame->m_wndMainToolBar->CaptionTip()->geometry()));
}

TEST_F(Bars, ScreenLayoutAndWidening) {
  Start();
  EXPECT_EQ(frame->size(), QSize(1024, 768));
  EXPECT_EQ(frame->m_wndTabBar->geometry().right() + 1, 683);
  EXPECT_EQ(frame->m_wndOperBar->geometry().left(), 683);
  EXPECT_EQ(frame->m_wndOperBar->geometry().right() + 1, 1024);
  EXPECT_EQ(frame->m_wndOperBar->geometry().bottom() + 1, 768);
  for (QWidget* bar : std::initializer_list<QWidget*>{frame->m_wndClockBar, frame->m_wndMenuBar,
                                                      frame->m_wndMainToolBar, frame->m_wndAutoInfoBar})
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(bar->geometry()));
  // The program list keeps clear of its page's button column, and inside
  // the page, in every layout.
  auto listClearOfButtons = [&](const char* layout) {
    QWidget* page = frame->m_dlgFileManage;
    QWidget* list = plat::GetDlgItem(page, 1051);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(page->rect().contains(list->geometry())) << layout;
    int buttons = 0;
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
      if (b->parentWidget() != page) continue;
      ++buttons;
      EXPECT_FALSE(list->geometry().intersects(b->geometry())) << layout << " button " << plat::GetDlgCtrlID(b);
    }
    EXPECT_GE(buttons, 8) << layout;
  };
  listClearOfButtons("normal");
  QPushButton* expand = frame->m_wndTabBar->ExpandButton();
  QTest::mouseClick(expand, Qt::LeftButton);
  listClearOfButtons("widened");
  EXPECT_EQ(expand->text(), QStringLiteral("<<"));
  EXPECT_EQ(frame->m_wndTabBar->geometry().right() + 1, 1024);
  EXPECT_FALSE(frame->m_wndOperBar->isVisible());
  EXPECT_EQ(g_viewEnlarged, 1);
  EXPECT_EQ(expand->geometry().left(), 1000);
  const QRect t = frame->m_wndTabBar->Tabs()->rect();
  EXPECT_EQ(frame->m_dlgView->geometry().topLeft(), QPoint(31, 27));
  EXPECT_EQ(frame->m_dlgView->geometry().right(), t.right() - 2);
  SaveScreen(frame.get(), "screen_widened");
  QTest::mouseClick(expand, Qt::LeftButton);
  EXPECT_EQ(expand->text(), QStringLiteral(">>"));
  EXPECT_EQ(frame->m_wndTabBar->geometry().right() + 1, 683);
  EXPECT_TRUE(frame->m_wndOperBar->isVisible());
  EXPECT_EQ(expand->geometry().left(), 657);
  listClearOfButtons("folded");
  SelectWindowPage(1, frame.get());
  SaveScreen(frame.get(), "screen_folded_program_files");
  SelectWindowPage(0, frame.get());
  // Folding back by the J key puts the pages a few pixels higher.
  QTest::mouseClick(expand, Qt::LeftButton);
  frame->m_wndTabBar->RestoreNormalLayout();
  EXPECT_EQ(frame->m_dlgView->geometry().top(), 23);
  EXPECT_EQ(frame->m_dlgLogList->geometry().top(), 24);
  EXPECT_EQ(g_viewEnlarged, 0);
}

TEST_F(Bars, ClockRunsOnTheBarTimer) {
  Start();
  CDlgTitleBar* bar = frame->m_wndClockBar;
  EXPECT_TRUE(bar->Msg().HasTimer(1));
  const QDateTime at(QDate(2025, 3, 7), QTime(9, 5, 3));
  plat::ManualClock wall(static_cast<uint64_t>(at.toMSecsSinceEpoch()));
  bar->SetClock(&wall);
  int networkTicks = 0;
  bar->SetNetworkTick([&] { ++networkTicks; });
  bar->Msg().Dispatch(WM_TIMER, 1, 0);
  EXPECT_EQ(bar->ClockText(), QStringLiteral("09:05:03   07-03-2025"));
  EXPECT_EQ(bar->ClockStatic()->text(), bar->ClockText());
  for (int i = 0; i < 10; ++i) {
    wall.Advance(100);
    bar->Msg().Dispatch(WM_TIMER, 1, 0);
  }
  EXPECT_EQ(bar->ClockText(), QStringLiteral("09:05:04   07-03-2025"));
  EXPECT_EQ(networkTicks, 11);
  EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(bar->ClockStatic()->geometry().translated(bar->pos())));
  bar->SetClock(nullptr);
}

// Without the maker's picture the title bar names the program in the
// screen's language, the whole name inside the picture.
TEST_F(Bars, TheBuiltInTitleIsInTheScreensLanguage) {
  std::vector<QImage> titles;
  for (int language = 0; language < 5; ++language) {
    g_language = language;
    CDlgTitleBar bar(nullptr);
    bar.resize(1024, 40);
    titles.push_back(bar.grab().toImage().copy(0, 0, 305, 28));
    SaveScreen(&bar, QStringLiteral("title_lang%1").arg(language));
    const QImage picture = plat::LoadBitmap(192 + language);
    ASSERT_EQ(picture.size(), QSize(300, 20)) << language;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = picture.width() - 3; x < picture.width(); ++x)
        EXPECT_EQ(qAlpha(picture.pixel(x, y)), 0) << "the name runs to the picture's edge in language " << language;
  }
  g_language = 0;
  for (int a = 0; a < 5; ++a)
    for (int b = a + 1; b < 5; ++b) EXPECT_NE(titles[a], titles[b]) << a << " and " << b;
}

// The maker's title picture: read when it appears, not again on the
// repaints after, read again when the file changes or a new one is stored,
// and the built-in title is back once the file is gone or does not decode.
// A stored picture larger than the screen is never decoded: the title bar
// keeps its built-in title and the splash its own picture and size.
TEST_F(Bars, PicturesLargerThanTheScreenAreNotDecoded) {
  CDlgTitleBar bar(nullptr);
  bar.resize(1024, 40);
  auto paint = [&] { return bar.grab().toImage(); };
  const QImage builtIn = paint();
  // The program gives the splash its built-in picture at start.
  if (plat::LoadBitmap(190).isNull()) plat::RegisterBitmap(190, DrawStartupPicture());
  const QImage splashPicture = plat::LoadBitmap(190);
  const std::string start = GetDataRoot() + "VarnholtStart.bmp";
  const struct {
    int width, height;
    bool shown;
  } cases[] = {{5600, 5600, false}, {1025, 30, false}, {60, 769, false}, {60, 30, true}};
  const int splashWas = g_splashEnabled;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    ASSERT_TRUE(plat::WriteFileAtomic(GetTitleBitmapPath(), SmallBmpDeclaring(c.width, c.height)));
    ASSERT_TRUE(plat::WriteFileAtomic(start, SmallBmpDeclaring(c.width, c.height)));
    bar.InvalidateTitle();
    EXPECT_EQ(paint() != builtIn, c.shown);
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(nullptr);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), c.shown ? QSize(c.width, c.height) : splashPicture.size());
    if (c.shown) SaveScreen(splash, "splash_stored_picture");
    // A key press closes it, as at start.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    CSplashWnd::PreTranslateAppMessage(&key);
    ProcessEventsUntil([] { return CSplashWnd::Current() == nullptr; }, 1000);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    g_splashEnabled = splashWas;
  }
  plat::DeleteFile(GetTitleBitmapPath());
  plat::DeleteFile(start);
}

TEST_F(Bars, TheTitlePictureIsReadOnlyWhenItsFileChanges) {
  CDlgTitleBar bar(nullptr);
  bar.resize(1024, 40);
  const std::string path = GetTitleBitmapPath();
  const QPoint inside(3 + 10, 4 + 10);  // a point of a stored picture
  auto paint = [&] { return bar.grab().toImage(); };
  auto store = [&](QColor color, int width) {
    QImage picture(width, 30, QImage::Format_RGB32);
    picture.fill(color);
    const QString host = QString::fromStdString(root.host(path) + ".new");
    ASSERT_TRUE(picture.save(host, "BMP"));
    std::filesystem::rename(host.toStdString(), root.host(path));
  };
  const QImage builtIn = paint();
  EXPECT_EQ(bar.TitleDecodes(), 0);

  store(Qt::red, 60);
  EXPECT_EQ(paint().pixelColor(inside), QColor(Qt::red));
  for (int i = 0; i < 5; ++i) paint();
  EXPECT_EQ(bar.TitleDecodes(), 1) << "repaints use the picture already read";

  // Another picture of the same size, stored in the same second: the store
  // asks the bar to show it, which reads it again.
  store(Qt::blue, 60);
  bar.InvalidateTitle();
  EXPECT_EQ(paint().pixelColor(inside), QColor(Qt::blue));
  // One of another size is seen without being asked.
  store(Qt::green, 80);
  EXPECT_EQ(paint().pixelColor(inside), QColor(Qt::green));
  paint();
  EXPECT_EQ(bar.TitleDecodes(), 3);
  SaveScreen(&bar, "titlebar_stored_picture");

  plat::DeleteFile(path);
  EXPECT_EQ(paint(), builtIn) << "no file: the built-in title";
  // A file that does not decode: the built-in title, and the file is not
  // read again on every repaint.
  ASSERT_TRUE(plat::WriteFileAtomic(path, std::string_view("BM not a picture")));
  EXPECT_EQ(paint(), builtIn);
  paint();
  EXPECT_EQ(bar.TitleDecodes(), 4);
  store(Qt::red, 60);
  EXPECT_EQ(paint().pixelColor(inside), QColor(Qt::red));
  EXPECT_EQ(bar.TitleDecodes(), 5);
}

TEST_F(Bars, HelpAndVersionScreensInEveryLanguage) {
  for (int language = 0; language < 5; ++language) {
    g_language = language;
    EXPECT_TRUE(CQuickKeyForm::GetKeyText(CQuickKeyForm::kRows - 1)
                    .startsWith(QString::fromUtf8(std::vector<const char*>{"回工件原点", "Return", "Về gốc",
                                                                           "回工件原點", "Возврат"}[language])))
        << language;
    EXPECT_TRUE(CQuickKeyForm::GetKeyText(0).endsWith(QStringLiteral("Shift+Tab"))) << language;
    // The keys as they work: Alt+F4 the U-disk files, Alt+4 the log, Alt+5 the I/O state.
    EXPECT_TRUE(CQuickKeyForm::GetKeyText(41).endsWith(QStringLiteral("\tAlt+F4")));
    EXPECT_TRUE(CQuickKeyForm::GetKeyText(41).contains(QString::fromStdString(LangStr(40017)).left(1)) ||
                language != 0);
    EXPECT_TRUE(CQuickKeyForm::GetKeyText(36).endsWith(QStringLiteral("\tAlt+4")));
    EXPECT_TRUE(CQuickKeyForm::GetKeyText(35).endsWith(QStringLiteral("\tAlt+5")));
    for (int row = 0; row < CQuickKeyForm::kRows; ++row) {
      const QString t = CQuickKeyForm::GetKeyText(row);
      EXPECT_EQ(t.isEmpty(), row == 8 || row == 15 || row == 20 || row == 28 || row == 34 || row == 40 ||
                                 row == 45 || row == 48 || row == 51)
          << language << " row " << row;
      // A function key with a modifier is one of the frame's hot keys:
      // the guide teaches no key that does nothing.
      const QString key = t.section(QLatin1Char('\t'), 1);
      const QRegularExpression fkey(QStringLiteral("^(Ctrl\\+)?(Shift\\+)?F(\\d+)$"));
      if (const QRegularExpressionMatch m = fkey.match(key);
          m.hasMatch() && (m.hasCaptured(1) || m.hasCaptured(2))) {
        const UINT mods = (m.hasCaptured(1) ? MOD_CONTROL : 0) | (m.hasCaptured(2) ? MOD_SHIFT : 0);
        const UINT vk = VK_F1 + m.captured(3).toUInt() - 1;
        const auto table = HotKeyTable();
        EXPECT_TRUE(std::any_of(table.begin(), table.end(), [&](const HotKeyDef& h) {
          return h.modifiers == mods && h.vk == vk;
        })) << key.toStdString();
      }
      EXPECT_FALSE(key == QStringLiteral("Shift+F7") || key == QStringLiteral("Ctrl+I")) << key.toStdString();
    }
  }
  g_language = 7;
  EXPECT_TRUE(CQuickKeyForm::GetKeyText(10).isEmpty());
  g_language = 0;

  DrvVersionBlock v{};
  v.versionA = 3;
  v.versionB = 7;
  v.versionD = static_cast<uint32_t>(-12);
  v.versionC = 5;
  v.day = 3;
  v.month = 12;
  v.year = 2016;
  EXPECT_EQ(CDlgVersionInfo::VersionText(v), QStringLiteral("\tVK3-TN7 -12\n\tVK410-TR05 20161203\n"));
  v.versionC = 12;
  EXPECT_TRUE(CDlgVersionInfo::VersionText(v).contains(QStringLiteral("TR12 ")));
  EXPECT_EQ(CDlgVersionInfo::VersionText(DrvVersionBlock{}), QStringLiteral("\tVK0-TN0 0\n\tVK410-TR00 0\n"));

  // The screens themselves, in each language, with the manual from the
  // data root in the panel's code page.
  const std::string manual = plat::Utf8ToAnsi("简易操作说明\r\n第二行\r\n");
  ASSERT_TRUE(plat::WriteFileAtomic(GetDataRoot() + "BriefOptManual.txt", manual));
  for (int language = 0; language < 5; ++language) {
    g_language = language;
    CQuickKeyForm keys;
    RunModal<CQuickKeyForm>(keys, [&](CQuickKeyForm& d) {
      EXPECT_EQ(d.List()->rowCount(), CQuickKeyForm::kRows);
      EXPECT_EQ(d.List()->item(0, 1)->text(), QStringLiteral("F7"));
      SaveScreen(&d, QStringLiteral("help_keys_%1").arg(language));
      OnNextModal([&](QWidget* w) {
        auto* m = dynamic_cast<CDlgBriefManual*>(w);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->ManualText(), QStringLiteral("简易操作说明\n第二行\n"));
        SaveScreen(w, QStringLiteral("help_manual_%1").arg(language));
        m->OnCancel();
      });
      QTest::mouseClick(d.ManualButton(), Qt::LeftButton);
      d.OnCancel();
    });
    CDlgVersionInfo version;
    RunModal<CDlgVersionInfo>(version, [&](CDlgVersionInfo& d) {
      EXPECT_EQ(plat::GetDlgItemText(&d, 1453), QString::fromStdString(LangStr(40610)));
      SaveScreen(&d, QStringLiteral("version_%1").arg(language));
      d.OnCancel();
    });
  }
  g_language = 0;
  // No manual file: an empty text.
  plat::DeleteFile(GetDataRoot() + "BriefOptManual.txt");
  CDlgBriefManual empty;
  RunModal<CDlgBriefManual>(empty, [](CDlgBriefManual& d) {
    EXPECT_TRUE(d.ManualText().isEmpty());
    d.OnCancel();
  });
}

TEST_F(Bars, WholeScreenInEveryLanguage) {
  static const char* const kNames[5] = {"zh_CN", "en", "vi", "zh_TW", "ru"};
  for (int language = 0; language < 5; ++language) {
    Start(language);
    EnterState(3);
    ShowStatusMessage(QString::fromStdString(LangStr(40269)), 0, 1, frame.get());
    SaveScreen(frame.get(), QStringLiteral("screen_%1").arg(kNames[language]));
    // Every caption fits the menu bar, and every menu page fits the screen.
    const QRect last = frame->m_wndMenuBar->CaptionRect(frame->m_wndMenuBar->PageCount() - 1);
    EXPECT_LT(last.right(), screen::GotoBarLeft(language) - 3) << language;
    for (int page = 0; page < 6; ++page) {
      frame->m_wndMenuBar->OpenMenuPage(page);
      EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(Panel()->geometry())) << language << " page " << page;
      const QFontMetrics fm(Panel()->MenuFont());
      for (int pos = 0; pos < Panel()->itemCount[page]; ++pos) {
        const QRect r = Panel()->ItemRect(pos);
        if (r.height() <= 1) continue;
        EXPECT_LE(fm.horizontalAdvance(CMenuCWnd::LabelOf(Panel()->pages[page].caption[pos])) + 20, r.right())
            << language << " page " << page << " pos " << pos;
      }
      if (page == 0 || page == 5)
        SaveScreen(frame.get(), QStringLiteral("screen_%1_menu%2").arg(kNames[language]).arg(page));
    }
    frame->m_wndMenuBar->CloseMenu();
    frame.reset();
    DrvClose();
  }
}

}  // namespace
