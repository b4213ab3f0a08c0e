// libFuzzer target of the readers of program files, log and network: the
// first byte picks which, the rest is what that reader takes from outside.
// - the host's byte stream: framed, every message dispatched as the receive
//   thread does, and a file the host offers received by the reception
//   worker (driven in this thread: its waits deliver the next messages). A
//   received file must be exactly its declared size, under a plain name in
//   the program folder, and nothing else may be left there;
// - a program from a stick as the editor takes it: decoded to text and
//   encoded again, which must give back every byte;
// - "Log.ini": a file taken must take one more event and still be one;
// - "ViewColor.ini": colours read must be written and read back the same.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/datapaths.h"
#include "files/logfile.h"
#include "files/netclient.h"
#include "files/netproto.h"
#include "files/netrecv.h"
#include "files/programtext.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"
#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"
#include "view/viewcolors.h"
#include "view/viewstate.h"

namespace {

enum Reader : uint8_t { kNetStream, kProgramText, kLogFile, kViewColors, kReaders };

constexpr const char* kFolder = "\\硬盘2\\ProcessFile";

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Message {
  NetMessageHeader header;
  std::vector<uint8_t> body;
};

// The reception's waits hand it the host's next messages until one wakes
// it; a stream at its end is a host that went quiet.
class StreamTiming final : public NetTiming {
 public:
  StreamTiming(const std::vector<Message>& messages, size_t& next) : m_messages(messages), m_next(next) {}
  void Pause(uint32_t) override {}
  bool Wait(plat::Event& event, uint32_t) override {
    while (!event.Wait(0) && m_next < m_messages.size()) {
      const Message& m = m_messages[m_next++];
      CNetClient::Dispatch(m.header, m.body.data(), m.body.size());
    }
    return event.Wait(0);
  }

 private:
  const std::vector<Message>& m_messages;
  size_t& m_next;
};

void ResetLink() {
  std::lock_guard lock(g_netFileMutex);
  g_netFileHeader = NetFileHeader{};
  g_netFileFill = 0;
  g_netRecvAbort = g_netRecvFlush = g_netRecvEnded = g_netRecvRunning = 0;
  g_netStatusHold = g_netLoggedIn = 0;
}

std::set<std::string> FolderNames() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(plat::HostPath(kFolder), ec))
    names.insert(e.path().filename().string());
  return names;
}

void ReadNetStream(const uint8_t* data, size_t size) {
  std::error_code ec;
  std::filesystem::remove_all(plat::HostPath(kFolder), ec);
  plat::CreateDirectories(kFolder);
  ResetLink();
  // The stream arrives in reads of every size.
  std::vector<Message> messages;
  NetFramer framer;
  uint32_t cut = static_cast<uint32_t>(size) * 2654435761u;
  for (size_t at = 0; at < size;) {
    cut = cut * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(size - at, 1 + (cut >> 16) % 300);
    const bool framed =
        framer.Feed(data + at, n, [&](const NetMessageHeader& h, const uint8_t* body, size_t length) {
          Check(length <= kNetMaxBody && length + kNetHeaderSize == h.totalLength);
          messages.push_back({h, {body, body + length}});
        });
    if (!framed) break;
    at += n;
  }

  std::set<std::string> received;
  size_t next = 0;
  StreamTiming pump(messages, next);
  while (next < messages.size()) {
    const Message& m = messages[next++];
    CNetClient::Dispatch(m.header, m.body.data(), m.body.size());
    NetFileHeader offer;
    if (!TakeNetFileHeader(&offer)) continue;
    Check(offer.marker > 0);
    std::string added;
    NetRecvHooks hooks;
    hooks.added = [&added](const std::string& name) { added = name; };
    hooks.inUse = [](const std::string& cePath) { return cePath.find("inuse") != std::string::npos; };
    NetFileReception reception(offer, hooks, pump, kFolder);
    if (!reception.Begin()) continue;
    reception.Run();
    Check(g_netRecvRunning == 0);
    if (added.empty()) continue;
    const auto name = NetFileHeaderName(offer);
    Check(name && *name == added && added.find('\\') == std::string::npos && added.find('/') == std::string::npos);
    std::error_code sizeError;
    Check(std::filesystem::file_size(plat::HostPath(reception.TargetPath()), sizeError) == offer.size && !sizeError);
    received.insert(plat::HostPath(reception.TargetPath()).substr(plat::HostPath(kFolder).size() + 1));
  }
  Check(FolderNames() == received);
  ResetLink();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || !fuzzfile::Ready()) return 0;
  const uint8_t* file = data + 1;
  const size_t length = size - 1;
  switch (data[0] % kReaders) {
    case kNetStream: ReadNetStream(file, length); break;
    case kProgramText: {
      const std::string_view bytes(reinterpret_cast<const char*>(file), length);
      const LineEnd eol = DetectLineEnd(bytes);
      const std::u16string text = DecodeProgramText(bytes, eol);
      std::string back;
      Check(EncodeProgramText(text, eol, &back) && back == bytes);
      break;
    }
    case kLogFile: {
      const std::vector<uint8_t> bytes(file, file + length);
      std::vector<LogFileRecord> records;
      if (!ParseLogFile(bytes, &records)) break;
      Check(records.size() <= kLogMaxRecords);
      LogFileRecord more;
      more.name = "新程序.nc";
      more.code = 7;
      std::vector<LogFileRecord> after;
      Check(ParseLogFile(AppendLogRecord(bytes, more), &after) &&
            after.size() == std::min(records.size() + 1, kLogMaxRecords) && after.back().name == more.name);
      break;
    }
    case kViewColors: {
      plat::CreateDirectories("\\硬盘2");
      if (!fuzzfile::Write(GetViewColorPath(), file, length)) break;
      LoadViewColors();
      const COLORREF read[3] = {g_viewColors.background, g_viewColors.path, g_viewColors.text};
      if (!SaveViewColors()) break;
      SetDefaultViewColors();
      LoadViewColors();
      Check(g_viewColors.background == read[0] && g_viewColors.path == read[1] && g_viewColors.text == read[2]);
      break;
    }
  }
  return 0;
}

