// The Modbus transfers against a drive on a pseudo-terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "servotool/servoapp.h"
#include "tests/servotool/cfgfixture.h"
#include "tests/servotool/ptyslave.h"

namespace {

using Req = PtyModbusSlave::Request;

class Transfer : public ::testing::Test {
 protected:
  void SetUpTable(int n) {
    app.m_config.Parse(CfgBytes(GenericCfgText(n)));
    app.ResetDriveValues();
    app.SetMessageSink([this](const std::string& text) { messages.push_back(text); });
    // A loaded test machine must not turn a slow answer into a failure;
    // tests of a silent drive set the real limit again.
    app.m_responseTimeoutUs = 5000000;
  }
  void ConnectOk() {
    ASSERT_TRUE(slave.Ok());
    ASSERT_TRUE(app.Connect(slave.DevicePath(), 5, 0)) << app.LastError();
  }
  std::vector<Req> Writes() const {
    std::vector<Req> w;
    for (const Req& r : slave.Log())
      if (r.function == 0x06) w.push_back(r);
    return w;
  }

  PtyModbusSlave slave;
  CServoToolApp app;
  std::vector<std::string> messages;
};

TEST_F(Transfer, ReadsTheParameterTableInBlocksOfTwenty) {
  SetUpTable(45);
  for (int i = 0; i < 45; ++i) slave.SetRegister(i, static_cast<uint16_t>(60000 + i));
  ConnectOk();
  app.m_commError = 1;
  ASSERT_TRUE(app.ReadAllParams());
  // Then a check read, answered first: nothing came after the last block.
  const std::vector<Req> log = slave.Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(std::vector<Req>(log.begin(), log.begin() + 3), (std::vector<Req>{{3, 0, 20}, {3, 20, 20}, {3, 40, 5}}));
  EXPECT_EQ(log[3].address, 0x0800);
  EXPECT_TRUE(log[3].value != 20 && log[3].value != 14 && log[3].value != 5) << log[3].value;
  for (int i = 0; i < 45; ++i) EXPECT_EQ(app.m_driveValues[i], 60000 + i);
  EXPECT_EQ(app.m_commError, 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Transfer, AnEmptyTableSendsNothingAndSucceeds) {
  SetUpTable(0);
  ConnectOk();
  EXPECT_TRUE(app.ReadAllParams());
  EXPECT_TRUE(app.WriteAllParams({}));
  EXPECT_TRUE(slave.Log().empty());
}

TEST_F(Transfer, PollsStatusWordsAndIoBits) {
  SetUpTable(3);
  for (int k = 0; k < 40; ++k) slave.SetRegister(0x0800 + k, static_cast<uint16_t>(100 + k));
  slave.SetInputBit(1, true);
  slave.SetCoil(0, true);
  ConnectOk();
  app.m_commError = 1;
  ASSERT_TRUE(app.PollStatus());
  EXPECT_EQ(app.m_commError, 0);
  for (int k = 0; k < 34; ++k) EXPECT_EQ(app.m_statusWords[k], 100 + k) << k;
  EXPECT_EQ(app.m_statusWords[34], 0);  // only words 0..33 come from the drive
  uint8_t in[3] = {9, 9, 9}, out[2] = {9, 9};
  ASSERT_TRUE(app.ReadIoBits(in, 3, out, 2));
  EXPECT_EQ(std::vector<uint8_t>(in, in + 3), (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(std::vector<uint8_t>(out, out + 2), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(slave.Log(), (std::vector<Req>{{3, 0x0800, 20}, {3, 0x0814, 14}, {2, 0, 3}, {1, 0, 2}}));
}

TEST_F(Transfer, AStatusPollWithoutItsSecondAnswerIsACommunicationError) {
  SetUpTable(3);
  ConnectOk();
  app.Disconnect();
  app.m_responseTimeoutUs = CServoToolApp::kResponseTimeoutUs;
  ConnectOk();
  slave.MuteReadsAt(0x0814);
  EXPECT_FALSE(app.PollStatus());
  EXPECT_EQ(app.m_commError, 1);
  EXPECT_TRUE(messages.empty());  // the status line shows it; no box every 250 ms
}

TEST_F(Transfer, WritesFromTheLastRegisterToTheFirstAndRetries) {
  SetUpTable(5);
  ConnectOk();
  slave.FailWrites(3, 3);  // the fourth attempt succeeds
  app.m_commError = 1;
  ASSERT_TRUE(app.WriteAllParams({10, 11, 12, 13, 14}));
  EXPECT_EQ(Writes(),
            (std::vector<Req>{
                {6, 4, 14}, {6, 3, 13}, {6, 3, 13}, {6, 3, 13}, {6, 3, 13}, {6, 2, 12}, {6, 1, 11}, {6, 0, 10}}));
  for (int r = 0; r < 5; ++r) EXPECT_EQ(slave.Register(r), 10 + r);
  EXPECT_EQ(app.m_commError, 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Transfer, AWriteGivesUpAfterFourFailuresOnOneRegister) {
  SetUpTable(5);
  ConnectOk();
  slave.FailWrites(2, 4);
  EXPECT_FALSE(app.WriteAllParams({10, 11, 12, 13, 14}));
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 4, 14}, {6, 3, 13}, {6, 2, 12}, {6, 2, 12}, {6, 2, 12}, {6, 2, 12}}));
  EXPECT_EQ(slave.Register(1), 0);  // below the failed register nothing was tried
  // The drive answered each time, with an exception: it refused the value,
  // which is no fault of the connection. This table has no text 134 of its
  // own, so the communication-error text stands in for it.
  EXPECT_EQ(messages, std::vector<std::string>{"T65\nP0-2 (2): Slave device or server failure"});
  EXPECT_EQ(app.m_commError, 1);
}

TEST_F(Transfer, ReadOnlyRowsTheDriveRefusesAreSkippedAndTheWriteGoesOn) {
  // Rows 1 and 3 are "R"; the drive refuses writes to 1 and 3; register 2
  // is writable in the table but refused by the drive.
  std::string cfg = GenericCfgText(5);
  cfg.replace(cfg.find("#[W][0][3]"), 4, "#[R]");
  app.m_config.Parse(CfgBytes(cfg));
  app.ResetDriveValues();
  app.SetMessageSink([this](const std::string& text) { messages.push_back(text); });
  app.m_responseTimeoutUs = 5000000;
  ConnectOk();
  slave.SetReadOnly(1);
  slave.SetReadOnly(3);
  std::vector<int> skipped;
  ASSERT_TRUE(app.WriteAllParams({10, 11, 12, 13, 14}, &skipped));
  EXPECT_EQ(skipped, (std::vector<int>{3, 1}));
  // One attempt each: a refusal is not retried.
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 4, 14}, {6, 3, 13}, {6, 2, 12}, {6, 1, 11}, {6, 0, 10}}));
  EXPECT_EQ((std::vector<int>{slave.Register(0), slave.Register(1), slave.Register(2), slave.Register(4)}),
            (std::vector<int>{10, 0, 12, 14}));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(app.m_commError, 0);

  // A writable row the drive refuses still ends the write, with the
  // drive's refusal and not the connection text.
  slave.SetReadOnly(2);
  slave.ClearLog();
  skipped.clear();
  EXPECT_FALSE(app.WriteAllParams({10, 11, 12, 13, 14}, &skipped));
  EXPECT_EQ(skipped, std::vector<int>{3});
  EXPECT_EQ(Writes().back(), (Req{6, 2, 12}));
  EXPECT_EQ(messages, std::vector<std::string>{"T65\nP0-2 (2): Illegal data address"});
}

