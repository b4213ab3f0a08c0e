// The program-file page on the simulated machine: what an operator does on
// it (select, Load, Enter, double click, Backspace, Unload) and what the
// frame shows afterwards.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "control/globals.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgmessage.h"
#include "common/ui/ownerdrawmenu.h"
#include "files/dlgfilemanage.h"
#include "files/dlgimportfile.h"
#include "files/dlgrename.h"
#include "files/usbfilelist.h"
#include "params/ui/dlgpassword.h"
#include "files/usbfilemanager.h"
#include "files/writenames.h"
#include "files/progfilelist.h"
#include "platform/system/files.h"
#include "platform/ui/menu.h"
#include "app/pageswitch.h"
#include "screens/dlgarray.h"
#include "tests/app/runfixture.h"
#include "tests/files/fileopshost.h"
#include "tests/files/renameloop.h"
#include "tests/testsupport/textfit.h"

namespace {

const char kProgram[] = "G0 X1 Y1\nG1 X5 F600\nG1 Y5\nM30\n";

class FilePage : public RunFrame {
 public:
  void SetUp() override {
    RunFrame::SetUp();
    Start();
    frame->resize(1024, 768);  // the panel's screen
    frame->m_strProgramPath.clear();
    folder = frame->m_progFiles.CurrentFolder();
    plat::CreateDirectories(folder + "子目录");
    Write(folder + "job.nc");
    Write(folder + "子目录\\inner.nc");
    Write(folder + "notes.txt");
    SelectWindowPage(1, frame.get());
    ProcessEventsUntil([] { return false; }, 20);
  }
  void Write(const std::string& cePath) { std::ofstream(root.host(cePath), std::ios::binary) << kProgram; }
  CDlgFileManage* Page() { return frame->m_dlgFileManage; }
  CProgFileList* List() { return Page()->FileList(); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const FileRow& r : List()->Rows()) names.push_back(r.name);
    return names;
  }
  void Select(const std::string& name) {
    const int row = List()->FindRow(name);
    ASSERT_GE(row, 0) << name;
    List()->SelectOnly(row);
  }
  void Key(int key) { QTest::keyClick(List(), static_cast<Qt::Key>(key)); }
  QPushButton* Button(int id) { return plat::GetDlgItemAs<QPushButton>(Page(), id); }
  // Runs `act`, answering the message box it shows; returns the box's text.
  QString BoxText(const std::function<void()>& act) {
    QString text;
    OnNextModal([&](QWidget* w) {
      text = plat::GetDlgItemText(w, kMsgBoxTextId);
      QMetaObject::invokeMethod(w, "reject");
    });
    act();
    return text;
  }
  int64_t RecordSize() { return plat::GetFileSize(GetCurrentFileRecordPath()); }

  std::string folder;
};

TEST_F(FilePage, ListsFoldersAtTheTopAndProgramFilesWithTheirTypeOnly) {
  const std::vector<std::string> names = Names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "子目录");
  EXPECT_EQ(std::count(names.begin(), names.end(), "notes.txt"), 0);
  EXPECT_EQ(List()->Row(List()->FindRow("job.nc")).image, 2);
  EXPECT_EQ(List()->Row(0).image, 0);
  EXPECT_EQ(List()->SelectedRows(), std::vector<int>{0});
  EXPECT_FALSE(plat::GetDlgItemText(Page(), 1416).isEmpty());
}

