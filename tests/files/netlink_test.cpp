// The link against a real host on the loopback interface: login, status
// reports, file reception, and what a refused name, a program in use, an
// abandoned transfer, a dropped link and a closing host leave behind.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/datapaths.h"
#include "control/globals.h"
#include "files/fileoperation.h"
#include "files/netclient.h"
#include "files/netlink.h"
#include "files/netrecv.h"
#include "files/syslog.h"
#include "files/writenames.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"
#include "tests/files/fileopshost.h"
#include "tests/files/nethost.h"
#include "tests/files/together.h"
#include "tests/testsupport/tempcefs.h"

namespace {

// Polls a condition that another thread brings about; the cap only ends a
// stuck test.
template <class F>
bool Eventually(F f) {
  for (int i = 0; i < 10000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 2654435761u + seed) >> 13);
  return v;
}

class NetLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::CreateDirectories(kFolder);
    g_netStatusHold = 0;
    g_netRecvAbort = 0;
    g_netRecvFlush = 0;
    g_lastEventCode = 0;
    g_netRunFinished = 0;
  }
  void TearDown() override {
    if (worker.joinable()) worker.join();
    reception.reset();
    g_netClient.Close();
  }

  // Connects, answers the machine information with login number 7.
  void LogIn() {
    ASSERT_TRUE(NetLogin(g_netClient, "127.0.0.1", host.port(), "Router-7"));
    ASSERT_TRUE(host.Accept());
    auto info = host.Next();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->header.type, NET_TYPE_MACHINE);
    EXPECT_EQ(info->header.subType, NET_SUB_INFO);
    EXPECT_EQ(info->header.totalLength, 164u);
    EXPECT_STREQ(reinterpret_cast<const char*>(info->body.data() + 12), "Router-7");
    ASSERT_TRUE(host.Send(NET_TYPE_LOGIN_ACK, 0, {}, 7));
    ASSERT_TRUE(Eventually([] { return g_netLoggedIn == 1; }));
    EXPECT_EQ(g_netMachineNo, 7);
  }

  // The host offers a file; the clock bar's hand-off and the dialog's start.
  bool Offer(const std::string& ansiName, uint32_t size, bool inUse = false) {
    return Offer(ansiName, size, [inUse](const std::string&) { return inUse; });
  }
  bool Offer(const std::string& ansiName, uint32_t size, std::function<bool(const std::string&)> inUse) {
    EXPECT_TRUE(host.SendFileHeader(ansiName, size));
    NetFileHeader h;
    EXPECT_TRUE(Eventually([&] { return TakeNetFileHeader(&h); }));
    EXPECT_EQ(g_netStatusHold, 1);
    NetRecvHooks hooks;
    hooks.progress = [this](int p) {
      if (p > 0) progress.push_back(p);
    };
    hooks.status = [this](int id) { status.push_back(id); };
    hooks.added = [this](const std::string& n) { added.push_back(n); };
    hooks.close = [this] { closed = true; };
    hooks.inUse = std::move(inUse);
    reception = std::make_unique<NetFileReception>(h, hooks, timing, kFolder);
    if (!reception->Begin()) return false;
    worker = std::thread([this] { reception->Run(); });
    return true;
  }
  // A status report goes out, and it is the next thing the host receives
  // (no stray reply came before it).
  void ExpectReportsGoOn() {
    EXPECT_EQ(g_netStatusHold, 0);
    NetStatusReporter reporter;
    ASSERT_TRUE(reporter.Report(g_netClient, NetStatusSource{}));
    auto m = host.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header.type, NET_TYPE_STATUS);
  }
  void ExpectReply(uint32_t sub) {
    auto m = host.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header.type, NET_TYPE_RECEIVE);
    EXPECT_EQ(m->header.subType, sub);
    EXPECT_EQ(m->header.totalLength, 20u);
  }
  void Finish() {
    worker.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(g_netStatusHold, 0);
    EXPECT_EQ(g_netRecvRunning, 0);
  }
  // The host offers `data` under `name` and sends it; on "file exists" it
  // sends it only when it `replaces`, else it ends at once and keeps the
  // file. Returns the answer to the offer once the reception has ended and
  // every reply it made has been read.
  uint32_t Receive(const std::string& name, const std::vector<uint8_t>& data, bool replaces,
                   std::function<bool(const std::string&)> inUse) {
    if (!Offer(name, static_cast<uint32_t>(data.size()), std::move(inUse))) return 0;
    const auto answer = host.Next();
    if (!answer) return 0;
    if (answer->header.subType == NET_SUB_READY || replaces) {
      EXPECT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, data));
      ExpectReply(NET_SUB_READY);
    }
    EXPECT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END));
    worker.join();
    // A reception that ended at the data (its program in use) leaves the
    // end unanswered: a report sent now comes after whatever it replied.
    NetStatusReporter reporter;
    EXPECT_TRUE(reporter.Report(g_netClient, NetStatusSource{}));
    int readies = 0;
    for (auto m = host.Next(); m && m->header.type != NET_TYPE_STATUS; m = host.Next()) {
      EXPECT_EQ(m->header.subType, NET_SUB_READY);
      ++readies;
    }
    EXPECT_LE(readies, 1);
    return answer->header.subType;
  }
  std::vector<std::string> FolderNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(plat::HostPath(kFolder)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static constexpr const char* kFolder = "\\硬盘\\ProcessFile";
  TempCeRoot root;
  TestHost host;
  plat::ManualClock clock;
  ManualTiming timing{clock};
  std::unique_ptr<NetFileReception> reception;
  std::thread worker;
  std::vector<int> progress, status;
  std::vector<std::string> added;
  std::atomic<bool> closed{false};
};

