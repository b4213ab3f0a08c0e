// The U-disk page on the simulated machine: the stick's folders, import and
// import-and-load with their questions, cancel and failures, rename, delete
// and the entry properties, as an operator drives them.

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>
#include <filesystem>
#include <set>
#include <fstream>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "control/globals.h"
#include "app/pageswitch.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/ownerdrawmenu.h"
#include "common/ui/dlgmessage.h"
#include "control/workerthread.h"
#include "files/dlgimportfile.h"
#include "files/dlgrename.h"
#include "files/sizewalk.h"
#include "files/progfilelist.h"
#include "files/usbfilelist.h"
#include "files/writenames.h"
#include "platform/ui/menu.h"
#include "tests/app/runfixture.h"
#include "tests/files/renameloop.h"
#include "tests/testsupport/textfit.h"
#include "tests/testsupport/timezone.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kStick = "\\USB Storage\\";

// Every entry below a host folder, as paths relative to it.
std::set<std::string> EntriesBelow(const std::string& host) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(host, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    out.insert(fs::relative(it->path(), host).string());
  return out;
}

class UsbPage : public RunFrame {
 public:
  void SetUp() override {
    RunFrame::SetUp();
    plat::CreateDirectories("\\USB Storage\\sub");
    Write("\\USB Storage\\a.nc", 3000);
    Write("\\USB Storage\\b.nc", 5000);
    Write("\\USB Storage\\sub\\inner.nc", 100);
    Write("\\USB Storage\\notes.txt", 10);
    Start();
    frame->resize(1024, 768);
    frame->m_strProgramPath.clear();
    program = frame->m_progFiles.CurrentFolder();
    SelectModePage(3, frame.get());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning() && List()->count() > 0; }));
  }
  void TearDown() override {
    ProcessEventsUntil([] { return !g_importThread && !g_pasteThread; }, 5000);
    plat::SetDiskFreeSpaceHook(nullptr);
    FailWorkerStartsForTest(false);
    RunFrame::TearDown();
  }
  void Write(const std::string& cePath, size_t size, char fill = 'x') {
    std::ofstream(root.host(cePath), std::ios::binary) << std::string(size, fill);
  }
  std::string Read(const std::string& cePath) {
    std::string data;
    plat::ReadWholeFile(cePath, &data);
    return data;
  }
  CDlgImportFile* Page() { return frame->m_dlgImportFile; }
  CUsbFileList* List() { return Page()->FileList(); }
  QPushButton* Button(int id) { return plat::GetDlgItemAs<QPushButton>(Page(), id); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const FileRow& r : List()->Rows()) names.push_back(r.name);
    return names;
  }
  void Select(std::vector<std::string> names) {
    std::vector<int> rows;
    for (const auto& n : names) {
      const int row = List()->FindRow(n);
      ASSERT_GE(row, 0) << n;
      rows.push_back(row);
    }
    List()->SelectRows(rows);
  }
  // Waits for the import worker to end.
  void WaitForImport() {
    ASSERT_TRUE(ProcessEventsUntil([] { return !g_importThread; }, 60000));
    ProcessEventsUntil([] { return false; }, 10);
  }
  // Answers the next numbered question (recording its number) with OK or Cancel.
  void Answer(bool ok, std::vector<int>* asked = nullptr) {
    OnNextModal([ok, asked](QWidget* w) {
      if (asked) asked->push_back(g_messageDlgNo);
      SaveScreen(w, QStringLiteral("usb_page_question_%1").arg(g_messageDlgNo));
      plat::GetDlgItemAs<QPushButton>(w, ok ? kMessageOkId : kMessageCancelId)->click();
    });
  }
  // Closes the next message box, keeping its text.
  void CloseBox(QString* text) {
    OnNextModal([text](QWidget* w) {
      *text = plat::GetDlgItemText(w, kMsgBoxTextId);
      QMetaObject::invokeMethod(w, "reject");
    });
  }
  bool ProgramListed(const std::string& name) { return frame->m_dlgFileManage->FileList()->FindRow(name) >= 0; }
  static QString Box(int id) { return CAfxMsgBox::BreakLines(Text(id), g_language); }

  std::string program;  // the program files' folder
};

}  // namespace

TEST_F(UsbPage, ListsTheStickAndWalksItsFolders) {
  SaveScreen(frame.get(), "usb_page");
  EXPECT_EQ(Names(), (std::vector<std::string>{"sub", "a.nc", "b.nc"}));  // no notes.txt
  EXPECT_EQ(List()->Row(0).image, 0);
  EXPECT_EQ(List()->Row(1).image, 2);
  // Back at the stick's root does nothing; Enter on a folder enters it,
  // Backspace goes back up.
  Button(1360)->click();
  EXPECT_EQ(frame->m_usbFiles.m_strFolder, kStick);
  Select({"sub"});
  QTest::keyClick(List(), Qt::Key_Return);
  EXPECT_EQ(frame->m_usbFiles.m_strFolder, "\\USB Storage\\sub\\");
  EXPECT_EQ(Names(), std::vector<std::string>{"inner.nc"});
  QTest::keyClick(List(), Qt::Key_Backspace);
  EXPECT_EQ(frame->m_usbFiles.m_strFolder, kStick);
  // A double click on a folder enters it too.
  Select({"sub"});
  const QPoint at = List()->visualItemRect(List()->item(List()->FindRow("sub"))).center();
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(frame->m_usbFiles.m_strFolder, "\\USB Storage\\sub\\");
  Button(1360)->click();
  EXPECT_EQ(Names(), (std::vector<std::string>{"sub", "a.nc", "b.nc"}));
}

// The stick's list shown again is read again, in the order whose item
// carries the check mark; so is a folder of it entered and left.
TEST_F(UsbPage, AListShownAgainIsReadAgainAndSortedAsTicked) {
  List()->OnCommand(CUsbFileList::SortId(0, g_language));
  Write("\\USB Storage\\zz.nc", 10);
  Write("\\USB Storage\\7up.nc", 10);
  SelectModePage(1, frame.get());
  SelectModePage(3, frame.get());
  ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning() && List()->count() == 5; }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"sub", "7up.nc", "a.nc", "b.nc", "zz.nc"}));
  Write("\\USB Storage\\0.nc", 10);
  Select({"sub"});
  QTest::keyClick(List(), Qt::Key_Return);
  QTest::keyClick(List(), Qt::Key_Backspace);
  EXPECT_EQ(Names(), (std::vector<std::string>{"sub", "0.nc", "7up.nc", "a.nc", "b.nc", "zz.nc"}));
  EXPECT_EQ(List()->SelectedRows(), std::vector<int>{0});
}

TEST_F(UsbPage, ImportCopiesFilesAndFoldersAndAsksBeforeReplacing) {
  Select({"sub", "a.nc"});
  Button(1085)->click();
  EXPECT_EQ(Button(1085)->text(), Text(40454));  // Cancel while it runs
  WaitForImport();
  EXPECT_EQ(Read(program + "a.nc").size(), 3000u);
  EXPECT_EQ(Read(program + "sub\\inner.nc").size(), 100u);
  EXPECT_TRUE(ProgramListed("a.nc"));
  EXPECT_TRUE(ProgramListed("sub"));
  EXPECT_EQ(Button(1085)->text(), Text(40456));
  EXPECT_EQ(g_importAndLoadPending, -1);
  EXPECT_FALSE(g_importActive);

  // Again, with a new a.nc on the stick: Cancel keeps the old one and
  // skips only that entry; OK replaces it.
  Write("\\USB Storage\\a.nc", 2000, 'y');
  Write("\\USB Storage\\b.nc", 10, 'b');
  std::vector<int> asked;
  Select({"a.nc", "b.nc"});
  Answer(false, &asked);
  Button(1085)->click();
  WaitForImport();
  EXPECT_EQ(asked, std::vector<int>{19});
  EXPECT_EQ(Read(program + "a.nc"), std::string(3000, 'x'));
  EXPECT_EQ(Read(program + "b.nc"), std::string(10, 'b'));
  Select({"a.nc"});
  Answer(true, &asked);
  Button(1085)->click();
  WaitForImport();
  EXPECT_EQ(Read(program + "a.nc"), std::string(2000, 'y'));
  // Nothing of the copies' own is left beside the files.
  for (const auto& e : fs::directory_iterator(root.host(program)))
    EXPECT_EQ(e.path().filename().string().find(".~v"), std::string::npos) << e.path();
}

