#pragma once
// The parameter windows' tests: a data root, a recording message sink, a
// parameter store, the simulated machine behind the driver and a host that
// stands for the main frame and records what the windows ask of it.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <map>
#include <memory>

#include "common/ui/dlgcom.h"
#include "control/paramsettings.h"
#include "driver/drv.h"
#include "params/passwords.h"
#include "params/ui/paramwindowhost.h"
#include "platform/system/codepage.h"
#include "platform/system/timing.h"
#include "platform/ui/controls.h"
#include "simmachine/simmachine.h"
#include "tests/params/paramtest.h"
#include "tests/testsupport/screenshot.h"
#include "tests/testsupport/uitest.h"

class RecordingHost : public IParamHost {
 public:
  explicit RecordingHost(CSysParam& params) : m_params(params) {}
  CSysParam& Params() override { return m_params; }
  RunState GetRunState() const override { return runState; }
  void RequestRestart() override { ++restartRequests; }
  void SendParameter(int number) override { SendParameterSetting(m_params, number); }
  void SendFilePassword() override { ::SendFilePassword(); }
  void EnableCycleButtons(bool enable) override { cycleButtons.push_back(enable); }
  void EnableZAxisCount(int count) override { zAxisCounts.push_back(count); }
  void EnableVietnameseCommand(bool enable) override { vietnamese = enable; }
  bool IsManualPageShown() const override { return manualPage; }
  void ShowInfoBarValue(int id, float value) override { infoBar[id] = value; }
  void SetMultiZBeforeEdit(int value) override { multiZBeforeEdit = value; }
  void SetArcIjkIncremental(bool incremental) override { arcIncremental = incremental ? 1 : 0; }

  RunState runState = RunState::Idle;
  int restartRequests = 0;
  std::vector<bool> cycleButtons;
  std::vector<int> zAxisCounts;
  bool vietnamese = false;
  bool manualPage = false;
  std::map<int, float> infoBar;
  int multiZBeforeEdit = -1;
  int arcIncremental = -1;

 private:
  CSysParam& m_params;
};

class ParamUiTest : public ParamsTest {
 protected:
  void SetUp() override {
    ParamsTest::SetUp();
    CreateUiFont();
    g_dialogOpen = 0;
    SetStorageSearchSleepForTest([](uint32_t) {});
    SetPasswordHashIterationsForTest(10);
    sim = SimMachine::Install(clock, root.dir() + "/machine.simstate");
    ASSERT_TRUE(DrvOpen());
    params.SetDefaults();
  }
  void TearDown() override {
    DrvClose();
    SimMachine::Uninstall();
    SetPasswordHashIterationsForTest(0);
    SetStorageSearchSleepForTest(nullptr);
    EXPECT_EQ(g_dialogOpen, 0) << "every dialog is gone";
    ParamsTest::TearDown();
  }

  // The driver requests (code and input) that `action` sends.
  struct Sent {
    uint32_t code;
    std::vector<uint8_t> input;
    bool operator==(const Sent&) const = default;
    friend void PrintTo(const Sent& s, std::ostream* os) {
      *os << std::hex << "{0x" << s.code << ", " << std::dec << s.input.size() << " bytes}";
    }
  };
  std::vector<Sent> Record(const std::function<void()>& action) {
    sim->ClearCommandLog();
    action();
    std::vector<Sent> out;
    for (const SimLogEntry& e : sim->CommandLog()) out.push_back({e.code, e.input});
    return out;
  }

  // Types into a control of the dialog with that id (replacing its text).
  static void Type(QWidget* dlg, int id, const QString& text) {
    auto* edit = plat::GetDlgItemAs<QLineEdit>(dlg, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }
  // Clicks a button near its left end, where a radio button's mark is.
  static void Click(QWidget* dlg, int id) {
    auto* button = plat::GetDlgItemAs<QAbstractButton>(dlg, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }

  plat::ManualClock clock{1000};
  std::shared_ptr<SimMachine> sim;
  RecordingHost host{params};
};
