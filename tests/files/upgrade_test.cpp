// The software upgrade from the menu command on the simulated machine: the
// stick's images, the copy to "\硬盘\NK.BIN" with its progress dialog, and
// failures that leave the old image, the parameters and the data files.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/ui/afxmsgbox.h"
#include "common/ui/dlgupgradeprogress.h"
#include "files/dlgsoftupdate.h"
#include "tests/app/runfixture.h"
#include "tests/testsupport/textfit.h"

namespace fs = std::filesystem;

namespace {

class Upgrade : public RunFrame {
 public:
  void SetUp() override {
    RunFrame::SetUp();
    plat::CreateDirectories("\\USB Storage\\images");
    Write("\\USB Storage\\VK410_V2.BIN", 10000, 'n');
    Write("\\USB Storage\\vk410a.bin", 4096, 'a');
    Write("\\USB Storage\\VK41.bin", 10, 'x');
    Write("\\USB Storage\\other.bin", 10, 'x');
    Write("\\USB Storage\\images\\VK410_old.bin", 20, 'o');
    Start();
    for (const std::string& f : DataFiles()) Write(f, 8, 'd');
    plat::CreateDirectory("\\硬盘");
    Write("\\硬盘\\NK.BIN", 50, 'k');
    frame->m_params.SetFloat(12005, 42.0f);
    answer = false;  // no parameter backup before the upgrade
  }
  void TearDown() override {
    ProcessEventsUntil([] { return !g_upgradeThread; }, 5000);
    RunFrame::TearDown();
  }
  static std::vector<std::string> DataFiles() {
    return {GetCurrentFileRecordPath(), GetToolIndexPath(), GetLogPath(), GetDropIntXPath(), GetProcessCoordPath()};
  }
  void Write(const std::string& cePath, size_t size, char fill) {
    std::ofstream(root.host(cePath), std::ios::binary) << std::string(size, fill);
  }
  std::string Read(const std::string& cePath) {
    std::string data;
    plat::ReadWholeFile(cePath, &data);
    return data;
  }
  static QStringList Names(QTableWidget* list) {
    QStringList names;
    for (int r = 0; r < list->rowCount(); ++r) names << list->item(r, 0)->text();
    return names;
  }
  static void Select(QTableWidget* list, const QString& name) {
    for (int r = 0; r < list->rowCount(); ++r)
      if (list->item(r, 0)->text() == name) {
        list->setCurrentCell(r, 0);
        list->selectRow(r);
      }
  }
  // Runs the menu command; `inDialog` acts on the upgrade dialog once it shows.
  void RunUpgrade(const std::function<void(CDlgSoftUpdate*)>& inDialog) {
    bool shown = false;
    OnNextModal(
        [&](QWidget* w) {
          shown = true;
          auto* dlg = dynamic_cast<CDlgSoftUpdate*>(w);
          ASSERT_NE(dlg, nullptr);
          inDialog(dlg);
        },
        10000);
    frame->OnUpdateSoftware();
    ASSERT_TRUE(ProcessEventsUntil([&] { return shown; }, 10000));
    ProcessEventsUntil([] { return false; }, 20);
  }
  // OK on the chosen image, then `inProgress` on the progress dialog; the
  // progress dialog is ended by the test (on the panel it stays up).
  void Choose(CDlgSoftUpdate* dlg, const QString& image,
              const std::function<void(CDlgUpgradeProgress*)>& inProgress) {
    Select(dlg->List(), image);
    OnNextModal(
        [&](QWidget* w) {
          auto* progress = dynamic_cast<CDlgUpgradeProgress*>(w);
          ASSERT_NE(progress, nullptr);
          inProgress(progress);
          progress->EndDialog(IDOK);
        },
        10000);
    plat::GetDlgItemAs<QPushButton>(dlg, IDOK)->click();
  }
  static QString ProgressText(CDlgUpgradeProgress* p) { return plat::GetDlgItemText(p, 1311); }
};

}  // namespace