TEST_F(UsbPage, RefusalsGoToTheStatusLine) {
  struct Case {
    const char* name;
    std::vector<std::string> select;
    int button;
    uint64_t freeBytes;
    int pending;  // g_importAndLoadPending before the press
    int message;  // 0: the import starts
  } cases[] = {
      {"nothing selected", {}, 1085, 1 << 30, -1, 40318},
      {"8000 bytes for 8000 free", {"a.nc", "b.nc"}, 1085, 8000, -1, 40247},
      {"8000 bytes for 8001 free", {"a.nc", "b.nc"}, 1085, 8001, -1, 0},
      {"a folder counts its files", {"sub", "b.nc"}, 1085, 5100, -1, 40247},
      {"import while an import-and-load runs", {"a.nc"}, 1085, 1 << 30, 0, 40578},
      {"import-and-load while an import runs", {"a.nc"}, 1449, 1 << 30, 1, 40578},
      {"import-and-load of 3000 bytes for 3000 free", {"a.nc"}, 1449, 3000, -1, 40247},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SetDiskFreeSpaceHook([&c](const std::string&, uint64_t* free) {
      *free = c.freeBytes;
      return true;
    });
    plat::RemoveDirectory(program + "sub");
    for (const char* f : {"a.nc", "b.nc", "sub\\inner.nc"}) plat::DeleteFile(program + f);
    CFileOperation::DeleteFolderTree(program + "sub");
    frame->GetMessageStatic()->clear();
    if (c.select.empty())
      List()->clearSelection();
    else
      Select(c.select);
    g_importAndLoadPending = c.pending;
    Button(c.button)->click();
    if (c.message) {
      WaitForImport();  // the room is measured by the worker
      EXPECT_EQ(Message(), Text(c.message));
      for (const std::string& name : c.select) EXPECT_FALSE(plat::FileExists(program + name)) << name;
    } else {
      WaitForImport();
      EXPECT_TRUE(plat::FileExists(program + "b.nc"));
    }
    g_importAndLoadPending = -1;
  }
  // Import-and-load of a folder does nothing, without a word.
  plat::SetDiskFreeSpaceHook(nullptr);
  frame->GetMessageStatic()->clear();
  Select({"sub"});
  Button(1449)->click();
  EXPECT_FALSE(g_importThread);
  EXPECT_EQ(Message(), QString());
  // Two rows for import-and-load: refused by the worker, nothing copied.
  CFileOperation::DeleteFolderTree(program + "sub");
  Select({"a.nc", "b.nc"});
  plat::DeleteFile(program + "a.nc");
  Button(1449)->click();
  WaitForImport();
  EXPECT_EQ(Message(), Text(40576));
  EXPECT_FALSE(plat::FileExists(program + "a.nc"));
  EXPECT_EQ(Button(1449)->text(), Text(40575));
  EXPECT_EQ(g_importAndLoadPending, -1);
}

TEST_F(UsbPage, ImportAndLoadLoadsTheCopyOnlyWhenItArrived) {
  Select({"a.nc"});
  Button(1449)->click();
  WaitForImport();
  EXPECT_EQ(g_loadPending, 1);
  EXPECT_EQ(g_pendingLoadPath, program + "a.nc");
  Monitor(6);
  EXPECT_EQ(g_loadPending, 0);
  EXPECT_EQ(frame->m_strProgramPath, program + "a.nc");
  EXPECT_EQ(Button(1449)->text(), Text(40575));
  EXPECT_TRUE(Button(1449)->isEnabled());

  // Again over the loaded program: question 36; a copy that fails (the
  // stick's entry is no longer a file it can read) keeps the loaded program
  // and loads nothing.
  std::vector<int> asked;
  QString box;
  OnNextModal([&](QWidget* w) {
    asked.push_back(g_messageDlgNo);
    fs::remove(root.host("\\USB Storage\\a.nc"));
    fs::create_directory(root.host("\\USB Storage\\a.nc"));
    CloseBox(&box);
    plat::GetDlgItemAs<QPushButton>(w, kMessageOkId)->click();
  });
  Button(1449)->click();
  WaitForImport();
  fs::remove(root.host("\\USB Storage\\a.nc"));
  Write("\\USB Storage\\a.nc", 1000, 'n');
  EXPECT_EQ(asked, std::vector<int>{36});
  EXPECT_EQ(box, Box(42389) + "a.nc");
  EXPECT_EQ(g_loadPending, 0);
  EXPECT_EQ(frame->m_strProgramPath, program + "a.nc");
  EXPECT_EQ(Read(program + "a.nc"), std::string(3000, 'x'));

  // The same copy that arrives replaces the program and has it loaded again.
  Answer(true, &asked);
  Button(1449)->click();
  WaitForImport();
  EXPECT_EQ(asked, (std::vector<int>{36, 36}));
  EXPECT_EQ(Message(), QString());
  Monitor(6);
  EXPECT_EQ(frame->m_strProgramPath, program + "a.nc");
  EXPECT_EQ(Read(program + "a.nc"), std::string(1000, 'n'));
}

TEST_F(UsbPage, CancelAlwaysCancelsAndLeavesNoHalfFile) {
  Write("\\USB Storage\\big.nc", 4 << 20);
  frame->m_usbFiles.FillFileList(kStick);
  Select({"big.nc"});
  Button(1085)->click();
  // Cancel before the worker reaches the file, with the selection gone
  // meanwhile: the button that reads Cancel cancels all the same.
  List()->clearSelection();
  Button(1085)->click();
  EXPECT_EQ(Button(1085)->text(), Text(40456));
  WaitForImport();
  EXPECT_FALSE(plat::FileExists(program + "big.nc"));
  for (const auto& e : fs::directory_iterator(root.host(program)))
    EXPECT_EQ(e.path().filename().string().find("big"), std::string::npos) << e.path();
  EXPECT_EQ(g_importAndLoadPending, -1);
  EXPECT_FALSE(g_importActive);
  EXPECT_FALSE(frame->m_usbFiles.m_bBusy);

  // An import-and-load cancelled loads nothing.
  Select({"big.nc"});
  Button(1449)->click();
  Button(1449)->click();
  WaitForImport();
  EXPECT_EQ(g_loadPending, 0);
  EXPECT_EQ(Button(1449)->text(), Text(40575));
}

// A new folder is built out of the operator's sight and takes its name only
// when it is whole: what the operator makes under that name meanwhile is
// never replaced or deleted, whether the import is cancelled, fails on a
// stick read error or finishes.
TEST_F(UsbPage, AFolderImportNeverDeletesWhatItDidNotMake) {
  enum class End { Cancel, ReadError, Finish };
  const struct {
    const char* what;
    End end;
    bool operatorMakesJob;
    int message;  // 0: no box
  } cases[] = {
      {"cancelled", End::Cancel, true, 0},
      {"a read error", End::ReadError, true, 42389},
      {"finished", End::Finish, true, 42389},
      {"a read error, nothing made meanwhile", End::ReadError, false, 42389},
      {"cancelled, nothing made meanwhile", End::Cancel, false, 0},
  };
  auto entries = [&] {
    std::set<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(root.host(program)))
      left.insert(fs::relative(e.path(), root.host(program)).string());
    return left;
  };
  const std::set<std::string> before = entries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plat::CreateDirectories("\\USB Storage\\job");
    Write("\\USB Storage\\job\\one.nc", 100);
    Write("\\USB Storage\\job\\two.nc", 100);
    frame->m_usbFiles.FillFileList(kStick);
    std::atomic<int> seen{0};
    std::atomic<bool> jobShown{false};
    plat::SetBeforeRenameHook([&](const std::string&) {
      if (seen++ != 0) return;
      // Half-way: the operator's program page does not show the folder.
      plat::FileFind find;
      if (find.FindFirst(program + "*.*")) {
        do jobShown = jobShown || find.Data().name.rfind("job", 0) == 0;
        while (find.FindNext());
      }
      if (c.operatorMakesJob) {
        plat::CreateDirectory(program + "job");
        Write(program + "job\\prog.nc", 4, 'm');
      }
      if (c.end == End::Cancel) g_importContinue = false;
      if (c.end == End::ReadError) fs::remove(root.host("\\USB Storage\\job\\two.nc"));
    });
    QString box;
    if (c.message) CloseBox(&box);
    Select({"job"});
    Button(1085)->click();
    WaitForImport();
    plat::SetBeforeRenameHook(nullptr);
    EXPECT_GE(seen.load(), 1);
    EXPECT_FALSE(jobShown);
    // A read error names the stick as the cause.
    const QString cause = c.end == End::ReadError ? Text(42863) : QString();
    EXPECT_EQ(box, c.message ? CAfxMsgBox::BreakLines(Text(c.message) + "job" + cause, g_language) : QString());
    std::set<std::string> want = before;
    if (c.operatorMakesJob) {
      want.insert({"job", "job/prog.nc"});
      EXPECT_EQ(Read(program + "job\\prog.nc"), "mmmm");
    }
    EXPECT_EQ(entries(), want) << "only what the import made is gone";
    fs::remove_all(root.host(program + "job"));
    fs::remove_all(root.host("\\USB Storage\\job"));
  }
}

TEST_F(UsbPage, AWorkerThatCannotStartLeavesThePageIdle) {
  FailWorkerStartsForTest(true);
  QString box;
  CloseBox(&box);
  Select({"a.nc"});
  Button(1449)->click();
  EXPECT_EQ(box, Box(40246));
  EXPECT_EQ(g_importAndLoadPending, -1);
  EXPECT_FALSE(g_importActive);
  EXPECT_EQ(Button(1449)->text(), Text(40575));
  FailWorkerStartsForTest(false);
  // The next press imports (it does not take itself for a cancel).
  Button(1449)->click();
  WaitForImport();
  EXPECT_EQ(g_loadPending, 1);
}