TEST_F(NetLinkTest, StatusReportsCarryTheMachineNumberAndRotateTheFourKinds) {
  LogIn();
  NetStatusSource src;
  src.runState = 5;
  src.line = 250;
  src.programLines = 1000;
  src.tool = 3;
  src.work[0] = 1.25f;
  src.machine[2] = -4.5f;
  src.programPath = "\\硬盘\\ProcessFile\\刻字.nc";
  src.elapsedText = "00:00:05";
  NetStatusReporter reporter;
  g_lastEventCode = 77;
  for (int i = 0; i < 4; ++i) {
    if (i == 2) g_netRunFinished = 1;
    ASSERT_TRUE(reporter.Report(g_netClient, src));
  }
  struct Expect {
    uint32_t textKind, value;
    int event;
    std::string text;
  };
  const std::vector<Expect> expect = {{1, 250, 77, plat::Utf8ToAnsi(src.programPath)},
                                      {2, 3, 0, "00:00:05"},
                                      {1, 1, 0, plat::Utf8ToAnsi(src.programPath)},
                                      {2, 25, 0, "00:00:05"}};
  for (uint32_t kind = 1; kind <= 4; ++kind) {
    auto m = host.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header.type, NET_TYPE_STATUS);
    EXPECT_EQ(m->header.totalLength, 196u);
    auto u32 = [&](size_t off) {
      uint32_t v;
      std::memcpy(&v, m->body.data() + off, 4);
      return v;
    };
    const Expect& e = expect[kind - 1];
    EXPECT_EQ(u32(4), 7u);
    EXPECT_EQ(u32(12), e.textKind);
    EXPECT_EQ(u32(16), kind);
    EXPECT_EQ(u32(20), 5u);
    EXPECT_EQ(u32(24), uint32_t(e.event));
    EXPECT_EQ(u32(28), e.value) << kind;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->body.data() + 76)), e.text);
  }
  // Held: not sent, and its event code is not reported later.
  g_netStatusHold = 1;
  g_lastEventCode = 55;
  EXPECT_FALSE(reporter.Report(g_netClient, src));
  g_netStatusHold = 0;
  ASSERT_TRUE(reporter.Report(g_netClient, src));
  auto m = host.Next();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->body[16], 2);  // the held report used kind 1
  EXPECT_EQ(m->body[24], 0);
  // Logged out: nothing is built.
  ASSERT_TRUE(host.Send(NET_TYPE_LOGOUT, 0));
  ASSERT_TRUE(Eventually([] { return g_netLoggedIn == 0; }));
  EXPECT_EQ(g_netStatusHold, 1);
  EXPECT_FALSE(reporter.Report(g_netClient, src));
  EXPECT_EQ(reporter.NextKind(), 3u);
}

TEST_F(NetLinkTest, TransfersEndByteIdenticalWrittenInMegabytePieces) {
  struct Case {
    std::string name;  // ANSI
    uint32_t size, block;
    bool existing;
    std::vector<int> progress;  // after each write
  };
  const std::vector<Case> cases = {
      {"small.nc", 300000, 100000, false, {100}},
      {"large.nc", 2500000, 100000, false, {40, 80, 100}},
      {"\x81\x5C.nc", 1000, 1000, false, {100}},  // a GBK trail byte 0x5C is no folder separator
      {"old.nc", 250000, 100000, true, {100}},
  };
  LogIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = plat::CeJoin(kFolder, plat::AnsiToUtf8(c.name));
    if (c.existing) plat::WriteFileAtomic(target, std::string("old text"));
    progress.clear();
    added.clear();
    closed = false;
    ASSERT_TRUE(Offer(c.name, c.size));
    ExpectReply(c.existing ? NET_SUB_EXISTS : NET_SUB_READY);
    const std::vector<uint8_t> data = Pattern(c.size, c.size);
    for (size_t off = 0; off < data.size(); off += c.block) {
      size_t n = std::min<size_t>(c.block, data.size() - off);
      ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, {data.begin() + off, data.begin() + off + n}));
      ExpectReply(NET_SUB_READY);
      if (c.existing) {
        std::string kept;
        plat::ReadWholeFile(target, &kept);
        EXPECT_EQ(kept, "old text");  // replaced only by the whole transfer
      }
    }
    ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END));
    ExpectReply(NET_SUB_READY);
    Finish();
    std::vector<uint8_t> written;
    ASSERT_TRUE(plat::ReadWholeFile(target, &written));
    EXPECT_TRUE(written == data);
    EXPECT_EQ(progress, c.progress);
    EXPECT_EQ(added, std::vector<std::string>{plat::AnsiToUtf8(c.name)});
    reception.reset();
  }
  for (const auto& n : FolderNames()) EXPECT_EQ(n.find(".~v"), std::string::npos) << n;
}