TEST_F(Upgrade, ListsTheImagesOfThisModelAboveTheFolders) {
  RunUpgrade([&](CDlgSoftUpdate* dlg) {
    SaveScreen(dlg, "upgrade_dialog");
    const QStringList names = Names(dlg->List());
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(QSet<QString>({names[0], names[1]}), QSet<QString>({"VK410_V2.BIN", "vk410a.bin"}));
    EXPECT_EQ(names[2], QStringLiteral("images"));
    // A double click on an image does nothing, on a folder enters it; Back
    // goes up, and at the stick's root does nothing.
    Select(dlg->List(), "vk410a.bin");
    dlg->OnListDblClick();
    EXPECT_EQ(dlg->Folder(), "\\USB Storage\\");
    Select(dlg->List(), "images");
    dlg->OnListDblClick();
    EXPECT_EQ(dlg->Folder(), "\\USB Storage\\images\\");
    EXPECT_EQ(Names(dlg->List()), QStringList{"VK410_old.bin"});
    dlg->OnBackToParent();
    dlg->OnBackToParent();
    EXPECT_EQ(dlg->Folder(), "\\USB Storage\\");
    // OK without a row: the notice, the dialog stays.
    dlg->List()->clearSelection();
    OnNextModal([](QWidget* box) {
      EXPECT_EQ(plat::GetDlgItemText(box, kMsgBoxTextId), CAfxMsgBox::BreakLines(Text(40318), g_language));
      QMetaObject::invokeMethod(box, "reject");
    });
    plat::GetDlgItemAs<QPushButton>(dlg, IDOK)->click();
    EXPECT_TRUE(dlg->isVisible());
    plat::GetDlgItemAs<QPushButton>(dlg, IDCANCEL)->click();
  });
  EXPECT_EQ(Read("\\硬盘\\NK.BIN"), std::string(50, 'k'));
}

// A linked folder on the stick is no folder row and is not entered; an
// image that is a link is not read through into "NK.BIN".
TEST_F(Upgrade, LinksOnTheStickAreNeitherEnteredNorCopied) {
  fs::create_directory_symlink("/", root.host("\\USB Storage") + "/hostlink");
  fs::create_directory_symlink(root.host("\\硬盘"), root.host("\\USB Storage") + "/disklink");
  Write("\\硬盘\\hostfile.bin", 30, 'h');
  fs::create_symlink(root.host("\\硬盘\\hostfile.bin"), root.host("\\USB Storage") + "/VK410_link.bin");
  EXPECT_FALSE(CopySystemImage("\\USB Storage\\VK410_link.bin", "\\硬盘\\ExNK.BIN", "\\硬盘\\NK.BIN", nullptr));
  EXPECT_EQ(Read("\\硬盘\\NK.BIN"), std::string(50, 'k'));
  RunUpgrade([&](CDlgSoftUpdate* dlg) {
    const QStringList names = Names(dlg->List());
    EXPECT_FALSE(names.contains("hostlink"));
    EXPECT_FALSE(names.contains("disklink"));
    EXPECT_TRUE(names.contains("images"));
    dlg->FillImageList("\\USB Storage\\hostlink\\");
    EXPECT_EQ(dlg->List()->rowCount(), 0) << "a linked folder is not walked into";
    SaveScreen(dlg, "upgrade_dialog_links");
    plat::GetDlgItemAs<QPushButton>(dlg, IDCANCEL)->click();
  });
  EXPECT_EQ(Read("\\硬盘\\NK.BIN"), std::string(50, 'k'));
}

TEST_F(Upgrade, CopiesTheImageThenResetsAndTellsToRestart) {
  plat::DeleteFile("\\硬盘\\NK.BIN");
  plat::RemoveDirectory("\\硬盘");  // made for the image; the data root stays "\硬盘2\"
  machine->ClearCommandLog();
  RunUpgrade([&](CDlgSoftUpdate* dlg) {
    Choose(dlg, "VK410_V2.BIN", [&](CDlgUpgradeProgress* p) {
      ASSERT_TRUE(ProcessEventsUntil([&] { return ProgressText(p) == Text(40812); }, 10000));
      SaveScreen(p, "upgrade_progress");
      // Neither Enter nor Escape closes it.
      QTest::keyClick(p, Qt::Key_Return);
      QTest::keyClick(p, Qt::Key_Escape);
      EXPECT_TRUE(p->isVisible());
      EXPECT_EQ(plat::GetDlgItemAs<QProgressBar>(p, 1310)->value(), 50);
    });
  });
  EXPECT_EQ(Read("\\硬盘\\NK.BIN"), std::string(10000, 'n'));
  EXPECT_FALSE(plat::FileExists("\\硬盘\\ExNK.BIN"));
  EXPECT_EQ(GetDataRoot(), "\\硬盘2\\");
  for (const std::string& f : DataFiles()) EXPECT_FALSE(plat::FileExists(f)) << f;
  EXPECT_NE(frame->m_params.GetFloat(12005), 42.0f);
  CSysParam saved;
  saved.LoadFromFile();
  EXPECT_EQ(saved.GetFloat(12005), frame->m_params.GetFloat(12005));
  EXPECT_EQ(Count(Z(DRV_COMMAND_F5)), 1);
}

