/*
 * Lets a test run motion code to its end on one thread and then read what it did. MotionTest
 * connects the parts: the driver talks to the simulated machine, the motion code gets the fake
 * frame, and its sleeps go to a hook that moves the clock and fires the action planned with At.
 * Results come back by two paths, as text lines through Has and Lines and as driver commands
 * through Log and LogOf. Positions reach g_machinePos and g_workPos only through UpdatePositions,
 * called by a monitor pass or by the test.
 */
#pragma once
// The axis motion and the machine-move threads on the simulated machine,
// without a window: a frame that writes down what the code asks of the
// screen, a manual clock that the motion code's pauses advance, and the
// machine's command log.

#include <gtest/gtest.h>
#include "tests/testsupport/runstatenumbers.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "control/feedspeeds.h"
#include "control/globals.h"
#include "control/motionframe.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "driver/drv.h"
#include "platform/system/files.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/tempcefs.h"

// The frame: its state in a FrameData, everything it is asked to show
// written into a list of lines ("state 22", "show 22 full", "status! text"...).
class FakeMotionFrame : public IMotionFrame {
 public:
  FakeMotionFrame() { d.m_params.SetDefaults(); }

  FrameData& Data() override { return d; }
  RunState GetRunState() override { return runState; }
  // Notes the change as well as storing it. A test that assigns runState directly leaves no line,
  // so a "state" line shows that the code under test set it.
  void SetRunState(RunState s) override {
    runState = s;
    Note("state " + std::to_string(RunStateNumber(s)));
  }
  bool SimulationMode() override { return simulation; }
  void ShowRunState(RunState s, bool full) override {
    Note("show " + std::to_string(RunStateNumber(s)) + (full ? " full" : ""));
  }
  void EnableIdleControls() override { Note("idle controls"); }
  // The two questions do not overlap: with softLimitsOnly only the soft limits count, without it
  // only drive alarms and origin switches. A passed soft limit is therefore not reported by the
  // general question. Axes 1 to 3 are asked.
  bool HasAxisFault(bool softLimitsOnly) override {
    for (int a = 1; a <= 3; ++a) {
      if (softLimitsOnly) {
        if (DrvGetSoftLimitState(a) != 0) return true;
      } else if (DrvGetDriveAlarmState(a) != 0 || DrvGetOriginSwitch(a) != 0) {
        return true;
      }
    }
    return false;
  }
  bool CheckZHeadPlane() override {
    Note("plane check");
    return planeOk;
  }
  // The monitor's position part: machine and work positions.
  void RunMonitorPass() override {
    // The hook comes last, so it sees the positions of this very pass.
    ++monitorPasses;
    UpdatePositions();
    if (onMonitorPass) onMonitorPass();
  }
  void SetMonitorTimer(bool on) override { Note(on ? "timer on" : "timer off"); }
  // Runs fn at once on the calling thread, so its lines are noted in call order and its work is
  // done when the call returns.
  void RunOnUiThread(const std::function<void()>& fn) override { fn(); }
  void ShowStatus(const std::string& text, bool withIcon) override {
    Note((withIcon ? "status! " : "status ") + text);
  }
  void ShowModeText(const std::string& text) override { Note("mode " + text); }
  void ShowMachineState(const std::string& text) override { Note("machine " + text); }
  bool ManualPageShown() override { return manualPage; }
  void SetZLabel(const std::string& name) override { Note("z label " + name); }
  void ShowHomedMark(int axis, bool shown) override {
    Note("mark " + std::to_string(axis) + (shown ? " on" : " off"));
  }
  void SetIoLamp(int row, bool on) override { Note("lamp " + std::to_string(row) + (on ? " on" : " off")); }
  void RefreshZHeadButtons() override { Note("refresh heads " + std::to_string(d.m_wZHeadMask.load())); }
  void EnableManualAndMultiZ(bool enable) override { Note(enable ? "manual on" : "manual off"); }
  void SetToolBarButtons(const ToolBarLooks& l) override {
    std::string s = "toolbar";
    const std::pair<bool, const char*> bits[] = {
        {l.origin, " origin"}, {l.measure, " measure"}, {l.simulate, " simulate"}, {l.start, " start"},
        {l.pause, " pause"},   {l.resume, " resume"},   {l.stop, " stop"}};
    // Buttons that are off leave no trace, and with none on the line is just "toolbar".
    for (const auto& [on, name] : bits)
      if (on) s += name;
    Note(s);
  }
  void SetToolSelectEnable(bool enable) override { Note(enable ? "tool select on" : "tool select off"); }
  // std::to_string writes six decimals, so an offset of 6 is noted as "save coordinates 6.000000".
  void SaveCoordinateFile() override { Note("save coordinates " + std::to_string(d.m_activeOffset[2])); }
  void LogEvent(int code, int detail) override {
    // A detail of 0 is left out: "log 19" alone, but "log 19/2" for a detail of 2.
    Note("log " + std::to_string(code) + (detail != 0 ? "/" + std::to_string(detail) : ""));
  }
  // The run's screen: noted, so a run controller's test reads what it showed.
  bool AskConfirmation(int number) override {
    Note("ask " + std::to_string(number));
    return answer;
  }
  void ShowNotice(int textId) override { Note("notice " + std::to_string(textId)); }
  void ShowStatusMessage(const std::string& text, int kind) override {
    Note((kind != 0 ? "message! " : "message ") + text);
  }
  void SetInfoBarText(int id, const std::string& text) override { Note("field " + std::to_string(id) + " " + text); }
  // Numbers go through SetInfoBarText and give the same kind of line; a float has six decimals, so
  // 1.5 in field 7 reads "field 7 1.500000".
  void SetInfoBarInt(int id, int value) override { SetInfoBarText(id, std::to_string(value)); }
  void SetInfoBarFloat(int id, float value) override { SetInfoBarText(id, std::to_string(value)); }
  void ShowLayout(const RunStateLayout&) override { Note("layout"); }
  void FocusManualPage() override { Note("focus manual"); }
  void ResetProgramView(int endLine) override { Note("program view " + std::to_string(endLine)); }
  void ClearProgramName() override { Note("no program name"); }
  void ClearRunTrack() override { Note("clear track"); }
  void BeginSimulationView() override { Note("simulation view"); }
  void ShowSimulationMode(bool on) override { Note(on ? "simulation mode on" : "simulation mode off"); }
  void PostSimulationEnd(bool failed) override { Note(failed ? "simulation end failed" : "simulation end"); }
  void RestMonitorForSimulation() override { Note("guard"); }
  SimulationSettings MakeSimulationSettings(const std::string&) override { return {}; }
  // There is no simulation host behind this frame: the caller gets null.
  std::shared_ptr<ISimulationHost> MakeSimulationHost(int) override { return nullptr; }
  ToolIndexEntry ToolEntry(int index) override {
    // An index below 0 or past the list gives an empty entry. The list starts empty, so a test has
    // to fill toolEntries before it can expect anything else.
    return index >= 0 && index < static_cast<int>(toolEntries.size()) ? toolEntries[index] : ToolIndexEntry{};
  }
  void SelectModeButton(int id) override { Note("mode button " + std::to_string(id)); }
  void SetSpindleButton(const std::string& text, bool pressed) override {
    Note("spindle button " + text + (pressed ? " pressed" : ""));
  }
  void ShowToolSelected(int tool, bool selected) override {
    Note("tool mark " + std::to_string(tool) + (selected ? " on" : " off"));
  }