TEST_F(UsbPage, TheLoadedAndTheEditedProgramAndTheirFoldersAreNotReplaced) {
  plat::CreateDirectories(program + "sub");
  Write(program + "sub\\inner.nc", 7);
  Write(program + "b.nc", 7);
  struct Case {
    const char* name;
    std::string loaded, edited;
    std::vector<std::string> select;
    int message;
  } cases[] = {
      {"the loaded program", program + "b.nc", "", {"b.nc"}, 40248},
      {"a folder holding the loaded program", program + "sub\\inner.nc", "", {"sub"}, 40248},
      {"the edited program", "", program + "b.nc", {"b.nc"}, 40249},
      {"a folder holding the edited program", "", program + "sub\\inner.nc", {"sub"}, 40249},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame->m_strProgramPath = c.loaded;
    frame->m_strProgramName = c.edited;
    Select(c.select);
    QString box;
    CloseBox(&box);
    Button(1085)->click();
    WaitForImport();
    EXPECT_EQ(box, Box(c.message));
    EXPECT_EQ(Read(program + "b.nc").size(), 7u);
    EXPECT_EQ(Read(program + "sub\\inner.nc").size(), 7u);
    EXPECT_EQ(g_importAndLoadPending, -1);
  }
  frame->m_strProgramPath.clear();
  frame->m_strProgramName.clear();
}

TEST_F(UsbPage, AStickPulledDuringTheCopyKeepsTheOldFile) {
  Write(program + "a.nc", 5, 'o');
  Select({"a.nc"});
  // While the overwrite question is open the stick goes.
  QString box;
  OnNextModal([&](QWidget* w) {
    fs::rename(root.host("\\USB Storage"), root.dir() + "/pulled");
    CloseBox(&box);
    plat::GetDlgItemAs<QPushButton>(w, kMessageOkId)->click();
  });
  Button(1085)->click();
  WaitForImport();
  EXPECT_EQ(box, Box(40254));
  EXPECT_EQ(Read(program + "a.nc"), "ooooo");
  for (const auto& e : fs::directory_iterator(root.host(program)))
    EXPECT_EQ(e.path().filename().string().find(".~v"), std::string::npos) << e.path();
}

// An import onto a name that another write, a load or the editor holds (in
// other letter case) is refused with the holder's text, a write's naming
// the name, whether the name is new or its overwrite was confirmed; what
// is there stays and nothing is left beside it.
TEST_F(UsbPage, AnImportOntoAHeldNameIsRefusedWithTheHoldersText) {
  const struct {
    const char* what;
    CWriteNames::Refusal holder;
    std::string told;
  } held[] = {
      {"another write", CWriteNames::Refusal::Writing, LangStr(42940) + "a.nc"},
      {"a load", CWriteNames::Refusal::Loading, LangStr(40248)},
      {"the editor", CWriteNames::Refusal::Editing, LangStr(40241)},
  };
  const std::string holding = program + "A.NC";
  for (const bool exists : {false, true}) {
    for (const auto& h : held) {
      SCOPED_TRACE(std::string(h.what) + (exists ? ", overwrite confirmed" : ", a new name"));
      if (exists)
        Write(program + "a.nc", 7, 'o');
      else
        plat::DeleteFile(program + "a.nc");
      std::unique_ptr<CWriteNames::Claim> claim;
      if (h.holder == CWriteNames::Refusal::Writing) claim = std::make_unique<CWriteNames::Claim>(holding);
      if (h.holder == CWriteNames::Refusal::Loading) ASSERT_TRUE(CWriteNames::Instance().BeginLoad(holding));
      if (h.holder == CWriteNames::Refusal::Editing) ASSERT_TRUE(CWriteNames::Instance().BeginEdit(holding));
      Select({"a.nc"});
      QString box;
      std::vector<int> asked;
      if (exists)
        OnNextModal([&](QWidget* w) {
          asked.push_back(g_messageDlgNo);
          CloseBox(&box);
          plat::GetDlgItemAs<QPushButton>(w, kMessageOkId)->click();
        });
      else
        CloseBox(&box);
      Button(1085)->click();
      WaitForImport();
      claim.reset();
      if (h.holder == CWriteNames::Refusal::Loading) CWriteNames::Instance().EndLoad(holding);
      if (h.holder == CWriteNames::Refusal::Editing) CWriteNames::Instance().EndEdit(holding);
      EXPECT_EQ(asked, exists ? std::vector<int>{19} : std::vector<int>{});
      EXPECT_EQ(box.remove(QLatin1Char('\n')).toStdString(), h.told);
      if (exists)
        EXPECT_EQ(Read(program + "a.nc"), "ooooooo");
      else
        EXPECT_FALSE(plat::FileExists(program + "a.nc"));
      for (const auto& e : fs::directory_iterator(root.host(program)))
        EXPECT_EQ(e.path().filename().string().find(".~v"), std::string::npos) << e.path();
      EXPECT_EQ(g_importAndLoadPending, -1);
      EXPECT_FALSE(g_importActive);
    }
  }
}