TEST_F(Upgrade, AFailedCopyLeavesTheImageTheParametersAndTheDataFiles) {
  // Through the dialog: the image goes from the stick after it was chosen.
  RunUpgrade([&](CDlgSoftUpdate* dlg) {
    plat::DeleteFile("\\USB Storage\\VK410_V2.BIN");
    Choose(dlg, "VK410_V2.BIN", [&](CDlgUpgradeProgress* p) {
      ASSERT_TRUE(ProcessEventsUntil([&] { return ProgressText(p) == Text(40292) + Text(40290); }, 10000));
      SaveScreen(p, "upgrade_failed");
    });
  });
  EXPECT_EQ(Read("\\硬盘\\NK.BIN"), std::string(50, 'k'));
  for (const std::string& f : DataFiles()) EXPECT_TRUE(plat::FileExists(f)) << f;
  EXPECT_EQ(frame->m_params.GetFloat(12005), 42.0f);
  EXPECT_EQ(Count(Z(DRV_COMMAND_F5)), 0);

  // The copy itself: a short copy and a read-only target folder fail the same way.
  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void(int)> progress;
  } cases[] = {
      {"source gone", [] { plat::DeleteFile("\\USB Storage\\vk410a.bin"); }, nullptr},
      {"short copy", nullptr, [this](int) { fs::resize_file(root.host("\\USB Storage\\vk410a.bin"), 1000); }},
      {"read-only target folder",
       [this] {
         fs::permissions(root.host("\\硬盘"), fs::perms::owner_read | fs::perms::owner_exec);
         // Root writes anyway: the temporary name is taken by a folder instead.
         if (::geteuid() == 0) fs::create_directory(root.host("\\硬盘\\ExNK.BIN"));
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("\\USB Storage\\vk410a.bin", 4096, 'a');
    if (c.before) c.before();
    EXPECT_FALSE(CopySystemImage("\\USB Storage\\vk410a.bin", "\\硬盘\\ExNK.BIN", "\\硬盘\\NK.BIN", c.progress));
    fs::permissions(root.host("\\硬盘"), fs::perms::owner_all);
    fs::remove(root.host("\\硬盘\\ExNK.BIN"));
    EXPECT_EQ(Read("\\硬盘\\NK.BIN"), std::string(50, 'k'));
    EXPECT_FALSE(plat::FileExists("\\硬盘\\ExNK.BIN"));
  }
  // A copy left half-way by a power cut does not stand in the way.
  Write("\\硬盘\\ExNK.BIN", 7, 'h');
  Write("\\USB Storage\\vk410a.bin", 4096, 'a');
  EXPECT_TRUE(CopySystemImage("\\USB Storage\\vk410a.bin", "\\硬盘\\ExNK.BIN", "\\硬盘\\NK.BIN", nullptr));
  EXPECT_EQ(Read("\\硬盘\\NK.BIN"), std::string(4096, 'a'));
}

// The upgrade dialog and every text its progress dialog shows (the logo
// load's too) fit their controls in the five languages.
TEST_F(Upgrade, TextsFitInEveryLanguage) {
  for (int language = 0; language < 5; ++language) {
    g_language = language;
    CDlgSoftUpdate dlg;
    dlg.OnInitDialog();
    dlg.show();
    ExpectTextsFit(&dlg, QStringLiteral("upgrade_dialog_%1").arg(language));
    SaveScreen(&dlg, QStringLiteral("upgrade_dialog_language_%1").arg(language));
    dlg.hide();
    // Each text as the copy's progress brings it: the opening text, copying,
    // writing, finished; the failure; the logo load's text.
    struct Step {
      int mode;
      std::vector<int> progress;
    };
    const Step steps[] = {{1, {0, 10, 60, 100}}, {1, {kUpgradeFailed}}, {0, {0}}};
    int shot = 0;
    for (const Step& step : steps) {
      g_upgradeMode = step.mode;
      g_upgradeProgress = 0;
      CDlgUpgradeProgress progress;
      progress.OnInitDialog();
      progress.Msg().KillTimer(1);
      progress.show();
      for (int p : step.progress) {
        g_upgradeProgress = p;
        if (p) progress.OnTimer();
        const QString name = QStringLiteral("upgrade_progress_%1_%2").arg(language).arg(shot++);
        ExpectTextsFit(&progress, name);
        SaveScreen(&progress, name);
      }
      progress.hide();
    }
  }
  g_language = 0;
  g_upgradeMode = 1;
}

TEST(SystemImageNames, ModelPrefixAndExtensionWithoutCase) {
  struct Case {
    const char* name;
    bool image;
  } cases[] = {{"VK410_V2.BIN", true}, {"vk410a.bin", true}, {"VK410.bin", true}, {"VK41.bin", false},
               {"other.bin", false},   {"VK410.nc", false},  {"VK4", false},      {"VK410bin", false}};
  for (const Case& c : cases) EXPECT_EQ(IsSystemImageName(c.name), c.image) << c.name;
}
