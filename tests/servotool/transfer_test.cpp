// The Modbus transfers against a drive on a pseudo-terminal.

#include <gtest/gtest.h>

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
  EXPECT_EQ(messages, std::vector<std::string>{"T68"});
  EXPECT_EQ(app.m_commError, 1);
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