// A name under reception is held from the offer to its commit: a paste, a
// load or an edit of it (in other case too) is refused during the transfer
// and while the commit is paused at its rename, whether the name is new or
// the reception replaces the program of that name; a file that appears
// there by other means is kept, and the reception shows why.
TEST_F(NetLinkTest, ANameUnderReceptionIsTakenByNoOneElse) {
  enum class When { Transfer, Rename };
  enum class Act { Paste, Load, Edit, Appears };
  const struct {
    const char* what;
    When when;
    Act act;
    bool replaces = false;  // the program is there at the offer
  } cases[] = {
      {"a paste during the transfer", When::Transfer, Act::Paste},
      {"a load during the transfer", When::Transfer, Act::Load},
      {"an edit during the transfer", When::Transfer, Act::Edit},
      {"a paste at the rename", When::Rename, Act::Paste},
      {"a load at the rename", When::Rename, Act::Load},
      {"an edit at the rename", When::Rename, Act::Edit},
      {"a file appears at the rename", When::Rename, Act::Appears},
      {"a load of the program replaced, during the transfer", When::Transfer, Act::Load, true},
      {"a load of the program replaced, at the rename", When::Rename, Act::Load, true},
      {"an edit of the program replaced, at the rename", When::Rename, Act::Edit, true},
      {"a paste onto the program replaced, at the rename", When::Rename, Act::Paste, true},
  };
  const std::string target = plat::CeJoin(kFolder, "race.nc");
  const std::string otherCase = plat::CeJoin(kFolder, "RACE.NC");
  LogIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    status.clear();
    added.clear();
    closed = false;
    std::atomic<bool> paused{false}, release{false};
    if (c.when == When::Rename)
      plat::SetBeforeRenameHook([&](const std::string& hostTarget) {
        if (hostTarget != plat::HostPath(target)) return;
        paused = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      });
    auto act = [&] {
      switch (c.act) {
        case Act::Paste: {
          const CWriteNames::Claim claim(otherCase);
          EXPECT_EQ(claim.Why(), CWriteNames::Refusal::Writing);
          break;
        }
        case Act::Load: EXPECT_FALSE(CWriteNames::Instance().BeginLoad(otherCase)); break;
        case Act::Edit: EXPECT_FALSE(CWriteNames::Instance().BeginEdit(otherCase)); break;
        case Act::Appears: std::ofstream(plat::HostPath(target), std::ios::binary) << "operator"; break;
      }
    };
    if (c.replaces) std::ofstream(plat::HostPath(target), std::ios::binary) << "operator";
    ASSERT_TRUE(Offer("race.nc", 1000));
    ExpectReply(c.replaces ? NET_SUB_EXISTS : NET_SUB_READY);
    const std::vector<uint8_t> data = Pattern(1000, 9);
    ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, data));
    ExpectReply(NET_SUB_READY);
    if (c.when == When::Transfer) act();
    ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END));
    if (c.when == When::Rename) {
      ASSERT_TRUE(Eventually([&] { return paused.load(); }));
      act();
      release = true;
    }
    ExpectReply(NET_SUB_READY);
    Finish();
    plat::SetBeforeRenameHook(nullptr);
    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile(target, &text));
    if (c.act == Act::Appears) {
      EXPECT_EQ(text, "operator");
      EXPECT_EQ(status, std::vector<int>{kStrNetRecvNameTaken});
      EXPECT_TRUE(added.empty());
    } else {
      EXPECT_EQ(text, std::string(data.begin(), data.end()));
      EXPECT_TRUE(status.empty());
      EXPECT_EQ(added, std::vector<std::string>{"race.nc"});
    }
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"race.nc"}) << "nothing else left";
    EXPECT_TRUE(CWriteNames::Claim(otherCase).Held()) << "released at the end";
    reception.reset();
    plat::DeleteFile(target);
  }
}