TEST_F(UsbPage, RenameKeepsTheExtensionAndRefusesDuplicatesAndBadNames) {
  Write("\\USB Storage\\PART.NC", 10);
  frame->m_usbFiles.FillFileList(kStick);
  struct Case {
    const char* name;
    std::string from;
    QString typed;
    std::string to;  // the entry afterwards ("": unchanged)
    int message;     // a box's text id, 0 none
  } cases[] = {
      {"a program file", "PART.NC", "new", "new.NC", 0},
      {"a folder", "sub", "folder2", "folder2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select({c.from});
    QString box;
    OnNextModal([&](QWidget* w) {
      auto* dlg = dynamic_cast<CDlgRenameUsbFile*>(w);
      ASSERT_NE(dlg, nullptr);
      SaveScreen(w, "usb_rename");
      QTest::keyClicks(plat::GetDlgItemAs<QLineEdit>(w, 1127), c.typed);
      if (c.message) CloseBox(&box);
      plat::GetDlgItemAs<QPushButton>(w, IDOK)->click();
    });
    Button(1087)->click();
    ProcessEventsUntil([] { return false; }, 20);
    if (c.to.empty()) {
      EXPECT_EQ(box, Box(c.message));
      EXPECT_GE(List()->FindRow(c.from), 0);
    } else {
      EXPECT_TRUE(plat::FindFirstSucceeds(std::string(kStick) + c.to));
      EXPECT_GE(List()->FindRow(c.to), 0);
      EXPECT_EQ(List()->FindRow(c.from), -1);
      // The renamed row stays the chosen one: the arrow keys go on from it.
      EXPECT_EQ(List()->SelectedNames(), std::vector<std::string>{c.to});
      EXPECT_EQ(List()->currentRow(), List()->FindRow(c.to));
      EXPECT_EQ(List()->Row(List()->FindRow(c.to)).image, c.to == "folder2" ? 0 : 2);
    }
  }
  // A rename the stick refuses (the entry went from it meanwhile): the
  // message, and the row stays.
  fs::remove(root.host("\\USB Storage\\a.nc"));
  Select({"a.nc"});
  QString box;
  OnNextModal([&](QWidget* w) {
    QTest::keyClicks(plat::GetDlgItemAs<QLineEdit>(w, 1127), "zz");
    CloseBox(&box);
    plat::GetDlgItemAs<QPushButton>(w, IDOK)->click();
  });
  Button(1087)->click();
  EXPECT_EQ(box, CAfxMsgBox::BreakLines(Text(42580) + "a.nc" + Text(42863), g_language));
  EXPECT_GE(List()->FindRow("a.nc"), 0);
}

// As on the program-file page: a refused name is asked again for the same
// row, and each dialog names the entry it renames.
TEST_F(UsbPage, ARefusedNameIsAskedAgainForTheSameRow) {
  for (const char* name : {"text.nc", "arcs.nc", "pocket.nc"}) Write(std::string(kStick) + name, 10);
  frame->m_usbFiles.FillFileList(kStick);
  std::vector<std::string> rows = {"text.nc", "arcs.nc", "pocket.nc"};
  std::sort(rows.begin(), rows.end(),
            [this](const std::string& x, const std::string& y) { return List()->FindRow(x) < List()->FindRow(y); });
  Select(rows);

  const std::vector<RenameStep> steps = RefusedCancelledAcceptedSteps(rows);
  RenamePlay play;
  AnswerRenameSteps(steps, 1127, "usb_rename_named", &play);
  Button(1087)->click();
  ProcessEventsUntil([] { return false; }, 20);

  std::vector<std::string> named;
  for (const RenameStep& s : steps) named.push_back(s.row);
  EXPECT_EQ(play.named, named);
  const QString badName = CAfxMsgBox::BreakLines(QString::fromStdString(GetFileNameErrorText('*')), g_language);
  EXPECT_EQ(play.boxes, (std::vector<QString>{Box(40244), badName, Box(40244)}));
  const std::string stick = kStick;
  EXPECT_TRUE(plat::FileExists(stick + "renamed.nc"));
  EXPECT_TRUE(plat::FileExists(stick + rows[1]));
  EXPECT_TRUE(plat::FileExists(stick + "third.nc"));
  EXPECT_FALSE(plat::FileExists(stick + rows[0]));
  EXPECT_FALSE(plat::FileExists(stick + rows[2]));
  EXPECT_GE(List()->FindRow("renamed.nc"), 0);
  EXPECT_GE(List()->FindRow("third.nc"), 0);
}

// The rename dialog waits for the operator while the list changes under
// it: the stick search ends and shows the stick's root, a paste adds its
// row above, the stick is pulled. OK renames the entry the dialog named, in
// the folder it was chosen in, and nothing else; an entry gone meanwhile
// gets the failure message with its reason. On both file pages.
TEST_F(UsbPage, ARenameRenamesTheEntryItsDialogNamedWhateverTheListShowsMeanwhile) {
  enum class Meanwhile { RootShown, RowAdded, StickPulled };
  const struct {
    const char* what;
    bool usbPage;
    Meanwhile meanwhile;
    bool twoRows;  // both rows chosen: two dialogs, the change during the first
  } cases[] = {
      {"U disk, the stick's root shown", true, Meanwhile::RootShown, false},
      {"U disk, the root shown during the first of two dialogs", true, Meanwhile::RootShown, true},
      {"U disk, a paste adds its folder row above", true, Meanwhile::RowAdded, false},
      {"program page, a paste adds its row above, two dialogs", false, Meanwhile::RowAdded, true},
      {"U disk, the stick pulled", true, Meanwhile::StickPulled, false},  // last: the stick stays out
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = std::to_string(++n);
    const std::string folder = c.usbPage ? std::string(kStick) + "ren" + tag + "\\" : program;
    const std::string one = "one" + tag + ".nc", two = "two" + tag + ".nc";
    plat::CreateDirectories(folder);
    Write(folder + one, 3, '1');
    Write(folder + two, 3, '2');
    const std::string watched = c.usbPage ? root.host(kStick) : root.host(program);
    SelectWindowPage(1, frame.get());
    g_fileListFilled = 0;
    frame->m_dlgFileManage->RefillList();
    CProgFileList* programs = frame->m_dlgFileManage->FileList();
    SelectModePage(3, frame.get());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning(); }));
    ProcessEventsUntil([] { return false; }, 20);
    CFileListCtrl* list = c.usbPage ? static_cast<CFileListCtrl*>(List()) : programs;
    if (c.usbPage) frame->m_usbFiles.FillFileList(folder);
    std::vector<int> chosen = {list->FindRow(one)};
    if (c.twoRows) chosen.push_back(list->FindRow(two));
    std::sort(chosen.begin(), chosen.end());
    ASSERT_GE(chosen.front(), 0);
    list->SelectRows(chosen);
    const std::string first = list->Row(chosen[0]).name;
    const std::set<std::string> before = EntriesBelow(watched);

    const std::string added = "added" + tag;
    std::vector<std::string> named;
    QString box;
    auto answer = [&](const std::string& typed, bool change) {
      return [&, typed, change](QWidget* w) {
        auto* dlg = dynamic_cast<CDlgRename*>(w);
        ASSERT_NE(dlg, nullptr);
        named.push_back(dlg->m_strRowName.toStdString());
        if (change) {
          switch (c.meanwhile) {
            case Meanwhile::RootShown: frame->m_usbFiles.FillFileList(kStick); break;
            case Meanwhile::RowAdded:
              plat::CreateDirectories(folder + added);
              if (c.usbPage)
                frame->m_dlgImportFile->AddFileToList(added);
              else
                frame->m_dlgFileManage->AddFileToList(added);
              break;
            case Meanwhile::StickPulled:
              fs::remove_all(root.host(folder));
              frame->OnUsbPoll(false);
              CloseBox(&box);
              break;
          }
          SaveScreen(frame.get(), "rename_list_changed");
        }
        QTest::keyClicks(plat::GetDlgItemAs<QLineEdit>(w, c.usbPage ? 1127 : 1124), QString::fromStdString(typed));
        plat::GetDlgItemAs<QPushButton>(w, IDOK)->click();
      };
    };
    const std::string second = c.twoRows ? list->Row(chosen[1]).name : std::string();
    if (c.twoRows) {
      OnNextModal([&](QWidget* w) {
        OnNextModal(answer("second", false));
        answer("first", true)(w);
      });
    } else {
      OnNextModal(answer("first", true));
    }
    if (c.usbPage)
      Button(1087)->click();
    else
      plat::GetDlgItemAs<QPushButton>(frame->m_dlgFileManage, 1055)->click();
    ProcessEventsUntil([] { return false; }, 20);

    std::vector<std::string> wantNamed = {first};
    if (c.twoRows) wantNamed.push_back(second);
    EXPECT_EQ(named, wantNamed) << "each dialog names the entry it renames";
    const std::string rel = c.usbPage ? "ren" + tag + "/" : std::string();
    std::set<std::string> want = before;
    if (c.meanwhile == Meanwhile::StickPulled) {
      EXPECT_EQ(box, CAfxMsgBox::BreakLines(Text(42580) + QString::fromStdString(first) + Text(42863), g_language));
      for (const std::string& e : {std::string("ren") + tag, rel + one, rel + two}) want.erase(e);
      EXPECT_EQ(EntriesBelow(watched), want) << "nothing else renamed";
      continue;
    }
    EXPECT_TRUE(box.isEmpty());
    want.erase(rel + first);
    want.insert(rel + "first.nc");
    if (c.twoRows) {
      want.erase(rel + second);
      want.insert(rel + "second.nc");
    }
    if (c.meanwhile == Meanwhile::RowAdded) want.insert(rel + added);
    EXPECT_EQ(EntriesBelow(watched), want) << "the named entries renamed, and nothing else";
    EXPECT_EQ(Read(folder + "first.nc"), first == one ? "111" : "222");
    if (c.meanwhile == Meanwhile::RowAdded) {
      // The list still shows the folder: the renamed rows show their names.
      EXPECT_GE(list->FindRow("first.nc"), 0);
      EXPECT_EQ(list->FindRow(first), -1);
      EXPECT_GE(list->FindRow(added), 0);
      if (c.twoRows) {
        EXPECT_GE(list->FindRow("second.nc"), 0);
      }
    } else {
      EXPECT_EQ(frame->m_usbFiles.m_strFolder, kStick);
      EXPECT_EQ(list->FindRow("first.nc"), -1) << "the root's rows are left as they are";
    }
  }
}

// The form the program gives its temporaries (".~vt" or ".~vo" and eight
// hex digits) is refused at the rename as a name that is not allowed, and
// asked again; names that only look near it (dates, other tags, capitals,
// seven digits, the form before an extension) are the operator's and are
// renamed to and listed. On both file pages.
TEST_F(UsbPage, ARenameRefusesTheFormOfTheProgramsTemporaries) {
  const struct {
    const char* entry;  // a folder, or a file with its extension
    const char* typed;
    bool refused;
  } names[] = {
      {"d1", "d1.~vt0badcafe", true},     {"d2", "d2.~vo20240115", true},
      {"d3", "d3.nc.~vtffffffff", true},  {"d4", "d4.old20240115", false},
      {"d5", "d5.tmp0badcafe", false},    {"d6", "d6.~vt0BADCAFE", false},
      {"d7", "d7.~vt0badcaf", false},     {"d8", "d8.~vx01234567", false},
      {"p9.nc", "p9.~vt0badcafe", false},  // the name is "p9.~vt0badcafe.nc"
  };
  const QString notAllowed = CAfxMsgBox::BreakLines(QString::fromStdString(GetFileNameErrorText(-1)), g_language);
  for (const bool usbPage : {true, false}) {
    const std::string folder = usbPage ? std::string(kStick) : program;
    for (const auto& c : names) {
      const bool isFolder = std::string(c.entry).find('.') == std::string::npos;
      if (isFolder)
        plat::CreateDirectories(folder + c.entry);
      else
        Write(folder + c.entry, 4, 'n');
    }
    SelectWindowPage(1, frame.get());
    g_fileListFilled = 0;
    frame->m_dlgFileManage->RefillList();
    SelectModePage(3, frame.get());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning(); }));
    ProcessEventsUntil([] { return false; }, 20);
    frame->m_usbFiles.FillFileList(kStick);
    CFileListCtrl* list = usbPage ? static_cast<CFileListCtrl*>(List()) : frame->m_dlgFileManage->FileList();
    for (const auto& c : names) {
      SCOPED_TRACE(std::string(usbPage ? "U disk: " : "program page: ") + c.typed);
      const bool isFolder = std::string(c.entry).find('.') == std::string::npos;
      const std::string stored = std::string(c.typed) + (isFolder ? "" : ".nc");
      const int row = list->FindRow(c.entry);
      ASSERT_GE(row, 0);
      list->SelectRows({row});
      std::vector<RenameStep> steps = {{c.entry, c.typed, c.refused}};
      if (c.refused) steps.push_back({c.entry, nullptr, false});
      RenamePlay play;
      AnswerRenameSteps(steps, usbPage ? 1127 : 1124, usbPage ? "usb_rename_temporary" : "file_rename_temporary",
                        &play);
      if (usbPage)
        Button(1087)->click();
      else
        plat::GetDlgItemAs<QPushButton>(frame->m_dlgFileManage, 1055)->click();
      ProcessEventsUntil([] { return false; }, 20);
      EXPECT_EQ(play.named, std::vector<std::string>(steps.size(), c.entry));
      EXPECT_EQ(play.boxes, c.refused ? std::vector<QString>{notAllowed} : std::vector<QString>{});
      EXPECT_EQ(plat::FindFirstSucceeds(folder + c.entry), c.refused);
      EXPECT_EQ(plat::FindFirstSucceeds(folder + stored), !c.refused);
      EXPECT_EQ(list->FindRow(stored) >= 0, !c.refused) << "the renamed row shows its name";
    }
    // Read again, every operator name is listed.
    g_fileListFilled = 0;
    if (usbPage)
      frame->m_usbFiles.FillFileList(kStick);
    else
      frame->m_dlgFileManage->RefillList();
    for (const auto& c : names) {
      const bool isFolder = std::string(c.entry).find('.') == std::string::npos;
      const std::string shown = c.refused ? c.entry : std::string(c.typed) + (isFolder ? "" : ".nc");
      EXPECT_GE(list->FindRow(shown), 0) << shown;
    }
  }
}