// Each way of loading from the page ends the same way: the program is loaded
// and recorded for the next start, the marker is idle again, and the screen
// shows manual mode and the toolpath.
TEST_F(FilePage, LoadButtonEnterAndDoubleClickLoadTheSelectedProgram) {
  struct Case {
    const char* how;
    std::function<void(FilePage&)> load;
  } cases[] = {
      {"button", [](FilePage& t) { t.Button(1056)->click(); }},
      {"enter", [](FilePage& t) { t.Key(Qt::Key_Return); }},
      {"double click",
       [](FilePage& t) {
         QListWidgetItem* item = t.List()->item(t.List()->FindRow("job.nc"));
         const QPoint at = t.List()->visualItemRect(item).center();
         QTest::mouseClick(t.List()->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(t.List()->viewport(), Qt::LeftButton, {}, at);
       }},
  };
  for (const Case& c : cases) {
    frame->m_strProgramPath.clear();
    plat::DeleteFile(GetCurrentFileRecordPath());
    SelectModePage(0, frame.get());
    SelectWindowPage(1, frame.get());
    ProcessEventsUntil([] { return false; }, 20);
    Select("job.nc");
    c.load(*this);
    EXPECT_EQ(frame->m_strProgramPath, folder + "job.nc") << c.how;
    EXPECT_EQ(RecordSize(), 211) << c.how;
    EXPECT_EQ(g_importAndLoadPending, -1) << c.how;
    EXPECT_EQ(frame->m_wndOperBar->Tabs()->GetCurSel(), 1) << c.how;
    EXPECT_EQ(frame->m_wndTabBar->Tabs()->GetCurSel(), 0) << c.how;
    EXPECT_TRUE(Page()->isHidden()) << c.how;
  }
}

TEST_F(FilePage, EnterOpensAFolderAndLoadsFromItBackspaceGoesUpButNotAboveTheProgramFolder) {
  Select("子目录");
  Key(Qt::Key_Return);
  EXPECT_EQ(frame->m_progFiles.CurrentFolder(), folder + "子目录\\");
  EXPECT_EQ(Names(), std::vector<std::string>{"inner.nc"});
  SaveScreen(Page(), "filepage_subfolder");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(frame->m_progFiles.CurrentFolder(), folder);
  EXPECT_EQ(Names().front(), "子目录");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(frame->m_progFiles.CurrentFolder(), folder);
  EXPECT_TRUE(Page()->isVisible());  // Enter and Backspace never close the page

  Select("子目录");
  Key(Qt::Key_Return);
  Select("inner.nc");
  Key(Qt::Key_Return);
  EXPECT_EQ(frame->m_strProgramPath, folder + "子目录\\inner.nc");
  // The back button works like Backspace.
  SelectWindowPage(1, frame.get());
  Button(1562)->click();
  EXPECT_EQ(frame->m_progFiles.CurrentFolder(), folder);
}

TEST_F(FilePage, LoadIsRefusedWhileAnImportAndLoadRunsAndWithoutASelection) {
  Select("job.nc");
  g_importAndLoadPending = 0;
  EXPECT_EQ(BoxText([&] { Button(1056)->click(); }), Text(40578));
  EXPECT_TRUE(frame->m_strProgramPath.empty());
  EXPECT_EQ(g_importAndLoadPending, 0);

  g_importAndLoadPending = -1;
  List()->clearSelection();
  EXPECT_EQ(BoxText([&] { Button(1056)->click(); }), Text(40318));
  EXPECT_TRUE(frame->m_strProgramPath.empty());
  EXPECT_EQ(g_importAndLoadPending, -1);
}

// A load whose record cannot be written keeps the program loaded, says so on
// the status line and leaves the marker idle (imports stay possible).
TEST_F(FilePage, ALoadThatCannotRecordItselfDoesNotLeaveTheMarkerStuck) {
  plat::CreateDirectories(GetCurrentFileRecordPath());  // a folder where the record goes
  Select("job.nc");
  Button(1056)->click();
  EXPECT_EQ(frame->m_strProgramPath, folder + "job.nc");
  EXPECT_EQ(g_importAndLoadPending, -1);
  EXPECT_EQ(Message(), Text(40236));
  EXPECT_TRUE(Page()->isVisible());
}

// The old program's break line goes with every load, whether its record
// for the next start can be written or not: a resume from the breakpoint
// would otherwise start the new program at the old one's line.
TEST_F(FilePage, EveryLoadClearsTheOldBreakpointEvenWithoutItsRecord) {
  plat::CreateDirectories(GetCurrentFileRecordPath());  // a folder where the record goes
  struct Case {
    const char* how;
    std::function<void()> load;
  } cases[] = {
      {"the page's Load",
       [this] {
         Select("job.nc");
         Button(1056)->click();
       }},
      {"the editor's save and load",
       [this] {
         ASSERT_TRUE(frame->m_dlgProgramEdit->EditFile(folder + "job.nc"));
         frame->m_dlgProgramEdit->SaveAndLoad();
       }},
      {"the monitor's load of an import",
       [this] {
         g_pendingLoadPath = folder + "job.nc";
         g_loadPending = 1;
         Monitor(10);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    frame->m_strProgramPath = programPath;
    frame->m_runCtl.SetStartLine(57, 2, true);
    frame->m_wEnableToolbar |= 0x0100;  // resume from the breakpoint
    SelectWindowPage(1, frame.get());
    c.load();
    EXPECT_EQ(frame->m_strProgramPath, folder + "job.nc");
    EXPECT_EQ(frame->m_runCtl.BreakLine(), 0);
    EXPECT_EQ(g_breakpointAvailable, 0);
    EXPECT_EQ(frame->m_wEnableToolbar & 0x0100, 0);
    EXPECT_EQ(g_importAndLoadPending, -1);
  }
}

// Rename takes the selected rows in list order. Each row gets its dialog
// (a cancel goes on with the next row); a row that is, or holds, the loaded
// program ends the command with 40242 before its dialog, one that holds the
// edited program with 40243; the loaded program is looked at first.
TEST_F(FilePage, RenameTakesEachSelectedRowInOrder) {
  enum Role { kOk, kCancel, kLoaded, kEdited, kLoadedAndEdited };
  struct Row {
    const char* name;
    Role role;
  };
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int message;  // the message that ends the command; 0 none
  } cases[] = {
      {"ok, cancel, ok", {{"a1.nc", kOk}, {"a2.nc", kCancel}, {"a3.nc", kOk}}, 0},
      {"the loaded program stops the rows after it", {{"b1.nc", kOk}, {"b2.nc", kLoaded}, {"b3.nc", kOk}}, 40242},
      {"the edited program too", {{"c1.nc", kCancel}, {"c2.nc", kEdited}, {"c3.nc", kOk}}, 40243},
      {"a folder holding both: the loaded one is named", {{"d1", kLoadedAndEdited}, {"d2.nc", kOk}}, 40242},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame->m_strProgramPath.clear();
    frame->m_strProgramName.clear();
    for (const Row& r : c.rows) {
      const std::string path = folder + r.name;
      if (r.role == kLoadedAndEdited) {
        plat::CreateDirectories(path);
        Write(path + "\\p.nc");
        Write(path + "\\q.nc");
        frame->m_strProgramPath = path + "\\p.nc";
        frame->m_strProgramName = path + "\\q.nc";
        continue;
      }
      Write(path);
      if (r.role == kLoaded) frame->m_strProgramPath = path;
      if (r.role == kEdited) frame->m_strProgramName = path;
    }
    g_fileListFilled = 0;
    Page()->RefillList();
    // The rows as the list shows them.
    std::vector<Row> rows = c.rows;
    std::sort(rows.begin(), rows.end(),
              [this](const Row& x, const Row& y) { return List()->FindRow(x.name) < List()->FindRow(y.name); });
    std::vector<int> selected;
    for (const Row& r : rows) selected.push_back(List()->FindRow(r.name));
    List()->SelectRows(selected);
    ASSERT_EQ(List()->SelectedNames().size(), rows.size());

    // The rows offered a dialog: those before the first refusal.
    std::vector<const Row*> expectOffered;
    for (const Row& r : rows) {
      if (r.role != kOk && r.role != kCancel) break;
      expectOffered.push_back(&r);
    }
    // The dialogs and then the message, answered in turn.
    std::vector<std::string> offered;
    QString told;
    std::function<void(size_t)> answer = [&](size_t i) {
      OnNextModal([&, i](QWidget* w) {
        auto* dlg = dynamic_cast<CDlgRenameFile*>(w);
        if (!dlg) {
          told = plat::GetDlgItemText(w, kMsgBoxTextId);
          QMetaObject::invokeMethod(w, "reject");
          return;
        }
        const Row& r = *expectOffered.at(i);
        offered.push_back(r.name);
        if (r.role == kOk) {
          plat::GetDlgItemAs<QLineEdit>(dlg, 1124)->setText(QString(r.name).section('.', 0, 0) + "x");
          plat::GetDlgItemAs<QPushButton>(dlg, IDOK)->click();
        } else {
          plat::GetDlgItemAs<QPushButton>(dlg, IDCANCEL)->click();
        }
        if (i + 1 < expectOffered.size() || c.message) answer(i + 1);
      });
    };
    answer(0);
    Button(1055)->click();
    ProcessEventsUntil([] { return false; }, 20);

    std::vector<std::string> expectNames;
    for (const Row* r : expectOffered) expectNames.push_back(r->name);
    EXPECT_EQ(offered, expectNames);
    EXPECT_EQ(told, c.message ? CAfxMsgBox::BreakLines(Text(c.message), g_language) : QString());
    bool stopped = false;
    for (const Row& r : rows) {
      stopped = stopped || (r.role != kOk && r.role != kCancel);
      const std::string renamed = QString(r.name).section('.', 0, 0).toStdString() + "x.nc";
      const bool gone = !stopped && r.role == kOk;
      EXPECT_EQ(List()->FindRow(r.name) < 0, gone) << r.name;
      EXPECT_EQ(List()->FindRow(renamed) >= 0, gone) << renamed;
      EXPECT_EQ(plat::FileExists(folder + renamed), gone) << renamed;
    }
  }
}

// A name refused as existing or by the name check asks again for the same
// row, so that no row gets the name meant for another; each dialog names
// the entry it renames. The table is the U-disk page's too.
TEST_F(FilePage, ARefusedNameIsAskedAgainForTheSameRow) {
  for (const char* name : {"text.nc", "arcs.nc", "pocket.nc"}) Write(folder + name);
  g_fileListFilled = 0;
  Page()->RefillList();
  std::vector<std::string> rows = {"text.nc", "arcs.nc", "pocket.nc"};
  std::sort(rows.begin(), rows.end(),
            [this](const std::string& x, const std::string& y) { return List()->FindRow(x) < List()->FindRow(y); });
  List()->SelectRows({List()->FindRow(rows[0]), List()->FindRow(rows[1]), List()->FindRow(rows[2])});

  const std::vector<RenameStep> steps = RefusedCancelledAcceptedSteps(rows);
  RenamePlay play;
  AnswerRenameSteps(steps, 1124, "file_rename_named", &play);
  Button(1055)->click();
  ProcessEventsUntil([] { return false; }, 20);

  std::vector<std::string> named;
  for (const RenameStep& s : steps) named.push_back(s.row);
  EXPECT_EQ(play.named, named);
  const QString duplicate = CAfxMsgBox::BreakLines(Text(40244), g_language);
  const QString badName = CAfxMsgBox::BreakLines(QString::fromStdString(GetFileNameErrorText('*')), g_language);
  EXPECT_EQ(play.boxes, (std::vector<QString>{duplicate, badName, duplicate}));
  EXPECT_TRUE(plat::FileExists(folder + "renamed.nc"));
  EXPECT_TRUE(plat::FileExists(folder + rows[1]));
  EXPECT_TRUE(plat::FileExists(folder + "third.nc"));
  EXPECT_FALSE(plat::FileExists(folder + rows[0]));
  EXPECT_FALSE(plat::FileExists(folder + rows[2]));
  EXPECT_GE(List()->FindRow("renamed.nc"), 0);
  EXPECT_GE(List()->FindRow(rows[1]), 0);
  EXPECT_GE(List()->FindRow("third.nc"), 0);
}

// With no sort chosen, the list shown again is read again in the folder
// walk's one order: a renamed row moves to its place, every other row keeps
// its order.
TEST_F(FilePage, TheRowsKeepTheirOrderAroundARename) {
  for (const char* name : {"text.nc", "arcs2.nc", "Pocket.nc", "arcs.nc", "drill.nc", "B.nc"}) Write(folder + name);
  plat::CreateDirectories(folder + "Jobs");
  g_fileListFilled = 0;
  Page()->RefillList();
  // Folders on top in the reverse of the walk's order, then the files in it.
  const std::vector<std::string> before = {"子目录",   "share",  "Jobs",    "arcs.nc",   "arcs2.nc", "B.nc",
                                           "drill.nc", "job.nc", "part.nc", "Pocket.nc", "text.nc"};
  ASSERT_EQ(Names(), before);

  Select("arcs.nc");
  RenamePlay play;
  AnswerRenameSteps({{"arcs.nc", "circle", false}}, 1124, "file_rename_in_order", &play);
  Button(1055)->click();
  ProcessEventsUntil([] { return false; }, 20);
  ASSERT_TRUE(plat::FileExists(folder + "circle.nc"));
  std::vector<std::string> renamed = before;
  renamed[3] = "circle.nc";  // in the row it had
  EXPECT_EQ(Names(), renamed);

  const std::vector<std::string> after = {"子目录",   "share",  "Jobs",    "arcs2.nc",  "B.nc",   "circle.nc",
                                          "drill.nc", "job.nc", "part.nc", "Pocket.nc", "text.nc"};
  for (int shown = 0; shown < 2; ++shown) {
    SCOPED_TRACE(shown);
    SelectWindowPage(0, frame.get());
    SelectWindowPage(1, frame.get());
    EXPECT_EQ(Names(), after);
  }
}

// Files that come into the program folder from outside show as soon as
// the list is shown again or its folder is read again, in the order whose
// item carries the check mark.
TEST_F(FilePage, AListShownAgainIsReadAgainAndSortedAsTicked) {
  List()->OnCommand(CProgFileList::kSortByName);
  ASSERT_EQ(Names(), (std::vector<std::string>{"share", "子目录", "job.nc", "part.nc"}));
  struct Case {
    const char* how;
    const char* added;  // written from outside first
    std::function<void()> show;
    std::vector<std::string> names;
  } cases[] = {
      {"another page, then this one again",
       "zeta.nc",
       [this] {
         SelectWindowPage(0, frame.get());
         SelectWindowPage(1, frame.get());
       },
       {"share", "子目录", "job.nc", "part.nc", "zeta.nc"}},
      {"a folder entered and left",
       "5axis.nc",
       [this] {
         Select("子目录");
         Key(Qt::Key_Return);
         Key(Qt::Key_Backspace);
       },
       {"share", "子目录", "5axis.nc", "job.nc", "part.nc", "zeta.nc"}},
      {"the mode pages between",
       "alpha.nc",
       [this] {
         SelectWindowPage(2, frame.get());
         SelectModePage(0, frame.get());
         SelectWindowPage(1, frame.get());
       },
       {"share", "子目录", "5axis.nc", "alpha.nc", "job.nc", "part.nc", "zeta.nc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Write(folder + c.added);
    c.show();
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(List()->SelectedRows(), std::vector<int>{0});
  }
  SaveScreen(frame.get(), "file_page_sorted_again");

  // A copy that ends after the list was read again lists its entry once.
  Write(folder + "copied.nc");
  SelectWindowPage(0, frame.get());
  SelectWindowPage(1, frame.get());
  Page()->AddFileToList("copied.nc");
  const std::vector<std::string> names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "copied.nc"), 1);
}

// Workers (homing, the return moves) report events with the name of the
// loaded program while the UI thread loads and unloads programs: each
// event names one of the programs, never a string half changed.
TEST_F(FilePage, WorkersLogTheLoadedProgramWhileTheUiThreadChangesIt) {
  const std::string longName(120, 'p');
  const std::vector<std::string> paths = {folder + "first-program-with-a-long-name.nc", folder + longName + ".nc",
                                          std::string(), folder + "x.nc"};
  std::set<std::string> names;
  for (const std::string& p : paths) names.insert(p.empty() ? std::string() : p.substr(folder.size()));
  std::atomic<bool> stop{false};
  std::atomic<int> reported{0};
  std::thread worker([&] {
    while (!stop) {
      frame->m_log.AddEvent(7, 0);
      ++reported;
    }
  });
  for (int i = 0; i < 20000 || reported < 200; ++i) frame->m_strProgramPath = paths[i % paths.size()];
  stop = true;
  worker.join();
  for (const LogEntry& e : frame->m_log.Events()) EXPECT_EQ(names.count(e.text), 1u) << e.text;
  ProcessEventsUntil([] { return false; }, 20);
}

TEST_F(FilePage, UnloadAsksFirstAndForgetsTheProgram) {
  EXPECT_EQ(BoxText([&] { Button(1447)->click(); }), Text(40561));
  Select("job.nc");
  Button(1056)->click();
  ASSERT_FALSE(frame->m_strProgramPath.empty());
  SelectWindowPage(1, frame.get());
  OnNextModal([](QWidget* w) { plat::GetDlgItemAs<QPushButton>(w, 1355)->click(); });
  Button(1447)->click();
  EXPECT_TRUE(frame->m_strProgramPath.empty());
  EXPECT_EQ(RecordSize(), -1);
  EXPECT_FALSE(plat::FileExists(GetBreakFilePath()));
}

// The popup menu's sort items: each turns its own check mark over and sorts.
TEST_F(FilePage, SortFromThePopupMenu) {
  for (const char* name : {"加工.nc", "Zed.nc", "程序.nc", "10.nc"}) Write(folder + name);
  plat::CreateDirectories(folder + "2019");
  g_fileListFilled = 0;
  Page()->RefillList();
  auto choose = [&](unsigned id) {
    OnNextPopup([id](QWidget* menu) {
      auto* m = static_cast<QMenu*>(menu);
      for (QAction* a : m->actions())
        if (plat::CMenu::CommandId(a) == id) m->setActiveAction(a);
      QTest::keyClick(m, Qt::Key_Return);
    });
    QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
  };
  plat::CMenu& menu = List()->PopupMenu();
  choose(CProgFileList::kSortByName);
  EXPECT_EQ(Names(), (std::vector<std::string>{"2019", "share", "子目录", "10.nc", "job.nc", "part.nc", "Zed.nc",
                                               "程序.nc", "加工.nc"}));
  EXPECT_TRUE(menu.GetMenuState(0) & MF_CHECKED);
  choose(CProgFileList::kSortByType);
  EXPECT_FALSE(menu.GetMenuState(0) & MF_CHECKED);
  EXPECT_TRUE(menu.GetMenuState(2) & MF_CHECKED);
  choose(CProgFileList::kSortByType);
  EXPECT_FALSE(menu.GetMenuState(2) & MF_CHECKED);
  EXPECT_EQ(Names().size(), 9u);
  SaveScreen(Page(), "filepage_sorted_by_type");
}

// Copy from the popup menu, paste in a folder: the paste worker copies with
// the page's progress and lists the file; Delete asks and removes it.
TEST_F(FilePage, CopyPasteAndDeleteFromThePage) {
  auto choose = [&](unsigned id, const QPoint& at) {
    OnNextPopup([id](QWidget* menu) {
      auto* m = static_cast<QMenu*>(menu);
      for (QAction* a : m->actions())
        if (plat::CMenu::CommandId(a) == id) m->setActiveAction(a);
      QTest::keyClick(m, Qt::Key_Return);
    });
    QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, at);
  };
  Select("job.nc");
  choose(CProgFileList::kCopy, List()->visualItemRect(List()->item(List()->FindRow("job.nc"))).center());
  EXPECT_EQ(frame->m_fileOps.Clipboard().names, std::vector<std::string>{"job.nc"});
  Select("子目录");
  Key(Qt::Key_Return);
  choose(CProgFileList::kPaste, QPoint(5, 5));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !g_pasteThread && !g_filePageBusy; }, 10000));
  EXPECT_TRUE(plat::FileExists(folder + "子目录\\job.nc"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"job.nc", "inner.nc"}));
  EXPECT_FALSE(frame->m_progFiles.m_bOutputBusy);

  Select("job.nc");
  OnNextModal([](QWidget* w) { plat::GetDlgItemAs<QPushButton>(w, 1355)->click(); });
  Button(1054)->click();
  EXPECT_FALSE(plat::FileExists(folder + "子目录\\job.nc"));
  EXPECT_EQ(Names(), std::vector<std::string>{"inner.nc"});
}