// Unpaused: a reception and a paste or a load go for one name at the same
// moment, round after round, with no hook between them. A pasted file is
// never replaced by a new name's reception, a loaded program never by a
// reception of its name, and the loser is told: the host by the answer to
// its offer or the reception's status, the paste by a refusal or the
// question about the file that is there, the load by its refusal.
TEST_F(NetLinkTest, AReceptionRacingAPasteOrALoadLosesNothing) {
  // Every round is a race of its own; the count bounds the flushes.
  constexpr int kRounds = 30;
  enum class Other { Paste, Load };
  const struct {
    const char* what;
    Other other;
  } races[] = {
      {"a paste of the new name being received", Other::Paste},
      {"a load of the program a reception replaces", Other::Load},
  };
  const std::string src = "\\硬盘\\src\\";
  plat::CreateDirectories(src);
  FileOpsHost files;
  files.answers[21] = false;  // the operator keeps a file that is there
  CFileOperation ops;
  ops.SetHost(&files);
  std::mutex loadMutex;
  std::string loaded, loadedText;
  bool loadRefused = false;
  const auto isLoaded = [&](const std::string& path) {
    std::lock_guard lock(loadMutex);
    return path == loaded;
  };
  LogIn();
  for (const auto& race : races) {
    SCOPED_TRACE(race.what);
    int receptionWon = 0, otherWon = 0;
    RaceRounds rounds;
    for (int k = 1; k <= kRounds && !HasFatalFailure(); ++k) {
      const std::string name = (race.other == Other::Paste ? "p" : "l") + std::to_string(k) + ".nc";
      const std::string target = plat::CeJoin(kFolder, name);
      const std::vector<uint8_t> data = Pattern(1000, k);
      const std::string received(data.begin(), data.end());
      if (race.other == Other::Load) plat::WriteFileAtomic(target, std::string("operator"));
      std::ofstream(plat::HostPath(src + name), std::ios::binary) << "pasted";
      CMemoryFileList list;
      list.SetRows({{name, GetFileType(name)}});
      list.Select({0});
      ops.CopyToClipboard(&list, src, true);
      status.clear();
      added.clear();
      closed = false;
      files.told.clear();
      files.asked.clear();
      loaded.clear();
      loadedText.clear();
      loadRefused = false;
      uint32_t answer = 0;
      rounds.Round(
          k, [&] { answer = Receive(name, data, race.other == Other::Load, isLoaded); },
          [&] {
            if (race.other == Other::Paste) {
              ops.Paste(std::string(kFolder) + "\\", true);
              ASSERT_TRUE(WaitForWorkersToEnd(10000));
              return;
            }
            if (!CWriteNames::Instance().BeginLoad(target)) {
              loadRefused = true;
              return;
            }
            std::string text;
            plat::ReadWholeFile(target, &text);
            {
              std::lock_guard lock(loadMutex);
              loaded = target;
              loadedText = text;
            }
            CWriteNames::Instance().EndLoad(target);
          });
      std::string now;
      ASSERT_TRUE(plat::ReadWholeFile(target, &now));
      const bool receptionTook = added == std::vector<std::string>{name};
      if (receptionTook) {
        ++receptionWon;
        EXPECT_EQ(now, received);
        EXPECT_TRUE(status.empty());
      } else {
        ++otherWon;
        EXPECT_TRUE(added.empty());
        EXPECT_TRUE(answer == NET_SUB_EXISTS || status == std::vector<int>{kStrNetRecvInUse} ||
                    status == std::vector<int>{kStrNetRecvNameTaken})
            << "the host was told, round " << k;
      }
      if (race.other == Other::Paste) {
        std::vector<std::string> heard = files.told;
        for (const auto& [number, about] : files.asked) heard.push_back(std::to_string(number) + " " + about);
        if (receptionTook) {
          ASSERT_EQ(heard.size(), 1u) << "the paste was told, round " << k;
          EXPECT_NE(heard[0].find(name), std::string::npos) << heard[0];
        } else {
          EXPECT_EQ(now, "pasted") << "round " << k;
          EXPECT_TRUE(heard.empty());
        }
      } else if (loadRefused) {
        EXPECT_TRUE(receptionTook) << "a load is refused only while the reception holds the name";
      } else {
        EXPECT_EQ(now, loadedText) << "the loaded program is what is on the disk, round " << k;
        if (!receptionTook) EXPECT_EQ(status, std::vector<int>{kStrNetRecvInUse});
      }
    }
    EXPECT_EQ(receptionWon + otherWon, kRounds);
    std::printf("%s: the reception took %d, the other %d\n", race.what, receptionWon, otherWon);
  }
  for (const auto& n : FolderNames()) EXPECT_EQ(n.find(".~v"), std::string::npos) << n;
}

TEST_F(NetLinkTest, RefusedNamesAreNotReceivedAndReleaseTheHold) {
  LogIn();
  for (const std::string& name :
       std::vector<std::string>{"a\\b.nc", "../up.nc", "ModifySave.txt", "", std::string(256, 'x')}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Offer(name, 10));
    EXPECT_EQ(g_netStatusHold, 0);
    reception.reset();
  }
  EXPECT_TRUE(FolderNames().empty());
}

