// The frame's host link against a host on the loopback interface: the
// login started by the clock bar, the link messages in the status line, the
// status reports timed by the clock bar, a file the host sends handed to the
// receive dialog and the program-file page, and the reconnection after the
// host drops the link.

#include <QProgressBar>

#include "files/dlgnetfilerecv.h"
#include "files/dlgfilemanage.h"
#include "files/progfilelist.h"
#include "files/dlgprogramedit.h"
#include "files/programeditfile.h"
#include "platform/system/codepage.h"
#include "tests/app/netframefixture.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class NetLink : public NetFrame {
 protected:
  void Configure() {
    g_netHostIp = "127.0.0.1";
    g_netDataPort = host.port();
    g_netMachineName = "Router-7";
    g_netSyncPeriod = 1000;
  }
  // The clock bar's first check comes about 5 s after the start.
  void LogIn() {
    Configure();
    Tick(51);
    ASSERT_TRUE(host.Accept());
    auto info = host.Next();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->header.type, NET_TYPE_MACHINE);
    EXPECT_EQ(info->header.totalLength, 164u);
    EXPECT_STREQ(reinterpret_cast<const char*>(info->body.data() + 12), "Router-7");
    ASSERT_TRUE(Eventually([] { return g_netClientOn == 1; }));
    Tick();
    EXPECT_EQ(StatusLine(), Text(41039));
    ASSERT_TRUE(host.Send(NET_TYPE_LOGIN_ACK, 0, {}, 7));
    ASSERT_TRUE(Eventually([] { return g_netLoggedIn == 1; }));
  }
  // The offer has arrived (the reports are held) and the clock bar hands it on.
  void OfferReachesTheFrame() {
    ASSERT_TRUE(Eventually([] { return g_netStatusHold == 1; }));
    Tick();
  }
  // The controller's next reply, waited for while the UI thread keeps
  // serving what the reception worker asks of it.
  void Reply(uint32_t sub) {
    ProcessEventsUntil([&] { return host.Readable(); }, 10000);
    auto m = host.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header.type, NET_TYPE_RECEIVE);
    EXPECT_EQ(m->header.subType, sub);
  }
  // Ticks until a status report reaches the host.
  std::optional<HostMessage> NextReport() {
    Tick(11);
    return host.Next();
  }
};

TEST_F(NetLink, TheClockBarLogsInReportsAndReconnects) {
  Start();
  LogIn();
  frame->m_strProgramPath = GetProcessFileDir() + "零件.nc";
  frame->m_nProgramLines = 1000;
  g_currentLine = 250;
  g_currentTool = 3;
  plat::SetDlgItemText(frame->m_wndAutoInfoBar, 1037, "01:02:03");
  // The four kinds in turn, each with the machine number of the login.
  const struct {
    uint32_t textKind, valueKind, value;
    std::string text;
  } kinds[] = {{1, 1, 250, plat::Utf8ToAnsi(GetProcessFileDir() + "零件.nc")},
               {2, 2, 3, "01:02:03"},
               {1, 3, 0, plat::Utf8ToAnsi(GetProcessFileDir() + "零件.nc")},
               {2, 4, 25, "01:02:03"}};
  for (const auto& k : kinds) {
    auto report = NextReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->header.type, NET_TYPE_STATUS);
    EXPECT_EQ(report->header.totalLength, 196u);
    EXPECT_EQ(U32(report->body, 4), 7u) << "machine number";
    EXPECT_EQ(U32(report->body, 12), k.textKind);
    EXPECT_EQ(U32(report->body, 16), k.valueKind);
    EXPECT_EQ(U32(report->body, 28), k.value) << k.valueKind;
    EXPECT_EQ(U32(report->body, 20), uint32_t(RunStateNumber(frame->m_runCtl.m_nRunState)));
    EXPECT_STREQ(reinterpret_cast<const char*>(report->body.data() + 76), k.text.c_str());
  }
  // The host drops the link: the status line says so, and the clock bar
  // logs in again on its next cycle.
  host.Drop();
  ASSERT_TRUE(Eventually([] { return g_netClientOn == 0; }));
  Tick();
  EXPECT_EQ(StatusLine(), Text(41048));
  Tick(101);
  ASSERT_TRUE(host.Accept());
  auto again = host.Next();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->header.type, NET_TYPE_MACHINE);
}

TEST_F(NetLink, WithoutAHostAddressNoLoginStarts) {
  Start();
  g_netHostIp.clear();
  Tick(51);
  EXPECT_EQ(frame->m_bNetConnected, 1) << "the attempt is marked";
  Tick(101);
  EXPECT_EQ(frame->m_bNetConnected, 1) << "cleared and marked again";
  EXPECT_EQ(g_netClientOn, 0);
}