TEST_F(Transfer, OnlyWhatWasReadOrEchoedIsKnown) {
  using State = CServoToolApp::ValueState;
  SetUpTable(45);
  EXPECT_FALSE(app.TableComplete());
  EXPECT_EQ(app.DriveValueState(0), State::Never);
  ConnectOk();
  slave.SetRegister(0, 7);
  ASSERT_TRUE(app.ReadAllParams());
  EXPECT_TRUE(app.TableComplete());
  // A write the drive echoed: its value is the drive's.
  EXPECT_EQ(app.WriteParam(0, 9), 1);
  EXPECT_EQ(app.m_driveValues[0], 9);
  EXPECT_TRUE(app.TableComplete());
  EXPECT_TRUE(app.WriteAllParams(std::vector<uint16_t>(45, 1)));
  EXPECT_TRUE(app.TableComplete());
  // A write the drive refused changed nothing.
  slave.SetReadOnly(5);
  EXPECT_EQ(app.WriteParam(5, 3), -1);
  EXPECT_EQ(app.DriveValueState(5), State::Known);
  EXPECT_TRUE(app.TableComplete());
  // A write without an answer: that register alone is unknown.
  app.Disconnect();
  app.m_responseTimeoutUs = CServoToolApp::kResponseTimeoutUs;
  ConnectOk();
  EXPECT_EQ(app.DriveValueState(0), State::Stale);  // read while connected before
  app.m_responseTimeoutUs = 5000000;
  app.Disconnect();
  ConnectOk();
  ASSERT_TRUE(app.ReadAllParams());
  app.Disconnect();
  app.m_responseTimeoutUs = CServoToolApp::kResponseTimeoutUs;
  ConnectOk();
  ASSERT_TRUE(app.ReadAllParams()) << messages.size();
  slave.MuteAll(true);
  EXPECT_EQ(app.WriteParam(6, 3), -1);
  EXPECT_EQ(app.DriveValueState(6), State::Stale);
  EXPECT_EQ(app.DriveValueState(7), State::Known);
  EXPECT_FALSE(app.TableComplete());
  slave.MuteAll(false);

  // A read that stops at its second block: the first block's values are
  // in but not shown as known (the failure may have shifted them), the
  // rest is not confirmed, and the refusal is said as such.
  slave.RefuseReadsAt(20);
  messages.clear();
  EXPECT_FALSE(app.ReadAllParams());
  EXPECT_FALSE(app.TableComplete());
  EXPECT_EQ(app.DriveValueState(19), State::Stale);
  EXPECT_EQ(app.DriveValueState(20), State::Stale);
  EXPECT_EQ(app.m_driveValues[0], 1);
  EXPECT_EQ(messages, std::vector<std::string>{"T65\nP0-20 (20): Illegal data address"});
}