// Each way a reception can fail leaves no partial file and keeps what was there.
TEST_F(NetLinkTest, FailedReceptionsLeaveNoPartialFile) {
  enum Ending { InUse, HostAbandons, Timeout, LinkDrops };
  struct Case {
    const char* what;
    Ending ending;
    int status;  // message shown, 0 none
  };
  const std::vector<Case> cases = {
      {"the loaded program", InUse, kStrNetRecvInUse},
      {"the host abandons", HostAbandons, 0},
      {"no answer within 5 s", Timeout, kStrNetRecvTimeout},
      {"the link drops", LinkDrops, 0},
  };
  const std::string existing = plat::CeJoin(kFolder, "keep.nc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LogIn();
    plat::WriteFileAtomic(existing, std::string("loaded"));
    status.clear();
    added.clear();
    closed = false;
    ASSERT_TRUE(Offer(c.ending == InUse ? "keep.nc" : "new.nc", 300000, c.ending == InUse));
    ExpectReply(c.ending == InUse ? NET_SUB_EXISTS : NET_SUB_READY);
    const auto block = Pattern(100000, 1);
    switch (c.ending) {
      case InUse:  // the host sends the data anyway
        ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, block));
        ExpectReply(NET_SUB_READY);
        break;
      case HostAbandons:
        ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, block));
        ExpectReply(NET_SUB_READY);
        ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END, {1, 2, 3, 4}));
        ExpectReply(NET_SUB_READY);
        break;
      case Timeout:
        ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, block));
        ExpectReply(NET_SUB_READY);
        ASSERT_TRUE(Eventually([&] { return timing.waiting == 1; }));
        clock.Advance(5000);
        ExpectReply(NET_SUB_READY);
        break;
      case LinkDrops:
        ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, block));
        ExpectReply(NET_SUB_READY);
        host.Drop();
        break;
    }
    Finish();
    EXPECT_EQ(status, c.status ? std::vector<int>{c.status} : std::vector<int>{});
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"keep.nc"});
    std::string kept;
    plat::ReadWholeFile(existing, &kept);
    EXPECT_EQ(kept, "loaded");
    reception.reset();
    g_netClient.Close();
  }
}