// A long name widens the dialog as far as the screen allows and then loses
// its middle: the title still fits, in every language, and shows the
// name's start and its extension.
TEST_F(UsbPage, TheRenameDialogNamesALongEntryInEveryLanguage) {
  const std::string name = "engraving-of-the-front-panel-for-the-second-machine-in-the-north-hall-final.nc";
  Write(std::string(kStick) + name, 10);
  frame->m_usbFiles.FillFileList(kStick);
  for (int language = 0; language <= 4; ++language) {
    SCOPED_TRACE(language);
    g_language = language;
    Select({name});
    OnNextModal([&](QWidget* w) {
      auto* dlg = dynamic_cast<CDlgRename*>(w);
      ASSERT_NE(dlg, nullptr);
      SaveScreen(w, QStringLiteral("usb_rename_long_%1").arg(language));
      ExpectTextsFit(w, std::string("rename dialog"));
      EXPECT_LE(w->width(), 760);
      const QString title = dlg->windowTitle();
      EXPECT_TRUE(title.startsWith(Text(40518))) << title.toStdString();
      EXPECT_TRUE(title.contains(QStringLiteral("engraving"))) << title.toStdString();
      EXPECT_TRUE(title.endsWith(QStringLiteral("final.nc"))) << title.toStdString();
      plat::GetDlgItemAs<QPushButton>(w, IDCANCEL)->click();
    });
    Button(1087)->click();
  }
  g_language = 0;
  EXPECT_GE(List()->FindRow(name), 0);
}

// A stick whose folders link to the controller's program folder and to
// "/": no folder row for them, nothing entered, imported, output or
// deleted through them; a program row that is a link is deleted and
// renamed as the link, never imported through it.
TEST_F(UsbPage, LinkedFoldersOnTheStickNeverReachTheController) {
  Write(program + "keep.nc", 4, 'k');
  fs::create_directory_symlink(root.host(program), root.host("\\USB Storage") + "/progs");
  fs::create_directory_symlink("/", root.host("\\USB Storage") + "/host");
  fs::create_symlink(root.host(program + "keep.nc"), root.host("\\USB Storage") + "/linked.nc");
  frame->m_usbFiles.FillFileList(kStick);
  SaveScreen(frame.get(), "usb_page_links");
  EXPECT_EQ(List()->FindRow("progs"), -1);
  EXPECT_EQ(List()->FindRow("host"), -1);
  ASSERT_GE(List()->FindRow("linked.nc"), 0);
  EXPECT_EQ(List()->Row(List()->FindRow("linked.nc")).image, 2);
  frame->m_usbFiles.FillFileList("\\USB Storage\\progs\\");
  EXPECT_EQ(List()->count(), 0) << "not entered";
  frame->m_usbFiles.FillFileList(kStick);

  // Imported: refused, the controller's file untouched.
  Select({"linked.nc"});
  QString box;
  CloseBox(&box);
  Button(1085)->click();
  WaitForImport();
  EXPECT_EQ(Read(program + "keep.nc"), "kkkk");
  EXPECT_FALSE(plat::FileExists(program + "linked.nc"));
  EXPECT_EQ(box, Box(42389) + "linked.nc");
  // Deleted as the link.
  Select({"linked.nc"});
  Answer(true);
  Button(1086)->click();
  EXPECT_FALSE(fs::is_symlink(root.host("\\USB Storage") + "/linked.nc"));
  EXPECT_EQ(Read(program + "keep.nc"), "kkkk");
  EXPECT_FALSE(plat::DeleteFile("\\USB Storage\\progs\\keep.nc"));
  EXPECT_EQ(Read(program + "keep.nc"), "kkkk");
}

TEST_F(UsbPage, DeleteAsksOnceAndIsRefusedWhileACopyRuns) {
  // One entry: the question names folder and file.
  std::vector<int> asked;
  Select({"a.nc"});
  Answer(true, &asked);
  Button(1086)->click();
  EXPECT_FALSE(plat::FileExists("\\USB Storage\\a.nc"));
  EXPECT_EQ(List()->FindRow("a.nc"), -1);
  // Two entries: one question, both go (a folder with its tree).
  Select({"sub", "b.nc"});
  Answer(true, &asked);
  QTest::keyClick(List(), Qt::Key_D);
  EXPECT_EQ(asked, (std::vector<int>{20, 18}));
  EXPECT_FALSE(plat::FolderExists("\\USB Storage\\sub"));
  EXPECT_EQ(List()->count(), 0);
  // While an output writes to the stick nothing is deleted.
  Write("\\USB Storage\\c.nc", 10);
  frame->m_usbFiles.FillFileList(kStick);
  Select({"c.nc"});
  frame->m_progFiles.m_bOutputBusy = true;
  QString box;
  CloseBox(&box);
  Button(1086)->click();
  frame->m_progFiles.m_bOutputBusy = false;
  EXPECT_EQ(box, Box(40453));
  EXPECT_TRUE(plat::FileExists("\\USB Storage\\c.nc"));
  // A delete the stick refuses (the entry went from it meanwhile): the
  // message, and the row stays.
  fs::remove(root.host("\\USB Storage\\c.nc"));
  OnNextModal([&](QWidget* w) {
    CloseBox(&box);
    plat::GetDlgItemAs<QPushButton>(w, kMessageOkId)->click();
  });
  Button(1086)->click();
  EXPECT_EQ(box, Box(42390) + "c.nc");
  EXPECT_GE(List()->FindRow("c.nc"), 0);
}

TEST_F(UsbPage, PropertiesShowSizesTimesAndTheStick) {
  Write("\\USB Storage\\k1023.nc", 1023);
  Write("\\USB Storage\\k2048.nc", 2048);
  plat::CreateDirectories("\\USB Storage\\two");
  Write("\\USB Storage\\two\\x.nc", 600);
  Write("\\USB Storage\\two\\y.nc", 600);
  struct Case {
    const char* name;
    const char* size;
    const char* type;
  } cases[] = {{"k1023.nc", "       0KB", "nc"}, {"k2048.nc", "       2KB", "nc"}, {"two", "       1KB", "文件夹"}};
  for (const Case& c : cases) {
    const UsbEntryProperties p = ReadUsbEntryProperties(kStick, c.name, kStick, 0);
    EXPECT_EQ(p.size, c.size) << c.name;
    EXPECT_EQ(p.type, c.type) << c.name;
    EXPECT_EQ(p.path, std::string(kStick) + c.name);
  }
  EXPECT_EQ(ReadUsbEntryProperties(kStick, "two", kStick, 1).type, "directory");
  // The times are the machine's local time, not a fixed eight hours ahead:
  // 20:30 UTC is 02:00 of the next day at +05:30.
  {
    ScopedTimeZone zone("<+0530>-5:30");
    const std::time_t evening = 1700000000 - (1700000000 % 86400) + 20 * 3600 + 30 * 60;
    const timespec times[2] = {{evening, 0}, {evening, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, root.host("\\USB Storage\\k1023.nc").c_str(), times, 0), 0);
    const UsbEntryProperties p = ReadUsbEntryProperties(kStick, "k1023.nc", kStick, 0);
    EXPECT_EQ(p.modified, "2023-11-15   02:00");
    EXPECT_EQ(p.accessed, "2023-11-15   02:00");
  }
  const UsbDiskSizes sizes = FormatUsbDiskSizes(1ull << 30, 256ull << 20);
  EXPECT_EQ(sizes.capacity, "1024.00M");
  EXPECT_EQ(sizes.free, "256.00M");
  EXPECT_EQ(sizes.used, "768.00M");
  // An entry that is gone: name and path only; a stick that cannot be read: 0M.
  const UsbEntryProperties gone = ReadUsbEntryProperties(kStick, "gone.nc", "\\USB Storage9\\", 0);
  EXPECT_EQ(gone.size, "");
  EXPECT_EQ(gone.capacity, "0M");

  // From the list's popup menu, on the selected entry.
  frame->m_usbFiles.FillFileList(kStick);
  Select({"k2048.nc"});
  OnNextModal([&](QWidget* w) {
    SaveScreen(w, "usb_file_property");
    EXPECT_EQ(plat::GetDlgItemText(w, 1370), QStringLiteral("k2048.nc"));
    EXPECT_EQ(plat::GetDlgItemText(w, 1383), QStringLiteral("       2KB"));
    plat::GetDlgItemAs<QPushButton>(w, IDOK)->click();
  });
  List()->OnCommand(CUsbFileList::kFileProperty);
}