TEST_F(FilePage, PictureWithNamesInTwoLanguages) {
  for (const char* name : {"雕刻机.nc", "Zed.iso", "程序.eng", "10.tap", "alpha.plt", "面板.hpgl", "b.u00"})
    Write(folder + name);
  plat::CreateDirectories(folder + "Jobs");
  Page()->RefillList();  // still filled: nothing changes
  g_fileListFilled = 0;
  Page()->RefillList();
  EXPECT_GE(List()->count(), 10);
  SaveScreen(Page(), "filepage_mixed_names");
  SaveScreen(frame.get(), "filepage_in_frame");
}

// "Clear all memory" from the popup menu in a sub-folder holding the loaded
// program: the listed files go, the sub-folder row and its folder stay, the
// program is unloaded, the same names in the program folder are kept.
TEST_F(FilePage, ClearMemoryFromThePopupMenu) {
  Write(folder + "子目录\\job.nc");
  plat::CreateDirectories(folder + "子目录\\深");
  plat::CreateDirectories(GetDefaultParamDir());
  Write(GetFilePasswordPath());
  Select("子目录");
  Key(Qt::Key_Return);
  Select("inner.nc");
  Key(Qt::Key_Return);
  ASSERT_EQ(frame->m_strProgramPath, folder + "子目录\\inner.nc");
  SelectWindowPage(1, frame.get());
  ASSERT_EQ(Names(), (std::vector<std::string>{"深", "inner.nc", "job.nc"}));

  OnNextPopup([](QWidget* menu) {
    auto* m = static_cast<QMenu*>(menu);
    for (QAction* a : m->actions())
      if (plat::CMenu::CommandId(a) == CProgFileList::kClearMemory) m->setActiveAction(a);
    SaveScreen(m, "filepage_popup_menu");
    QTest::keyClick(m, Qt::Key_Return);
  });
  OnNextModal([](QWidget* w) { plat::GetDlgItemAs<QPushButton>(w, 1355)->click(); });
  QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, QPoint(5, 5));

  EXPECT_EQ(Names(), std::vector<std::string>{"深"});
  EXPECT_FALSE(plat::FileExists(folder + "子目录\\inner.nc"));
  EXPECT_FALSE(plat::FileExists(folder + "子目录\\job.nc"));
  EXPECT_TRUE(plat::FolderExists(folder + "子目录\\深"));
  EXPECT_TRUE(plat::FileExists(folder + "job.nc"));
  EXPECT_TRUE(frame->m_strProgramPath.empty());
  EXPECT_EQ(RecordSize(), -1);
  EXPECT_FALSE(plat::FileExists(GetFilePasswordPath()));
  EXPECT_TRUE(Page()->isVisible());
  SaveScreen(Page(), "filepage_cleared");
}