// The port under its stable name (a link, as udev makes one per adapter)
// and under another name that goes away with it.
class LostPort : public Transfer {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/axitune-port-XXXXXX";
    dir = ::mkdtemp(tmpl);
    std::filesystem::create_directories(dir + "/by-id");
    app.m_stableNameDir = dir + "/by-id";
    stable = dir + "/by-id/usb-Test_Drive_1234-if00-port0";
    other = dir + "/ttyTEST0";
    SetUpTable(3);
    app.m_responseTimeoutUs = CServoToolApp::kResponseTimeoutUs;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Plug(const std::string& link) { std::filesystem::create_symlink(slave.DevicePath(), link); }
  void Unplug(const std::string& link) { std::filesystem::remove(link); }

  std::string dir, stable, other;
};

TEST_F(LostPort, AVanishedPortIsDroppedAndReopenedUnderItsStableName) {
  Plug(stable);
  Plug(other);
  ASSERT_TRUE(app.Connect(other, 5, 0));
  EXPECT_EQ(app.WatchPort(), CServoToolApp::PortEvent::None);
  EXPECT_TRUE(app.StatusStale());  // nothing polled yet

  // Pulled while a poll runs: the poll fails and finds the port gone.
  slave.MuteAll(true);
  Unplug(stable);
  Unplug(other);
  EXPECT_FALSE(app.PollStatus());
  EXPECT_FALSE(app.IsConnected());
  EXPECT_TRUE(app.PortLost());
  EXPECT_TRUE(app.StatusStale());
  EXPECT_EQ(messages, std::vector<std::string>{"T66\n" + other});
  EXPECT_EQ(app.WatchPort(), CServoToolApp::PortEvent::None);

  // The same adapter comes back: opened again under its stable name.
  slave.MuteAll(false);
  Plug(stable);
  EXPECT_EQ(app.WatchPort(), CServoToolApp::PortEvent::Reopened) << app.LastError();
  EXPECT_TRUE(app.IsConnected());
  EXPECT_FALSE(app.PortLost());
  EXPECT_EQ(app.m_portPath, stable);
  app.Disconnect();
  app.m_responseTimeoutUs = 5000000;
  ASSERT_TRUE(app.Connect(stable, 5, 0));
  EXPECT_TRUE(app.PollStatus());
  EXPECT_FALSE(app.StatusStale());
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(LostPort, APortWithoutAStableNameIsOnlyReopenedByTheUser) {
  Plug(other);
  ASSERT_TRUE(app.Connect(other, 5, 0));
  // Gone between two transfers: the half-second check finds it.
  Unplug(other);
  EXPECT_EQ(app.WatchPort(), CServoToolApp::PortEvent::Lost);
  EXPECT_FALSE(app.IsConnected());
  EXPECT_EQ(messages, std::vector<std::string>{"T66\n" + other});
  Plug(other);
  EXPECT_EQ(app.WatchPort(), CServoToolApp::PortEvent::None);
  EXPECT_FALSE(app.IsConnected());
  // A user's disconnect is no loss.
  ASSERT_TRUE(app.Connect(other, 5, 0));
  app.Disconnect();
  EXPECT_FALSE(app.PortLost());
  EXPECT_EQ(app.WatchPort(), CServoToolApp::PortEvent::None);
}

TEST_F(Transfer, StoreCommandAndSingleWrite) {
  SetUpTable(5);
  EXPECT_FALSE(app.StoreInDrive());  // disconnected: nothing is sent
  EXPECT_EQ(app.WriteParam(1, 7), -1);
  ConnectOk();
  EXPECT_TRUE(app.StoreInDrive());
  EXPECT_EQ(app.WriteParam(1, 0xFFFB), 1);
  EXPECT_EQ(slave.Log(), (std::vector<Req>{{6, 0xFFFF, 1}, {6, 1, 0xFFFB}}));
}

TEST_F(Transfer, DisconnectedTransfersFailSilently) {
  SetUpTable(5);
  app.m_commError = 1;
  EXPECT_FALSE(app.ReadAllParams());
  EXPECT_FALSE(app.WriteAllParams({1, 2, 3, 4, 5}));
  EXPECT_FALSE(app.PollStatus());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(app.m_commError, 1);
}

TEST_F(Transfer, AFailedConnectStaysDisconnectedAndSaysWhy) {
  SetUpTable(5);
  EXPECT_FALSE(app.Connect("/nonexistent/ttyUSB9", 5, 0));
  EXPECT_FALSE(app.IsConnected());
  EXPECT_FALSE(app.LastError().empty());
  EXPECT_FALSE(app.Connect("", 5, 0));
  EXPECT_FALSE(app.IsConnected());
}

TEST_F(Transfer, ADriveThatDoesNotAnswerCostsOneTimeoutAndTheToolGoesOn) {
  SetUpTable(45);
  ConnectOk();
  app.Disconnect();
  app.m_responseTimeoutUs = CServoToolApp::kResponseTimeoutUs;
  ConnectOk();
  slave.MuteAll(true);
  EXPECT_FALSE(app.ReadAllParams());
  EXPECT_EQ(slave.LogOf(1).size(), 1u);  // the first silent block ends the read
  EXPECT_EQ(messages, std::vector<std::string>{"T68"});
  EXPECT_EQ(app.m_commError, 1);
  EXPECT_TRUE(app.IsConnected());

  slave.MuteAll(false);
  EXPECT_TRUE(app.ReadAllParams());
  EXPECT_EQ(app.m_commError, 0);
}

// A drive that answers after the time limit. Whatever the tool does next,
// every value it holds as known is its register's own, or the transfer
// fails; once the drive answers in time again, the table reads whole.
TEST(LateReplies, NeverPassForAnotherRequestsAnswer) {
  constexpr int kTimeoutMs = 200;
  constexpr int kRows = 45;  // blocks of 20, 20 and 5: the first two of the status read's shape
  const struct {
    const char* what;
    int function, address;
  } requests[] = {
      {"status poll", 3, 0x0800},
      {"second table block", 3, 20},
      {"write", 6, 7},
      {"store", 6, 0xFFFF},
  };
  for (const auto& rq : requests) {
    for (double late : {0.5, 1.0, 2.0, 4.0}) {
      const std::string what = std::string(rq.what) + " late by " + std::to_string(late) + " timeouts";
      PtyModbusSlave slave;
      ASSERT_TRUE(slave.Ok());
      for (int i = 0; i < kRows; ++i) slave.SetRegister(i, static_cast<uint16_t>(1000 + i));
      for (int k = 0; k < 34; ++k) slave.SetRegister(0x0800 + k, static_cast<uint16_t>(5000 + k));
      CServoToolApp app;
      app.m_config.Parse(CfgBytes(GenericCfgText(kRows)));
      app.ResetDriveValues();
      std::vector<std::string> messages;
      app.SetMessageSink([&](const std::string& text) { messages.push_back(text); });
      app.m_responseTimeoutUs = kTimeoutMs * 1000;
      ASSERT_TRUE(app.Connect(slave.DevicePath(), 5, 0)) << app.LastError();
      auto expectOwn = [&](const char* when) {
        for (int i = 0; i < kRows; ++i) {
          if (app.DriveValueState(i) == CServoToolApp::ValueState::Known)
            ASSERT_EQ(app.m_driveValues[i], slave.Register(i)) << what << ", " << when << ": register " << i;
        }
        for (int k = 0; k < 34; ++k) {
          if (app.StatusWordRead(k) && !app.StatusStale())
            ASSERT_EQ(app.m_statusWords[k], 5000 + k) << what << ", " << when << ": status word " << k;
        }
      };
      auto readUntilWhole = [&](const char* when) {
        bool whole = false;
        for (int attempt = 0; attempt < 10 && !whole; ++attempt) {
          whole = app.ReadAllParams();
          expectOwn(when);
        }
        EXPECT_TRUE(whole) << what << ", " << when;
        EXPECT_TRUE(app.TableComplete()) << what << ", " << when;
      };
      readUntilWhole("before");

      slave.DelayNext(rq.function, rq.address, static_cast<int>(late * kTimeoutMs));
      if (rq.function == 3 && rq.address == 0x0800) app.PollStatus();
      if (rq.function == 3 && rq.address != 0x0800) app.ReadAllParams();
      if (rq.function == 6 && rq.address == 7) app.WriteParam(7, 4242);
      if (rq.function == 6 && rq.address == 0xFFFF) app.StoreInDrive();
      expectOwn("right after");
      // The requests of the other kinds at once, as a tab change or the
      // next poll makes them.
      app.PollStatus();
      expectOwn("after a poll");
      app.ReadAllParams();
      expectOwn("after a table read");
      if (app.TableComplete()) {
        // What a backup made now would hold.
        for (int i = 0; i < kRows; ++i)
          ASSERT_EQ(app.m_driveValues[i], slave.Register(i)) << what << ": backup " << i;
      }
      readUntilWhole("after");
      for (int attempt = 0; attempt < 10 && !app.PollStatus(); ++attempt) expectOwn("polling again");
      EXPECT_FALSE(app.StatusStale()) << what;
      expectOwn("at the end");
      if (rq.function == 6 && rq.address == 7) EXPECT_EQ(app.m_driveValues[7], 4242) << what;
    }
  }
}

// A drive that doubles or swaps its replies, or puts bytes on the line that
// answer nothing. Whatever the tool does meanwhile, no value it holds as
// known (shown black, or put into a backup) is another register's, and the
// next table read and poll work again by themselves.
TEST(UnaskedReplies, NeverPassForAnotherRequestsAnswer) {
  constexpr int kRows = 40;  // two blocks of 20: both of the status read's shape
  const std::vector<uint8_t> noise = {0x01, 0x03, 0x28, 0x00, 0x64, 0x17, 0xFF};
  using Drive = PtyModbusSlave;
  using App = CServoToolApp;
  const std::string refused30 = "T65\nP0-30 (30): Illegal data address";
  const struct Case {
    std::string what;
    std::function<void(Drive&)> script;
    // What the user does; it checks what the tool said and did.
    std::function<void(App&, Drive&, std::vector<std::string>&)> act;
  } cases[] = {
      {"a read reply doubled at once", [](Drive& d) { d.RepeatNext(3, 0, 0); },
       [](App& a, Drive&, std::vector<std::string>& said) {
         EXPECT_FALSE(a.ReadAllParams());
         EXPECT_EQ(said, std::vector<std::string>{"T68"});
       }},
      {"a read reply doubled 1 ms after", [](Drive& d) { d.RepeatNext(3, 0, 1); },
       [](App& a, Drive&, std::vector<std::string>& said) {
         EXPECT_FALSE(a.ReadAllParams());
         EXPECT_EQ(said, std::vector<std::string>{"T68"});
       }},
      {"a read reply doubled 3 ms after", [](Drive& d) { d.RepeatNext(3, 0, 3); },
       [](App& a, Drive&, std::vector<std::string>& said) {
         EXPECT_FALSE(a.ReadAllParams());
         EXPECT_EQ(said, std::vector<std::string>{"T68"});
       }},
      // Later than the table's last answer: the check after it may come
      // first, and the double waits on the line for the next request.
      {"a read reply doubled 10 ms after", [](Drive& d) { d.RepeatNext(3, 0, 10); },
       [](App& a, Drive&, std::vector<std::string>& said) {
         const bool whole = a.ReadAllParams();
         EXPECT_EQ(said, whole ? std::vector<std::string>{} : std::vector<std::string>{"T68"});
       }},
      {"two status replies swapped, the table read after", [](Drive& d) { d.SwapNext(3, 0x0800, 3); },
       [](App& a, Drive&, std::vector<std::string>& said) {
         EXPECT_FALSE(a.PollStatus());  // held back past the time limit
         a.PollStatus();
         std::this_thread::sleep_for(std::chrono::milliseconds(300));
         EXPECT_TRUE(a.ReadAllParams());
         EXPECT_TRUE(said.empty());
       }},
      {"a refusal doubled at once", [](Drive& d) { d.RepeatNext(6, 30, 0); },
       [&](App& a, Drive& d, std::vector<std::string>& said) {
         EXPECT_EQ(a.WriteParam(30, 5), -1);
         a.ReportWriteFailure(30);
         // Whether the drive refused is not known: the row is unsure, and
         // so is everything else known.
         EXPECT_EQ(said, std::vector<std::string>{"T68"});
         EXPECT_EQ(a.DriveValueState(30), App::ValueState::Stale);
         EXPECT_EQ(d.Register(30), 130);
       }},
      {"a refusal doubled as the next write comes", [](Drive& d) { d.RepeatNextAtRequest(6, 30, 2); },
       [&](App& a, Drive& d, std::vector<std::string>& said) {
         EXPECT_EQ(a.WriteParam(30, 5), -1);
         a.ReportWriteFailure(30);
         EXPECT_EQ(said, std::vector<std::string>{refused30});
         EXPECT_EQ(a.WriteParam(31, 30), -1);
         a.ReportWriteFailure(31);
         EXPECT_EQ(said, (std::vector<std::string>{refused30, "T68"}));
         EXPECT_EQ(a.DriveValueState(31), App::ValueState::Stale);
         EXPECT_EQ(d.Register(31), 30);
       }},
      {"noise between two table blocks", [&](Drive& d) { d.NoiseAfterNext(3, 0, noise); },
       [](App& a, Drive&, std::vector<std::string>& said) {
         EXPECT_FALSE(a.ReadAllParams());
         EXPECT_EQ(said, std::vector<std::string>{"T68"});
       }},
      // Before a sequence begins, the check puts the link back in step and
      // the sequence goes on.
      {"noise on an idle line", [&](Drive& d) { d.Inject(noise); },
       [](App& a, Drive&, std::vector<std::string>& said) {
         EXPECT_TRUE(a.ReadAllParams());
         EXPECT_TRUE(said.empty());
       }},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A line that leaves one byte after every reply: every transfer works.
  for (int stray : {0x00, 0xFF}) {
    all.push_back({"a stray byte " + std::to_string(stray) + " after every reply",
                   [stray](Drive& d) { d.SetStrayByte(stray); },
                   [&](App& a, Drive& d, std::vector<std::string>& said) {
                     EXPECT_TRUE(a.ReadAllParams());
                     EXPECT_TRUE(a.PollStatus());
                     EXPECT_EQ(a.WriteParam(5, 55), 1);
                     EXPECT_EQ(a.WriteParam(30, 5), -1);
                     a.ReportWriteFailure(30);
                     EXPECT_TRUE(a.StoreInDrive());
                     EXPECT_EQ(d.Register(5), 55);
                     EXPECT_TRUE(a.ReadAllParams());
                     EXPECT_TRUE(a.ConfirmTable());
                     EXPECT_EQ(said, std::vector<std::string>{refused30});
                   }});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    Drive drive;
    ASSERT_TRUE(drive.Ok());
    for (int i = 0; i < kRows; ++i) drive.SetRegister(i, static_cast<uint16_t>(100 + i));
    for (int k = 0; k < 34; ++k) drive.SetRegister(0x0800 + k, static_cast<uint16_t>(1000 + k));
    drive.SetReadOnly(30);
    drive.SetAnswerMs(5);
    App app;
    app.m_config.Parse(CfgBytes(GenericCfgText(kRows)));
    app.ResetDriveValues();
    std::vector<std::string> said;
    app.SetMessageSink([&](const std::string& text) { said.push_back(text); });
    // Only the swap waits for it; a loaded machine is no broken drive.
    app.m_responseTimeoutUs = 1000000;
    ASSERT_TRUE(app.Connect(drive.DevicePath(), 5, 0)) << app.LastError();
    ASSERT_TRUE(app.ReadAllParams());
    ASSERT_TRUE(app.PollStatus());
    auto expectOwn = [&](const char* when) {
      for (int i = 0; i < kRows; ++i)
        if (app.DriveValueState(i) == App::ValueState::Known)
          EXPECT_EQ(app.m_driveValues[i], drive.Register(i)) << when << ": register " << i;
      for (int k = 0; k < 34; ++k)
        if (!app.StatusStale()) EXPECT_EQ(app.m_statusWords[k], 1000 + k) << when << ": status word " << k;
    };
    auto expectBackupOwn = [&](const char* when) {
      if (!app.ConfirmTable()) return;
      for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(app.m_driveValues[i], drive.Register(i)) << when << ": backup of register " << i;
    };

    c.script(drive);
    c.act(app, drive, said);
    expectOwn("after");
    expectBackupOwn("after");
    // The tool's next requests, as a tab change and the next poll make them.
    said.clear();
    EXPECT_TRUE(app.ReadAllParams());
    EXPECT_TRUE(app.TableComplete());
    expectOwn("read again");
    expectBackupOwn("read again");
    EXPECT_TRUE(app.ConfirmTable());
    EXPECT_TRUE(app.PollStatus());
    EXPECT_FALSE(app.StatusStale());
    expectOwn("polled again");
    EXPECT_TRUE(said.empty());
  }
}

// The check request that brings a link back in step must not have the
// shape of any other request, the table's last block included.
// A table block answered late, after the user connected again at once:
// the status read that comes first on the new connection must not take it.
TEST_F(Transfer, ALateReplyIsNotTakenAcrossAReconnect) {
  SetUpTable(45);
  for (int i = 0; i < 45; ++i) slave.SetRegister(i, static_cast<uint16_t>(1000 + i));
  for (int k = 0; k < 34; ++k) slave.SetRegister(0x0800 + k, static_cast<uint16_t>(5000 + k));
  app.m_responseTimeoutUs = 200000;
  ConnectOk();
  slave.DelayNext(3, 0, 300);
  EXPECT_FALSE(app.ReadAllParams());
  app.Disconnect();
  ConnectOk();
  bool polled = false;
  for (int attempt = 0; attempt < 10 && !polled; ++attempt) polled = app.PollStatus();
  ASSERT_TRUE(polled);
  for (int k = 0; k < 34; ++k) EXPECT_EQ(app.m_statusWords[k], 5000 + k) << k;
  // The check came first.
  const std::vector<Req> log = slave.Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1].address, 0x0800);
  EXPECT_NE(log[1].value, 20);
}

