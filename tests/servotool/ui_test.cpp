// The servo tool's windows, driven offscreen against a drive on a
// pseudo-terminal. Each test saves a picture of the screen it drove.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QScrollBar>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "servotool/monitorpage.h"
#include "servotool/parampage.h"
#include "servotool/numbergrid.h"
#include "servotool/servotooldlg.h"
#include "tests/servotool/cfgfixture.h"
#include "tests/servotool/ptyslave.h"
#include "tests/testsupport/tempcefs.h"

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_servotool_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void SavePicture(QWidget* w, const char* name) {
  const char* dir = std::getenv("VANTREL_SCREENS_DIR");
  if (!dir || !*dir) dir = SCREENS_DIR;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  w->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

using Req = PtyModbusSlave::Request;

class AxituneWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    std::filesystem::create_directories(root.host("\\硬盘"));
    WriteBytes(root.host("\\硬盘\\Define.cfg"), CfgBytes(CfgText()));
    app.InitInstance(root.dir() + "/bin");
    app.m_responseTimeoutUs = 5000000;  // a loaded test machine is no broken drive
    dlg = std::make_unique<CServoToolDlg>(app);
    // Before the window's start-up, which may have something to say.
    app.SetMessageSink([this](const std::string& text) { messages.push_back(text); });
    dlg->resize(800, 600);
    dlg->OnInitDialog();
    dlg->setWindowState(Qt::WindowNoState);
    dlg->resize(800, 600);
    dlg->show();
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    monitor = dlg->MonitorPage();
    params = dlg->ParamPage();
    monitor->StopPollTimer();  // the tests run the poll themselves
    // The questions before an import or the factory values, agreed to.
    params->SetConfirm([this](const QString& q) {
      questions.push_back(q);
      return true;
    });
  }
  virtual std::string CfgText() const { return GenericCfgText(5); }
  void TearDown() override {
    dlg.reset();
    app.ExitInstance();
  }
  void Connect(const std::string& device) {
    monitor->PortCombo()->setEditText(QString::fromStdString(device));
    QTest::mouseClick(monitor->ConnectButton(), Qt::LeftButton);
  }
  // Disconnects and connects again with another answer time limit: short
  // while the drive is silent, long while it answers on a loaded machine.
  void Reconnect(uint32_t timeoutUs) {
    QTest::mouseClick(monitor->ConnectButton(), Qt::LeftButton);
    app.m_responseTimeoutUs = timeoutUs;
    QTest::mouseClick(monitor->ConnectButton(), Qt::LeftButton);
    ASSERT_TRUE(app.IsConnected());
  }
  // The agreed factory restore.
  void RestoreFactory(std::vector<QString>* questions = nullptr) {
    params->SetConfirm([questions](const QString& q) {
      if (questions) questions->push_back(q);
      return true;
    });
    QTest::mouseClick(params->Button(CDlg2::IDC_FACTORY), Qt::LeftButton);
  }
  std::vector<Req> Writes() const {
    std::vector<Req> w;
    for (const Req& r : slave.Log())
      if (r.function == 0x06) w.push_back(r);
    return w;
  }
  // Opens the editor of a cell, types keys into it and ends the edit.
  QString TypeIntoCell(int row, int col, const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>& keys,
                       QString* typed = nullptr) {
    CMyGridCtrl* grid = params->ParamGrid();
    EXPECT_TRUE(grid->EditCell(row, col));
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(row - 1, col)));
    if (!editor) {
      ADD_FAILURE() << "no cell editor";
      return {};
    }
    editor->clear();
    for (auto [key, mods] : keys) QTest::keyClick(editor, key, mods);
    if (typed) *typed = editor->text();
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the view commits an Enter on its next turn
    return grid->GetItemText(row, col);
  }

  TempCeRoot root;
  PtyModbusSlave slave;
  CServoToolApp app;
  std::unique_ptr<CServoToolDlg> dlg;
  CDlg1* monitor = nullptr;
  CDlg2* params = nullptr;
  std::vector<std::string> messages;
  std::vector<QString> questions;
};

TEST_F(AxituneWindow, MonitorPageShowsTheDrive) {
  ASSERT_TRUE(slave.Ok());
  EXPECT_EQ(monitor->ConnectButton()->text(), "T8");
  EXPECT_EQ(dlg->StatusLine()->text(), "T66");
  EXPECT_EQ(monitor->StatusGrid()->GetItemText(1, 1), "T14");

  slave.SetRegister(0x0800, 0xFFFF);  // Speed INT16S ×1
  slave.SetRegister(0x0801, 0xFFFF);  // Torque INT16S ×0.1
  slave.SetRegister(0x0802, 0x0000);  // Position INT32S, low word first
  slave.SetRegister(0x0803, 0x8000);
  slave.SetRegister(0x080A, 12);  // alarm code
  slave.SetInputBit(0, true);     // Enable, active at 1
  slave.SetCoil(1, false);        // Alarm output, active at 0
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected()) << messages.size();
  EXPECT_EQ(monitor->ConnectButton()->text(), "T9");

  monitor->OnTimer();
  CMyGridCtrl* g = monitor->StatusGrid();
  EXPECT_EQ(g->GetItemText(0, 0), "T11");
  const char* shown[][3] = {{"Speed", "-1", "rpm"},
                            {"Torque", "-0.1", "%"},
                            {"Position", "-2147483648", "p"},
                            {"Alarm", "12", ""},
                            {"Outside", "T14", "x"}};
  for (int r = 1; r <= 5; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(g->GetItemText(r, c), shown[r - 1][c]) << r << "," << c;
  EXPECT_EQ(monitor->AlarmEdit()->toPlainText(), "T12912\nT130over current\nT131check the motor\nwiring\n\n");
  EXPECT_TRUE(monitor->InputBox(0)->isChecked());
  EXPECT_FALSE(monitor->InputBox(1)->isChecked());
  EXPECT_FALSE(monitor->InputBox(2)->isVisible());  // no name: no box, its bit is still read
  EXPECT_FALSE(monitor->OutputBox(0)->isChecked());
  EXPECT_TRUE(monitor->OutputBox(1)->isChecked());
  EXPECT_EQ(slave.Log().back(), (Req{1, 0, 2}));
  // A click does not change what the drive reports.
  QTest::mouseClick(monitor->InputBox(1), Qt::LeftButton);
  EXPECT_FALSE(monitor->InputBox(1)->isChecked());
  dlg->RefreshStatusLine();
  EXPECT_EQ(dlg->StatusLine()->text(), "T64");
  EXPECT_EQ(dlg->StatusLine()->text(), "T64");
  SavePicture(dlg.get(), "axitune-monitor");

  // The same alarm code on the next poll leaves the edit alone.
  monitor->AlarmEdit()->setPlainText("kept");
  monitor->OnTimer();
  EXPECT_EQ(monitor->AlarmEdit()->toPlainText(), "kept");

  QTest::mouseClick(monitor->ConnectButton(), Qt::LeftButton);
  EXPECT_FALSE(app.IsConnected());
  monitor->OnTimer();
  EXPECT_FALSE(monitor->InputBox(0)->isChecked());
  dlg->RefreshStatusLine();
  EXPECT_EQ(dlg->StatusLine()->text(), "T66");
  EXPECT_TRUE(messages.empty());
}

TEST_F(AxituneWindow, AConnectThatFailsSaysWhichPort) {
  Connect("/nonexistent/ttyUSB7");
  EXPECT_FALSE(app.IsConnected());
  EXPECT_EQ(monitor->ConnectButton()->text(), "T8");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("T66"), std::string::npos);
  EXPECT_NE(messages[0].find("/nonexistent/ttyUSB7"), std::string::npos);
  // The port typed is remembered for the next start.
  app.ExitInstance();
  EXPECT_EQ(LoadServoSettings(root.host("\\硬盘\\system.ini"))->portPath, "/nonexistent/ttyUSB7");
}