// Output to U disk: the stick is searched off the UI thread, the selected
// entries are copied with the page's progress, a file the stick already has
// is replaced only after the question; the button reads Cancel while it
// copies and Output again at the end.
TEST_F(FilePage, OutputToTheStickCopiesTheSelectionAndReplacesOnlyAfterTheQuestion) {
  const std::string stick = "\\USB Storage\\";
  plat::CreateDirectories(stick);
  std::ofstream(root.host(stick + "job.nc"), std::ios::binary) << "old";
  List()->SelectRows({List()->FindRow("子目录"), List()->FindRow("job.nc")});
  int asked = 0;
  OnNextModal([&](QWidget* w) {
    ++asked;
    SaveScreen(w, "filepage_output_overwrite");
    plat::GetDlgItemAs<QPushButton>(w, 1355)->click();
  });
  Button(1057)->click();
  EXPECT_TRUE(Page()->isVisible());
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return asked == 1 && !g_outputThread && !frame->m_progFiles.m_bOutputBusy && !g_filePageBusy; }, 10000));
  std::string copied;
  plat::ReadWholeFile(stick + "job.nc", &copied);
  EXPECT_EQ(copied, kProgram);
  EXPECT_TRUE(plat::FileExists(stick + "子目录\\inner.nc"));
  EXPECT_EQ(Button(1057)->text().replace('\n', ' '), Text(40455));
  SaveScreen(Page(), "filepage_after_output");
}