// The check that brings a link back in step must not have the shape of any
// other request, the table's last block included, nor of the checks sent
// just before it, whose replies may still come.
TEST(CheckRequest, HasAShapeOfItsOwn) {
  for (int rows : {45, 41, 0}) {
    PtyModbusSlave drive;
    ASSERT_TRUE(drive.Ok());
    CServoToolApp tool;
    tool.m_config.Parse(CfgBytes(GenericCfgText(rows)));
    tool.ResetDriveValues();
    tool.SetMessageSink([](const std::string&) {});
    tool.m_responseTimeoutUs = CServoToolApp::kResponseTimeoutUs;
    ASSERT_TRUE(tool.Connect(drive.DevicePath(), 5, 0));
    drive.MuteAll(true);
    for (int poll = 0; poll < 17; ++poll) EXPECT_FALSE(tool.PollStatus());
    drive.MuteAll(false);
    tool.m_responseTimeoutUs = 5000000;  // taken up by the next check
    EXPECT_TRUE(tool.PollStatus()) << rows;
    const std::vector<Req> log = drive.Log();
    ASSERT_EQ(log.size(), 20u) << rows;
    EXPECT_EQ(log[0], (Req{3, 0x0800, 20}));
    std::set<int> counts;
    for (size_t i = 1; i < 18; ++i) {
      EXPECT_EQ(log[i].function, 3);
      EXPECT_EQ(log[i].address, 0x0800);
      const int count = log[i].value;
      EXPECT_TRUE(count >= 1 && count < 20 && count != 14 && count != rows % 20) << rows << ": " << count;
      counts.insert(count);
    }
    EXPECT_EQ(counts.size(), 17u) << rows;  // no two alike
    EXPECT_EQ(log[18], (Req{3, 0x0800, 20}));
    EXPECT_EQ(log[19], (Req{3, 0x0814, 14}));
  }
}