// What each offer leaves behind. A file is taken only when the host's end
// came and exactly the announced bytes arrived; anything else ends as an
// abandoned reception: no temporary left, an existing file kept, nothing
// listed, the last ready. Every row ends with the status reports going on.
TEST_F(NetLinkTest, EachOfferEndsAsItsTableRowSays) {
  enum Kind { Data, End, LongHeader, Oversized, OversizedNoMagic };
  struct Send {
    Kind kind;
    size_t n = 0;
  };
  auto blocks = [](size_t count, size_t n, bool end = true) {
    std::vector<Send> v(count, Send{Data, n});
    if (end) v.push_back({End});
    return v;
  };
  enum Disk { None, Old, Received };
  struct Row {
    const char* what;
    std::string name;  // ANSI
    uint32_t size;
    bool existing;  // a file "old text" of that name is there
    std::vector<Send> sends;
    // expected
    uint32_t firstReply;  // 0: the offer gets no reply
    size_t answered;      // host messages answered with ready
    Disk disk;
    int status;  // message shown, 0 none
    bool linkEnds = false;
    int32_t marker = 1;
    bool inUseAtCommit = false;
  };
  const std::string gbk81(162, '\xB5');  // 81 GBK characters, 243 bytes in UTF-8
  const std::vector<Row> rows = {
      {"the size is reached mid-write: whole with the end", "exact.nc", 1000000, false, blocks(10, 100000),
       NET_SUB_READY, 11, Received, 0},
      {"3,000,000 bytes sent for 1,000,000", "big.nc", 1000000, true, blocks(30, 100000), NET_SUB_EXISTS, 11, Old,
       kStrNetRecvSizeMismatch},
      {"300,000 bytes sent for 150,000", "over.nc", 150000, false, blocks(3, 100000), NET_SUB_READY, 2, None,
       kStrNetRecvSizeMismatch},
      {"the end before the size", "short.nc", 300000, false, blocks(2, 100000), NET_SUB_READY, 3, None,
       kStrNetRecvSizeMismatch},
      {"the end before the size, over a file", "short.nc", 300000, true, blocks(1, 100000), NET_SUB_EXISTS, 2, Old,
       kStrNetRecvSizeMismatch},
      {"size 0, a new name: an empty file", "empty.nc", 0, false, blocks(0, 0), NET_SUB_READY, 1, Received, 0},
      {"size 0 over a file: it stays", "kept.nc", 0, true, blocks(0, 0), NET_SUB_EXISTS, 1, Old, 0},
      {"size 0 with data", "zero.nc", 0, false, blocks(1, 10), NET_SUB_READY, 1, None, kStrNetRecvSizeMismatch},
      {"the host ends after file exists", "there.nc", 500, true, blocks(0, 0), NET_SUB_EXISTS, 1, Old, 0},
      {"a file exists, the host sends it anyway", "again.nc", 2000, true, blocks(2, 1000), NET_SUB_EXISTS, 3,
       Received, 0},
      {"loaded while it arrived", "late.nc", 1000, true, blocks(1, 1000), NET_SUB_EXISTS, 2, Old, kStrNetRecvInUse,
       false, 1, true},
      {"a name of 243 bytes", std::string(240, 'n') + ".nc", 10, false, blocks(1, 10), NET_SUB_READY, 2, Received,
       0},
      {"a name of 244 bytes", std::string(241, 'n') + ".nc", 10, false, {}, 0, 0, None, kStrNetRecvNameTooLong},
      {"a GBK name of 246 bytes in UTF-8", gbk81 + ".nc", 10, false, {}, 0, 0, None, kStrNetRecvNameTooLong},
      {"a GBK name of 243 bytes in UTF-8", gbk81.substr(2) + ".nc", 10, false, blocks(1, 10), NET_SUB_READY, 2,
       Received, 0},
      {"marker 0: not an offer", "m0.nc", 10, false, {{LongHeader}}, 0, 0, None, 0, true, 0},
      {"marker -1: not an offer", "m1.nc", 10, false, {{LongHeader}}, 0, 0, None, 0, true, -1},
      {"a header declaring nearly 4 GiB ends the link",
       "cut.nc",
       300000,
       false,
       {{Data, 100000}, {LongHeader}},
       NET_SUB_READY,
       1,
       None,
       0,
       true},
      {"a body over 102,400 bytes with the magic is skipped",
       "skip.nc",
       1000,
       false,
       {{Data, 500}, {Oversized}, {Data, 500}, {End}},
       NET_SUB_READY,
       3,
       Received,
       0},
      {"a body over 102,400 bytes without the magic ends the link",
       "nomagic.nc",
       300000,
       false,
       {{Data, 100000}, {OversizedNoMagic}},
       NET_SUB_READY,
       1,
       None,
       0,
       true},
  };
  LogIn();
  uint32_t seed = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ++seed;
    for (const auto& n : FolderNames()) std::filesystem::remove(plat::HostPath(kFolder) + "/" + n);
    const std::string utf8 = plat::AnsiToUtf8(r.name);
    const std::string target = plat::CeJoin(kFolder, utf8);
    if (r.existing) {
      ASSERT_TRUE(plat::WriteFileAtomic(target, std::string("old text")));
    }
    status.clear();
    added.clear();
    closed = false;
    bool began = false;
    int asked = 0;
    if (r.marker > 0) {
      began = Offer(r.name, r.size, [&asked, &r](const std::string&) { return asked++ > 0 && r.inUseAtCommit; });
    } else {
      ASSERT_TRUE(host.SendFileHeader(r.name, r.size, r.marker));
    }
    EXPECT_EQ(began, r.firstReply != 0);
    if (r.firstReply) ExpectReply(r.firstReply);
    std::vector<uint8_t> sent;
    size_t answered = 0;
    bool linkEnded = false;
    for (const Send& m : r.sends) {
      if (reception && reception->Finished()) break;
      if (m.kind == LongHeader || m.kind == OversizedNoMagic) {
        if (m.kind == LongHeader) {
          ASSERT_TRUE(host.SendHeaderOnly(NET_TYPE_FILE, NET_SUB_FILE_DATA, 0xFFFFFFF0u));
        } else {
          std::vector<uint8_t> msg =
              BuildNetMessage(NET_TYPE_FILE, NET_SUB_FILE_DATA, std::vector<uint8_t>(102401, 7));
          std::fill(msg.begin() + 16, msg.begin() + 20, 0);  // no magic
          ASSERT_TRUE(host.SendRaw(msg));
        }
        EXPECT_TRUE(host.SeesClose());
        linkEnded = true;
        break;
      }
      if (m.kind == Oversized) {
        // Passed over unread: no reply, and the link goes on.
        ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, std::vector<uint8_t>(102401, 7)));
        continue;
      }
      if (m.kind == Data) {
        const auto block = Pattern(m.n, seed + uint32_t(sent.size()));
        sent.insert(sent.end(), block.begin(), block.end());
        ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, block));
      } else {
        ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END));
      }
      ExpectReply(NET_SUB_READY);
      ++answered;
    }
    if (began) Finish();
    EXPECT_EQ(g_netStatusHold, 0);
    EXPECT_EQ(answered, r.answered);
    EXPECT_EQ(linkEnded, r.linkEnds);
    EXPECT_EQ(status, r.status ? std::vector<int>{r.status} : std::vector<int>{});
    EXPECT_EQ(added, r.disk == Received ? std::vector<std::string>{utf8} : std::vector<std::string>{});
    std::vector<uint8_t> onDisk;
    const bool there = plat::ReadWholeFile(target, &onDisk);
    EXPECT_EQ(there, r.disk != None);
    if (r.disk == Old) {
      EXPECT_EQ(std::string(onDisk.begin(), onDisk.end()), "old text");
    } else if (r.disk == Received) {
      EXPECT_TRUE(onDisk == sent) << onDisk.size() << " of " << sent.size();
    }
    // Nothing else is left, no temporary above all.
    EXPECT_EQ(FolderNames(), r.disk != None ? std::vector<std::string>{utf8} : std::vector<std::string>{});
    reception.reset();
    if (linkEnded) {
      EXPECT_TRUE(Eventually([] { return g_netClientOn == 0; }));
      LogIn();
    }
    ExpectReportsGoOn();
  }
}

// An offer larger than the program folder's free space less the reserve
// is refused like a refused name (no reply, nothing written), and the
// status line says why; one that fits is received.
TEST_F(NetLinkTest, AnOfferLargerThanTheFreeSpaceIsRefused) {
  LogIn();
  plat::SetDiskFreeSpaceHook([](const std::string&, uint64_t* f) {
    *f = kNetRecvReserveBytes + 1000;
    return true;
  });
  const struct {
    const char* what;
    uint32_t size;
    bool taken;
  } cases[] = {{"larger than the room", 1001, false}, {"4 GiB", 0xFFFFFFFFu, false}, {"fits", 1000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    status.clear();
    added.clear();
    EXPECT_EQ(Offer("room.nc", c.size), c.taken);
    if (c.taken) {
      ExpectReply(NET_SUB_READY);
      ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, Pattern(1000, 3)));
      ExpectReply(NET_SUB_READY);
      ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END));
      ExpectReply(NET_SUB_READY);
      Finish();
    } else {
      EXPECT_EQ(status, std::vector<int>{kStrNetRecvNoSpace});
    }
    EXPECT_EQ(g_netStatusHold, 0);
    EXPECT_EQ(FolderNames(), c.taken ? std::vector<std::string>{"room.nc"} : std::vector<std::string>{});
    reception.reset();
    ExpectReportsGoOn();
  }
  plat::SetDiskFreeSpaceHook(nullptr);
}