// The file-protection password "12345678" as the password file keeps it:
// eight digits, each followed by a NUL byte.
void WriteOutputPassword() {
  plat::WriteFileAtomic(GetFilePasswordPath(), std::string("1\0"
                                                           "2\0"
                                                           "3\0"
                                                           "4\0"
                                                           "5\0"
                                                           "6\0"
                                                           "7\0"
                                                           "8\0",
                                                           16));
}

// A set file-protection password is asked for before each output; Cancel
// starts nothing. While a copy of the page's side runs, the button cancels
// it and starts no output beside it.
TEST_F(FilePage, OutputAsksThePasswordAndNeverStartsBesideACopy) {
  const std::string stick = "\\USB Storage\\";
  plat::CreateDirectories(stick);
  plat::CreateDirectories(GetDefaultParamDir());
  WriteOutputPassword();
  Select("job.nc");
  bool prompted = false;
  OnNextModal([&](QWidget* w) {
    prompted = true;
    SaveScreen(w, "filepage_output_password");
    QMetaObject::invokeMethod(w, "reject");
  });
  Button(1057)->click();
  ASSERT_TRUE(ProcessEventsUntil([&] { return prompted; }, 10000));
  ProcessEventsUntil([] { return false; }, 50);
  EXPECT_FALSE(plat::FileExists(stick + "job.nc"));
  EXPECT_FALSE(frame->m_progFiles.m_bOutputBusy);
  EXPECT_EQ(Button(1057)->text().replace('\n', ' '), Text(40654));

  plat::DeleteFile(GetFilePasswordPath());
  frame->m_progFiles.m_bOutputBusy = true;  // a paste of this side copies
  g_copyContinue = true;
  Button(1057)->click();
  ProcessEventsUntil([] { return false; }, 100);
  EXPECT_FALSE(g_copyContinue);
  EXPECT_FALSE(plat::FileExists(stick + "job.nc"));
  frame->m_progFiles.m_bOutputBusy = false;
}

// The output password guards every way program files take onto a stick:
// the U-disk list's Paste and a drop, of copies and cuts, files and
// folders. Cancel pastes nothing; without a password, or from the stick to
// the stick, nothing is asked.
TEST_F(FilePage, PasteAndDropOntoTheStickAskTheOutputPassword) {
  const std::string stick = "\\USB Storage\\";
  plat::CreateDirectories(stick + "other");
  plat::CreateDirectories(GetDefaultParamDir());
  SelectModePage(3, frame.get());
  CUsbFileList* usb = frame->m_dlgImportFile->FileList();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning(); }, 30000));
  SelectWindowPage(1, frame.get());
  ProcessEventsUntil([] { return false; }, 20);
  enum class Way { Paste, Drop };
  enum class Answer { None, Ok, Cancel };
  const struct {
    const char* what;
    Way way;
    bool copy, folder, password, fromStick;
    Answer answer;
    bool arrives;
  } cases[] = {
      {"paste a copied file, Cancel", Way::Paste, true, false, true, false, Answer::Cancel, false},
      {"paste a cut folder, the password", Way::Paste, false, true, true, false, Answer::Ok, true},
      {"paste a cut file, Cancel", Way::Paste, false, false, true, false, Answer::Cancel, false},
      {"drop a file, Cancel", Way::Drop, true, false, true, false, Answer::Cancel, false},
      {"drop a folder, the password", Way::Drop, true, true, true, false, Answer::Ok, true},
      {"paste without a password", Way::Paste, true, false, false, false, Answer::None, true},
      {"paste from the stick to the stick", Way::Paste, true, false, true, true, Answer::None, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.folder ? "pf" + std::to_string(++n) : "p" + std::to_string(++n) + ".nc";
    if (c.password)
      WriteOutputPassword();
    else
      plat::DeleteFile(GetFilePasswordPath());
    const std::string source = c.fromStick ? stick + "other\\" : folder;
    if (c.folder) {
      plat::CreateDirectories(source + name);
      Write(source + name + "\\x.nc");
    } else {
      Write(source + name);
    }
    frame->m_usbFiles.FillFileList(stick);
    g_fileListFilled = 0;
    frame->m_dlgFileManage->RefillList();
    // Any password prompt that shows is answered as the case says.
    std::atomic<int> prompts{0};
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dlg = dynamic_cast<CDlgPasswordPrompt*>(QApplication::activeModalWidget());
      if (!dlg || !dlg->isVisible()) return;
      ++prompts;
      SaveScreen(dlg, "filepage_paste_password");
      if (c.answer == Answer::Ok) {
        QTest::keyClicks(dlg->findChild<QLineEdit*>(), "12345678");
        plat::GetDlgItemAs<QPushButton>(dlg, IDOK)->click();
      } else {
        QMetaObject::invokeMethod(dlg, "reject");
      }
    });
    watch.start();
    if (c.fromStick) {
      frame->m_fileOps.ClearClipboard();
      frame->m_usbFiles.FillFileList(source);
      usb->SelectRows({usb->FindRow(name)});
      frame->m_fileOps.CopyToClipboard(usb, source, c.copy);
      frame->m_usbFiles.FillFileList(stick);
      usb->OnCommand(CUsbFileList::kPaste);
    } else if (c.way == Way::Paste) {
      Select(name);
      frame->m_fileOps.CopyToClipboard(List(), folder, c.copy);
      usb->OnCommand(CUsbFileList::kPaste);
    } else {
      Select(name);
      g_dragFromProgramList = true;
      usb->OnDrop(QPoint(5, 5));
    }
    ProcessEventsUntil([] { return false; }, 30);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !g_pasteThread && !frame->m_usbFiles.m_bBusy; }, 30000));
    ProcessEventsUntil([] { return false; }, 30);
    watch.stop();
    EXPECT_EQ(prompts.load(), c.answer == Answer::None ? 0 : 1);
    EXPECT_EQ(plat::FindFirstSucceeds(stick + name), c.arrives);
    EXPECT_EQ(plat::FindFirstSucceeds(source + name), !c.arrives || c.copy) << "a cut goes only once it arrived";
  }
  plat::DeleteFile(GetFilePasswordPath());
}