TEST_F(Transfer, AWriteAnsweredByAnotherEchoFails) {
  SetUpTable(5);
  ConnectOk();
  ASSERT_TRUE(app.ReadAllParams());
  slave.EchoWrongly(3);
  EXPECT_EQ(app.WriteParam(3, 77), -1);
  app.ReportWriteFailure(3);
  EXPECT_EQ(messages, std::vector<std::string>{"T68"});
  EXPECT_EQ(app.DriveValueState(3), CServoToolApp::ValueState::Stale);
  EXPECT_EQ(slave.Register(3), 0);
  // The next write is preceded by the check request, then echoed right.
  slave.ClearLog();
  EXPECT_EQ(app.WriteParam(2, 5), 1);
  ASSERT_EQ(slave.Log().size(), 2u);
  EXPECT_EQ(slave.Log()[0].address, 0x0800);
  EXPECT_EQ(slave.Log()[1], (Req{6, 2, 5}));

  // In a table write the wrong echo is one failed attempt, and retried.
  slave.EchoWrongly(1);
  slave.ClearLog();
  ASSERT_TRUE(app.WriteAllParams({10, 11, 12, 13, 14}));
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 4, 14}, {6, 3, 13}, {6, 2, 12}, {6, 1, 11}, {6, 1, 11}, {6, 0, 10}}));
  for (int r = 0; r < 5; ++r) EXPECT_EQ(slave.Register(r), 10 + r);
  EXPECT_TRUE(app.TableComplete());
}

