/*
 * Tests the network protocol code without a socket: raw bytes go into the framer, built messages
 * are compared field by field with their byte offsets, and decoded headers with bodies are handed
 * straight to the receive dispatcher. Message bytes come from the same builder that other tests
 * check, with header fields patched to make odd or broken streams. The dispatcher test works on
 * process-wide buffer state and flags, so its steps depend on what earlier steps left behind and
 * it has to put the flags back at the end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "files/netclient.h"
#include "files/netproto.h"
#include "platform/system/codepage.h"

namespace {

// BuildNetMessage takes neither a value nor a magic, so the finished header is decoded, patched
// and written back in place, which leaves the length it computed intact. The body pattern steps by
// 7 modulo 256 and so repeats only after 256 bytes; a shifted or misplaced piece therefore shows
// up in a byte comparison.
std::vector<uint8_t> Msg(uint32_t type, uint32_t value, size_t bodyLength, uint32_t magic = NET_MAGIC) {
  std::vector<uint8_t> body(bodyLength);
  for (size_t i = 0; i < bodyLength; ++i) body[i] = uint8_t(i * 7 + 1);
  std::vector<uint8_t> m = BuildNetMessage(type, 1, body);
  NetMessageHeader h = DecodeNetHeader(m.data());
  h.value = value;
  h.magic = magic;
  EncodeNetHeader(h, m.data());
  return m;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// What the framer's callback reported, without the body. The defaulted comparison lets a whole
// sequence be checked at once, order and count included.
struct Seen {
  uint32_t type, value;
  size_t length;
  bool operator==(const Seen&) const = default;
};

}  // namespace

TEST(NetFraming, ReassemblesByLengthHoweverTheStreamIsSplit) {
  const auto login = Msg(1, 7, 0);
  const auto status = Msg(0x18, 3, 40);
  const auto noMagic = Msg(1, 9, 0, 0);
  // A body whose bytes 16..19 of the second read hold the magic.
  auto tricky = Msg(0x26, 5, 60);
  const uint8_t magicBytes[4] = {0xC0, 0xA5, 0, 0};
  std::memcpy(tricky.data() + 20 + 16, magicBytes, 4);
  // Byte 12 is the low byte of the header's total length. Setting it to 12 declares a message
  // shorter than its own 20-byte header.
  auto impossible = Msg(1, 0, 0);
  impossible[12] = 12;
  // One byte over the limit is enough to leave normal delivery. The copy without the magic differs
  // only in that field, so the pair shows that the magic decides between skipping the body and
  // failing.
  const auto huge = Msg(0x26, 0, kNetMaxBody + 1);
  const auto hugeNoMagic = Msg(0x26, 0, kNetMaxBody + 1, 0);
  const auto skipCap = Msg(0x26, 0, kNetMaxSkippedBody);
  auto absurd = Msg(0x26, 0, 0);  // declares nearly 4 GiB of body
  absurd[12] = absurd[13] = absurd[14] = 0xFF;
  absurd[15] = 0xFF;
  const auto atLimit = Msg(0x26, 0, kNetMaxBody);

  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    std::vector<size_t> cuts;  // read boundaries
    std::vector<Seen> expect;
    bool ok;
  };
  // Cuts are offsets into the whole stream, not read sizes. In "short first read", 20 bytes of
  // login and 60 of status are cut at 7 and 26: the reads carry 7, 19 and 54 bytes, so the second
  // one finishes login and holds only 6 bytes of the next header. Where ok is false, messages
  // ahead of the bad header are still expected, but the login after it is not.
  const std::vector<Case> cases = {
      {"one read", login, {}, {{1, 7, 0}}, true},
      {"two reads", status, {30}, {{0x18, 3, 40}}, true},
      {"three reads", status, {5, 33}, {{0x18, 3, 40}}, true},
      {"two messages in one read", Cat({status, login}), {}, {{0x18, 3, 40}, {1, 7, 0}}, true},
      {"short first read", Cat({login, status}), {7, 26}, {{1, 7, 0}, {0x18, 3, 40}}, true},
      {"header without the magic", noMagic, {}, {{1, 9, 0}}, true},
      {"magic inside a continuation", Cat({tricky, login}), {20}, {{0x26, 5, 60}, {1, 7, 0}}, true},
      {"impossible length", Cat({impossible, login}), {}, {}, false},
      {"body over the limit is skipped",
       Cat({login, huge, login}),
       {30000, 60000, 90000},
       {{1, 7, 0}, {1, 7, 0}},
       true},
      {"body over the limit at the skip's cap", Cat({skipCap, status}), {70000}, {{0x18, 3, 40}}, true},
      {"body over the limit without the magic ends the stream",
       Cat({login, hugeNoMagic, login}),
       {30000},
       {{1, 7, 0}},
       false},
      {"a header of nearly 4 GiB ends the stream", Cat({login, absurd, login}), {}, {{1, 7, 0}}, false},
      {"body at the limit", Cat({atLimit, login}), {50000}, {{0x26, 0, kNetMaxBody}, {1, 7, 0}}, true},
  };
  for (const auto& c : cases) {
    NetFramer f;
    std::vector<Seen> seen;
    bool ok = true;
    size_t from = 0;
    std::vector<size_t> cuts = c.cuts;
    // The stream's end closes the last read, so a case with no cuts is fed in one piece.
    cuts.push_back(c.stream.size());
    for (size_t to : cuts) {
      // The short circuit stops feeding once Feed has returned false, as the failure ends the
      // stream.
      ok = ok &&
           f.Feed(c.stream.data() + from, to - from, [&](const NetMessageHeader& h, const uint8_t* body, size_t n) {
             seen.push_back({h.type, h.value, n});
             // Only the tricky message has this type and length. Its body must arrive whole, with
             // the embedded magic treated as data.
             if (h.type == 0x26 && n == 60) {
               EXPECT_EQ(0, std::memcmp(body, tricky.data() + 20, 60)) << c.name;
             }
           });
      from = to;
    }
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(seen, c.expect) << c.name;
  }
}

TEST(NetMessages, DeviceBodiesHaveTheirLayout) {
  std::vector<uint8_t> info = BuildNetMessage(NET_TYPE_MACHINE, NET_SUB_INFO, BuildMachineInfoBody("Router-7"));
  // 20 header bytes plus a 144-byte body. The name starts 12 bytes into the body, at 32 in the
  // message, which leaves 132 bytes: 131 for the name and one for its NUL.
  ASSERT_EQ(info.size(), 164u);
  NetMessageHeader h = DecodeNetHeader(info.data());
  EXPECT_EQ(h.value, 0u);
  EXPECT_EQ(h.totalLength, 164u);
  EXPECT_EQ(h.magic, NET_MAGIC);
  EXPECT_EQ(info[20], 144);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.data() + 32), "Router-7");
  // At most 131 name bytes, the rest zero.
  std::vector<uint8_t> longName = BuildMachineInfoBody(std::string(200, 'M'));
  EXPECT_EQ(longName[12 + 130], 'M');
  EXPECT_EQ(longName[12 + 131], 0);

  NetStatusRecord r;
  r.textKind = 2;
  r.valueKind = 4;
  r.runState = 3;
  r.eventCode = 1234;
  r.value = 25;
  r.work[2] = 1.5f;
  r.machine[0] = -2.0f;
  r.text = "00:01:02";
  // The record begins 12 bytes into the body, so the offsets written as 12 + n below are positions
  // within the record.
  std::vector<uint8_t> b = BuildStatusBody(7, r);
  ASSERT_EQ(b.size(), 176u);
  auto u32 = [&](size_t off) {
    uint32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
  };
  auto f32 = [&](size_t off) {
    float v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 176u);
  EXPECT_EQ(u32(4), 7u);
  EXPECT_EQ(u32(8), 176u);
  EXPECT_EQ(u32(12), 2u);
  EXPECT_EQ(u32(16), 4u);
  EXPECT_EQ(u32(20), 3u);
  EXPECT_EQ(u32(24), 1234u);
  EXPECT_EQ(u32(28), 25u);
  EXPECT_EQ(f32(12 + 32), 1.5f);
  EXPECT_EQ(f32(12 + 44), -2.0f);
  EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 12 + 64), "00:01:02");
}

TEST(NetMessages, StatusTextIsCutOnACharacterBoundary) {
  const std::string gbk = plat::Utf8ToAnsi("加工");  // two 2-byte characters
  // The cut cases depend on the ANSI code page giving two bytes per character, so the test stops
  // here if it does not.
  ASSERT_EQ(gbk.size(), 4u);
  struct Case {
    std::string text;
    size_t max;
    std::string expect;
  };
  // With "a" and two characters (5 bytes), a limit of 4 would split the second character, so 3
  // bytes remain. Likewise 98 letters and a limit of 99 would keep a lone lead byte, so the result
  // stays at 98.
  const std::vector<Case> cases = {
      {"abc", 99, "abc"},
      {std::string(120, 'a'), 99, std::string(99, 'a')},
      {"a" + gbk, 4, "a" + gbk.substr(0, 2)},
      {"a" + gbk, 5, "a" + gbk},
      {std::string(98, 'a') + gbk, 99, std::string(98, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(CutAnsiText(c.text, c.max), c.expect) << c.text.size() << "/" << c.max;
}

TEST(NetMessages, FileHeaderNameNeedsItsNulAndIsConvertedFromGbk) {
  NetFileHeader h;
  const std::string gbk = plat::Utf8ToAnsi("雕刻.nc");
  // No NUL is copied, so the name's end relies on the rest of the array already being zero.
  std::memcpy(h.name, gbk.data(), gbk.size());
  // Above 2,147,483,647, so a size passed through a signed 32-bit value would not survive the
  // round trip.
  h.size = 3000000000u;
  NetFileHeader back = DecodeNetFileHeader(EncodeNetFileHeader(h).data());
  EXPECT_EQ(back.size, 3000000000u);
  EXPECT_EQ(NetFileHeaderName(back).value_or("?"), "雕刻.nc");
  // Fills the whole array, leaving no terminator; the name must then be refused rather than read
  // past its end.
  std::memset(back.name, 'x', sizeof back.name);
  EXPECT_FALSE(NetFileHeaderName(back));
}

// The receive thread's handling of file data: the buffer is written at about
// 1 MB, takes a host that changes its block size, and is never overrun.
TEST(NetDispatch, FileBlocksAroundTheOneMegabyteMark) {
  auto event = std::make_shared<plat::Event>(true, false);
  {
    std::lock_guard lock(g_netFileMutex);
    g_netRecvEvent = event;
  }
  g_netRecvRunning = 1;
  std::vector<uint8_t> body(kNetMaxBody, 0x5A);
  auto header = [](size_t n, uint32_t sub = NET_SUB_FILE_DATA) {
    NetMessageHeader h;
    h.type = NET_TYPE_FILE;
    h.subType = sub;
    h.totalLength = uint32_t(20 + n);
    return h;
  };
  struct Case {
    const char* name;
    std::vector<size_t> blocks;
    size_t fill;
    bool flush, abort;
  };
  // The flush request is absent at 950,000 bytes and present at 1,000,000. A block arriving after
  // the mark is still stored: 950,000 + 102,400 = 1,052,400. In the last case eleven blocks fit
  // (1,126,400); the twelfth would make 1,228,800, so it is left out and the reception is aborted.
  const std::vector<Case> cases = {
      {"nine blocks of 100,000", std::vector<size_t>(9, 100000), 900000, false, false},
      {"ten blocks of 100,000", std::vector<size_t>(10, 100000), 1000000, true, false},
      {"nineteen blocks of 50,000", std::vector<size_t>(19, 50000), 950000, false, false},
      {"bigger block after the mark",
       {100000, 100000, 100000, 100000, 100000, 100000, 100000, 100000, 100000, 50000, 102400},
       1052400,
       true,
       false},
      {"a host that does not wait",
       {102400, 102400, 102400, 102400, 102400, 102400, 102400, 102400, 102400, 102400, 102400, 102400},
       1126400,
       true,
       true},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(g_netFileMutex);
      g_netFileFill = 0;
    }
    g_netRecvFlush = 0;
    g_netRecvAbort = 0;
    // Cleared for each case so that the check below sees a signal from this case's blocks; it is
    // expected even when no flush is due.
    event->Reset();
    for (size_t n : c.blocks) {
      std::vector<uint8_t> data(n, 0x5A);
      CNetClient::Dispatch(header(n), data.data(), n);
    }
    EXPECT_EQ(g_netFileFill, c.fill) << c.name;
    EXPECT_EQ(g_netRecvFlush.load(), int(c.flush)) << c.name;
    EXPECT_EQ(g_netRecvAbort.load(), int(c.abort)) << c.name;
    EXPECT_TRUE(event->IsSet()) << c.name;
  }
  // File end: empty forces the write and is recorded, a body abandons.
  g_netRecvFlush = 0;
  g_netRecvAbort = 0;
  g_netRecvEnded = 0;
  // The buffer still holds the last case's 1,126,400 bytes, so there is something to flush. The
  // later end with a fill of zero leaves the flush flag at 0.
  CNetClient::Dispatch(header(0, NET_SUB_FILE_END), nullptr, 0);
  EXPECT_EQ(g_netRecvFlush.load(), 1);
  EXPECT_EQ(g_netRecvEnded.load(), 1);
  g_netRecvEnded = 0;
  CNetClient::Dispatch(header(4, NET_SUB_FILE_END), body.data(), 4);
  EXPECT_EQ(g_netRecvAbort.load(), 1);
  EXPECT_EQ(g_netRecvEnded.load(), 0);
  // An end with nothing buffered is recorded all the same, which a wake-up
  // signal is not.
  {
    std::lock_guard lock(g_netFileMutex);
    g_netFileFill = 0;
  }
  g_netRecvFlush = 0;
  CNetClient::Dispatch(header(0, NET_SUB_FILE_SIGNAL), nullptr, 0);
  EXPECT_EQ(g_netRecvEnded.load(), 0);
  CNetClient::Dispatch(header(0, NET_SUB_FILE_END), nullptr, 0);
  EXPECT_EQ(g_netRecvEnded.load(), 1);
  EXPECT_EQ(g_netRecvFlush.load(), 0);

  // With no reception running, data is dropped and nothing is buffered.
  g_netRecvRunning = 0;
  {
    std::lock_guard lock(g_netFileMutex);
    g_netFileFill = 0;
    g_netRecvEvent.reset();
  }
  CNetClient::Dispatch(header(1000), body.data(), 1000);
  EXPECT_EQ(g_netFileFill, 0u);
  // A file header shorter than 264 bytes is refused.
  g_netFileHeader.marker = 0;
  std::vector<uint8_t> shortHeader(100, 1);
  CNetClient::Dispatch(header(100, NET_SUB_FILE_HEADER), shortHeader.data(), 100);
  EXPECT_EQ(g_netFileHeader.marker, 0);
  // Only an offer that is kept (marker > 0) holds the status reports: nothing
  // would release the hold of one that is not.
  for (int32_t marker : {0, -1, 1}) {
    SCOPED_TRACE(marker);
    g_netStatusHold = 0;
    // Stands for the end mark of an earlier transfer. A kept offer must clear it, or the new
    // reception would start out already ended; a refused one leaves it alone.
    g_netRecvEnded = 1;
    NetFileHeader offer;
    offer.marker = marker;
    std::memcpy(offer.name, "m.nc", 5);
    const auto bytes = EncodeNetFileHeader(offer);
    CNetClient::Dispatch(header(bytes.size(), NET_SUB_FILE_HEADER), bytes.data(), bytes.size());
    NetFileHeader taken;
    EXPECT_EQ(TakeNetFileHeader(&taken), marker > 0);
    // Checked after the header was taken, so taking it does not release the hold.
    EXPECT_EQ(g_netStatusHold.load(), int(marker > 0));
    EXPECT_EQ(g_netRecvEnded.load(), int(marker <= 0));
  }
  // The last offer was kept and left the hold at 1. These globals outlive the test, so they are
  // cleared for whatever runs next in the process.
  g_netStatusHold = 0;
  g_netRecvEnded = 0;
  g_netRecvAbort = 0;
  g_netRecvFlush = 0;
}