TEST_F(AxituneWindow, ParameterPageWhileDisconnected) {
  dlg->Tabs()->setCurrentIndex(1);
  EXPECT_FALSE(monitor->PollTimerRunning());
  CMyGridCtrl* g = params->ParamGrid();
  EXPECT_EQ(g->GetRowCount(), 6);
  EXPECT_EQ(g->GetItemText(0, 2), "T77");
  EXPECT_EQ(g->GetItemText(1, 0), "P0-0");
  EXPECT_EQ(g->GetItemText(1, 2), "T14");
  EXPECT_FALSE(g->EditCell(1, 2));  // nothing is editable without a drive
  EXPECT_TRUE(messages.empty());
  params->OnStoreInDrive();
  params->OnImportFileData();
  EXPECT_EQ(messages, (std::vector<std::string>{"T106", "T95"}));
  dlg->Tabs()->setCurrentIndex(0);
  EXPECT_TRUE(monitor->PollTimerRunning());
}

TEST_F(AxituneWindow, ParameterEditsAreHeldToTheirRange) {
  for (int i = 0; i < 5; ++i) slave.SetRegister(i, static_cast<uint16_t>(100 + i));
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  CMyGridCtrl* g = params->ParamGrid();
  EXPECT_EQ(g->GetItemText(3, 2), "102");
  // Row 2 is read-only ("R"): grey and closed.
  EXPECT_EQ(g->GetItemBkColour(2, 2), 0xC0C0C0u);
  EXPECT_FALSE(g->EditCell(2, 2));
  EXPECT_FALSE(g->EditCell(3, 0));
  slave.ClearLog();

  // Main-keyboard minus, full stop and letters are swallowed; the pad's
  // minus is typed. -5 is below the minimum 0: 0 is written and shown.
  QString typed;
  EXPECT_EQ(TypeIntoCell(3, 2,
                         {{Qt::Key_Minus, Qt::NoModifier},
                          {Qt::Key_Period, Qt::NoModifier},
                          {Qt::Key_A, Qt::NoModifier},
                          {Qt::Key_Minus, Qt::KeypadModifier},
                          {Qt::Key_5, Qt::NoModifier}},
                         &typed),
            "0");
  EXPECT_EQ(typed, "-5");
  EXPECT_EQ(slave.Register(2), 0);
  // 65636 is outside 0..10000: the maximum, not its low 16 bits (100).
  EXPECT_EQ(TypeIntoCell(3, 2,
                         {{Qt::Key_6, Qt::NoModifier},
                          {Qt::Key_5, Qt::NoModifier},
                          {Qt::Key_6, Qt::NoModifier},
                          {Qt::Key_3, Qt::NoModifier},
                          {Qt::Key_6, Qt::NoModifier}}),
            "10000");
  EXPECT_EQ(slave.Register(2), 10000);
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 2, 0}, {6, 2, 10000}}));
  // The file column without a loaded file shows 0.
  EXPECT_EQ(TypeIntoCell(4, 3, {{Qt::Key_7, Qt::NoModifier}}), "0");
  EXPECT_TRUE(messages.empty());

  g->SetFocusCell(3, 1);
  EXPECT_TRUE(params->Description()->toPlainText().startsWith("T83Param 2\nT840～10000\n"));
}

TEST_F(AxituneWindow, BackupLoadImportFactoryAndStore) {
  for (int i = 0; i < 5; ++i) slave.SetRegister(i, static_cast<uint16_t>(500 + i));
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  const QString file = QString::fromStdString(root.dir() + "/drive.dat");
  params->SetPathChooser([&](bool) { return file; });

  QTest::mouseClick(params->Button(CDlg2::IDC_BACKUP), Qt::LeftButton);
  EXPECT_EQ(ReadParamBackup(file.toStdString(), 5), (std::vector<int32_t>{500, 501, 502, 503, 504}));
  QTest::mouseClick(params->Button(CDlg2::IDC_LOAD), Qt::LeftButton);
  ASSERT_TRUE(params->FileLoaded());
  EXPECT_EQ(params->ParamGrid()->GetItemText(5, 3), "504");
  EXPECT_EQ(TypeIntoCell(5, 3, {{Qt::Key_9, Qt::NoModifier}}), "9");

  slave.ClearLog();
  QTest::mouseClick(params->Button(CDlg2::IDC_IMPORT), Qt::LeftButton);
  // The question and the result name the file written.
  EXPECT_EQ(questions, std::vector<QString>{QStringLiteral("导入文件数据？\n") + file});
  EXPECT_EQ(messages, std::vector<std::string>{"T99\n" + file.toStdString()});
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 4, 9}, {6, 3, 503}, {6, 2, 502}, {6, 1, 501}, {6, 0, 500}}));
  EXPECT_EQ(params->ParamGrid()->GetItemText(5, 2), "9");

  // Factory values overwrite every parameter: nothing happens unless the
  // user agrees.
  std::vector<QString> questions;
  bool agree = false;
  params->SetConfirm([&](const QString& q) {
    questions.push_back(q);
    return agree;
  });
  slave.ClearLog();
  QTest::mouseClick(params->Button(CDlg2::IDC_FACTORY), Qt::LeftButton);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_TRUE(slave.Log().empty());
  agree = true;
  QTest::mouseClick(params->Button(CDlg2::IDC_FACTORY), Qt::LeftButton);
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 4, 4}, {6, 3, 3}, {6, 2, 2}, {6, 1, 1}, {6, 0, 0}}));
  EXPECT_EQ(messages.back(), "T103");

  slave.ClearLog();
  QTest::mouseClick(params->Button(CDlg2::IDC_STORE), Qt::LeftButton);
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 0xFFFF, 1}}));
  EXPECT_EQ(messages.back(), "T108");

  // A damaged backup leaves the file column as it was.
  WriteBytes(file.toStdString(), {1, 2, 3});
  QTest::mouseClick(params->Button(CDlg2::IDC_LOAD), Qt::LeftButton);
  EXPECT_EQ(params->ParamGrid()->GetItemText(5, 3), "9");
}