// Every text of the page fits its control in each language.
TEST_F(FilePage, TextsFitInEveryLanguage) {
  for (int language = 0; language < 5; ++language) {
    g_language = language;
    CDlgFileManage page;
    page.OnInitDialog();
    page.show();
    page.ShowCapacity();
    ExpectTextsFit(&page, QStringLiteral("filepage_%1").arg(language));
    SaveScreen(&page, QStringLiteral("filepage_language_%1").arg(language));
  }
  g_language = 0;
}

// In Vietnamese the list's popup menu is the program's own drawn menu.
TEST_F(FilePage, TheVietnamesePopupMenuIsDrawnByTheProgram) {
  g_language = 2;
  CProgFileList list;
  auto* menu = dynamic_cast<COwnerDrawMenu*>(&list.PopupMenu());
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->IsLoaded());
  list.resize(300, 300);
  list.show();
  bool shown = false;
  OnNextPopup([&](QWidget* m) {
    shown = true;
    SaveScreen(m, "filepage_popup_menu_vi");
    m->close();
  });
  QTest::mouseClick(list.viewport(), Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_TRUE(shown);
  g_language = 0;
}

// Dragging inside the list: onto a folder row the selection moves into that
// folder; onto a file row or onto empty space nothing moves and the
// clipboard keeps what the operator copied; a click is no drop.
TEST_F(FilePage, DraggingRowsOntoAFolderMovesThem) {
  Write(folder + "two.nc");
  g_fileListFilled = 0;
  Page()->RefillList();
  auto center = [&](const std::string& name) {
    return List()->visualItemRect(List()->item(List()->FindRow(name))).center();
  };
  auto drag = [&](const std::vector<std::string>& names, const QPoint& to) {
    std::vector<int> rows;
    for (const auto& n : names) rows.push_back(List()->FindRow(n));
    List()->SelectRows(rows);
    const QPoint from = center(names.front());
    QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(List()->viewport(), from + QPoint(0, 12));
    QTest::mouseMove(List()->viewport(), to);
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(ProcessEventsUntil([] { return !g_pasteThread && !g_filePageBusy; }, 10000));
  };
  Select("two.nc");
  frame->m_fileOps.CopyToClipboard(List(), folder, true);

  drag({"job.nc"}, center("two.nc"));
  drag({"job.nc"}, QPoint(5, List()->viewport()->height() - 5));
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, center("job.nc"));
  EXPECT_TRUE(plat::FileExists(folder + "job.nc"));
  EXPECT_EQ(frame->m_fileOps.Clipboard().names, std::vector<std::string>{"two.nc"});
  EXPECT_EQ(List()->SelectedNames(), std::vector<std::string>{"job.nc"});

  drag({"job.nc", "two.nc"}, center("子目录"));
  EXPECT_TRUE(plat::FileExists(folder + "子目录\\job.nc"));
  EXPECT_TRUE(plat::FileExists(folder + "子目录\\two.nc"));
  EXPECT_FALSE(plat::FileExists(folder + "job.nc"));
  EXPECT_EQ(List()->FindRow("job.nc"), -1);
  EXPECT_EQ(List()->FindRow("two.nc"), -1);
  SaveScreen(Page(), "filepage_after_drag");
}

// Rows dragged from the U-disk list and dropped onto the program-file list
// are imported into the folder that list shows, as the U-disk page's Import
// does (its question before replacing, its protection of the loaded
// program). Only a drag counts: a press on the selection, the pointer moved
// with the button down, the release over the program-file list.
// Rows dragged from the program list onto the U-disk list are copied to the
// stick; a release there without a real drag of the selection copies nothing.
TEST_F(FilePage, RowsDraggedOntoTheStickAreCopiedThere) {
  const std::string stick = "\\USB Storage\\";
  plat::CreateDirectories(stick);
  std::ofstream(root.host(stick + "old.nc"), std::ios::binary) << "old";
  Write(folder + "two.nc");
  SelectModePage(3, frame.get());
  CUsbFileList* usb = frame->m_dlgImportFile->FileList();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning() && usb->count() >= 1; }, 30000));
  SelectWindowPage(1, frame.get());
  ProcessEventsUntil([] { return false; }, 20);
  ASSERT_TRUE(List()->isVisible() && usb->isVisible());

  QWidget* vp = List()->viewport();
  auto rowCenter = [&](const std::string& name) {
    return List()->visualItemRect(List()->item(List()->FindRow(name))).center();
  };
  // A point of the U-disk list in the program list's viewport, where the
  // release is delivered.
  const QPoint onStick = vp->mapFromGlobal(usb->viewport()->mapToGlobal(QPoint(20, usb->viewport()->height() - 10)));
  auto drag = [&](const std::string& from, const std::vector<QPoint>& moves) {
    QTest::mousePress(vp, Qt::LeftButton, {}, rowCenter(from));
    for (const QPoint& p : moves) QTest::mouseMove(vp, p);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, onStick);
    ProcessEventsUntil([] { return false; }, 50);
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return !frame->m_progFiles.m_bOutputBusy && !frame->m_usbFiles.m_bBusy; }, 30000));
    ProcessEventsUntil([] { return false; }, 50);
  };
  // Not drags: a press and release without a move; a press off the
  // selection swept over to the stick.
  Select("job.nc");
  drag("job.nc", {});
  drag("two.nc", {rowCenter("two.nc") + QPoint(0, 12), onStick});
  EXPECT_FALSE(plat::FileExists(stick + "job.nc"));
  EXPECT_FALSE(plat::FileExists(stick + "two.nc"));

  Select("job.nc");
  drag("job.nc", {rowCenter("job.nc") + QPoint(0, 12), onStick});
  ASSERT_TRUE(ProcessEventsUntil([&] { return plat::FileExists(stick + "job.nc"); }, 30000));
  std::string text;
  EXPECT_TRUE(plat::ReadWholeFile(stick + "job.nc", &text) && text == kProgram);
  EXPECT_FALSE(plat::FileExists(stick + "two.nc"));
}