TEST_F(Transfer, AFailedPollCostsOneRequestWithoutAnswer) {
  SetUpTable(45);
  app.m_responseTimeoutUs = CServoToolApp::kResponseTimeoutUs;
  ConnectOk();
  slave.MuteAll(true);
  for (int poll = 1; poll <= 3; ++poll) {
    EXPECT_FALSE(app.PollStatus());
    EXPECT_EQ(slave.LogOf(static_cast<size_t>(poll)).size(), static_cast<size_t>(poll)) << poll;
    EXPECT_EQ(app.m_commError, 1);
  }
  // The first poll asked for the status, the later ones for the check.
  EXPECT_EQ(slave.Log(), (std::vector<Req>{{3, 0x0800, 20}, {3, 0x0800, 1}, {3, 0x0800, 2}}));
  EXPECT_TRUE(messages.empty());
}

TEST_F(Transfer, AStoreMayTakeLongerThanARequest) {
  SetUpTable(5);
  app.m_responseTimeoutUs = CServoToolApp::kResponseTimeoutUs;
  ConnectOk();
  // An EEPROM save of 400 ms: stored, and the link stays in step.
  slave.DelayNext(6, 0xFFFF, 400);
  EXPECT_TRUE(app.StoreInDrive());
  slave.ClearLog();
  app.m_responseTimeoutUs = 5000000;  // the reads after it on a loaded machine
  app.Disconnect();
  ConnectOk();
  EXPECT_TRUE(app.ReadAllParams());
  EXPECT_TRUE(messages.empty());
}