TEST_F(AxituneWindow, DamagedBackupFilesAreRefusedAtLoadAndAtImport) {
  for (int i = 0; i < 5; ++i) slave.SetRegister(i, static_cast<uint16_t>(500 + i));
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  CMyGridCtrl* g = params->ParamGrid();
  const std::string file = root.dir() + "/damaged.dat";
  params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
  auto backup = [](std::vector<uint16_t> values) { return BuildParamBackup(values); };
  auto endMarkDamaged = [](std::vector<uint8_t> bytes) {
    bytes.back() = 0xEF;
    return bytes;
  };
  std::vector<uint8_t> noise(30);
  std::mt19937 random(44);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string fault;
  } cases[] = {
      {"random bytes", noise, "its size field says"},
      {"a damaged end mark", endMarkDamaged(backup({1, 2, 3, 4, 5})), "no end mark"},
      {"a value outside its row and no end mark", endMarkDamaged(backup({1, 2, 3, 12345, 5})), "no end mark"},
      {"another table's count", backup({1, 2, 3, 4}), "4 values, the table has 5"},
  };
  for (const auto& c : cases) {
    WriteBytes(file, c.bytes);
    messages.clear();
    slave.ClearLog();
    QTest::mouseClick(params->Button(CDlg2::IDC_LOAD), Qt::LeftButton);
    EXPECT_FALSE(params->FileLoaded()) << c.what;
    ASSERT_EQ(messages.size(), 1u) << c.what;
    // The table here lacks text 139: the button's caption stands in.
    EXPECT_EQ(messages[0].rfind("加载文件\n" + file + "\n", 0), 0u) << c.what << ": " << messages[0];
    EXPECT_NE(messages[0].find(c.fault), std::string::npos) << c.what << ": " << messages[0];
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(g->GetItemText(r, 3), "0") << c.what;
    QTest::mouseClick(params->Button(CDlg2::IDC_IMPORT), Qt::LeftButton);
    EXPECT_EQ(messages.back(), "T95") << c.what;
    EXPECT_TRUE(Writes().empty()) << c.what;
  }
  SavePicture(dlg.get(), "axitune-params-damaged-backup");

  // After a good file, a damaged one leaves the column and the import as
  // they were, and the refusal names the file the column still holds.
  const std::string good = root.dir() + "/good.dat";
  ASSERT_TRUE(WriteParamBackup(good, {50, 65535, 52, 53, 54}));
  params->SetPathChooser([&](bool) { return QString::fromStdString(good); });
  params->OnLoadFile();
  ASSERT_TRUE(params->FileLoaded());
  WriteBytes(file, endMarkDamaged(backup({1, 2, 3, 4, 5})));
  params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
  messages.clear();
  params->OnLoadFile();
  EXPECT_EQ(g->GetItemText(5, 3), "54");
  // The table here lacks text 141: the file column's header stands in.
  EXPECT_EQ(messages, std::vector<std::string>{"加载文件\n" + file + "\nno end mark\nT78\n" + good});
  slave.ClearLog();
  messages.clear();
  questions.clear();
  params->OnImportFileData();
  EXPECT_EQ(questions, std::vector<QString>{QStringLiteral("导入文件数据？\n") + QString::fromStdString(good)});
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 4, 54}, {6, 3, 53}, {6, 2, 52}, {6, 1, 65535}, {6, 0, 50}}));
  EXPECT_EQ(messages, std::vector<std::string>{"T99\n" + good});

  // Declined: nothing is written.
  params->SetConfirm([](const QString&) { return false; });
  slave.ClearLog();
  messages.clear();
  params->OnImportFileData();
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(AxituneWindow, ABackupThatCannotBeWrittenIsSaid) {
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  const std::string file = root.dir() + "/no such folder/drive.dat";
  params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
  QTest::mouseClick(params->Button(CDlg2::IDC_BACKUP), Qt::LeftButton);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Without text 138 in the table, the button's caption says it.
  EXPECT_EQ(messages, std::vector<std::string>{"备份文件\n" + file + ": No such file or directory"});
}

TEST_F(AxituneWindow, AFailedCellWriteShowsTheLastValueReadGrey) {
  for (int i = 0; i < 5; ++i) slave.SetRegister(i, static_cast<uint16_t>(100 + i));
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  // Short enough that the silent drive's write fails soon, long enough that
  // the table read before it is answered on a loaded test machine (the
  // real 100 ms limit was not, now and then).
  Reconnect(1000000);
  dlg->Tabs()->setCurrentIndex(1);
  CMyGridCtrl* g = params->ParamGrid();
  ASSERT_EQ(g->GetItemText(5, 2), "104");
  EXPECT_EQ(g->GetItemFgColour(5, 2), CGridCtrl::CLR_DEFAULT);
  slave.MuteAll(true);  // the drive is off
  EXPECT_EQ(TypeIntoCell(5, 2, {{Qt::Key_2, {}}, {Qt::Key_2, {}}, {Qt::Key_2, {}}}), "104");
  EXPECT_EQ(g->GetItemFgColour(5, 2), 0x808080u);
  EXPECT_EQ(slave.Register(4), 104);
  EXPECT_EQ(messages, std::vector<std::string>{"T68"});
  dlg->RefreshStatusLine();
  EXPECT_EQ(dlg->StatusLine()->text(), "T65");
  SavePicture(dlg.get(), "axitune-params-failed-write");
}

TEST_F(AxituneWindow, AReReadThatFailsAfterAStoreOrAnImportIsACommunicationError) {
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  const std::string file = root.dir() + "/drive.dat";
  ASSERT_TRUE(WriteParamBackup(file, {1, 2, 3, 4, 5}));
  params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
  params->OnLoadFile();
  slave.RefuseReadsAt(0);  // writes go through, the table read after them does not
  for (int button : {CDlg2::IDC_STORE, CDlg2::IDC_IMPORT}) {
    messages.clear();
    QTest::mouseClick(params->Button(button), Qt::LeftButton);
    EXPECT_EQ(messages.back(), button == CDlg2::IDC_STORE ? "T108" : "T99\n" + file);
    dlg->RefreshStatusLine();
    EXPECT_EQ(dlg->StatusLine()->text(), "T65") << button;
  }
  EXPECT_EQ(slave.Register(4), 5);
}

// The save dialog opened on a data folder that is not there.
TEST_F(AxituneWindow, TheSaveDialogDoesNotTakeAMissingFolderForTheFileName) {
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  std::filesystem::remove_all(root.host("\\硬盘"));
  params->SetPathChooser(nullptr);
  QString nameShown = "(no dialog)";
  QTimer::singleShot(0, [&] {
    if (auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      if (auto* name = fd->findChild<QLineEdit*>("fileNameEdit")) nameShown = name->text();
      SavePicture(fd, "axitune-backup-dialog");
      fd->reject();
    }
  });
  params->OnBackupFile();
  EXPECT_EQ(nameShown, "");
  EXPECT_TRUE(messages.empty());
}

// The configuration shipped beside the program: the tool starts with it
// alone and shows both pages.
TEST(AxituneShipped, StartsWithItsOwnConfiguration) {
  App();
  TempCeRoot root;
  PtyModbusSlave slave;
  ASSERT_TRUE(slave.Ok());
  for (int i = 0; i < 45; ++i) slave.SetRegister(i, static_cast<uint16_t>(i == 38 ? 5 : 1));
  slave.SetRegister(0x0800, 1500);
  slave.SetRegister(0x0808, 0xFFE7);  // torque -2.5 %
  slave.SetRegister(0x0809, 3105);    // 310.5 V
  slave.SetRegister(0x080A, 4);
  slave.SetInputBit(0, true);
  slave.SetCoil(0, true);

  CServoToolApp app;
  app.InitInstance(AXITUNE_BIN_DIR);
  const CDefineCfg& cfg = app.m_config;
  EXPECT_EQ(cfg.GetShowScreenCount(), 142);
  EXPECT_EQ(cfg.GetParamCount(), 45);
  EXPECT_EQ(cfg.GetServoStateCount(), 17);
  EXPECT_EQ(cfg.GetAlarmCount(), 11);
  EXPECT_EQ(cfg.GetIoInputCount(), 8);
  EXPECT_EQ(cfg.GetIoOutputCount(), 5);
  for (int p = 0; p < cfg.GetParamCount(); ++p) {
    const int lo = DecimalValue(cfg.GetParamField(p, 6)), hi = DecimalValue(cfg.GetParamField(p, 7));
    const int factory = DecimalValue(cfg.GetParamField(p, 8));
    EXPECT_TRUE(lo <= factory && factory <= hi) << p;
    EXPECT_EQ(DecimalValue(cfg.GetParamField(p, 2)), p);
    for (int f = 0; f < 12; ++f) EXPECT_EQ(cfg.GetParamField(p, f).find("!"), std::string::npos) << p << "," << f;
  }
  for (int k : {0,   1,   2,   8,   9,   11,  14,  15,  64,  68,  75,  83,  89,  95,  97,  99,
                101, 103, 106, 108, 129, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141})
    EXPECT_FALSE(app.Text(k).empty()) << k;

  app.m_responseTimeoutUs = 5000000;
  CServoToolDlg dlg(app);
  std::vector<std::string> messages;
  dlg.resize(800, 600);
  dlg.OnInitDialog();
  dlg.setWindowState(Qt::WindowNoState);
  dlg.resize(800, 600);
  dlg.show();
  app.SetMessageSink([&](const std::string& text) { messages.push_back(text); });
  CDlg1* monitor = dlg.MonitorPage();
  monitor->StopPollTimer();
  monitor->BaudCombo()->setCurrentIndex(5);
  monitor->PortCombo()->setEditText(QString::fromStdString(slave.DevicePath()));
  QTest::mouseClick(monitor->ConnectButton(), Qt::LeftButton);
  ASSERT_TRUE(app.IsConnected());
  monitor->OnTimer();
  EXPECT_EQ(monitor->StatusGrid()->GetItemText(1, 1), "1500");
  EXPECT_EQ(monitor->StatusGrid()->GetItemText(7, 1), "-2.5");
  EXPECT_EQ(monitor->StatusGrid()->GetItemText(8, 1), "310.5");
  EXPECT_TRUE(monitor->AlarmEdit()->toPlainText().contains(QStringLiteral("过载")));
  dlg.RefreshStatusLine();
  SavePicture(&dlg, "axitune-shipped-monitor");

  dlg.Tabs()->setCurrentIndex(1);
  CMyGridCtrl* grid = dlg.ParamPage()->ParamGrid();
  EXPECT_EQ(grid->GetItemText(39, 2), "5");
  grid->SetFocusCell(39, 1);
  EXPECT_TRUE(dlg.ParamPage()->Description()->toPlainText().contains(QStringLiteral("115200")));
  dlg.RefreshStatusLine();
  SavePicture(&dlg, "axitune-shipped-params");
  EXPECT_TRUE(messages.empty());
  app.ExitInstance();
}