// A host that takes a file as done at its size and never ends it: the file
// is not kept and the status line says the host did not end it, after the
// wait or at once when the host offers its next file, which is answered
// as any offer (and gets no stray ready of the file before).
TEST_F(NetLinkTest, AFileTheHostNeverEndsIsDroppedAndItsNextOfferAnswered) {
  LogIn();
  for (const bool nextOffer : {false, true}) {
    SCOPED_TRACE(nextOffer ? "the next offer" : "the wait");
    status.clear();
    added.clear();
    closed = false;
    ASSERT_TRUE(Offer("noend.nc", 1000));
    ExpectReply(NET_SUB_READY);
    ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, Pattern(1000, 5)));
    ExpectReply(NET_SUB_READY);
    if (nextOffer) {
      ASSERT_TRUE(Eventually([] { return g_netRecvAwaitingEnd == 1; }));
      ASSERT_TRUE(host.SendFileHeader("next.nc", 3));
      NetFileHeader h;
      ASSERT_TRUE(Eventually([&] { return TakeNetFileHeader(&h); }));
      worker.join();
      EXPECT_TRUE(closed);
      EXPECT_EQ(g_netRecvRunning, 0);
      EXPECT_EQ(g_netStatusHold, 1) << "the reports wait for the next offer's answer";
      EXPECT_EQ(status, std::vector<int>{kStrNetRecvNoEnd});
      EXPECT_TRUE(FolderNames().empty()) << "nothing of the unended file is kept";
      // The next offer's reception answers it; the host's next message is that answer.
      NetRecvHooks hooks;
      hooks.added = [this](const std::string& n) { added.push_back(n); };
      NetFileReception next(h, hooks, timing, kFolder);
      ASSERT_TRUE(next.Begin());
      ExpectReply(NET_SUB_READY);
      std::thread run([&] { next.Run(); });
      ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, {'G', '0', '\n'}));
      ExpectReply(NET_SUB_READY);
      ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END));
      ExpectReply(NET_SUB_READY);
      run.join();
      EXPECT_EQ(added, std::vector<std::string>{"next.nc"});
      EXPECT_EQ(FolderNames(), std::vector<std::string>{"next.nc"});
    } else {
      ASSERT_TRUE(Eventually([&] { return timing.waiting == 1; }));
      clock.Advance(5000);
      ExpectReply(NET_SUB_READY);
      Finish();
      EXPECT_EQ(status, std::vector<int>{kStrNetRecvNoEnd});
      EXPECT_TRUE(FolderNames().empty());
    }
    reception.reset();
    for (const auto& n : FolderNames()) std::filesystem::remove(plat::HostPath(kFolder) + "/" + n);
    ExpectReportsGoOn();
  }
}

// The host offers its next file as soon as the last ready of the one before
// arrives: none is lost.
TEST_F(NetLinkTest, BackToBackOffersAreAllAnswered) {
  constexpr int kOffers = 200;
  LogIn();
  std::atomic<int> received{0};
  // The device: the clock bar's hand-off and one reception after another.
  std::thread device([&] {
    for (int i = 0; i < kOffers; ++i) {
      NetFileHeader h;
      if (!Eventually([&] { return TakeNetFileHeader(&h); })) return;
      NetRecvHooks hooks;
      hooks.added = [&](const std::string&) { ++received; };
      NetFileReception r(h, hooks, timing, kFolder);
      if (r.Begin()) r.Run();
    }
  });
  for (int i = 0; i < kOffers; ++i) {
    SCOPED_TRACE(i);
    const std::string name = "b2b" + std::to_string(i) + ".nc";
    ASSERT_TRUE(host.SendFileHeader(name, 3));
    ExpectReply(NET_SUB_READY);
    ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, {'G', '0', '\n'}));
    ExpectReply(NET_SUB_READY);
    ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_END));
    ExpectReply(NET_SUB_READY);
  }
  device.join();
  EXPECT_EQ(received, kOffers);
  EXPECT_EQ(FolderNames().size(), size_t(kOffers));
  ExpectReportsGoOn();
}

