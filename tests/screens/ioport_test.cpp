// The I/O page on the main frame over the simulated machine: each input and
// the output reach their own row through the monitor by signal index, and a
// polarity is reversed only when the operator confirms it, across a restart.

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/pageswitch.h"
#include "common/ui/dlgmessage.h"
#include "params/passwords.h"
#include "platform/system/registry.h"
#include "screens/dlgioport.h"
#include "tests/app/runfixture.h"

namespace {

class IoPage : public QuickPasswordFrame {
 protected:
  // The frame, its I/O page shown, restarts counted instead of made.
  void Open() {
    Start();
    frame->m_endProcessForRestart = [this] { ++restarts; };
    SelectWindowPage(4, frame.get());
    ProcessEventsUntil([this] { return Page()->isVisible(); }, 1000);
  }
  CDlgIOPort* Page() { return frame->m_dlgIOPort; }
  QTreeWidget* List() { return Page()->PortList(); }
  QString Cell(int row, int column) { return List()->topLevelItem(row)->text(column); }
  // The lamp image a row shows: 0/1 input off/on, 2/3 output off/on, -1 none.
  int Image(int row) {
    const QVariant v = List()->topLevelItem(row)->data(0, Qt::UserRole);
    return v.isNull() ? -1 : v.toInt();
  }
  void DoubleClickRow(int row) {
    QTreeWidgetItem* item = List()->topLevelItem(row);
    List()->scrollToItem(item);
    const QPoint at = List()->visualItemRect(item).center();
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  // The password dialog answered (nullptr: Cancel), then the question
  // answered with OK or Cancel.
  void AnswerPasswordThenQuestion(const char* password, bool ok) {
    OnNextModal([this, password, ok](QWidget* dlg) {
      if (!password) return (void)QMetaObject::invokeMethod(dlg, "reject");
      plat::GetDlgItemAs<QLineEdit>(dlg, 1418)->setText(password);
      OnNextModal([this, ok](QWidget* question) {
        asked.push_back(g_messageDlgNo);
        askedName = g_msgIoName;
        SaveScreen(question, "io_reverse_question");
        plat::GetDlgItemAs<QAbstractButton>(question, ok ? kMessageOkId : kMessageCancelId)->click();
      });
      QTest::mouseClick(plat::GetDlgItemAs<QAbstractButton>(dlg, IDOK), Qt::LeftButton);
    });
  }
  static int SavedPolarity(int number) {
    CSysParam saved;
    saved.LoadFromFile();
    return saved.GetInt(number);
  }

  int restarts = 0;
  std::vector<int> asked;
  QString askedName;
};

}  // namespace

TEST_F(IoPage, RowsLampsAndGroupRows) {
  Open();
  ASSERT_EQ(List()->topLevelItemCount(), 14);
  const char* names[] = {"EMAN", "XORG", "YORG", "ZORG", "XALM", "YALM", "ZALM", "CUT", "ALM", "START", "STOP"};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(Cell(i + 1, 0), names[i]);
    EXPECT_EQ(CDlgIOPort::RowOf(i), i + 1);
    EXPECT_EQ(CDlgIOPort::SignalAt(i + 1), i);
    EXPECT_EQ(Image(i + 1), 0) << names[i];
  }
  EXPECT_EQ(Cell(13, 0), "ENA");
  EXPECT_EQ(Cell(13, 2), Text(40964));
  EXPECT_EQ(Cell(1, 2), Text(40301));
  EXPECT_EQ(Cell(0, 0), Text(40965));
  EXPECT_EQ(Cell(12, 0), Text(40966));
  EXPECT_EQ(Image(0), -1);
  EXPECT_EQ(Image(12), -1);
  EXPECT_EQ(Image(13), 2);
  EXPECT_EQ(CDlgIOPort::RowOf(11), -1);
  EXPECT_EQ(CDlgIOPort::SignalAt(12), -1);
  EXPECT_EQ(CDlgIOPort::GetSignalText(11, false), QString());
  EXPECT_EQ(CDlgIOPort::GetSignalText(13, true), QString());

  // Index 12 lights the output row, never the group row; a fill keeps the
  // lamps as they are.
  Page()->SetPortLamp(12, true);
  Page()->SetPortLamp(11, true);
  Page()->SetPortLamp(1, true);
  EXPECT_EQ(Image(13), 3);
  EXPECT_EQ(Image(12), -1);
  Page()->FillPortList();
  EXPECT_EQ(Image(13), 3);
  EXPECT_EQ(Image(2), 1);
  Page()->SetPortLamp(12, false);
  Page()->SetPortLamp(1, false);

  // Group rows can be neither selected nor reversed.
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    List()->visualItemRect(List()->topLevelItem(0)).center());
  EXPECT_TRUE(List()->selectedItems().isEmpty());
  DoubleClickRow(12);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Enter does not close the page; J goes to the manual page.
  List()->setFocus();
  QTest::keyClick(List(), Qt::Key_Return);
  EXPECT_TRUE(Page()->isVisible());
  QTest::keyClick(List(), Qt::Key_J);
  EXPECT_EQ(frame->m_wndOperBar->Tabs()->GetCurSel(), 1);
}