TEST_F(AxituneWindow, ABackupNeedsACompleteTableRead) {
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  const std::string file = root.dir() + "/drive.dat";
  int asked = 0;
  params->SetPathChooser([&](bool) {
    ++asked;
    return QString::fromStdString(file);
  });
  // Connected, but nothing read yet: the drive column holds zeros.
  params->OnBackupFile();
  // The table here lacks text 132; text 68 stands in for it.
  EXPECT_EQ(messages, std::vector<std::string>{"T68"});

  // A read that the drive refuses half-way leaves a mix: refused too, and
  // the values shown are grey.
  slave.RefuseReadsAt(0);
  dlg->Tabs()->setCurrentIndex(1);
  params->OnBackupFile();
  EXPECT_EQ(messages, (std::vector<std::string>{"T68", "T65\nP0-0 (0): Illegal data address", "T68"}));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Nothing was ever read: no value is shown, not even 0.
  EXPECT_EQ(params->ParamGrid()->GetItemText(3, 2), "T14");
  SavePicture(dlg.get(), "axitune-params-stale");
}

TEST_F(AxituneWindow, FactoryValuesAndImportPassOverRefusedReadOnlyRows) {
  slave.SetReadOnly(1);  // row 1 is "R" in the table
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  slave.ClearLog();
  std::vector<QString> questions;
  RestoreFactory(&questions);
  // Without text 136 in the table, the button's caption asks.
  EXPECT_EQ(questions, std::vector<QString>{QStringLiteral("恢复出厂值？")});
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 4, 4}, {6, 3, 3}, {6, 2, 2}, {6, 1, 1}, {6, 0, 0}}));
  EXPECT_EQ(slave.Register(0), 0);
  EXPECT_EQ(slave.Register(2), 2);
  EXPECT_EQ(messages, std::vector<std::string>{"T103\nT75\nP0-1"});

  const std::string file = root.dir() + "/drive.dat";
  ASSERT_TRUE(WriteParamBackup(file, {50, 51, 52, 53, 54}));
  params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
  params->OnLoadFile();
  slave.ClearLog();
  params->OnImportFileData();
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 4, 54}, {6, 3, 53}, {6, 2, 52}, {6, 1, 51}, {6, 0, 50}}));
  EXPECT_EQ(slave.Register(0), 50);
  EXPECT_EQ(messages.back(), "T99\n" + file + "\nT75\nP0-1");
  EXPECT_EQ(params->ParamGrid()->GetItemText(1, 2), "50");
}

TEST_F(AxituneWindow, StaleValuesAreGreyUntilAPollWorksAgain) {
  slave.SetRegister(0x0800, 1500);
  slave.SetInputBit(0, true);
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  CMyGridCtrl* g = monitor->StatusGrid();
  monitor->OnTimer();
  EXPECT_EQ(g->GetItemText(1, 1), "1500");
  EXPECT_EQ(g->GetItemFgColour(1, 1), CGridCtrl::CLR_DEFAULT);
  EXPECT_TRUE(monitor->InputBox(0)->isEnabled());

  // The drive stops answering: the last values stay, grey.
  Reconnect(CServoToolApp::kResponseTimeoutUs);
  slave.MuteAll(true);
  monitor->OnTimer();
  EXPECT_EQ(g->GetItemText(1, 1), "1500");
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(g->GetItemFgColour(r, 1), 0x808080u) << r;
  EXPECT_EQ(g->GetItemFgColour(1, 0), CGridCtrl::CLR_DEFAULT);  // names are not values
  EXPECT_TRUE(monitor->InputBox(0)->isChecked());
  EXPECT_FALSE(monitor->InputBox(0)->isEnabled());
  EXPECT_FALSE(monitor->AlarmEdit()->isEnabled());
  dlg->RefreshStatusLine();
  EXPECT_EQ(dlg->StatusLine()->text(), "T65");
  EXPECT_TRUE(messages.empty());
  SavePicture(dlg.get(), "axitune-monitor-stale");

  // It answers again: live, black.
  slave.MuteAll(false);
  slave.SetRegister(0x0800, 1400);
  Reconnect(5000000);
  EXPECT_EQ(g->GetItemFgColour(1, 1), 0x808080u);  // not before a poll worked
  monitor->OnTimer();
  EXPECT_EQ(g->GetItemText(1, 1), "1400");
  EXPECT_EQ(g->GetItemFgColour(1, 1), CGridCtrl::CLR_DEFAULT);
  EXPECT_TRUE(monitor->InputBox(0)->isEnabled());
  EXPECT_TRUE(monitor->AlarmEdit()->isEnabled());
}