// A new file, then the same name again: the device says it exists, the host
// sends it anyway, and the complete transfer replaces it.
TEST_F(NetLink, AReceivedFileReachesTheProgramFolderAndThePage) {
  Start();
  LogIn();
  const struct {
    size_t size;
    uint32_t firstReply;
    const char* picture;
  } transfers[] = {{300000, NET_SUB_READY, "net_file_receive"}, {1000, NET_SUB_EXISTS, nullptr}};
  int seed = 0;
  for (const auto& t : transfers) {
    SCOPED_TRACE(t.size);
    std::vector<uint8_t> data(t.size);
    ++seed;
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + (i >> 11) + seed);
    ASSERT_TRUE(host.SendFileHeader("net1.nc", uint32_t(data.size())));
    bool shown = false;
    OnNextModal([&](QWidget* w) {
      auto* dlg = dynamic_cast<CDlgNetFileRecv*>(w);
      ASSERT_TRUE(dlg);
      shown = true;
      EXPECT_EQ(dlg->windowTitle(), QStringLiteral("文件接收"));
      Reply(t.firstReply);
      for (size_t at = 0; at < data.size(); at += 100000) {
        const size_t end = std::min(data.size(), at + 100000);
        ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA,
                              std::vector<uint8_t>(data.begin() + long(at), data.begin() + long(end))));
        Reply(NET_SUB_READY);
      }
      ProcessEventsUntil([&] { return dlg->TextLine()->text() == QStringLiteral("正在接收数据..."); }, 1000);
      EXPECT_EQ(dlg->TextLine()->text(), QStringLiteral("正在接收数据..."));
      if (t.picture) {
        ExpectNothingClipped(dlg);
        SaveScreenWith(dlg, t.picture);
      }
      ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END));
      Reply(NET_SUB_READY);  // the last one, after the file is written
      ProcessEventsUntil([&] { return !dlg->isVisible(); }, 5000);
    });
    OfferReachesTheFrame();
    ASSERT_TRUE(Eventually([&] { return shown; }));
    std::vector<uint8_t> written;
    ASSERT_TRUE(plat::ReadWholeFile(GetProcessFileDir() + "net1.nc", &written));
    EXPECT_TRUE(written == data);
    ProcessEventsUntil([] { return false; }, 10);
    CProgFileList* list = frame->m_dlgFileManage->FileList();
    int rows = 0;
    for (int r = 0; r < list->RowCount(); ++r) rows += list->Row(r).name == "net1.nc";
    EXPECT_EQ(rows, 1) << "listed once on the program-file page";
    EXPECT_EQ(g_netStatusHold, 0);
  }
  // Status reports flow again.
  auto report = NextReport();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->header.type, NET_TYPE_STATUS);
}

// More data than the header announced: nothing is kept, and the status line
// says why, in full in every language.
TEST_F(NetLink, AFileLongerThanAnnouncedIsRefusedWithItsReason) {
  Start();
  LogIn();
  ASSERT_TRUE(host.SendFileHeader("over.nc", 10));
  bool shown = false;
  OnNextModal([&](QWidget* w) {
    shown = true;
    Reply(NET_SUB_READY);
    ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, std::vector<uint8_t>(20, 'G')));
    Reply(NET_SUB_READY);  // the last one
    ProcessEventsUntil([&] { return !w->isVisible(); }, 5000);
  });
  OfferReachesTheFrame();
  ASSERT_TRUE(Eventually([&] { return shown; }));
  EXPECT_FALSE(plat::FileExists(GetProcessFileDir() + "over.nc"));
  ProcessEventsUntil([] { return false; }, 10);
  EXPECT_EQ(StatusLine(), Text(kStrNetRecvSizeMismatch));
  QLabel* line = frame->GetMessageStatic();
  for (int language = 0; language < 5; ++language) {
    const QString text = QString::fromStdString(LoadLangString(kStrNetRecvSizeMismatch, language));
    EXPECT_FALSE(text.isEmpty()) << language;
    EXPECT_LE(line->fontMetrics().horizontalAdvance(text), line->contentsRect().width()) << language;
  }
  const QString dir = QDir::cleanPath(ScreensDir());
  QDir().mkpath(dir);
  EXPECT_TRUE(RenderWindow(frame.get()).save(QDir(dir).filePath("net_file_size_refused.png"), "PNG"));
  EXPECT_EQ(g_netStatusHold, 0);
}

// The loaded program, the program open in the editor and the work copy of a
// large program the editor pages through alike.
enum class Held { Loaded, Edited, WorkCopy };
class NetProgramInUse : public NetLink, public ::testing::WithParamInterface<Held> {};