// The room an import needs is measured by the import worker: a big tree on
// a slow stick never holds up the screen, and nothing is copied before the
// measure says it fits. Held in the middle of the walk, the UI thread goes
// on and the button already cancels.
TEST_F(UsbPage, TheImportMeasuresItsRoomOffTheUiThread) {
  struct Case {
    const char* what;
    uint64_t freeBytes;
    bool cancel;  // pressed again during the walk
    bool copied;
    int message;
  } cases[] = {
      {"room enough", 1 << 30, false, true, 0},
      {"too little room", 5100, false, false, 40247},
      {"cancelled during the walk", 1 << 30, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFileOperation::DeleteFolderTree(program + "sub");
    plat::DeleteFile(program + "b.nc");
    frame->GetMessageStatic()->clear();
    plat::SetDiskFreeSpaceHook([&c](const std::string&, uint64_t* free) {
      *free = c.freeBytes;
      return true;
    });
    std::atomic<bool> held{false}, release{false};
    std::atomic<bool> onUiThread{false};
    SetSizeWalkHookForTest([&](const std::string&) {
      onUiThread = QThread::currentThread() == qApp->thread();
      held = true;
      for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Select({"sub", "b.nc"});
    Button(1085)->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return held.load(); }, 3000)) << "the walk never reached the seam";
    EXPECT_FALSE(onUiThread);
    bool ticked = false;
    QTimer::singleShot(5, [&] { ticked = true; });
    EXPECT_TRUE(ProcessEventsUntil([&] { return ticked; }, 1000)) << "the screen is held up";
    EXPECT_FALSE(plat::FileExists(program + "b.nc")) << "nothing is copied before the room is known";
    EXPECT_EQ(Button(1085)->text(), Text(40454));
    if (c.cancel) Button(1085)->click();
    release = true;
    WaitForImport();
    SetSizeWalkHookForTest(nullptr);
    EXPECT_EQ(plat::FileExists(program + "b.nc"), c.copied);
    EXPECT_EQ(plat::FileExists(program + "sub\\inner.nc"), c.copied);
    if (!c.copied) {
      EXPECT_EQ(Message(), c.message ? Text(c.message) : QString());
    }
    EXPECT_FALSE(frame->m_usbFiles.m_bBusy);
    EXPECT_FALSE(g_importActive);
    EXPECT_EQ(g_importAndLoadPending, -1);
  }
}

// The properties of a folder show at once; its size follows when the walk
// through its tree, on a worker, is done.
TEST_F(UsbPage, PropertiesMeasureAFolderOffTheUiThread) {
  Write("\\USB Storage\\sub\\big.nc", 4096);
  std::atomic<bool> held{false}, release{false};
  SetSizeWalkHookForTest([&](const std::string&) {
    held = true;
    for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  CUsbFilePorperty dlg(kStick, "sub");
  RunModal<CUsbFilePorperty>(dlg, [&](CUsbFilePorperty& d) {
    EXPECT_TRUE(ProcessEventsUntil([&] { return held.load(); }, 3000));
    EXPECT_EQ(plat::GetDlgItemText(&d, 1370), QStringLiteral("sub"));
    EXPECT_EQ(plat::GetDlgItemText(&d, 1383), QString()) << "the size is not known yet";
    release = true;
    EXPECT_TRUE(ProcessEventsUntil([&] { return plat::GetDlgItemText(&d, 1383) == "       4KB"; }, 3000));
    SaveScreen(&d, "usb_folder_property");
    plat::GetDlgItemAs<QPushButton>(&d, IDOK)->click();
  });
  SetSizeWalkHookForTest(nullptr);
}

TEST_F(UsbPage, ProgramPageRenameKeepsTheExtensionAndSparesTheLoadedProgram) {
  Write(program + "job.NC", 10);
  Write(program + "other.nc", 10);
  SelectWindowPage(1, frame.get());
  g_fileListFilled = 0;
  frame->m_dlgFileManage->RefillList();
  CProgFileList* list = frame->m_dlgFileManage->FileList();
  auto rename = [&](const std::string& from, const QString& typed) {
    list->SelectOnly(list->FindRow(from));
    OnNextModal([&](QWidget* w) {
      auto* edit = plat::GetDlgItemAs<QLineEdit>(w, 1124);
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(plat::GetDlgItemText(w, 1125), QStringLiteral(".NC"));
      SaveScreen(w, "program_rename");
      QTest::keyClicks(edit, typed);
      plat::GetDlgItemAs<QPushButton>(w, IDOK)->click();
    });
    plat::GetDlgItemAs<QPushButton>(frame->m_dlgFileManage, 1055)->click();
  };
  // The edit takes no 51st character.
  rename("job.NC", QString(60, 'n'));
  EXPECT_TRUE(plat::FileExists(program + std::string(50, 'n') + ".NC"));
  rename(std::string(50, 'n') + ".NC", "part");
  EXPECT_TRUE(plat::FileExists(program + "part.NC"));
  EXPECT_GE(list->FindRow("part.NC"), 0);
  EXPECT_EQ(list->SelectedNames(), std::vector<std::string>{"part.NC"});
  // The loaded program is not renamed under the machine.
  frame->m_strProgramPath = program + "part.NC";
  list->SelectOnly(list->FindRow("part.NC"));
  QString box;
  CloseBox(&box);
  plat::GetDlgItemAs<QPushButton>(frame->m_dlgFileManage, 1055)->click();
  EXPECT_EQ(box, Box(40242));
  EXPECT_TRUE(plat::FileExists(program + "part.NC"));
  frame->m_strProgramPath.clear();
}

// Each caption of the page fits its control in the five languages.
TEST(UsbPageTexts, FitInEveryLanguage) {
  for (int language = 0; language < 5; ++language) {
    g_language = language;
    CDlgImportFile page;
    page.OnInitDialog();
    page.show();
    ExpectTextsFit(&page, QStringLiteral("usbpage_%1").arg(language));
    SaveScreen(&page, QStringLiteral("usb_page_language_%1").arg(language));
    // The two rename dialogs the pages open.
    CDlgRenameFile renameProgram;
    renameProgram.m_strExtension = QStringLiteral(".hpgl");
    CDlgRenameUsbFile renameOnStick(QStringLiteral(".hpgl"));
    for (CDlgCom* dlg : std::initializer_list<CDlgCom*>{&renameProgram, &renameOnStick}) {
      dlg->OnInitDialog();
      dlg->show();
      const QString name = QStringLiteral("rename_%1_%2").arg(dlg->TemplateId()).arg(language);
      ExpectTextsFit(dlg, name);
      SaveScreen(dlg, name);
      dlg->hide();
    }
  }
  g_language = 0;
}

// The list's popup menu in each language: the same items in the same order,
// the English sort ids in English, and in Vietnamese the program's own drawn
// menu with its own texts and the same enabling rules.
TEST(UsbListPopup, ItemsInEveryLanguageAndTheDrawnVietnameseMenu) {
  struct Case {
    int language;
    unsigned sortByName, sortByTime, sortByType;
    bool drawn;
  };
  const Case cases[] = {{0, 32891, 32892, 32894, false},
                        {1, 32896, 32898, 32900, false},
                        {2, 32891, 32892, 32894, true},
                        {3, 32891, 32892, 32894, false},
                        {4, 32891, 32892, 32894, false}};
  for (const Case& c : cases) {
    g_language = c.language;
    CUsbFileList list;
    plat::CMenu& menu = list.PopupMenu();
    const std::vector<UINT> expected = {c.sortByName, c.sortByTime, c.sortByType, 0, 32931, 0,
                                        32935,        32936,        32937,        0, 32879};
    std::vector<UINT> ids;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) ids.push_back(menu.GetMenuItemID(i));
    EXPECT_EQ(ids, expected) << c.language;
    auto* drawn = dynamic_cast<COwnerDrawMenu*>(&menu);
    EXPECT_EQ(drawn != nullptr, c.drawn) << c.language;
    if (drawn) {
      EXPECT_TRUE(drawn->IsLoaded());
    }
  }
  g_language = 1;
  {
    CUsbFileList list;
    EXPECT_EQ(list.PopupMenu().GetMenuString(4), QStringLiteral("New Folder"));
    EXPECT_EQ(list.PopupMenu().GetMenuString(10), QStringLiteral("File Property"));
  }

  g_language = 2;
  CUsbFileList list;
  plat::CMenu& menu = list.PopupMenu();
  const QStringList texts = {QStringLiteral("Sắp xếp theo trình tự tên"),
                             QStringLiteral("Sắp xếp theo trình tự thời gian"),
                             QStringLiteral("Sắp xếp theo nhóm"),
                             QStringLiteral("New Directory"),
                             QStringLiteral("Copy"),
                             QStringLiteral("Paste"),
                             QStringLiteral("Cut"),
                             QStringLiteral("Xếp loại file")};
  QStringList shown;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i)
    if (menu.GetMenuItemID(i)) shown << menu.GetMenuString(i);
  EXPECT_EQ(shown, texts);

  list.SetRows({{"sub", 0}, {"a.nc", 2}, {"b.nc", 2}});
  list.resize(300, 300);
  list.show();
  list.SelectRows({1});
  const QPoint onSelected = list.visualItemRect(list.item(1)).center();
  const QPoint beside(150, 280);
  // Chooses `id` from the popup of a right click at `at`, noting whether
  // Copy and Cut were enabled.
  auto choose = [&](const QPoint& at, unsigned id, bool* canTake, const QString& picture = QString()) {
    bool shownMenu = false;
    OnNextPopup([&](QWidget* w) {
      shownMenu = true;
      auto* m = static_cast<QMenu*>(w);
      *canTake = !(menu.GetMenuState(6) & MF_GRAYED) && !(menu.GetMenuState(8) & MF_GRAYED);
      EXPECT_TRUE(menu.GetMenuState(7) & MF_GRAYED) << "nothing to paste";
      for (QAction* a : m->actions())
        if (plat::CMenu::CommandId(a) == id) m->setActiveAction(a);
      if (!picture.isEmpty()) SaveScreen(m, picture);
      QTest::keyClick(m, Qt::Key_Return);
    });
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, at);
    EXPECT_TRUE(shownMenu);
  };
  bool canTake = false;
  choose(onSelected, CUsbFileList::kSortByTime, &canTake, QStringLiteral("usb_list_popup_vi"));
  EXPECT_TRUE(canTake);
  EXPECT_TRUE(menu.GetMenuState(1) & MF_CHECKED);
  choose(beside, CUsbFileList::kSortByTime, &canTake);
  EXPECT_FALSE(canTake);
  EXPECT_FALSE(menu.GetMenuState(1) & MF_CHECKED) << "chosen again, the mark goes";
  g_language = 0;
}