// Valid inputs of every reader: a host sending files, programs with Chinese
// comments in GBK, a log file with events, the colours.
std::vector<FuzzCase> FuzzSeeds() {
  using fuzzcase::Bytes;
  using fuzzcase::Selected;
  std::vector<FuzzCase> seeds;

  auto stream = [](std::initializer_list<std::vector<uint8_t>> messages) {
    std::vector<uint8_t> s;
    for (const auto& m : messages) s.insert(s.end(), m.begin(), m.end());
    return s;
  };
  auto offer = [](const std::string& utf8Name, uint32_t fileSize, int32_t marker = 1) {
    NetFileHeader h;
    h.marker = marker;
    const std::string ansi = plat::Utf8ToAnsi(utf8Name);
    std::memcpy(h.name, ansi.data(), std::min(ansi.size(), sizeof h.name - 1));
    h.size = fileSize;
    return BuildNetMessage(NET_TYPE_FILE, NET_SUB_FILE_HEADER, EncodeNetFileHeader(h));
  };
  const std::vector<uint8_t> part(1000, 'G');
  const std::vector<uint8_t> end = BuildNetMessage(NET_TYPE_FILE, NET_SUB_FILE_END);
  seeds.push_back(Selected(
      "host sends two programs", kNetStream,
      stream({BuildNetMessage(NET_TYPE_LOGIN_ACK, 0), offer("零件.nc", 1000),
              BuildNetMessage(NET_TYPE_FILE, NET_SUB_FILE_DATA, part), end, offer("b.nc", 3),
              BuildNetMessage(NET_TYPE_FILE, NET_SUB_FILE_DATA, {'G', '0', '\n'}),
              BuildNetMessage(NET_TYPE_FILE, NET_SUB_FILE_SIGNAL), end, BuildNetMessage(NET_TYPE_LOGOUT, 0)})));
  seeds.push_back(
      Selected("host sends less than it offered", kNetStream,
               stream({offer("short.nc", 2000), BuildNetMessage(NET_TYPE_FILE, NET_SUB_FILE_DATA, part), end})));
  // A data packet with no body at all (the reception copies nothing).
  seeds.push_back(Selected("host sends an empty data packet", kNetStream,
                           stream({offer("empty.nc", 3), BuildNetMessage(NET_TYPE_FILE, NET_SUB_FILE_DATA),
                                   BuildNetMessage(NET_TYPE_FILE, NET_SUB_FILE_DATA, {'G', '0', '\n'}), end})));
  seeds.push_back(
      Selected("host offers names that are refused", kNetStream,
               stream({offer("..\\up.nc", 1), offer("a/b.nc", 1), offer("inuse.nc", 1), offer("x.nc", 1, 0),
                       BuildNetMessage(NET_TYPE_FILE, NET_SUB_FILE_DATA, {'x'}), end})));
  std::vector<uint8_t> garbage = BuildNetMessage(NET_TYPE_STATUS, 0, std::vector<uint8_t>(40, 0xA5));
  garbage[12] = 0xFF;  // a length beyond any body: the stream is lost
  seeds.push_back(Selected("a stream that is lost", kNetStream, garbage));

  const std::string gbk = plat::Utf8ToAnsi(
      "%\r\n(雕刻 文字 程序)\r\nG90G17G21\r\nT1M6 (平底刀 3.175)\r\nG0X0Y0Z5\r\nG1X10Y10Z-1F500 (下刀)\r\nM30\r\n");
  seeds.push_back(Selected("program in GBK, CR LF", kProgramText, Bytes(gbk)));
  std::string lf = gbk;
  lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
  seeds.push_back(Selected("program in GBK, LF", kProgramText, Bytes(lf)));
  seeds.push_back(Selected("program with stray bytes", kProgramText,
                           Bytes(std::string("G0X1\r\nG1\rY2\nZ\0-1\r\n(\x81)\xFF\xA1", 23))));

  std::vector<uint8_t> log;
  for (int i = 0; i < 3; ++i) {
    LogFileRecord r;
    r.name = i == 1 ? " " : "雕刻" + std::to_string(i) + ".nc";
    r.line = 10 * i;
    r.code = 100 + i;
    r.year = 2026;
    r.month = 12;
    r.day = 17;
    r.hour = i;
    log = AppendLogRecord(log, r);
  }
  seeds.push_back(Selected("Log.ini", kLogFile, log));

  std::vector<uint8_t> colours(12, 0);
  const uint32_t values[3] = {0x999999, 0xFF0000, 0x0000FF};
  std::memcpy(colours.data(), values, sizeof values);
  seeds.push_back(Selected("ViewColor.ini", kViewColors, colours));
  seeds.push_back(Selected("ViewColor.ini short", kViewColors, {colours.begin(), colours.begin() + 6}));
  return seeds;
}