TEST_F(Transfer, TheStationChoiceAddressesTheDrive) {
  SetUpTable(3);
  app.m_responseTimeoutUs = CServoToolApp::kResponseTimeoutUs;
  ASSERT_TRUE(app.Connect(slave.DevicePath(), 5, 1));  // station 2; the drive is 1
  EXPECT_FALSE(app.ReadAllParams());
  app.Disconnect();
  app.m_responseTimeoutUs = 5000000;
  ASSERT_TRUE(app.Connect(slave.DevicePath(), 5, 0));
  EXPECT_TRUE(app.ReadAllParams());
}

}  // namespace

namespace {

TEST(NewTexts, ComeFromTheTableOrFallBack) {
  CServoToolApp app;
  std::string cfg = "[<0>]\n";
  for (int i = 0; i < 136; ++i) cfg += i == 133 ? "[]\n" : "[T" + std::to_string(i) + "]\n";
  app.m_config.Parse(CfgBytes(cfg + "#END\n"));
  EXPECT_EQ(app.TextOr(servotext::kBackupRefused, "old"), "T132");
  EXPECT_EQ(app.TextOr(servotext::kReadOnlySkipped, "old"), "old");  // empty entry
  EXPECT_EQ(app.TextOr(servotext::kFactoryQuestion, "old"), "old");  // past the end
  CServoToolApp none;
  EXPECT_EQ(none.TextOr(servotext::kPortLost, none.Text(servotext::kLineNotConnected)),
            "!CFG file Show Screen ERROR!");
}

}  // namespace