TEST_F(AxituneWindow, APulledAdapterIsDroppedAndTakenBackUnderItsStableName) {
  const std::string byId = root.dir() + "/by-id";
  std::filesystem::create_directories(byId);
  app.m_stableNameDir = byId;
  const std::string link = byId + "/usb-Test_Drive_42-if00-port0";
  std::filesystem::create_symlink(slave.DevicePath(), link);
  slave.SetRegister(0x0800, 1500);
  slave.SetInputBit(0, true);
  Connect(link);
  ASSERT_TRUE(app.IsConnected());
  monitor->OnTimer();

  // Connected under another name of the same device, as the port list
  // shows it; the stable name is found beside it.
  const std::string plain = root.dir() + "/ttyUSB3";
  std::filesystem::create_symlink(slave.DevicePath(), plain);
  QTest::mouseClick(monitor->ConnectButton(), Qt::LeftButton);
  Connect(plain);
  ASSERT_TRUE(app.IsConnected());

  std::filesystem::remove(link);
  std::filesystem::remove(plain);
  dlg->WatchPort();
  EXPECT_FALSE(app.IsConnected());
  EXPECT_EQ(messages, std::vector<std::string>{"T66\n" + plain});
  EXPECT_EQ(monitor->ConnectButton()->text(), "T8");
  monitor->OnTimer();  // disconnected: the last values stay, grey
  EXPECT_EQ(monitor->StatusGrid()->GetItemText(1, 1), "1500");
  EXPECT_EQ(monitor->StatusGrid()->GetItemFgColour(1, 1), 0x808080u);
  EXPECT_TRUE(monitor->InputBox(0)->isChecked());
  EXPECT_FALSE(monitor->InputBox(0)->isEnabled());
  dlg->RefreshStatusLine();
  SavePicture(dlg.get(), "axitune-monitor-port-lost");

  dlg->WatchPort();  // still away
  EXPECT_FALSE(app.IsConnected());
  std::filesystem::create_symlink(slave.DevicePath(), link);
  dlg->WatchPort();
  EXPECT_TRUE(app.IsConnected());
  EXPECT_EQ(monitor->ConnectButton()->text(), "T9");
  EXPECT_EQ(monitor->PortCombo()->currentText().toStdString(), link);
  slave.SetRegister(0x0800, 1501);
  monitor->OnTimer();
  EXPECT_EQ(monitor->StatusGrid()->GetItemText(1, 1), "1501");
  EXPECT_EQ(monitor->StatusGrid()->GetItemFgColour(1, 1), CGridCtrl::CLR_DEFAULT);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(AxituneWindow, AnEmptiedCellCancelsTheEdit) {
  for (int i = 0; i < 5; ++i) slave.SetRegister(i, static_cast<uint16_t>(100 + i));
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  const std::string file = root.dir() + "/drive.dat";
  ASSERT_TRUE(WriteParamBackup(file, {50, 51, 52, 53, 54}));
  params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
  params->OnLoadFile();
  slave.ClearLog();
  const struct {
    const char* what;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
  } cases[] = {
      {"nothing", {}},
      {"a lone minus", {{Qt::Key_Minus, Qt::KeypadModifier}}},
      {"a digit taken back", {{Qt::Key_7, {}}, {Qt::Key_Backspace, {}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TypeIntoCell(4, 2, c.keys), "103") << c.what;
    EXPECT_EQ(TypeIntoCell(4, 3, c.keys), "53") << c.what;
  }
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(slave.Register(3), 103);
  messages.clear();
  params->OnImportFileData();
  EXPECT_EQ(slave.Register(3), 53);  // the file value was kept
  EXPECT_EQ(messages, std::vector<std::string>{"T99\n" + file});
}

TEST_F(AxituneWindow, PortRateAndStationAreLockedWhileConnected) {
  const std::vector<QWidget*> choices = {monitor->PortCombo(), monitor->BaudCombo(), monitor->StationCombo()};
  for (QWidget* w : choices) EXPECT_TRUE(w->isEnabled());
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  for (QWidget* w : choices) EXPECT_FALSE(w->isEnabled());
  dlg->RefreshStatusLine();
  SavePicture(dlg.get(), "axitune-monitor-connected-locked");
  QTest::mouseClick(monitor->ConnectButton(), Qt::LeftButton);
  for (QWidget* w : choices) EXPECT_TRUE(w->isEnabled());
}

TEST_F(AxituneWindow, AWriteTheDriveRefusesLeavesTheTableKnown) {
  for (int i = 0; i < 5; ++i) slave.SetRegister(i, static_cast<uint16_t>(100 + i));
  slave.SetReadOnly(3);  // writable in the table, refused by the drive
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  CMyGridCtrl* g = params->ParamGrid();
  EXPECT_EQ(TypeIntoCell(4, 2, {{Qt::Key_5, {}}}), "103");
  EXPECT_EQ(messages, std::vector<std::string>{"T65\nP0-3 (3): Illegal data address"});
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(g->GetItemFgColour(r, 2), CGridCtrl::CLR_DEFAULT) << r;
  const std::string file = root.dir() + "/drive.dat";
  params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
  params->OnBackupFile();
  EXPECT_EQ(ReadParamBackup(file, 5), (std::vector<int32_t>{100, 101, 102, 103, 104}));
}

TEST_F(AxituneWindow, NothingReadShowsNoValue) {
  // Before any connection the alarm box is no news.
  EXPECT_FALSE(monitor->AlarmEdit()->isEnabled());
  Connect(slave.DevicePath());
  Reconnect(CServoToolApp::kResponseTimeoutUs);
  slave.MuteAll(true);  // the drive is off
  monitor->OnTimer();
  CMyGridCtrl* g = monitor->StatusGrid();
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(g->GetItemText(r, 1), "T14") << r;
  EXPECT_FALSE(monitor->AlarmEdit()->isEnabled());
  dlg->RefreshStatusLine();
  SavePicture(dlg.get(), "axitune-monitor-never-read");
  monitor->StartPollTimer();
  // The poll stops before the table is read: none runs while its failure
  // is said.
  std::vector<bool> pollingDuringMessage;
  app.SetMessageSink([&](const std::string& text) {
    messages.push_back(text);
    pollingDuringMessage.push_back(monitor->PollTimerRunning());
  });
  dlg->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(messages, std::vector<std::string>{"T68"});
  EXPECT_EQ(pollingDuringMessage, std::vector<bool>{false});
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(params->ParamGrid()->GetItemText(r, 2), "T14") << r;
  dlg->RefreshStatusLine();
  SavePicture(dlg.get(), "axitune-params-never-read");

  // Once a poll worked, the values and the alarm are the drive's.
  slave.MuteAll(false);
  slave.SetRegister(0x0800, 77);
  dlg->Tabs()->setCurrentIndex(0);
  monitor->StopPollTimer();
  app.m_responseTimeoutUs = 5000000;  // taken up when the link is checked again
  monitor->OnTimer();
  EXPECT_EQ(g->GetItemText(1, 1), "77");
  EXPECT_EQ(g->GetItemText(5, 1), "T14");  // outside the status words
  EXPECT_TRUE(monitor->AlarmEdit()->isEnabled());
}

// Row 3 holds 0..10000, the drive 12345 there: its own backup is taken
// back and written back, and the value is marked wherever it shows.
TEST_F(AxituneWindow, ADrivesOwnBackupIsRestoredWithValuesOutsideTheirRows) {
  for (int i = 0; i < 5; ++i) slave.SetRegister(i, static_cast<uint16_t>(100 + i));
  slave.SetRegister(3, 12345);
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  CMyGridCtrl* g = params->ParamGrid();
  constexpr COLORREF kMarked = 0x0000D0;  // red
  EXPECT_EQ(g->GetItemText(4, 2), "12345");
  EXPECT_EQ(g->GetItemFgColour(4, 2), kMarked);
  EXPECT_EQ(g->GetItemFgColour(3, 2), CGridCtrl::CLR_DEFAULT);
  const std::string file = root.dir() + "/own.dat";
  params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
  params->OnBackupFile();
  EXPECT_TRUE(messages.empty());
  params->OnLoadFile();
  ASSERT_TRUE(params->FileLoaded());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(g->GetItemText(4, 3), "12345");
  EXPECT_EQ(g->GetItemFgColour(4, 3), kMarked);
  EXPECT_EQ(g->GetItemFgColour(5, 3), CGridCtrl::CLR_DEFAULT);
  dlg->RefreshStatusLine();
  SavePicture(dlg.get(), "axitune-params-outside-range");
  slave.SetRegister(3, 7);
  params->OnImportFileData();
  EXPECT_EQ(slave.Register(3), 12345);
  EXPECT_EQ(messages, std::vector<std::string>{"T99\n" + file});
}

// A table of 45 parameters: three blocks, the first two of the status
// read's own shape (20 registers).
class AxituneLongTable : public AxituneWindow {
 protected:
  std::string CfgText() const override { return GenericCfgText(45); }
};

TEST_F(AxituneLongTable, ALateReplyLeavesEveryValueShownAndBackedUpTheRegistersOwn) {
  for (int i = 0; i < 45; ++i) slave.SetRegister(i, static_cast<uint16_t>(1000 + i));
  slave.SetRegister(0x0800, 1500);
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  Reconnect(600000);  // a pause of 900 ms is well past it, and well short of twice it
  // The drive pauses on a status read; the user changes to the parameter
  // tab at once.
  slave.DelayReplies(1, 900);
  monitor->OnTimer();
  dlg->RefreshStatusLine();
  EXPECT_EQ(dlg->StatusLine()->text(), "T65");
  dlg->Tabs()->setCurrentIndex(1);
  CMyGridCtrl* g = params->ParamGrid();
  for (int r = 1; r <= 45; ++r) {
    EXPECT_EQ(g->GetItemText(r, 2), QString::number(1000 + r - 1)) << r;
    EXPECT_EQ(g->GetItemFgColour(r, 2), CGridCtrl::CLR_DEFAULT) << r;
  }
  const std::string file = root.dir() + "/late.dat";
  params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
  params->OnBackupFile();
  std::vector<int32_t> own(45);
  for (int i = 0; i < 45; ++i) own[i] = 1000 + i;
  EXPECT_EQ(ReadParamBackup(file, 45), own);
  dlg->RefreshStatusLine();
  EXPECT_EQ(dlg->StatusLine()->text(), "T64");
  SavePicture(dlg.get(), "axitune-params-after-late-reply");
  dlg->Tabs()->setCurrentIndex(0);
  monitor->StopPollTimer();
  monitor->OnTimer();
  EXPECT_EQ(monitor->StatusGrid()->GetItemText(1, 1), "1500");
  EXPECT_TRUE(messages.empty());
}

// A table of `rows` parameters, register i holding 100 + i, on a drive that
// answers in 5 ms.
class AxituneRows : public AxituneWindow {
 protected:
  explicit AxituneRows(int rows) : kRows(rows) {
    for (int r = 1; r <= kRows; ++r) allRows.push_back(r);
  }
  std::string CfgText() const override { return GenericCfgText(kRows); }
  void SetUp() override {
    AxituneWindow::SetUp();
    for (int i = 0; i < kRows; ++i) slave.SetRegister(i, static_cast<uint16_t>(100 + i));
    for (int k = 0; k < 34; ++k) slave.SetRegister(0x0800 + k, static_cast<uint16_t>(1000 + k));
    slave.SetAnswerMs(5);
  }
  // Every drive value in black is the drive's own; the rows in black.
  std::vector<int> BlackRows() {
    std::vector<int> black;
    CMyGridCtrl* g = params->ParamGrid();
    for (int r = 1; r <= kRows; ++r) {
      if (g->GetItemFgColour(r, 2) != CGridCtrl::CLR_DEFAULT) continue;
      black.push_back(r);
      EXPECT_EQ(g->GetItemText(r, 2), QString::number(slave.Register(r - 1))) << "row " << r;
    }
    return black;
  }
  // A backup made now: refused, or the drive's own values.
  void BackUpOwnOrNothing(bool expectWritten) {
    const std::string file = root.dir() + "/drive.dat";
    std::filesystem::remove(file);
    params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
    params->OnBackupFile();
    ASSERT_EQ(std::filesystem::exists(file), expectWritten);
    if (!expectWritten) return;
    std::vector<int32_t> own(static_cast<size_t>(kRows));
    for (int i = 0; i < kRows; ++i) own[static_cast<size_t>(i)] = slave.Register(i);
    EXPECT_EQ(ReadParamBackup(file, kRows), own);
  }
  // Back to the monitor tab (its poll stopped) and to the parameter tab
  // again, which reads the table.
  void ReopenParamTab() {
    dlg->Tabs()->setCurrentIndex(0);
    monitor->StopPollTimer();
    dlg->Tabs()->setCurrentIndex(1);
  }
  // After a read that failed: no value black, the status line says so and
  // no backup is made; opening the tab again, all the user has to do, reads
  // the table whole and backs it up.
  void ExpectNothingKnownUntilReadAgain(const std::string& picture = {}) {
    EXPECT_TRUE(BlackRows().empty());
    dlg->RefreshStatusLine();
    EXPECT_EQ(dlg->StatusLine()->text(), "T65");
    if (!picture.empty()) SavePicture(dlg.get(), picture.c_str());
    messages.clear();
    BackUpOwnOrNothing(false);
    EXPECT_EQ(messages, std::vector<std::string>{"T68"});  // this table lacks text 132
    messages.clear();
    ReopenParamTab();
    EXPECT_EQ(BlackRows(), allRows);
    BackUpOwnOrNothing(true);
    EXPECT_TRUE(messages.empty());
  }
  const int kRows;
  std::vector<int> allRows;
};

// Two blocks of the status read's own shape.
class AxituneTwoBlocks : public AxituneRows {
 protected:
  AxituneTwoBlocks() : AxituneRows(40) {}
};

TEST_F(AxituneTwoBlocks, ADoubledReplyIsGreyBeforeItsBoxAndNeverBackedUp) {
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(BlackRows(), allRows);
  dlg->Tabs()->setCurrentIndex(0);
  monitor->StopPollTimer();

  // The first block's reply comes twice, 1 ms apart, as the tab is opened
  // again: every later reply would be shifted by one.
  slave.RepeatNext(3, 0, 1);
  std::vector<int> blackAtBox;
  app.SetMessageSink([&](const std::string& text) {
    messages.push_back(text);
    blackAtBox = BlackRows();
  });
  dlg->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(messages, std::vector<std::string>{"T68"});
  EXPECT_TRUE(blackAtBox.empty());  // grey behind the box, not only after OK
  ExpectNothingKnownUntilReadAgain("axitune-params-doubled-reply");
}

TEST_F(AxituneTwoBlocks, ARefusalThatComesAgainIsNoRefusalOfTheNextWrite) {
  slave.SetReadOnly(30);  // writable in the table, refused by the drive
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  CMyGridCtrl* g = params->ParamGrid();
  // The refusal comes again just after the next row is typed.
  slave.RepeatNextAtRequest(6, 30, 2);
  EXPECT_EQ(TypeIntoCell(31, 2, {{Qt::Key_3, {}}, {Qt::Key_0, {}}}), "130");
  EXPECT_EQ(messages, std::vector<std::string>{"T65\nP0-30 (30): Illegal data address"});
  EXPECT_EQ(g->GetItemFgColour(31, 2), CGridCtrl::CLR_DEFAULT);  // refused: the drive kept it
  EXPECT_EQ(TypeIntoCell(32, 2, {{Qt::Key_3, {}}, {Qt::Key_0, {}}}), "131");
  EXPECT_EQ(slave.Register(31), 30);
  // Not taken for a refusal: the drive may have taken the value, and did.
  EXPECT_EQ(messages, (std::vector<std::string>{"T65\nP0-30 (30): Illegal data address", "T68"}));
  EXPECT_EQ(g->GetItemFgColour(32, 2), 0x808080u);
  EXPECT_TRUE(BlackRows().empty());
  dlg->RefreshStatusLine();
  EXPECT_EQ(dlg->StatusLine()->text(), "T65");
  SavePicture(dlg.get(), "axitune-params-refusal-again");

  messages.clear();
  dlg->Tabs()->setCurrentIndex(0);
  monitor->StopPollTimer();
  dlg->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(g->GetItemText(32, 2), "30");
  EXPECT_EQ(BlackRows(), allRows);
  EXPECT_TRUE(messages.empty());
}

TEST_F(AxituneTwoBlocks, StatusRepliesSwappedThenTheParameterTab) {
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  Reconnect(1000000);  // the held reply costs one time limit
  monitor->OnTimer();
  EXPECT_EQ(monitor->StatusGrid()->GetItemText(1, 1), "1000");
  // The next status reply is held back and sent 3 ms after the one that
  // follows it; the parameter tab is opened 300 ms later.
  slave.SwapNext(3, 0x0800, 3);
  monitor->OnTimer();
  monitor->OnTimer();
  QTest::qWait(300);
  dlg->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(BlackRows(), allRows);
  EXPECT_TRUE(messages.empty());
  BackUpOwnOrNothing(true);
  dlg->RefreshStatusLine();
  EXPECT_EQ(dlg->StatusLine()->text(), "T64");
  SavePicture(dlg.get(), "axitune-params-after-swapped-replies");
  dlg->Tabs()->setCurrentIndex(0);
  monitor->StopPollTimer();
  monitor->OnTimer();
  EXPECT_EQ(monitor->StatusGrid()->GetItemText(1, 1), "1000");
  EXPECT_EQ(monitor->StatusGrid()->GetItemFgColour(1, 1), CGridCtrl::CLR_DEFAULT);
  EXPECT_TRUE(messages.empty());
}

// A table read in one, two and three blocks (the shipped table's 45 rows:
// 20, 20 and 5).
class AxituneDoubledRead : public AxituneRows, public ::testing::WithParamInterface<int> {
 protected:
  AxituneDoubledRead() : AxituneRows(GetParam()) {}
};

// The reply to each block in turn comes again as the next request goes
// out, so that the next request takes it: the next block (its values
// shifted by 20 rows), or the check after the last. Wherever the read
// finds out, the whole read is grey before its box and after it, whether
// the tab's entry or a written cell started it, and no backup is made;
// opening the tab again reads the table whole.
TEST_P(AxituneDoubledRead, NoRowOfAFailedReadShowsAValueAsKnown) {
  // Long enough that the next block's request goes out before the reply
  // that the copy stood in for arrives: the next block takes that one.
  slave.SetAnswerMs(20);
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  for (int block = 0; block * 20 < kRows; ++block) {
    for (bool byWrite : {false, true}) {
      SCOPED_TRACE(std::string(byWrite ? "a written cell" : "the tab's entry") + ", block " + std::to_string(block));
      messages.clear();
      ReopenParamTab();
      ASSERT_EQ(BlackRows(), allRows);
      ASSERT_TRUE(messages.empty());

      slave.RepeatNextAtRequest(3, 20 * block, 1);
      std::vector<int> blackAtBox;
      bool boxSeen = false;
      app.SetMessageSink([&](const std::string& text) {
        messages.push_back(text);
        blackAtBox = BlackRows();
        boxSeen = true;
      });
      if (!byWrite) {
        ReopenParamTab();
      } else {
        TypeIntoCell(3, 2, {{Qt::Key_7, {}}, {Qt::Key_0, {}}, {Qt::Key_0, {}}, {Qt::Key_0, {}}});
        EXPECT_EQ(slave.Register(2), 7000);  // the write itself went through
      }
      app.SetMessageSink([this](const std::string& text) { messages.push_back(text); });
      EXPECT_EQ(messages, std::vector<std::string>{"T68"});
      EXPECT_TRUE(boxSeen);
      EXPECT_TRUE(blackAtBox.empty());
      ExpectNothingKnownUntilReadAgain(
          block == 0 && !byWrite ? "axitune-params-doubled-read-" + std::to_string(kRows) : std::string());
      slave.SetRegister(2, 102);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, AxituneDoubledRead, ::testing::Values(20, 40, 45));

// Row 3 takes -1000..1000: a signed value in an unsigned register.
class AxituneSignedRow : public AxituneWindow {
 protected:
  std::string CfgText() const override {
    std::string s = GenericCfgText(5);
    const std::string unsignedRange = "[Param 3][%RM0%][0][10000]";
    return s.replace(s.find(unsignedRange), unsignedRange.size(), "[Param 3][%RM0%][-1000][1000]");
  }
};

TEST_F(AxituneSignedRow, ShownAndEditedSignedStoredUnsigned) {
  slave.SetRegister(3, 65036);
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  CMyGridCtrl* g = params->ParamGrid();
  EXPECT_EQ(g->GetItemText(4, 2), "-500");
  slave.ClearLog();
  // The unsigned form typed back is the same value, not the maximum.
  EXPECT_EQ(
      TypeIntoCell(4, 2, {{Qt::Key_6, {}}, {Qt::Key_5, {}}, {Qt::Key_0, {}}, {Qt::Key_3, {}}, {Qt::Key_6, {}}}),
      "-500");
  EXPECT_EQ(
      TypeIntoCell(4, 2, {{Qt::Key_Minus, Qt::KeypadModifier}, {Qt::Key_7, {}}, {Qt::Key_0, {}}, {Qt::Key_0, {}}}),
      "-700");
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 3, 65036}, {6, 3, 64836}}));
  EXPECT_EQ(g->GetItemText(4, 2), "-700");

  // The backup holds the register's unsigned value; the file column shows
  // it signed and an edit there stays unsigned in the file values.
  const std::string file = root.dir() + "/signed.dat";
  params->SetPathChooser([&](bool) { return QString::fromStdString(file); });
  params->OnBackupFile();
  EXPECT_EQ(ReadParamBackup(file, 5)->at(3), 64836);
  params->OnLoadFile();
  EXPECT_EQ(g->GetItemText(4, 3), "-700");
  EXPECT_EQ(TypeIntoCell(4, 3, {{Qt::Key_Minus, Qt::KeypadModifier}, {Qt::Key_1, {}}}), "-1");
  slave.ClearLog();
  params->OnImportFileData();
  EXPECT_EQ(Writes()[1], (Req{6, 3, 65535}));
  EXPECT_EQ(ReadParamBackup(file, 5)->at(3), 64836);  // the file itself is not touched
  EXPECT_EQ(messages, std::vector<std::string>{"T99\n" + file});
}

// The main keyboard's minus types a minus on a signed row, and only there.
TEST_F(AxituneSignedRow, TheMainKeyboardMinusTypesANegativeValue) {
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  slave.ClearLog();
  QString typed;
  EXPECT_EQ(TypeIntoCell(4, 2, {{Qt::Key_Minus, {}}, {Qt::Key_3, {}}, {Qt::Key_0, {}}, {Qt::Key_0, {}}}, &typed),
            "-300");
  EXPECT_EQ(typed, "-300");
  EXPECT_EQ(TypeIntoCell(4, 3, {{Qt::Key_Minus, {}}, {Qt::Key_4, {}}}, &typed), "0");  // no file loaded
  EXPECT_EQ(typed, "-4");
  // Row 3 (0..10000) keeps it out.
  EXPECT_EQ(TypeIntoCell(3, 2, {{Qt::Key_Minus, {}}, {Qt::Key_7, {}}}, &typed), "7");
  EXPECT_EQ(typed, "7");
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 3, 65236}, {6, 2, 7}}));
  EXPECT_EQ(slave.Register(3), 65236);
  EXPECT_TRUE(messages.empty());
}

