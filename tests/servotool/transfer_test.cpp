// The Modbus transfers against a drive on a pseudo-terminal.

#include <gtest/gtest.h>

#include <filesystem>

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
  EXPECT_EQ(slave.Log(), (std::vector<Req>{{3, 0, 20}, {3, 20, 20}, {3, 40, 5}}));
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
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 4, 14}, {6, 3, 13}, {6, 3, 13}, {6, 3, 13}, {6, 3, 13},
                                        {6, 2, 12}, {6, 1, 11}, {6, 0, 10}}));
  for (int r = 0; r < 5; ++r) EXPECT_EQ(slave.Register(r), 10 + r);
  EXPECT_EQ(app.m_commError, 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Transfer, AWriteGivesUpAfterFourFailuresOnOneRegister) {
  SetUpTable(5);
  ConnectOk();
  slave.FailWrites(2, 4);
  EXPECT_FALSE(app.WriteAllParams({10, 11, 12, 13, 14}));
  EXPECT_EQ(Writes(), (std::vector<Req>{{6, 4, 14}, {6, 3, 13}, {6, 2, 12}, {6, 2, 12}, {6, 2, 12},
                                        {6, 2, 12}}));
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

TEST_F(Transfer, OnlyACompleteReadMakesTheTableWhole) {
  SetUpTable(45);
  EXPECT_FALSE(app.TableComplete());
  ConnectOk();
  slave.SetRegister(0, 7);
  ASSERT_TRUE(app.ReadAllParams());
  EXPECT_TRUE(app.TableComplete());
  // A write may change the drive: the values read are no longer its.
  app.WriteParam(0, 9);
  EXPECT_FALSE(app.TableComplete());
  ASSERT_TRUE(app.ReadAllParams());
  EXPECT_TRUE(app.WriteAllParams(std::vector<uint16_t>(45, 1)));
  EXPECT_FALSE(app.TableComplete());

  // A read that stops at its second block: the first block is in, the
  // table is not whole, and the refusal is said as such.
  slave.RefuseReadsAt(20);
  EXPECT_FALSE(app.ReadAllParams());
  EXPECT_FALSE(app.TableComplete());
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
  EXPECT_EQ(slave.Log().size(), 1u);  // the first silent block ends the read
  EXPECT_EQ(messages, std::vector<std::string>{"T68"});
  EXPECT_EQ(app.m_commError, 1);
  EXPECT_TRUE(app.IsConnected());

  slave.MuteAll(false);
  EXPECT_TRUE(app.ReadAllParams());
  EXPECT_EQ(app.m_commError, 0);
}

// A drive that answers after the time limit: its late reply must not be
// taken for the answer to the request after it, nor put the answers after
// that one request behind. The limit is wide enough for a loaded machine,
// the pause well past it and well short of twice it.
TEST_F(Transfer, ALateReplyIsNotTakenForTheAnswerToTheNextRequest) {
  SetUpTable(45);
  for (int i = 0; i < 45; ++i) slave.SetRegister(i, static_cast<uint16_t>(1000 + i));
  for (int k = 0; k < 34; ++k) slave.SetRegister(0x0800 + k, static_cast<uint16_t>(5000 + k));
  app.m_responseTimeoutUs = 600000;
  ConnectOk();
  constexpr int kLateMs = 900;
  auto expectOwnValues = [&](const char* after) {
    for (int i = 0; i < 45; ++i) EXPECT_EQ(app.m_driveValues[i], 1000 + i) << after << ": register " << i;
  };

  // The status poll's first read is answered late; the table is read at
  // once, as a change to the parameter tab does. Its first block has the
  // shape of the late reply (20 registers).
  slave.DelayReplies(1, kLateMs);
  EXPECT_FALSE(app.PollStatus());
  EXPECT_EQ(app.m_commError, 1);
  ASSERT_TRUE(app.ReadAllParams());
  expectOwnValues("a late status reply");
  EXPECT_TRUE(app.TableComplete());
  ASSERT_TRUE(app.PollStatus());
  for (int k = 0; k < 34; ++k) EXPECT_EQ(app.m_statusWords[k], 5000 + k) << k;

  // A table read whose first block is late fails; the next one is whole.
  slave.DelayReplies(1, kLateMs);
  EXPECT_FALSE(app.ReadAllParams());
  EXPECT_FALSE(app.TableComplete());
  ASSERT_TRUE(app.ReadAllParams());
  expectOwnValues("a late table block");

  // A write answered late counts as failed, though the drive made it; the
  // store command likewise. The reads after them are the drive's own.
  slave.DelayReplies(1, kLateMs);
  EXPECT_EQ(app.WriteParam(7, 4242), -1);
  ASSERT_TRUE(app.ReadAllParams());
  EXPECT_EQ(app.m_driveValues[7], 4242);
  slave.SetRegister(7, 1007);
  slave.DelayReplies(1, kLateMs);
  EXPECT_FALSE(app.StoreInDrive());
  ASSERT_TRUE(app.ReadAllParams());
  expectOwnValues("a late store reply");
  EXPECT_EQ(messages, std::vector<std::string>{"T68"});  // the failed table read; the poll says nothing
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