TEST_F(FilePage, RowsDraggedFromTheStickAreImportedIntoTheShownFolder) {
  const std::string stick = "\\USB Storage\\";
  plat::CreateDirectories(stick);
  auto put = [&](const std::string& cePath, const std::string& text) {
    std::ofstream(root.host(cePath), std::ios::binary) << text;
  };
  const std::string a(5000, 'a'), b(3000, 'b'), job(700, 'j');
  put(stick + "a.nc", a);
  put(stick + "b.nc", b);
  put(stick + "job.nc", job);
  put(stick + "c.nc", "c");
  SelectModePage(3, frame.get());
  CUsbFileList* usb = frame->m_dlgImportFile->FileList();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning() && usb->count() >= 4; }, 30000));
  SelectWindowPage(1, frame.get());
  ProcessEventsUntil([] { return false; }, 20);
  ASSERT_TRUE(List()->isVisible() && usb->isVisible());

  auto rowCenter = [&](const std::string& name) {
    return usb->visualItemRect(usb->item(usb->FindRow(name))).center();
  };
  // A point of the program-file list (empty space below its rows) in the
  // U-disk list's viewport, where the release is delivered.
  const QPoint onProgramList =
      usb->viewport()->mapFromGlobal(List()->viewport()->mapToGlobal(QPoint(20, List()->viewport()->height() - 10)));
  auto selectOnStick = [&](const std::vector<std::string>& names) {
    std::vector<int> rows;
    for (const auto& n : names) rows.push_back(usb->FindRow(n));
    usb->SelectRows(rows);
  };
  auto waitForImport = [&] {
    ProcessEventsUntil([] { return false; }, 20);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !g_importThread && !frame->m_usbFiles.m_bBusy; }, 30000));
    ProcessEventsUntil([] { return false; }, 20);
  };
  // Press on `from`, then the moves, then the release at `to`.
  auto drag = [&](const std::string& from, const std::vector<QPoint>& moves, const QPoint& to) {
    QTest::mousePress(usb->viewport(), Qt::LeftButton, {}, rowCenter(from));
    for (const QPoint& p : moves) QTest::mouseMove(usb->viewport(), p);
    QTest::mouseRelease(usb->viewport(), Qt::LeftButton, {}, to);
    waitForImport();
  };
  auto dragToProgramList = [&](const std::string& from) {
    drag(from, {rowCenter(from) + QPoint(0, 12), onProgramList}, onProgramList);
  };
  const std::string here = folder + "子目录\\";
  Select("子目录");
  QTest::keyClick(List(), Qt::Key_Return);
  ASSERT_EQ(frame->m_progFiles.CurrentFolder(), here);

  // Not drags: a press and release without a move; a press off the
  // selection swept over the list; a drag released outside the list.
  selectOnStick({"a.nc"});
  drag("a.nc", {}, onProgramList);
  drag("b.nc", {rowCenter("b.nc") + QPoint(0, 12), onProgramList}, onProgramList);
  selectOnStick({"a.nc"});
  const QPoint outside = usb->viewport()->mapFromGlobal(List()->viewport()->mapToGlobal(QPoint(0, -60)));
  drag("a.nc", {rowCenter("a.nc") + QPoint(0, 12), outside}, outside);
  EXPECT_FALSE(plat::FileExists(here + "a.nc"));
  EXPECT_FALSE(plat::FileExists(here + "b.nc"));

  // Two rows dragged from the first: both arrive whole and are listed; the
  // stick keeps its selection.
  selectOnStick({"a.nc", "b.nc"});
  dragToProgramList("a.nc");
  std::string text;
  EXPECT_TRUE(plat::ReadWholeFile(here + "a.nc", &text) && text == a);
  EXPECT_TRUE(plat::ReadWholeFile(here + "b.nc", &text) && text == b);
  EXPECT_GE(List()->FindRow("a.nc"), 0);
  EXPECT_GE(List()->FindRow("b.nc"), 0);
  EXPECT_EQ(usb->SelectedNames(), (std::vector<std::string>{"a.nc", "b.nc"}));
  EXPECT_FALSE(g_dragFromUsbList);
  SaveScreen(frame.get(), "filepage_drop_from_stick");

  // A file of the same name: the question first; Cancel keeps it, OK
  // replaces it.
  Write(here + "job.nc");
  for (bool ok : {false, true}) {
    int asked = 0;
    OnNextModal(
        [&](QWidget* w) {
          asked = g_messageDlgNo;
          plat::GetDlgItemAs<QPushButton>(w, ok ? kMessageOkId : kMessageCancelId)->click();
        },
        30000);
    selectOnStick({"job.nc"});
    dragToProgramList("job.nc");
    EXPECT_EQ(asked, 19);  // the import's question
    ASSERT_TRUE(plat::ReadWholeFile(here + "job.nc", &text));
    EXPECT_EQ(text, ok ? job : std::string(kProgram)) << ok;
  }

  // The loaded program is never replaced by a drop.
  frame->m_strProgramPath = here + "a.nc";
  put(stick + "a.nc", "new");
  QString told;
  OnNextModal(
      [&](QWidget* w) {
        told = plat::GetDlgItemText(w, kMsgBoxTextId);
        QMetaObject::invokeMethod(w, "reject");
      },
      30000);
  selectOnStick({"a.nc"});
  dragToProgramList("a.nc");
  EXPECT_EQ(told, CAfxMsgBox::BreakLines(QString::fromStdString(LangStr(40248)), g_language));
  EXPECT_TRUE(plat::ReadWholeFile(here + "a.nc", &text) && text == a);
  frame->m_strProgramPath.clear();

  // While a copy of the stick's side runs, a drop neither starts another
  // nor cancels it.
  frame->m_usbFiles.m_bBusy = true;
  selectOnStick({"c.nc"});
  QTest::mousePress(usb->viewport(), Qt::LeftButton, {}, rowCenter("c.nc"));
  QTest::mouseMove(usb->viewport(), onProgramList);
  QTest::mouseRelease(usb->viewport(), Qt::LeftButton, {}, onProgramList);
  ProcessEventsUntil([] { return false; }, 50);
  EXPECT_FALSE(g_importThread);
  frame->m_usbFiles.m_bBusy = false;
  EXPECT_FALSE(plat::FileExists(here + "c.nc"));
  EXPECT_EQ(g_importAndLoadPending, -1);
}

}  // namespace