// The receiving process dies mid-file: no partial program under the real
// name, and the next start removes the temporary.
TEST_F(NetLinkTest, AReceptionKilledMidFileLeavesNoPartialProgram) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The device, on real time, until it is killed.
    if (!NetLogin(g_netClient, "127.0.0.1", host.port(), "Router-9")) _exit(2);
    NetFileHeader h;
    for (int i = 0; i < 10000 && !TakeNetFileHeader(&h); ++i) plat::Sleep(1);
    NetFileReception r(h, NetRecvHooks{}, RealNetTiming(), kFolder);
    if (r.Begin()) r.Run();
    _exit(3);
  }
  ASSERT_TRUE(host.Accept());
  ASSERT_TRUE(host.Next());  // the machine information
  ASSERT_TRUE(host.Send(NET_TYPE_LOGIN_ACK, 0, {}, 9));
  ASSERT_TRUE(host.SendFileHeader("killed.nc", 3000000));
  ExpectReply(NET_SUB_READY);
  // Eleven blocks: the first megabyte is written before the eleventh ready.
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(host.Send(NET_TYPE_FILE, NET_SUB_FILE_DATA, Pattern(100000, uint32_t(i))));
    ExpectReply(NET_SUB_READY);
  }
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(WIFSIGNALED(wstatus));
  const auto left = FolderNames();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind("killed.nc.~vt", 0), 0u) << left[0];
  EXPECT_EQ(std::filesystem::file_size(plat::HostPath(kFolder) + "/" + left[0]), 1000000u);
  RemoveWriteLeftovers();  // what the next start does first
  EXPECT_TRUE(FolderNames().empty());
}

TEST_F(NetLinkTest, ADroppedLinkIsRetriedOnTheNextCycle) {
  LogIn();
  NetSupervisor sup;
  int mark = 1;
  NetTickActions a = sup.Tick(&mark, 1000);
  EXPECT_EQ(a.linkMessage, kStrNetConnected);
  host.Drop();
  ASSERT_TRUE(Eventually([] { return g_netClientOn == 0; }));
  a = sup.Tick(&mark, 1000);
  EXPECT_EQ(a.linkMessage, kStrNetDisconnected);
  int ticks = 2;
  while (!a.startLogin && ticks < 200) {
    a = sup.Tick(&mark, 1000);
    ++ticks;
  }
  EXPECT_EQ(ticks, 51);  // the first check comes about 5 s after start
  EXPECT_EQ(mark, 0);
  LogIn();
}

TEST_F(NetLinkTest, AHostThatClosesWhileWeSendNeverStopsTheProcess) {
  LogIn();
  host.Drop();
  std::vector<uint8_t> body(176, 1);
  bool failed = false;
  for (int i = 0; i < 2000 && !failed; ++i) failed = !g_netClient.SendMessage(NET_TYPE_STATUS, NET_SUB_INFO, body);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(Eventually([] { return g_netClientOn == 0 && g_netLoggedIn == 0; }));
  EXPECT_TRUE(g_netClient.Close());
  EXPECT_FALSE(g_netClient.SendMessage(NET_TYPE_RECEIVE, NET_SUB_READY));
}

TEST_F(NetLinkTest, ConnectChecksItsTargetAndReplacesACurrentLink) {
  struct Case {
    std::string address;
    uint32_t port;
  };
  const std::vector<Case> refused = {{"127.0.0.1", 0},
                                     {"127.0.0.1", 70000},
                                     {"localhost", host.port()},
                                     {"127.0.0.1.5", host.port()},
                                     {"", host.port()}};
  for (const auto& c : refused) EXPECT_FALSE(g_netClient.Connect(c.address, c.port)) << c.address << ":" << c.port;
  LogIn();
  // A second connect closes the first link, which the host sees.
  TestHost second;
  ASSERT_TRUE(g_netClient.Connect("127.0.0.1", second.port()));
  EXPECT_TRUE(host.SeesClose());
  ASSERT_TRUE(second.Accept());
  EXPECT_EQ(g_netClientOn, 1);
  EXPECT_EQ(g_netLoggedIn, 0);
}

TEST_F(NetLinkTest, CloseCancelsAConnectInProgress) {
  // A loopback listener that never accepts and whose backlog is full keeps
  // later connects pending; Close ends the attempt long before its timeout.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ::listen(listener, 0);
  socklen_t len = sizeof sa;
  getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    fillers.push_back(f);
  }
  std::atomic<bool> result{true};
  std::thread t([&] { result = g_netClient.Connect("127.0.0.1", ntohs(sa.sin_port), 600000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  g_netClient.Close();
  t.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(g_netClientOn, 0);
  for (int f : fillers) ::close(f);
  ::close(listener);
}

TEST(NetSupervision, TicksTimeTheReportsAndTheLoginAttempts) {
  g_netClientOn = 0;
  g_netLoggedIn = 0;
  NetSupervisor sup;
  int mark = 1;
  std::vector<int> logins, reports;
  for (int tick = 1; tick <= 400; ++tick) {
    if (tick == 200) g_netClientOn = 1;  // connected but never logged in
    NetTickActions a = sup.Tick(&mark, 1000);
    if (a.startLogin) logins.push_back(tick);
    if (a.sendStatus) reports.push_back(tick);
  }
  EXPECT_EQ(logins, (std::vector<int>{51, 152}));
  EXPECT_EQ(mark, 0);  // cleared again at 253 and 354 without a new login
  EXPECT_EQ(reports.front(), 209);
  EXPECT_EQ(reports[1] - reports[0], 11);
  g_netClientOn = 0;
}

}  // namespace