TEST_P(NetProgramInUse, IsNeverReplaced) {
  Start();
  LogIn();
  std::string name = "loaded.nc";
  std::string text = "G0X0\n";
  switch (GetParam()) {
    case Held::Loaded: frame->m_strProgramPath = GetProcessFileDir() + name; break;
    case Held::Edited: frame->m_strProgramName = GetProcessFileDir() + name; break;
    case Held::WorkCopy: {
      std::string big;
      for (int i = 0; big.size() <= CProgramEditFile::kWholeLimit; ++i) big += "G1X" + std::to_string(i) + "Y0\n";
      ASSERT_TRUE(plat::WriteFileAtomic(GetProcessFileDir() + "big.nc", big));
      ASSERT_TRUE(frame->m_dlgProgramEdit->EditFile(GetProcessFileDir() + "big.nc"));
      ASSERT_TRUE(frame->m_dlgProgramEdit->File().Paged());
      name = "Modify.txt";
      text = big;
      break;
    }
  }
  const std::string path = GetProcessFileDir() + name;
  if (GetParam() != Held::WorkCopy) {
    ASSERT_TRUE(plat::WriteFileAtomic(path, text));
  }
  // The host sends the file after "file exists"; `end` adds its end message.
  auto offer = [&](bool end) {
    ASSERT_TRUE(host.SendFileHeader(name, 4));
    bool shown = false;
    OnNextModal([&](QWidget* w) {
      shown = true;
      Reply(NET_SUB_EXISTS);
      ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, {'X', 'X', 'X', 'X'}));
      Reply(NET_SUB_READY);
      if (end) {
        ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END));
        Reply(NET_SUB_READY);
      }
      ProcessEventsUntil([&] { return !w->isVisible(); }, 5000);
    });
    OfferReachesTheFrame();
    ASSERT_TRUE(Eventually([&] { return shown; }));
  };
  offer(false);  // the data is dropped and the reception ends
  std::string kept;
  ASSERT_TRUE(plat::ReadWholeFile(path, &kept));
  EXPECT_TRUE(kept == text);
  ProcessEventsUntil([] { return false; }, 10);
  EXPECT_EQ(StatusLine(), Text(kStrNetRecvInUse));
  if (GetParam() != Held::WorkCopy) return;
  // Once the editor has closed the file, its work copy is an ordinary file.
  frame->m_dlgProgramEdit->CloseFile();
  offer(true);
  ASSERT_TRUE(plat::ReadWholeFile(path, &kept));
  EXPECT_EQ(kept, "XXXX");
}

INSTANTIATE_TEST_SUITE_P(LoadedEditedOrPaged, NetProgramInUse,
                         ::testing::Values(Held::Loaded, Held::Edited, Held::WorkCopy));

// The host offers its next file as soon as the last ready of the one before
// arrives, while that dialog is still closing: the frame keeps the offer and
// runs it once the dialog has gone.
TEST_F(NetLink, AnOfferDuringTheClosingOfTheLastRunsNext) {
  Start();
  LogIn();
  auto transfer = [&](const std::string& name) {
    Reply(NET_SUB_READY);
    ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, std::vector<uint8_t>(name.begin(), name.end())));
    Reply(NET_SUB_READY);
    ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END));
    Reply(NET_SUB_READY);
  };
  ASSERT_TRUE(host.SendFileHeader("first.nc", 8));
  bool firstShown = false, secondShown = false, firstGone = false;
  OnNextModal([&](QWidget* w) {
    firstShown = true;
    QObject::connect(w, &QObject::destroyed, [&] { firstGone = true; });
    transfer("first.nc");
    // At once, while this dialog is still open.
    ASSERT_TRUE(host.SendFileHeader("second.nc", 9));
    ASSERT_TRUE(ProcessEventsUntil([] { return g_netStatusHold == 1; }, 5000));
    Tick();
    OnNextWindow([&]() -> QWidget* { return firstGone ? QApplication::activeModalWidget() : nullptr; },
                 [&](QWidget* second) {
                   secondShown = true;
                   transfer("second.nc");
                   ProcessEventsUntil([&] { return !second->isVisible(); }, 5000);
                 },
                 [](QWidget* second) { QMetaObject::invokeMethod(second, "reject"); });
    ProcessEventsUntil([&] { return !w->isVisible(); }, 5000);
  });
  OfferReachesTheFrame();
  ASSERT_TRUE(Eventually([&] { return secondShown; }));
  EXPECT_TRUE(firstShown);
  for (const std::string name : {"first.nc", "second.nc"}) {
    std::string text;
    EXPECT_TRUE(plat::ReadWholeFile(GetProcessFileDir() + name, &text)) << name;
    EXPECT_EQ(text, name);
  }
  EXPECT_EQ(g_netStatusHold, 0);
}

}  // namespace