// Row 2 of the table lost its last field.
class AxituneDamagedCfg : public AxituneWindow {
 protected:
  std::string CfgText() const override {
    std::string s = GenericCfgText(5);
    return s.replace(s.find("[note]\n#[W][0][3]"), 6, "");
  }
};

TEST_F(AxituneDamagedCfg, ADamagedRowLoadsNothingAndWritesNothing) {
  QApplication::processEvents();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "!CFG file parameter table ERROR! " + root.host("\\硬盘\\Define.cfg") +
                             " line 143: 11 of 12 fields; nothing of the file is used.");
  EXPECT_EQ(monitor->StatusGrid()->GetRowCount(), 1);
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(params->ParamGrid()->GetRowCount(), 1);
  RestoreFactory();
  EXPECT_TRUE(Writes().empty());
  SavePicture(dlg.get(), "axitune-damaged-cfg");
}

// Row 3's factory value fits its range but no 16-bit register.
class AxituneWideFactory : public AxituneWindow {
 protected:
  std::string CfgText() const override {
    std::string s = GenericCfgText(5);
    return s.replace(s.find("[0][10000][3]"), 13, "[0][100000][70000]");
  }
};

TEST_F(AxituneWideFactory, AFactoryValueNoRegisterHoldsIsRefused) {
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  slave.ClearLog();
  std::vector<QString> questions;
  RestoreFactory(&questions);
  EXPECT_TRUE(questions.empty());  // refused before anything is asked
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(messages, std::vector<std::string>{"T101\nP0-3: 70000 (0～100000)"});
}