  void UpdatePositions() {
    DrvStatusBlock s{};
    DrvReadStatusBlock(&s);
    for (int i = 0; i < 10; ++i) g_machinePos[i] = s.machinePos[i];
    // X, Y and Z lose the work origin and the active offset: machine Z -35 with origin -8 and
    // offset 0 is work Z -27.
    for (int i = 0; i < 3; ++i) g_workPos[i] = s.machinePos[i] - d.m_workOrigin[i] - d.m_activeOffset[i];
    // Places 3 to 9 are measured from the Z origin and take their own head offset, place 3 with
    // offset 0 up to place 9 with offset 6; the active offset is not used for them.
    for (int i = 3; i < 10; ++i) g_workPos[i] = s.machinePos[i] - d.m_workOrigin[2] - d.m_zHeadOffset[i - 3];
  }

  void Note(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(line);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so Has can walk through it while another thread adds
    // lines. Has must not lock as well, since the mutex is not recursive.
    return m_lines;
  }
  bool Has(const std::string& line) {
    for (const auto& l : Lines())
      if (l == line) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Forgets the lines only; the run state and the count of monitor passes stay.
    m_lines.clear();
  }

  FrameData d;
  std::atomic<RunState> runState{RunState::Idle};
  bool simulation = false;
  bool planeOk = true;
  bool manualPage = true;
  bool answer = true;  // the operator's answer to every question
  std::vector<ToolIndexEntry> toolEntries;
  std::atomic<int> monitorPasses{0};
  std::function<void()> onMonitorPass;

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// A driver command as the machine logged it.
struct Sent {
  uint16_t code;
  // The upper half of the logged code: the axis number for an axis command, the axes mask for a
  // move.
  uint16_t high;
  std::vector<uint8_t> input;
  float F(size_t at = 0) const {
    float v = 0;
    // Input that is too short reads as 0 instead of past its end. The bytes are copied because a
    // byte buffer need not be aligned for a float.
    if (input.size() >= at + 4) std::memcpy(&v, input.data() + at, 4);
    return v;
  }
  double D(size_t at) const {
    double v = 0;
    if (input.size() >= at + 8) std::memcpy(&v, input.data() + at, 8);
    return v;
  }
};

class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    plat::CreateDirectory("\\硬盘2");
    // The machine has to be in place before DrvOpen, and the frame is handed over once the driver
    // is open.
    machine = SimMachine::Install(clock, "");
    ASSERT_TRUE(DrvOpen());
    SetMotionFrame(&frame);
    // The motion code's pauses are the time of the machine: each advances
    // the manual clock, and the test's hook may act at a chosen time.
    SetMotionSleepForTest([this](uint32_t ms) {
      clock.Advance(ms);
      // Fires at the first pause that reaches the time, so it can come a little late: with pauses
      // of 20 ms from 0, an action for 190 runs at 200.
      if (atTime && clock.NowMs() >= atTimeMs) {
        // The action is taken out and cleared before it is called, so it runs once and may itself
        // plan the next one with At.
        auto fn = std::move(atTime);
        atTime = nullptr;
        fn();
      }
    });
    g_language = 1;
    SetFeedOverridePercent(100);
    frame.UpdatePositions();
  }
  void TearDown() override {
    // The hook holds this fixture and the frame is a member of it, so both are withdrawn before
    // the fixture goes away.
    SetMotionSleepForTest(nullptr);
    SetMotionFrame(nullptr);
    DrvClose();
    SimMachine::Uninstall();
    ResetDataRootForTest();
    g_language = 0;
    SetFeedOverridePercent(100);
  }
  // Runs `fn` from within the motion code's pause that reaches `ms` (on the
  // thread that pauses), as an operator acting at that moment would.
  void At(uint64_t ms, std::function<void()> fn) {
    // A time of the clock, not a delay from now. Only one action can wait: a second call before
    // the first has run replaces it.
    atTimeMs = ms;
    atTime = std::move(fn);
  }
  // Lets the machine run until its axes stand (or a minute of its time).
  void Settle() {
    // Moves the clock directly and not through the sleep hook, so an action planned with At does
    // not fire here. Axes still moving after the minute are not reported.
    for (int i = 0; i < 60000 && (machine->Moving(1) || machine->Moving(2) || machine->Moving(3)); ++i)
      clock.Advance(1);
  }
  std::vector<Sent> Log() {
    std::vector<Sent> out;
    for (const auto& e : machine->CommandLog())
      out.push_back({static_cast<uint16_t>(e.code & 0xFFFF), static_cast<uint16_t>(e.code >> 16), e.input});
    return out;
  }
  std::vector<Sent> LogOf(uint16_t code) {
    // Keeps the order among commands of one kind only; to compare different kinds, as the tool
    // change test does, use Log.
    std::vector<Sent> out;
    for (const auto& s : Log())
      if (s.code == code) out.push_back(s);
    return out;
  }
  static std::string T(int id) { return LangStr(id); }

  TempCeRoot root;
  plat::ManualClock clock;
  std::shared_ptr<SimMachine> machine;
  FakeMotionFrame frame;
  uint64_t atTimeMs = 0;
  std::function<void()> atTime;
};