// A paste that replaces a program, or a folder holding one, takes a while;
// held just before its last rename, a load of that program is refused with
// its own text, and the program is loaded only once the copy has landed.
// The array program holds its output's name from its check to its rename.
// Onto a name a paste holds (paused at its rename) it is refused as a name
// that is there, and the pasted file lands whole; paused at its own rename,
// a paste, a load and the editor are refused that name, and the array
// program lands whole.
TEST_F(FilePage, TheArrayProgramAndAPasteNeverTakeEachOthersName) {
  struct Boxes : IUiSink {
    void ShowStatusMessage(const std::string&, int, int) override {}
    void MessageBox(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
  } boxes;
  IUiSink* const frameSink = SetUiSink(&boxes);
  const std::string out = folder + "job-2X1.nc";
  plat::CreateDirectories(folder + "src");
  std::ofstream(root.host(folder + "src\\job-2X1.nc"), std::ios::binary) << "pasted";
  FileOpsHost pasteHost;
  CFileOperation ops;
  ops.SetHost(&pasteHost);
  CMemoryFileList source;
  source.SetRows({{"job-2X1.nc", GetFileType("job-2X1.nc")}});
  source.Select({0});
  const auto pasteEnded = [] {
    for (int ms = 0; g_pasteThread && ms < 10000; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !g_pasteThread;
  };
  CDlgArrayProcess dlg(ArrayFiles{}, frame.get());
  dlg.OnInitDialog();
  dlg.Edit(1250)->setText("job.nc");
  dlg.Edit(1241)->setText("2");

  // A paste holds the name.
  std::atomic<bool> paused{false}, release{false};
  plat::SetBeforeRenameHook([&](const std::string& hostTarget) {
    if (hostTarget != root.host(out)) return;
    paused = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ops.CopyToClipboard(&source, folder + "src\\", true);
  ops.Paste(folder, true);
  ASSERT_TRUE(ProcessEventsUntil([&] { return paused.load(); }, 10000));
  dlg.OnGenerate();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{LangStr(40593)});
  release = true;
  ASSERT_TRUE(pasteEnded());
  plat::SetBeforeRenameHook(nullptr);
  std::string text;
  ASSERT_TRUE(plat::ReadWholeFile(out, &text));
  EXPECT_EQ(text, "pasted");
  EXPECT_TRUE(pasteHost.told.empty());
  ASSERT_TRUE(plat::DeleteFile(out));

  // The array program holds it.
  boxes.texts.clear();
  bool loadRefused = false, editRefused = false;
  plat::SetBeforeRenameHook([&](const std::string& hostTarget) {
    if (hostTarget != root.host(out)) return;
    ops.CopyToClipboard(&source, folder + "src\\", true);
    ops.Paste(folder, true);
    EXPECT_TRUE(pasteEnded());
    loadRefused = !CWriteNames::Instance().BeginLoad(out);
    editRefused = !CWriteNames::Instance().BeginEdit(out);
  });
  dlg.OnGenerate();
  plat::SetBeforeRenameHook(nullptr);
  SetUiSink(frameSink);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{LangStr(40622) + "job-2X1.nc"});
  EXPECT_EQ(pasteHost.told, std::vector<std::string>{LangStr(42940) + "job-2X1.nc"});
  EXPECT_TRUE(loadRefused);
  EXPECT_TRUE(editRefused);
  ASSERT_TRUE(plat::ReadWholeFile(out, &text));
  // Two copies of the program, the second shifted.
  const size_t first = text.find("G0 X1 Y1");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("G992 I50.000000", first), std::string::npos) << text;
  EXPECT_NE(text.find("G0 X1 Y1", text.find("G992", first)), std::string::npos) << text;
  EXPECT_EQ(text.find("pasted"), std::string::npos);
  for (const auto& e : std::filesystem::directory_iterator(root.host(folder)))
    EXPECT_EQ(e.path().filename().string().find(".~v"), std::string::npos) << e.path();
}

TEST_F(FilePage, ALoadDuringAPasteOfThatNameIsRefused) {
  const struct {
    const char* what;
    std::string copied;  // the pasted row, from "src"
    std::string loaded;  // the program loaded meanwhile, in the program folder
  } cases[] = {
      {"the program itself", "job.nc", "job.nc"},
      {"a folder holding it", "子目录", "子目录\\inner.nc"},
  };
  plat::CreateDirectories(folder + "src\\子目录");
  std::ofstream(root.host(folder + "src\\job.nc"), std::ios::binary) << "G0 X7\nM30\n";
  std::ofstream(root.host(folder + "src\\子目录\\inner.nc"), std::ios::binary) << "G0 X7\nM30\n";
  for (const auto& c : cases) {
    frame->m_strProgramPath.clear();
    std::atomic<bool> held{false}, release{false};
    plat::SetBeforeRenameHook([&](const std::string&) {
      if (held.exchange(true)) return;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    CMemoryFileList source;
    source.SetRows({{c.copied, GetFileType(c.copied)}});
    source.Select({0});
    frame->m_fileOps.CopyToClipboard(&source, folder + "src\\", true);
    OnNextModal([](QWidget* w) { plat::GetDlgItemAs<QPushButton>(w, kMessageOkId)->click(); });  // replace?
    frame->m_fileOps.Paste(folder, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return held.load(); }, 10000)) << c.what;

    const size_t cut = c.loaded.rfind('\\');
    const std::string in = cut == std::string::npos ? folder : folder + c.loaded.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? c.loaded : c.loaded.substr(cut + 1);
    int loaded = -1;
    EXPECT_EQ(BoxText([&] { loaded = frame->m_progFiles.LoadSelectedProgram(name, in); }).toStdString(),
              LangStr(42392))
        << c.what;
    EXPECT_EQ(loaded, 0) << c.what;
    EXPECT_TRUE(frame->m_strProgramPath.empty()) << c.what;

    release = true;
    ASSERT_TRUE(ProcessEventsUntil([&] { return !g_pasteThread && !g_filePageBusy; }, 10000)) << c.what;
    plat::SetBeforeRenameHook(nullptr);
    std::string text;
    plat::ReadWholeFile(folder + c.loaded, &text);
    EXPECT_EQ(text, "G0 X7\nM30\n") << c.what << ": the paste landed";
    EXPECT_EQ(frame->m_progFiles.LoadSelectedProgram(name, in), 1) << c.what;
    EXPECT_EQ(frame->m_strProgramPath, folder + c.loaded) << c.what;
  }
}
