// Backups onto a USB folder and into the system folder, and their restores.

#include "params/ui/dlgparambackup.h"

#include <QTableWidget>

#include "tests/params/ui/paramuitest.h"

namespace {

class Backups : public ParamUiTest {
 protected:
  void SetUp() override {
    ParamUiTest::SetUp();
    plat::CreateDirectory("\\USB Storage");
  }
  // Runs a backup dialog that types `name` and presses OK (`answer`, when
  // given, answers the question that OK asks); `more` then acts on the
  // dialog if it is still open.
  int Backup(bool toSystem, const QString& name, const std::function<void(QWidget*)>& more = {},
             const std::function<void(QWidget*)>& answer = {}) {
    CDlgParamBackup dlg(host);
    dlg.SetBackupToSystem(toSystem);
    return RunModal<CDlgParamBackup>(dlg, [&](CDlgParamBackup& d) {
      SaveScreen(&d, "param_backup");
      Type(&d, 1113, name);
      // The question comes once the stick search has ended: the next modal
      // window other than this dialog.
      if (answer)
        OnNextWindow(
            [&d] {
              QWidget* w = QApplication::activeModalWidget();
              return w != &d ? w : nullptr;
            },
            answer, [](QWidget* w) { QMetaObject::invokeMethod(w, "reject"); });
      Click(&d, IDOK);
      ProcessEventsUntil([&] { return !d.SearchingStick(); });
      if (more && d.isVisible()) more(&d);
      if (d.isVisible()) Click(&d, IDCANCEL);
    });
  }
  static void SelectFile(QTableWidget* list, const QString& name) {
    for (int r = 0; r < list->rowCount(); ++r)
      if (list->item(r, 0)->text() == name) list->selectRow(r);
  }
  static QStringList Names(QTableWidget* list) {
    QStringList names;
    for (int r = 0; r < list->rowCount(); ++r) names << list->item(r, 0)->text();
    return names;
  }
};

TEST_F(Backups, BackupToUsbAndItsRestore) {
  params.SetFloat(12005, 42.0f);
  params.SetInt(12000, 1);
  // An empty name is refused; the dialog stays.
  EXPECT_EQ(Backup(false, "",
                   [&](QWidget* d) {
                     EXPECT_TRUE(d->isVisible());
                     EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40216)});
                   }),
            IDCANCEL);
  sink.boxes.clear();
  EXPECT_EQ(Backup(false, "shop"), IDOK);
  EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40819)});
  EXPECT_EQ(ReadFile("\\USB Storage\\shop.ini").size(), 2720u);

  // The same name again: the overwrite question; Cancel writes nothing.
  params.SetFloat(12005, 43.0f);
  EXPECT_EQ(Backup(
                false, "shop", [&](QWidget* d) { EXPECT_TRUE(d->isVisible()); },
                [](QWidget* question) {
                  SaveScreen(question, "param_backup_overwrite");
                  Click(question, 1356);
                }),
            IDCANCEL);
  CSysParam kept;
  ASSERT_TRUE(kept.ReadTaggedBackup("\\USB Storage\\shop.ini"));
  EXPECT_FLOAT_EQ(kept.GetFloat(12005), 42.0f);
  params.SetFloat(12005, 99.0f);
  params.SetInt(12000, 2);

  // Restore from the stick: the values of the backup are back, in force and
  // in "SysPara.par", and the frame is asked for the restart.
  sink.boxes.clear();
  CDlgParamRestoreUsb restore(host);
  const int result = RunModal<CDlgParamRestoreUsb>(restore, [&](CDlgParamRestoreUsb& d) {
    ProcessEventsUntil([&] { return !d.SearchingStick(); });
    EXPECT_EQ(Names(d.List()), QStringList{"shop.ini"});
    SaveScreen(&d, "param_restore_usb");
    SelectFile(d.List(), "shop.ini");
    OnNextModal([](QWidget* question) {
      SaveScreen(question, "param_restore_question");
      Click(question, 1355);
    });
    Click(&d, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40816)});
  EXPECT_FLOAT_EQ(params.GetFloat(12005), 42.0f);
  EXPECT_EQ(params.GetInt(12000), 1);
  EXPECT_EQ(host.restartRequests, 1);
  CSysParam saved;
  saved.LoadFromFile();
  EXPECT_FLOAT_EQ(saved.GetFloat(12005), 42.0f);
  // The set before the restore went to the system folder, not onto the stick.
  EXPECT_TRUE(plat::FileExists(GetUserParamDir() + "userbk.ini"));
  EXPECT_FALSE(plat::FileExists("\\USB Storage\\userbk.ini"));
}

TEST_F(Backups, WithoutAStickBothDialogsEndAfterOneNotice) {
  plat::RemoveDirectory("\\USB Storage");
  EXPECT_EQ(Backup(false, "x"), IDCANCEL);
  EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40254)});
  sink.boxes.clear();
  CDlgParamRestoreUsb restore(host);
  EXPECT_EQ(restore.DoModal(), IDCANCEL);
  EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40254)});
  EXPECT_EQ(host.restartRequests, 0);
}

TEST_F(Backups, SystemListRestoreRefusalAndDelete) {
  EXPECT_EQ(Backup(true, "good"), IDOK);
  // A damaged backup: a number no parameter has.
  std::vector<uint8_t> bad;
  Put32(bad, 0, 11000);
  Put32(bad, 4, 0x40000000);
  Put32(bad, 8, 0x7FFFFFFF);
  ASSERT_TRUE(plat::WriteFileAtomic(GetUserParamDir() + "bad.ini", bad));
  params.SetFloat(12005, 55.0f);

  sink.boxes.clear();
  CDlgParamRestore dlg(host);
  const int result = RunModal<CDlgParamRestore>(dlg, [&](CDlgParamRestore& d) {
    QStringList names = Names(d.List());
    names.sort();
    EXPECT_EQ(names, (QStringList{"bad.ini", "good.ini"}));
    SaveScreen(&d, "param_restore_system");
    // Nothing selected: OK does nothing.
    d.List()->clearSelection();
    Click(&d, IDOK);
    EXPECT_TRUE(d.isVisible());
    // The damaged file is refused; the dialog stays for another choice.
    SelectFile(d.List(), "bad.ini");
    OnNextModal([](QWidget* question) { Click(question, 1355); });
    Click(&d, IDOK);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(41078)});
    // Delete it after the question.
    SelectFile(d.List(), "bad.ini");
    OnNextModal([](QWidget* question) { Click(question, 1355); });
    Click(&d, 1338);
    EXPECT_FALSE(Names(d.List()).contains("bad.ini"));
    EXPECT_TRUE(Names(d.List()).contains("userbk.ini")) << "the set before the refused restore";
    Click(&d, IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(plat::FileExists(GetUserParamDir() + "bad.ini"));
  EXPECT_FALSE(plat::FileExists(GetSysParaPath())) << "a refused restore writes nothing";
  EXPECT_EQ(host.restartRequests, 0);
}

}  // namespace