// Captions that do not fit the control they are on: labels, buttons, check
// boxes and group titles of a page.
std::vector<QString> CutCaptions(QWidget* page) {
  std::vector<QString> cut;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(page)) continue;
    QString text;
    int need = 0;
    if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap()) {
      text = l->text();
      need = l->sizeHint().width();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      text = b->text();
      need = b->sizeHint().width();
      // A push button's hint adds a margin the text itself does not need.
      if (qobject_cast<QPushButton*>(w)) need = b->fontMetrics().horizontalAdvance(text) + 8;
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      text = g->title();
      need = g->fontMetrics().horizontalAdvance(text) + 8;
    }
    if (!text.isEmpty() && need > w->width())
      cut.push_back(text + " " + QString::number(need) + ">" + QString::number(w->width()));
  }
  return cut;
}

// The monitor page with the shipped configuration, connected to a drive
// that then falls silent, on the panel's screen and on a smaller one.
TEST(AxituneShipped, TheMonitorPageFitsItsScreen) {
  App();
  TempCeRoot root;
  PtyModbusSlave slave;
  ASSERT_TRUE(slave.Ok());
  slave.SetRegister(0x0800, 1500);
  slave.SetRegister(0x0809, 3105);
  slave.SetInputBit(0, true);
  CServoToolApp app;
  app.InitInstance(AXITUNE_BIN_DIR);
  app.m_responseTimeoutUs = 5000000;
  CServoToolDlg dlg(app);
  std::vector<std::string> messages;
  app.SetMessageSink([&](const std::string& text) { messages.push_back(text); });
  dlg.OnInitDialog();
  dlg.setWindowState(Qt::WindowNoState);
  dlg.show();
  CDlg1* monitor = dlg.MonitorPage();
  monitor->StopPollTimer();
  monitor->BaudCombo()->setCurrentIndex(5);
  monitor->PortCombo()->setEditText(QString::fromStdString(slave.DevicePath()));
  QTest::mouseClick(monitor->ConnectButton(), Qt::LeftButton);
  ASSERT_TRUE(app.IsConnected());
  monitor->OnTimer();
  // Silent from now on: the values stay, grey.
  QTest::mouseClick(monitor->ConnectButton(), Qt::LeftButton);
  app.m_responseTimeoutUs = CServoToolApp::kResponseTimeoutUs;
  QTest::mouseClick(monitor->ConnectButton(), Qt::LeftButton);
  slave.MuteAll(true);
  monitor->OnTimer();
  EXPECT_EQ(monitor->StatusGrid()->GetItemFgColour(1, 1), 0x808080u);

  const struct {
    int w, h;
    const char* picture;
  } screens[] = {{1024, 768, "axitune-monitor-1024x768-stale"}, {800, 600, "axitune-monitor-800x600-stale"}};
  for (const auto& sc : screens) {
    dlg.resize(sc.w, sc.h);
    QApplication::processEvents();
    dlg.RefreshStatusLine();
    SavePicture(&dlg, sc.picture);
    CMyGridCtrl* grid = monitor->StatusGrid();
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << sc.w;
    int columns = 0;
    for (int c = 0; c < grid->GetColumnCount(); ++c) columns += grid->columnWidth(c);
    EXPECT_LE(columns, grid->viewport()->width()) << sc.w;
    EXPECT_EQ(CutCaptions(monitor), std::vector<QString>{}) << sc.w;
  }
  EXPECT_TRUE(messages.empty());
  app.ExitInstance();
}