namespace {

// Closes every message box that opens while it runs, keeping its text.
class BoxWatch {
 public:
  explicit BoxWatch(QString screen) : m_screen(std::move(screen)) {
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* box = dynamic_cast<CAfxMsgBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      texts.push_back(plat::GetDlgItemText(box, kMsgBoxTextId));
      SaveScreen(box, m_screen);
      QMetaObject::invokeMethod(box, "reject");
    });
    m_timer.start();
  }
  std::vector<QString> texts;

 private:
  QString m_screen;
  QTimer m_timer;
};

// A folder in which nobody, root included, can make or rename an entry for
// the guard's length: immutable where the file system and the rights allow
// it, else without write permission. Refused() tells whether it holds.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string host) : m_host(std::move(host)) {
    const int fd = ::open(m_host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
    if (!m_immutable) ::chmod(m_host.c_str(), 0555);
  }
  ~ReadOnlyFolder() {
    const int fd = ::open(m_host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (m_immutable && fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
    ::chmod(m_host.c_str(), 0755);
  }
  bool Refused() const {
    const std::string probe = m_host + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }

 private:
  std::string m_host;
  bool m_immutable = false;
};

// Writes beyond `limit` bytes of any file fail (EFBIG) while it lives, as a
// stick's file system refuses a file larger than it can hold.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    struct rlimit lowered = m_old;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldSignal);
  }

 private:
  struct rlimit m_old {};
  void (*m_oldSignal)(int) = nullptr;
};

}  // namespace

// An output onto the stick or a rename on it that still fails says why, in
// the operator's words, taken from what the system answered; nothing is
// left behind, and nothing the stick held is lost. Each failure is a real
// one: a read-only folder, a folder that went with the stick, a file larger
// than the stick takes, a name another writer takes meanwhile, a name too
// long for the stick; with and without a file system that refuses the
// no-replace rename.
TEST_F(UsbPage, AFailedOutputOrRenameOnTheStickSaysWhy) {
  enum class Act { Output, Rename };
  enum class Fault { ReadOnly, Removed, TooLarge, Taken, LongName };
  std::string longCjk;
  for (int i = 0; i < 100; ++i) longCjk += "长";               // 100 characters, 300 bytes
  const std::string longFile = std::string(247, 'p') + ".nc";  // 250 bytes: its temporary cannot exist
  const struct {
    const char* what;
    Act act;
    Fault fault;
    bool noReplaceRefused;  // the file system refuses the no-replace rename (and hard links)
    std::string entry;      // the program file or folder put out, or the stick's row renamed
    int reason;             // the cause's text id
    int boxes;              // message boxes in all
  } cases[] = {
      {"output of a file into a read-only folder", Act::Output, Fault::ReadOnly, false, "ro.nc", 42862, 1},
      {"output of a folder into a read-only folder", Act::Output, Fault::ReadOnly, true, "rodir", 42862, 2},
      {"output into a folder gone with the stick", Act::Output, Fault::Removed, false, "gone.nc", 42863, 1},
      {"output of a file too large for the stick", Act::Output, Fault::TooLarge, true, "big.nc", 42861, 1},
      {"output onto a name taken meanwhile", Act::Output, Fault::Taken, true, "taken.nc", 42864, 1},
      {"output of a name too long for the stick", Act::Output, Fault::LongName, false, longFile, 42865, 1},
      {"rename in a read-only folder", Act::Rename, Fault::ReadOnly, false, "ro.nc", 42862, 1},
      {"rename in a read-only folder, no no-replace rename", Act::Rename, Fault::ReadOnly, true, "ro.nc", 42862, 1},
      {"rename in a folder gone with the stick", Act::Rename, Fault::Removed, true, "gone.nc", 42863, 1},
      {"rename to a name too long for the stick", Act::Rename, Fault::LongName, false, "long.nc", 42865, 1},
      {"rename to a name too long, no no-replace rename", Act::Rename, Fault::LongName, true, "long.nc", 42865, 1},
  };
  const std::string journal = root.dir() + "/.vantrel-temporaries";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = std::string(kStick) + "f" + std::to_string(++n) + "\\";
    plat::CreateDirectories(folder);
    Write(folder + "kept.nc", 6, 'k');
    const bool folderEntry = c.entry.find('.') == std::string::npos;
    if (c.act == Act::Output) {
      if (folderEntry) {
        plat::CreateDirectories(program + c.entry);
        Write(program + c.entry + "\\in.nc", 4, 'i');
      } else {
        Write(program + c.entry, c.fault == Fault::TooLarge ? 2u << 20 : 5, 'o');
      }
    } else {
      Write(folder + c.entry, 5, 'r');
    }
    const std::set<std::string> before = EntriesBelow(root.host(kStick));
    frame->m_usbFiles.FillFileList(folder);
    plat::SetRefusedRenameFlags(c.noReplaceRefused ? RENAME_NOREPLACE | RENAME_EXCHANGE : 0);
    plat::SetRefusedHardLinks(c.noReplaceRefused);
    std::optional<ReadOnlyFolder> readOnly;
    if (c.fault == Fault::ReadOnly) {
      readOnly.emplace(root.host(folder));
      if (!readOnly->Refused()) {
        std::printf("skipped \"%s\": no folder here can be made read-only for this user\n", c.what);
        continue;
      }
    }
    if (c.fault == Fault::Removed) fs::remove_all(root.host(folder));
    std::optional<FileSizeLimit> limit;
    if (c.fault == Fault::TooLarge) limit.emplace(1u << 20);
    if (c.fault == Fault::Taken) {
      plat::SetBeforeRenameHook([&](const std::string& hostTarget) {
        if (hostTarget == root.host(folder + c.entry)) std::ofstream(hostTarget, std::ios::binary) << "theirs";
      });
    }
    BoxWatch boxes(QStringLiteral("usb_failure_cause"));
    if (c.act == Act::Output) {
      SelectWindowPage(1, frame.get());
      g_fileListFilled = 0;
      frame->m_dlgFileManage->RefillList();
      CProgFileList* list = frame->m_dlgFileManage->FileList();
      ASSERT_GE(list->FindRow(c.entry), 0);
      list->SelectOnly(list->FindRow(c.entry));
      plat::GetDlgItemAs<QPushButton>(frame->m_dlgFileManage, 1057)->click();
      ASSERT_TRUE(ProcessEventsUntil(
          [&] {
            return static_cast<int>(boxes.texts.size()) >= c.boxes && !g_outputThread &&
                   !frame->m_progFiles.m_bOutputBusy;
          },
          30000));
      // The page's stick search shows the stick's root when it ends: the
      // next output goes to the folder the page shows.
      SelectModePage(3, frame.get());
      ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning(); }));
    } else {
      Select({c.entry});
      OnNextModal([&](QWidget* w) {
        ASSERT_NE(dynamic_cast<CDlgRenameUsbFile*>(w), nullptr);
        // Typed as the panel's input method gives it: a whole text at once.
        plat::GetDlgItemAs<QLineEdit>(w, 1127)->insert(
            QString::fromStdString(c.fault == Fault::LongName ? longCjk : "renamed"));
        plat::GetDlgItemAs<QPushButton>(w, IDOK)->click();
      });
      Button(1087)->click();
      ASSERT_TRUE(ProcessEventsUntil([&] { return static_cast<int>(boxes.texts.size()) >= c.boxes; }, 10000));
    }
    ProcessEventsUntil([] { return false; }, 20);
    limit.reset();
    readOnly.reset();
    plat::SetBeforeRenameHook(nullptr);
    plat::SetRefusedRenameFlags(0);
    plat::SetRefusedHardLinks(false);

    // The last box names the entry and the cause (wherever the box breaks its lines).
    const std::string named = c.act == Act::Output ? LangStr(42389) + c.entry : LangStr(42580) + c.entry;
    ASSERT_EQ(static_cast<int>(boxes.texts.size()), c.boxes);
    EXPECT_EQ(QString(boxes.texts.back()).remove(QLatin1Char('\n')).toStdString(), named + LangStr(c.reason));
    if (c.boxes == 2) {
      EXPECT_EQ(boxes.texts.front(), Box(40952));
    }
    // Nothing left behind, nothing lost.
    std::set<std::string> want = before;
    if (c.fault == Fault::Removed)
      for (auto it = want.begin(); it != want.end();)
        it = it->rfind("f" + std::to_string(n), 0) == 0 ? want.erase(it) : std::next(it);
    if (c.fault == Fault::Taken) want.insert("f" + std::to_string(n) + "/" + c.entry);
    EXPECT_EQ(EntriesBelow(root.host(kStick)), want);
    if (c.fault == Fault::Taken) {
      EXPECT_EQ(Read(folder + c.entry), "theirs");
    }
    if (c.fault != Fault::Removed) {
      EXPECT_EQ(Read(folder + "kept.nc"), "kkkkkk");
    }
    if (c.act == Act::Rename && c.fault != Fault::Removed) {
      EXPECT_EQ(Read(folder + c.entry), "rrrrr");
    }
    if (c.act == Act::Output && !folderEntry) {
      EXPECT_TRUE(plat::FileExists(program + c.entry));
    }
    EXPECT_TRUE(EntriesBelow(journal).empty()) << "no temporary is still recorded";
  }
}