TEST_F(IoPage, InputsAndOutputFromTheMachineBySignalIndex) {
  Open();
  frame->m_strProgramPath.clear();  // the panel's start button finds nothing to run
  struct Case {
    const char* what;
    int index;
    std::function<void(bool)> set;
  } cases[] = {
      {"emergency stop", 0, [this](bool on) { machine->SetEmergencyStop(on); }},
      {"X origin switch", 1, [this](bool on) { machine->SetOriginSwitch(1, on ? 1000.0 : -1000.0, -1); }},
      {"Y drive alarm", 5, [this](bool on) { machine->SetDriveAlarm(2, on); }},
      {"tool-setting input", 7, [this](bool on) { machine->SetInputA0(on ? 1 : 0); }},
      {"spindle alarm", 8, [this](bool on) { machine->SetSpindleAlarm(on); }},
      {"panel start", 9, [this](bool on) { machine->SetExternalStart(on); }},
      {"panel stop", 10, [this](bool on) { machine->SetExternalStop(on); }},
      {"spindle output", 12,
       [this](bool on) {
         // The spindle's start, and its stop, as the machine reports them.
         overlay->Set(
             [on](StatusOverlay& o) { o.inputSet = on ? DRV_IN_SPINDLE_STARTING : DRV_IN_SPINDLE_STOPPING; });
         Monitor(10);
         overlay->Set([](StatusOverlay& o) { o.inputSet = 0; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set(true);
    Monitor(10);
    const int lit = CDlgIOPort::RowOf(c.index);
    for (int row = 1; row < 14; ++row) {
      if (row == 12) continue;
      const int off = row == 13 ? 2 : 0;
      EXPECT_EQ(Image(row), row == lit ? off + 1 : off) << "row " << row;
    }
    if (c.index == 9) SaveScreen(frame.get(), "io_page_lamp");
    c.set(false);
    Monitor(10);
    EXPECT_EQ(Image(lit), c.index == 12 ? 2 : 0);
    frame->m_runCtl.SetRunState(RunState::Idle);
  }
}

TEST_F(IoPage, PolarityChangesOnlyWhenConfirmedAndHoldsAcrossARestart) {
  if (!SetDeveloperPassword("dev", plat::Registry::Instance()))
    GTEST_SKIP() << "the registry lives in an earlier test's root: run each test in its own process (ctest)";
  Open();
  SaveScreen(frame.get(), "io_page");
  const int xorg = CSysParam::IoPolarityNumber(1), eman = CSysParam::IoPolarityNumber(0);
  ASSERT_EQ(frame->m_params.GetInt(xorg), 0);
  ASSERT_EQ(Cell(2, 1), "N");
  const int emanBefore = frame->m_params.GetInt(eman);

  // While a program runs a double click does nothing.
  frame->m_runCtl.SetRunState(RunState::AutoRun);
  DoubleClickRow(2);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  frame->m_runCtl.SetRunState(RunState::Idle);

  // A wrong answer at the password, or Cancel at the question, changes
  // nothing: not in memory, not in the file, not at a later save.
  struct Refusal {
    int row;
    const char* password;
  } refusals[] = {{2, nullptr}, {2, "dev"}, {1, "dev"}};
  for (const Refusal& r : refusals) {
    AnswerPasswordThenQuestion(r.password, false);
    DoubleClickRow(r.row);
    ProcessEventsUntil([] { return QApplication::activeModalWidget() == nullptr; }, 2000);
  }
  EXPECT_EQ(asked, (std::vector<int>{45, 45}));
  EXPECT_EQ(askedName, "EMAN");
  EXPECT_EQ(frame->m_params.GetInt(xorg), 0);
  EXPECT_EQ(frame->m_params.GetInt(eman), emanBefore);
  frame->m_params.SaveToFile();
  EXPECT_EQ(SavedPolarity(xorg), 0);
  EXPECT_EQ(SavedPolarity(eman), emanBefore);
  EXPECT_EQ(Cell(2, 1), "N");
  EXPECT_TRUE(questions.empty()) << "no restart was asked for";

  // Confirmed: stored, shown, and the restart asked for.
  asked.clear();
  AnswerPasswordThenQuestion("dev", true);
  DoubleClickRow(2);
  ProcessEventsUntil([this] { return !questions.empty(); }, 2000);
  EXPECT_EQ(asked, std::vector<int>{45});
  EXPECT_EQ(askedName, "XORG");
  EXPECT_EQ(frame->m_params.GetInt(xorg), 1);
  EXPECT_EQ(SavedPolarity(xorg), 1);
  EXPECT_EQ(Cell(2, 1), "P");
  EXPECT_EQ(questions, std::vector<int>{40});
  EXPECT_EQ(restarts, 1);

  // The controller started again shows the reversed polarity.
  frame.reset();
  DrvClose();
  Open();
  EXPECT_EQ(frame->m_params.GetInt(xorg), 1);
  EXPECT_EQ(Cell(2, 1), "P");
  EXPECT_EQ(Cell(1, 1), emanBefore ? "P" : "N");
}