// Rows whose register fields are not their positions: the drive column
// would show one register while an edit writes another.
class AxituneOddTable : public AxituneWindow {
 protected:
  std::string CfgText() const override {
    std::string s = GenericCfgText(0);
    const std::string rows =
        "[<2>]\n#[W][0][1][A][a][d][0][9][0][u][e][r]\n#[W][0][-1][B][b][d][0][9][0][u][e][r]\n"
        "#[W][0][99999999999][C][c][d][0][9][0][u][e][r]\n#END\n";
    return s.replace(s.find("[<2>]\n#END\n"), 12, rows);
  }
};

TEST_F(AxituneOddTable, ARowWhoseRegisterIsNotItsPositionRefusesTheFile) {
  QApplication::processEvents();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "!CFG file parameter table ERROR! " + root.host("\\硬盘\\Define.cfg") +
                             " line 141: register 1 in the row of register 0; nothing of the file is used.");
  slave.SetRegister(1, 77);
  Connect(slave.DevicePath());
  ASSERT_TRUE(app.IsConnected());
  dlg->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(params->ParamGrid()->GetRowCount(), 1);
  RestoreFactory();
  EXPECT_TRUE(Writes().empty());
}

class SwipeDialog : public CqzDialog {
 public:
  int right = 0, left = 0;

 protected:
  void OnSwipeRight() override { ++right; }
  void OnSwipeLeft() override { ++left; }
};

TEST(QzDialog, OnlyMostlyHorizontalDragsAreSwipes) {
  App();
  const struct {
    int dx, dy, right, left;
  } cases[] = {
      {100, 0, 0, 0},  // purely horizontal: no swipe
      {100, 5, 1, 0}, {-100, -5, 0, 1}, {100, 20, 0, 0}, {0, 50, 0, 0},
  };
  for (const auto& c : cases) {
    SwipeDialog d;
    d.resize(400, 300);
    QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(150, 100));
    QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(150 + c.dx, 100 + c.dy));
    EXPECT_EQ(d.right, c.right) << c.dx << "," << c.dy;
    EXPECT_EQ(d.left, c.left) << c.dx << "," << c.dy;
  }
}

TEST(GridKeyEvents, QtKeysMapToTheirVirtualKeys) {
  App();
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text;
    unsigned vk;
  } cases[] = {
      {Qt::Key_7, Qt::NoModifier, "7", 0x37},       {Qt::Key_7, Qt::KeypadModifier, "7", 0x67},
      {Qt::Key_Minus, Qt::NoModifier, "-", 0xBD},   {Qt::Key_Minus, Qt::KeypadModifier, "-", 0x6D},
      {Qt::Key_Period, Qt::NoModifier, ".", 0xBE},  {Qt::Key_Period, Qt::KeypadModifier, ".", 0x6E},
      {Qt::Key_Left, Qt::NoModifier, "", 0x25},     {Qt::Key_F2, Qt::NoModifier, "", 0x71},
      {Qt::Key_Return, Qt::NoModifier, "\r", 0x0D}, {Qt::Key_Backspace, Qt::NoModifier, "", 0x08},
      {Qt::Key_Eacute, Qt::NoModifier, "é", 0xDE},  {Qt::Key_VolumeUp, Qt::NoModifier, "", 0},
  };
  for (const auto& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
    EXPECT_EQ(CMyGridCtrl::VirtualKeyOf(&e), c.vk) << c.key;
  }
}

}  // namespace
