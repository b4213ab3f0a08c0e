// The program editor page on the simulated machine: opened from the file
// page's Edit, edited through the real edit control and its commands,
// saved, loaded, queued for the monitor, closed; find and replace through
// their dialogs' buttons; paging through a large file.

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "control/globals.h"
#include "app/pageswitch.h"
#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgmessage.h"
#include "files/dlgfilemanage.h"
#include "files/dlgfind.h"
#include "files/dlgprogramedit.h"
#include "files/progfilelist.h"
#include "files/writenames.h"
#include "tests/app/runfixture.h"

namespace {

const std::string kZhong = "\xD6\xD0";  // GBK "中"

class EditorPage : public RunFrame {
 public:
  void SetUp() override {
    RunFrame::SetUp();
    Start();
    frame->resize(1024, 768);
    folder = frame->m_progFiles.CurrentFolder();
    Write("job.nc", "G0 X1 Y1\r\nG1 X5 F600\r\nM30\r\n");
    ProcessEventsUntil([] { return false; }, 20);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(root.host(folder + name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(root.host(folder + name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  CDlgProgramEdit* Editor() { return frame->m_dlgProgramEdit; }
  CProgramEdit* Edit() { return Editor()->Edit(); }
  QString Shown() { return Edit()->toPlainText(); }
  // The file page's Edit on a file of the program folder.
  void EditOnFilePage(const std::string& name) {
    SelectWindowPage(1, frame.get());
    frame->m_dlgFileManage->RefillList();
    CProgFileList* list = frame->m_dlgFileManage->FileList();
    if (!name.empty()) {
      const int row = list->FindRow(name);
      ASSERT_GE(row, 0) << name;
      list->SelectOnly(row);
    } else {
      list->SelectOnly(-1);
    }
    plat::GetDlgItemAs<QPushButton>(frame->m_dlgFileManage, 1053)->click();
  }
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
  // Runs `act`, answering its question (a numbered confirmation or a
  // message box with OK and Cancel) with OK or Cancel; returns the question.
  QString Answer(bool ok, const std::function<void()>& act) {
    QString text;
    OnNextModal([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        text = box->text();
        box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        return;
      }
      text = plat::GetDlgItemText(w, kMessageTextId);
      plat::GetDlgItemAs<QPushButton>(w, ok ? kMessageOkId : kMessageCancelId)->click();
    });
    act();
    return text;
  }
  void Type(const QString& text) { QTest::keyClicks(Edit(), text); }
  void Ctrl(Qt::Key key) { QTest::keyClick(Edit(), key, Qt::ControlModifier); }
  void Select(int start, int end) {
    QTextCursor c = Edit()->textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    Edit()->setTextCursor(c);
  }

  std::string folder;
};

TEST_F(EditorPage, EditOnTheFilePageOpensTheEditorOrSaysWhyNot) {
  Write("notes.eng", "x");
  Write("big.NC", std::string());
  std::filesystem::resize_file(root.host(folder + "big.NC"), 10485761);
  Write("part2.nc", "G0 X1\r\n");
  struct Case {
    const char* name;
    int message;  // 0: opens
  } cases[] = {
      {"", 40318},   {"notes.eng", 40355}, {"big.NC", 40358}, {"part.nc", 40321},  // the loaded program
      {"job.nc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame->m_strProgramName.clear();
    if (c.message) {
      const QString text = BoxText([&] { EditOnFilePage(c.name); }).remove(u'\n');
      EXPECT_TRUE(text.endsWith(Text(c.message))) << text.toStdString();
      if (c.message == 40321) {
        EXPECT_TRUE(text.startsWith("part.nc"));
      }
      EXPECT_TRUE(frame->m_strProgramName.empty());
      continue;
    }
    EditOnFilePage(c.name);
    EXPECT_EQ(frame->m_strProgramName, folder + c.name);
    EXPECT_EQ(frame->m_wndTabBar->Tabs()->GetCurSel(), 2);
    EXPECT_TRUE(Editor()->isVisible());
    EXPECT_TRUE(frame->m_dlgFileManage->isHidden());
    EXPECT_EQ(Editor()->FileNameText(), "job.nc");
    EXPECT_EQ(Shown(), "G0 X1 Y1\nG1 X5 F600\nM30\n");
  }
  // A write on its way to the name (a paste, a reception) keeps the editor
  // off it, in any letter case, with its own text; once it ends the file
  // opens.
  Write("held.nc", "G0 X2\r\n");
  {
    CWriteNames::Claim write(folder + "HELD.NC");
    ASSERT_TRUE(write.Held());
    frame->m_strProgramName.clear();
    const QString text = BoxText([&] { EditOnFilePage("held.nc"); }).remove(u'\n');
    EXPECT_EQ(text, Text(42942));
    EXPECT_TRUE(frame->m_strProgramName.empty());
  }
  EditOnFilePage("held.nc");
  EXPECT_EQ(frame->m_strProgramName, folder + "held.nc");
  EXPECT_EQ(Shown(), "G0 X2\n");
  // Exactly 10,485,760 bytes opens, in pages.
  std::filesystem::resize_file(root.host(folder + "big.NC"), 10485760);
  EditOnFilePage("big.NC");
  EXPECT_TRUE(Editor()->File().Paged());
  EXPECT_TRUE(Editor()->PageBar()->isVisible());
  SaveScreen(frame.get(), "program_editor_paged");
}

TEST_F(EditorPage, EditsWithUndoAndTheClipboardSaveAndReopenWithChinese) {
  Write("cn.nc", "(" + kZhong + ")\r\nG0 X1\r\n");
  EditOnFilePage("cn.nc");
  EXPECT_EQ(Shown(), QString::fromUtf8("(中)\nG0 X1\n"));
  Edit()->moveCursor(QTextCursor::End);
  Type("G1 Y2");
  Edit()->textCursor().insertText(QString::fromUtf8("(文)\n"));
  EXPECT_TRUE(Editor()->File().Modified());
  // Undo takes the last edit back.
  Ctrl(Qt::Key_Z);
  EXPECT_EQ(Shown(), QString::fromUtf8("(中)\nG0 X1\nG1 Y2"));
  // Select all, copy, paste at the end: the text twice.
  Edit()->OnCommand(kCmdSelectAll);
  Edit()->OnCommand(kCmdCopy);
  Edit()->moveCursor(QTextCursor::End);
  QTest::keyClick(Edit(), Qt::Key_Return);
  Edit()->OnCommand(kCmdPaste);
  // Cut the first line.
  Select(0, 4);
  Edit()->OnCommand(kCmdCut);
  EXPECT_EQ(Shown(), QString::fromUtf8("G0 X1\nG1 Y2\n(中)\nG0 X1\nG1 Y2"));
  SaveScreen(frame.get(), "program_editor");
  Ctrl(Qt::Key_S);
  EXPECT_FALSE(Editor()->File().Modified());
  EXPECT_EQ(Read("cn.nc"), "G0 X1\r\nG1 Y2\r\n(" + kZhong + ")\r\nG0 X1\r\nG1 Y2");
  // Reopened: the same text.
  Edit()->OnCommand(kCmdClose);
  EXPECT_TRUE(frame->m_strProgramName.empty());
  EXPECT_TRUE(Shown().isEmpty());
  EditOnFilePage("cn.nc");
  EXPECT_EQ(Shown(), QString::fromUtf8("G0 X1\nG1 Y2\n(中)\nG0 X1\nG1 Y2"));
}

TEST_F(EditorPage, AFailedSaveLeavesTheOldFileTheTextAndTheModifiedMark) {
  plat::CreateDirectories(folder + "ro");
  Write("ro\\a.nc", "G0 X1\r\n");
  frame->m_progFiles.SetCurrentFolder(folder + "ro\\");
  EditOnFilePage("a.nc");
  Type("N1 ");
  std::filesystem::permissions(root.host(folder + "ro"),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::geteuid() == 0) plat::SetFileAttributes(folder + "ro\\a.nc", plat::FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(BoxText([&] { Ctrl(Qt::Key_S); }), Text(42500));
  EXPECT_TRUE(Editor()->File().Modified());
  EXPECT_EQ(Read("ro\\a.nc"), "G0 X1\r\n");
  // Closing asks; OK tries to save, which fails again: the text stays open.
  Answer(true, [&] { BoxText([&] { Edit()->OnCommand(kCmdClose); }); });
  EXPECT_EQ(Shown(), "N1 G0 X1\n");
  EXPECT_EQ(frame->m_strProgramName, folder + "ro\\a.nc");
  // Save and load and save and queue a load load nothing then.
  BoxText([&] { Edit()->OnCommand(kCmdSaveAndLoad); });
  BoxText([&] { Edit()->OnCommand(kCmdSaveAndQueueLoad); });
  EXPECT_EQ(frame->m_strProgramPath, programPath);
  EXPECT_EQ(g_loadPending, 0);
  EXPECT_EQ(Shown(), "N1 G0 X1\n");
  std::filesystem::permissions(root.host(folder + "ro"), std::filesystem::perms::owner_all);
}

TEST_F(EditorPage, CloseAsksAndCancelDiscardsOkSaves) {
  for (bool ok : {false, true}) {
    EditOnFilePage("job.nc");
    Edit()->moveCursor(QTextCursor::End);
    Type("M5");
    EXPECT_EQ(Answer(ok, [&] { Edit()->OnCommand(kCmdClose); }), Text(40346));
    EXPECT_TRUE(frame->m_strProgramName.empty());
    EXPECT_EQ(Read("job.nc"), std::string("G0 X1 Y1\r\nG1 X5 F600\r\nM30\r\n") + (ok ? "M5" : ""));
  }
}

TEST_F(EditorPage, SaveAndLoadLoadsTheFileForMachiningAndClosesIt) {
  EditOnFilePage("job.nc");
  Type("N1 ");
  // Refused while an import-and-load runs: saved, nothing loaded, closed.
  g_importAndLoadPending = 0;
  EXPECT_EQ(BoxText([&] { Edit()->OnCommand(kCmdSaveAndLoad); }), Text(40578));
  EXPECT_EQ(Read("job.nc"), "N1 G0 X1 Y1\r\nG1 X5 F600\r\nM30\r\n");
  EXPECT_EQ(frame->m_strProgramPath, programPath);
  EXPECT_TRUE(frame->m_strProgramName.empty());
  g_importAndLoadPending = -1;

  EditOnFilePage("job.nc");
  Type("N0 ");
  Edit()->OnCommand(kCmdSaveAndLoad);
  EXPECT_EQ(frame->m_strProgramPath, folder + "job.nc");
  EXPECT_EQ(g_importAndLoadPending, -1);
  EXPECT_GT(plat::GetFileSize(GetCurrentFileRecordPath()), 0);
  EXPECT_TRUE(frame->m_strProgramName.empty());
  EXPECT_EQ(frame->m_wndTabBar->Tabs()->GetCurSel(), 0);
  EXPECT_TRUE(frame->m_dlgProgramView->Edit()->toPlainText().startsWith("N0 N1 G0 X1 Y1"));
}

TEST_F(EditorPage, SaveAndQueueALoadPassesTheWholePathToTheMonitor) {
  plat::CreateDirectories(folder + "sub");
  Write("sub\\job.nc", "G0 X9\r\n");
  EditOnFilePage("job.nc");
  Type("N7 ");
  // Refused while an import-and-load runs: the file stays open, nothing queued.
  g_importAndLoadPending = 0;
  EXPECT_EQ(BoxText([&] { Edit()->OnCommand(kCmdSaveAndQueueLoad); }), Text(40578));
  EXPECT_EQ(g_loadPending, 0);
  EXPECT_FALSE(frame->m_strProgramName.empty());
  g_importAndLoadPending = -1;

  Edit()->OnCommand(kCmdSaveAndQueueLoad);
  EXPECT_EQ(g_loadPending, 1);
  EXPECT_EQ(g_pendingLoadPath, folder + "job.nc");
  EXPECT_TRUE(frame->m_strProgramName.empty());
  // The file page meanwhile shows another folder with a file of that name.
  frame->m_progFiles.SetCurrentFolder(folder + "sub\\");
  Monitor(6);
  EXPECT_EQ(g_loadPending, 0);
  EXPECT_EQ(frame->m_strProgramPath, folder + "job.nc");
  EXPECT_TRUE(frame->m_dlgProgramView->Edit()->toPlainText().startsWith("N7 G0 X1 Y1"));
}

TEST_F(EditorPage, ContextMenuItemsByLanguage) {
  EditOnFilePage("job.nc");
  auto commands = [&] {
    std::vector<int> out;
    std::unique_ptr<QMenu> menu = Edit()->BuildContextMenu();
    for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return out;
  };
  g_language = 0;
  EXPECT_EQ(commands(), (std::vector<int>{kCmdUndo, 0, kCmdCut, kCmdCopy, kCmdPaste, kCmdSelectAll, 0, kCmdFind,
                                          kCmdFindNext, kCmdReplace, 0, kCmdSaveAndLoad, kCmdSave, 0, kCmdClose}));
  g_language = 1;
  EXPECT_EQ(commands(), (std::vector<int>{kCmdUndo, 0, kCmdCut, kCmdCopy, kCmdPaste, 0, kCmdSave, 0, kCmdClose}));
  g_language = 2;
  EXPECT_EQ(commands(), (std::vector<int>{kCmdUndo, 0, kCmdCut, kCmdCopy, kCmdPaste, 0, kCmdSave,
                                          kCmdSaveAndQueueLoad, 0, kCmdClose}));
  g_language = 0;
  // Nothing to undo and nothing selected: undo, cut and copy greyed.
  std::unique_ptr<QMenu> menu = Edit()->BuildContextMenu();
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  EXPECT_FALSE(menu->actions()[2]->isEnabled());
  EXPECT_TRUE(menu->actions()[4]->isEnabled());
}

// The searches, whole file: each case sets the text, the caret or
// selection, the dialog's boxes, presses one button and checks the
// selection, the text and whether the end-of-text question came.
TEST_F(EditorPage, FindAndReplaceTable) {
  const QString text = "G0 X1 Y2\nG0 X10 x1\nx1 X1 Z\nG1 X1";
  enum Op { kFindNext, kFindNextReplace, kReplaceOne, kReplaceAll };
  struct Case {
    const char* what;
    QString text;
    int selStart, selEnd;
    Op op;
    QString find, with;
    bool wholeWord, matchCase;
    int expectStart;  // -1: nothing selected afterwards
    QString expectText;
    bool question;
  } cases[] = {
      {"find next goes on from the caret", text, 9, 9, kFindNext, "X1", "", false, false, 12, text, false},
      {"replace dialog's find starts at the top without a selection", text, 9, 9, kFindNextReplace, "X1", "", false,
       false, 3, text, false},
      {"replace dialog's find goes on after a selection", text, 3, 5, kFindNextReplace, "X1", "", false, false, 12,
       text, false},
      {"whole word skips X10", text, 6, 6, kFindNext, "X1", "", true, false, 16, text, false},
      {"match case finds the small x only", text, 4, 4, kFindNext, "x1", "", false, true, 16, text, false},
      {"without match case X1 is x1", text, 4, 4, kFindNext, "x1", "", false, false, 12, text, false},
      {"whole word at the very end is no match", text, 25, 25, kFindNext, "X1", "", true, false, 25, text, true},
      {"replace one replaces the selection and selects the next", text, 3, 5, kReplaceOne, "X1", "X5", false, false,
       12, "G0 X5 Y2\nG0 X10 x1\nx1 X1 Z\nG1 X1", false},
      {"replace one without a selection selects the first match", text, 7, 7, kReplaceOne, "X1", "X5", false, false,
       3, text, false},
      {"replace all A with AA replaces each once", "A B A\nA", 0, 0, kReplaceAll, "A", "AA", false, true, -2,
       "AA B AA\nAA", true},
      {"replace all whole words", text, 0, 0, kReplaceAll, "X1", "X2", true, true, -2,
       "G0 X2 Y2\nG0 X10 x1\nx1 X2 Z\nG1 X1", true},
  };
  EditOnFilePage("job.nc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Edit()->setPlainText(c.text);
    Select(c.selStart, c.selEnd);
    const bool replace = c.op != kFindNext;
    if (replace) {
      Edit()->OnReplace();
    } else {
      Edit()->OnFind();
    }
    CDlgReplace* dlg = replace ? Edit()->ReplaceDialog() : Edit()->FindDialog();
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_TRUE((replace ? Edit()->FindDialog() : Edit()->ReplaceDialog())->isHidden());
    dlg->SearchBox()->setText(c.find);
    if (replace) plat::GetDlgItemAs<QLineEdit>(dlg, 1627)->setText(c.with);
    plat::GetDlgItemAs<QCheckBox>(dlg, 1622)->setChecked(c.wholeWord);
    plat::GetDlgItemAs<QCheckBox>(dlg, 1623)->setChecked(c.matchCase);
    const int button = c.op == kReplaceOne ? 1625 : c.op == kReplaceAll ? 1626 : 1618;
    auto press = [&] { plat::GetDlgItemAs<QPushButton>(dlg, button)->click(); };
    if (c.question) {
      EXPECT_EQ(Answer(false, press), Text(42503));
    } else {
      press();
    }
    EXPECT_EQ(Shown(), c.expectText);
    if (c.expectStart >= 0) {
      EXPECT_EQ(Edit()->textCursor().selectionStart(), c.expectStart);
      if (c.expectStart != c.selStart || c.op == kReplaceOne) {
        EXPECT_EQ(Edit()->textCursor().selectedText().compare(c.find, Qt::CaseInsensitive), 0);
      }
    }
    dlg->hide();
  }
  // The end-of-text question answered OK goes back to the top.
  Edit()->setPlainText(text);
  Select(20, 20);
  Edit()->OnFind();
  Edit()->FindDialog()->SearchBox()->setText("nothing");
  SaveScreen(Edit()->FindDialog(), "editor_find_dialog");
  Answer(true, [&] { plat::GetDlgItemAs<QPushButton>(Edit()->FindDialog(), 1618)->click(); });
  EXPECT_EQ(Edit()->textCursor().position(), 0);
  // F3 finds in the text shown and, at the end, drops the selection.
  Edit()->FindDialog()->SearchBox()->setText("G0");
  QTest::keyClick(Edit(), Qt::Key_F3);
  EXPECT_EQ(Edit()->textCursor().selectionStart(), 0);
  QTest::keyClick(Edit(), Qt::Key_F3);
  EXPECT_EQ(Edit()->textCursor().selectionStart(), 9);
  QTest::keyClick(Edit(), Qt::Key_F3);
  EXPECT_FALSE(Edit()->textCursor().hasSelection());
  Edit()->FindDialog()->hide();
  // The replace dialog takes the selection as its search text.
  Select(0, 2);
  Edit()->OnReplace();
  EXPECT_EQ(Edit()->ReplaceDialog()->SearchText(), "G0");
  SaveScreen(Edit()->ReplaceDialog(), "editor_replace_dialog");
  // Its close box hands the focus back to the editor.
  Edit()->ReplaceDialog()->close();
  EXPECT_TRUE(Edit()->ReplaceDialog()->isHidden());
}

TEST_F(EditorPage, PagedFilesScrollFindAndReplaceAcrossPageSeams) {
  std::string bytes;
  for (int i = 1; bytes.size() < 70000; ++i) bytes += "N" + std::to_string(i) + " G1 X" + std::to_string(i) + "\r\n";
  bytes += "(TARGET)\r\n";
  Write("big.nc", bytes);
  EditOnFilePage("big.nc");
  ASSERT_TRUE(Editor()->File().Paged());
  EXPECT_EQ(Editor()->File().LastPage(), 3u);
  EXPECT_TRUE(Shown().startsWith("N1 G1 X1\n"));
  QScrollBar* lines = Edit()->verticalScrollBar();
  // Line down at the bottom of page 0 shows page 1 from its top; line up at
  // its top shows page 0 again, at its end.
  lines->setValue(lines->maximum());
  Editor()->OnPagedScroll(1, 0);
  EXPECT_EQ(Editor()->File().PageNumber(), 1u);
  EXPECT_EQ(lines->value(), 0);
  Editor()->OnPagedScroll(0, 0);
  EXPECT_EQ(Editor()->File().PageNumber(), 0u);
  EXPECT_EQ(lines->value(), lines->maximum());
  // The thumb: the middle of the file, the end.
  Editor()->OnPagedScroll(5, 500);
  EXPECT_EQ(Editor()->File().PageNumber(), Editor()->File().PageOfOffset(bytes.size() / 2));
  Editor()->OnPagedScroll(5, 1000);
  EXPECT_EQ(Editor()->File().PageNumber(), 3u);
  Editor()->OnPagedScroll(5, 0);
  EXPECT_EQ(Editor()->File().PageNumber(), 0u);

  // An edit on page 0, then a find that must go to the last page: the
  // edited page is written into the work copy first.
  Edit()->textCursor().insertText("(EDITED)\n");
  Edit()->OnFind();
  Edit()->FindDialog()->SearchBox()->setText("TARGET");
  plat::GetDlgItemAs<QPushButton>(Edit()->FindDialog(), 1618)->click();
  EXPECT_EQ(Editor()->File().PageNumber(), 3u);
  EXPECT_EQ(Edit()->textCursor().selectedText(), "TARGET");
  EXPECT_FALSE(Editor()->File().PageModified());
  Edit()->FindDialog()->hide();

  // Replace all from the top of the first page over every page, then save:
  // every line replaced once.
  Editor()->OnPagedScroll(5, 0);
  Edit()->OnReplace();
  Edit()->ReplaceDialog()->SearchBox()->setText("G1");
  plat::GetDlgItemAs<QLineEdit>(Edit()->ReplaceDialog(), 1627)->setText("G01");
  Answer(false, [&] { plat::GetDlgItemAs<QPushButton>(Edit()->ReplaceDialog(), 1626)->click(); });
  Edit()->ReplaceDialog()->hide();
  Ctrl(Qt::Key_S);
  std::string expected = "(EDITED)\r\n" + bytes;
  for (size_t p = expected.find(" G1 "); p != std::string::npos; p = expected.find(" G1 ", p + 4))
    expected.replace(p, 4, " G01 ");
  EXPECT_TRUE(Read("big.nc") == expected);
  EXPECT_FALSE(Editor()->File().Modified());
}

// A restart ends the process: unsaved edits are offered for saving first,
// as closing the editor offers them, whichever command restarts. A save
// that fails stops the restart before anything reaches the driver or any
// of the restart's own changes is made.
TEST_F(EditorPage, ARestartOffersUnsavedEditsAndAFailedSaveStopsIt) {
  enum Edits { kNone, kSaved, kDiscarded, kSaveFails };
  struct Case {
    const char* what;
    std::function<void(CMainFrame&)> restart;
    Edits edits;
  } cases[] = {
      {"language, no edits", [](CMainFrame& f) { f.OnLanguage(1); }, kNone},
      {"language, edits saved", [](CMainFrame& f) { f.OnLanguage(1); }, kSaved},
      {"network settings, edits discarded", [](CMainFrame& f) { f.OnConfirmRestart(0x3FF); }, kDiscarded},
      {"language, the save fails", [](CMainFrame& f) { f.OnLanguage(1); }, kSaveFails},
      {"restart with zeroed axes, the save fails", [](CMainFrame& f) { f.OnConfirmRestart(0x2FF); }, kSaveFails},
      {"through the launcher, the save fails", [](CMainFrame& f) { f.RestartThroughLauncher(); }, kSaveFails},
  };
  const std::string original = "G0 X1\r\n";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_language = 0;
    const std::string sub = "r" + std::to_string(n++);
    plat::CreateDirectories(folder + sub);
    Write(sub + "\\a.nc", original);
    frame->m_progFiles.SetCurrentFolder(folder + sub + "\\");
    EditOnFilePage("a.nc");
    if (c.edits != kNone) {
      Edit()->moveCursor(QTextCursor::End);
      Type("M5");
    }
    if (c.edits == kSaveFails) {
      std::filesystem::permissions(root.host(folder + sub),
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      if (::geteuid() == 0) plat::SetFileAttributes(folder + sub + "\\a.nc", plat::FILE_ATTRIBUTE_READONLY);
    }
    bool ended = false;
    frame->m_endProcessForRestart = [&] { ended = true; };
    DrvClose();  // a restart of an earlier row has closed it
    ASSERT_TRUE(DrvOpen());
    machine->ClearCommandLog();
    const QString question = Text(40346), failed = Text(42500);
    QString asked, box;
    switch (c.edits) {
      case kNone: c.restart(*frame); break;
      case kSaved: asked = Answer(true, [&] { c.restart(*frame); }); break;
      case kDiscarded: asked = Answer(false, [&] { c.restart(*frame); }); break;
      case kSaveFails: asked = Answer(true, [&] { box = BoxText([&] { c.restart(*frame); }); }); break;
    }
    EXPECT_EQ(asked, c.edits == kNone ? QString() : question);
    const std::string expected = original + (c.edits == kSaved ? "M5" : "");
    EXPECT_EQ(Read(sub + "\\a.nc"), expected);
    if (c.edits == kSaveFails) {
      EXPECT_EQ(box, failed);
      EXPECT_FALSE(ended);
      EXPECT_TRUE(Codes().empty()) << "nothing is sent to the driver";
      EXPECT_EQ(g_language, 0);
      // The edits are still there, to be saved elsewhere.
      EXPECT_EQ(Shown(), "G0 X1\nM5");
      EXPECT_TRUE(Editor()->File().Modified());
      std::filesystem::permissions(root.host(folder + sub), std::filesystem::perms::owner_all);
      plat::SetFileAttributes(folder + sub + "\\a.nc", 0);
      Answer(false, [&] { Edit()->OnCommand(kCmdClose); });
    } else {
      EXPECT_TRUE(ended);
      EXPECT_EQ(Count(Z(DRV_COMMAND_F5)), 1) << "the restart went on";
      Editor()->CloseFile();
    }
  }
  g_language = 0;
}

}  // namespace