namespace {

// A paste within the stick, an output from the program page and the U-disk
// page's rename, all onto one name of the folder the U-disk page shows, on
// a file system that refuses the no-replace rename. The first copy holds
// the name from its check on and is itself held just before the rename
// that puts it in place; the other copy and the rename come meanwhile and
// are refused at once, naming the name.
class UsbRace : public UsbPage {
 public:
  enum class Winner { Paste, Output };
  struct Row {
    const char* what;
    Winner winner;
    bool hardLinks;  // the file system has them (ntfs-3g) or not (exfat-fuse)
  };

 protected:
  // Holds the copies that reach the rename of `hostTarget`, in the order
  // they arrive, until each is let go; lets all go when it ends.
  class Gate {
   public:
    explicit Gate(std::string hostTarget) {
      plat::SetBeforeRenameHook([this, hostTarget = std::move(hostTarget)](const std::string& host) {
        if (host != hostTarget) return;
        std::unique_lock lock(m_mutex);
        const size_t me = m_arrived++;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return me >= m_go.size() || m_go[me]; });
      });
    }
    ~Gate() {
      {
        std::lock_guard lock(m_mutex);
        m_go.fill(true);
      }
      m_changed.notify_all();
      plat::SetBeforeRenameHook(nullptr);
    }
    size_t Arrived() {
      std::lock_guard lock(m_mutex);
      return m_arrived;
    }
    void Release(size_t who) {
      {
        std::lock_guard lock(m_mutex);
        m_go[who] = true;
      }
      m_changed.notify_all();
    }

   private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_arrived = 0;
    std::array<bool, 2> m_go{};
  };

  bool PasteDone() { return !g_pasteThread && !frame->m_usbFiles.m_bBusy; }
  bool OutputDone() { return !g_outputThread && !frame->m_progFiles.m_bOutputBusy; }

  // Plays one race in `folder`; the rename types `typed` for "old.nc".
  void Race(const Row& row, const std::string& folder, const char* typed) {
    SCOPED_TRACE(row.what);
    const std::string renamed = std::string(typed) + ".nc";
    plat::CreateDirectories(folder + "from");
    Write(folder + "from\\race.nc", 5, 'p');  // the paste's
    Write(folder + "old.nc", 6, 'r');         // the rename's
    Write(program + "race.nc", 7, 'o');       // the output's
    plat::SetRefusedRenameFlags(RENAME_NOREPLACE | RENAME_EXCHANGE);
    plat::SetRefusedHardLinks(!row.hardLinks);
    auto paste = [&] {
      frame->m_usbFiles.FillFileList(folder + "from\\");
      Select({"race.nc"});
      frame->m_fileOps.CopyToClipboard(List(), folder + "from\\", true);
      frame->m_usbFiles.FillFileList(folder);
      List()->OnCommand(CUsbFileList::kPaste);
    };
    auto output = [&] {
      SelectWindowPage(1, frame.get());
      g_fileListFilled = 0;
      frame->m_dlgFileManage->RefillList();
      CProgFileList* programs = frame->m_dlgFileManage->FileList();
      ASSERT_GE(programs->FindRow("race.nc"), 0);
      programs->SelectOnly(programs->FindRow("race.nc"));
      plat::GetDlgItemAs<QPushButton>(frame->m_dlgFileManage, 1057)->click();
    };
    const std::string held = LangStr(42940);
    // The output goes to the folder the U-disk page shows.
    frame->m_usbFiles.FillFileList(folder);
    {
      Gate gate(root.host(folder + "race.nc"));
      if (row.winner == Winner::Paste)
        paste();
      else
        output();
      ASSERT_TRUE(ProcessEventsUntil([&] { return gate.Arrived() == 1; }, 30000));
      {
        // The other copy is refused at once, with the name, and never
        // reaches the rename.
        BoxWatch boxes(QStringLiteral("usb_race_lost"));
        if (row.winner == Winner::Paste)
          output();
        else
          paste();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.texts.empty(); }, 30000));
        ASSERT_TRUE(
            ProcessEventsUntil([&] { return row.winner == Winner::Paste ? OutputDone() : PasteDone(); }, 30000));
        ProcessEventsUntil([] { return false; }, 50);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(QString(boxes.texts[0]).remove(QLatin1Char('\n')).toStdString(), held + "race.nc");
        EXPECT_EQ(gate.Arrived(), 1u);
      }
      // Its stick search ends before the rename on the shown folder.
      SelectModePage(3, frame.get());
      ASSERT_TRUE(ProcessEventsUntil([&] { return !frame->StickSearch().IsRunning(); }));
      SaveScreen(frame.get(), "usb_race_held");

      // The rename onto the held name, in whatever letter case, is refused
      // with the name as typed.
      RenamePlay play;
      frame->m_usbFiles.FillFileList(folder);
      Select({"old.nc"});
      AnswerRenameSteps({{"old.nc", typed, true}}, 1127, "usb_race_rename", &play);
      Button(1087)->click();
      ProcessEventsUntil([] { return false; }, 20);
      EXPECT_EQ(play.named, std::vector<std::string>{"old.nc"});
      ASSERT_EQ(play.boxes.size(), 1u);
      EXPECT_EQ(QString(play.boxes[0]).remove(QLatin1Char('\n')).toStdString(), held + renamed);

      gate.Release(0);
      ASSERT_TRUE(ProcessEventsUntil([&] { return PasteDone() && OutputDone(); }, 30000));
    }
    plat::SetRefusedRenameFlags(0);
    plat::SetRefusedHardLinks(false);

    // One entry holds the name, the winner's; every source is whole.
    EXPECT_EQ(Read(folder + "race.nc"), row.winner == Winner::Paste ? "ppppp" : "ooooooo");
    EXPECT_EQ(Read(folder + "from\\race.nc"), "ppppp");
    EXPECT_EQ(Read(program + "race.nc"), "ooooooo");
    EXPECT_EQ(Read(folder + "old.nc"), "rrrrrr");
    const std::set<std::string> want = {"from", "from/race.nc", "race.nc", "old.nc"};
    EXPECT_EQ(EntriesBelow(root.host(folder)), want) << "nothing left behind";
    EXPECT_TRUE(EntriesBelow(root.dir() + "/.vantrel-temporaries").empty());
    plat::DeleteFile(program + "race.nc");
  }
};

const UsbRace::Row kRaceRows[] = {
    {"the paste wins, hard links", UsbRace::Winner::Paste, true},
    {"the output wins, hard links", UsbRace::Winner::Output, true},
    {"the paste wins, no hard links", UsbRace::Winner::Paste, false},
    {"the output wins, no hard links", UsbRace::Winner::Output, false},
};

}  // namespace

// Exactly one of them takes the name, the first to hold it; the others say
// that another transfer is writing it; nothing is lost, replaced or left
// behind.
TEST_F(UsbRace, APasteAnOutputAndARenameRaceForOneName) {
  int n = 0;
  for (const Row& row : kRaceRows) Race(row, std::string(kStick) + "race" + std::to_string(++n) + "\\", "race");
}

// The same with the rename typing the name in other letter case, which is
// the same name on a FAT, exFAT or NTFS stick: the stick is the exFAT one
// that caseless-stick.sh mounts (the registered test runs under it), put
// in the stick's slot as a link, as a mounted stick is.
TEST_F(UsbRace, ANameDifferingOnlyInCaseIsTheSameNameWhereTheStickIgnoresCase) {
  if (const char* caseless = std::getenv("VANTREL_CASELESS_STICK"); caseless && *caseless) {
    fs::remove_all(root.host(kStick));
    fs::create_directory_symlink(caseless, root.host(kStick));
  }
  const std::string probe = root.host(kStick) + "/case.probe";
  std::ofstream(probe) << "x";
  const bool ignoresCase = fs::exists(root.host(kStick) + "/CASE.PROBE");
  fs::remove(probe);
  if (!ignoresCase)
    GTEST_SKIP() << "the stick's folder is on a file system that tells letter case apart (as tmpfs and ext4 do), "
                    "and no stick that ignores case could be mounted (see caseless-stick.sh); two names "
                    "differing only in case cannot race for one entry here";
  int n = 0;
  for (const Row& row : kRaceRows) Race(row, std::string(kStick) + "case" + std::to_string(++n) + "\\", "RACE");
}
