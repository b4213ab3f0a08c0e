#pragma once
// Wire format of the link to the factory host: the 20-byte message header,
// the reassembly of messages from the TCP byte stream, and the bodies the
// device sends. All integers are little-endian on the wire.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint32_t NET_MAGIC = 0xA5C0;
inline constexpr size_t kNetHeaderSize = 20;
inline constexpr size_t kNetMaxBody = 102400;         // no message the device acts on is longer
inline constexpr size_t kNetFileBlockSize = 1048576;  // the file is written in pieces up to this
inline constexpr size_t kNetFileBufferSize = kNetFileBlockSize + kNetMaxBody;
inline constexpr size_t kNetFileHeaderSize = 264;
inline constexpr size_t kNetMachineBodySize = 144;
inline constexpr size_t kNetStatusBodySize = 176;
inline constexpr size_t kNetStatusTextSize = 100;

inline constexpr uint32_t NET_TYPE_MACHINE = 0;
inline constexpr uint32_t NET_TYPE_LOGIN_ACK = 1;
inline constexpr uint32_t NET_TYPE_LOGOUT = 4;
inline constexpr uint32_t NET_TYPE_RECEIVE = 9;
inline constexpr uint32_t NET_TYPE_STATUS = 0x18;
inline constexpr uint32_t NET_TYPE_FILE = 0x26;
inline constexpr uint32_t NET_SUB_INFO = 5;
inline constexpr uint32_t NET_SUB_READY = 0x0D;
inline constexpr uint32_t NET_SUB_EXISTS = 0x45;
inline constexpr uint32_t NET_SUB_FILE_HEADER = 1;
inline constexpr uint32_t NET_SUB_FILE_DATA = 2;
inline constexpr uint32_t NET_SUB_FILE_END = 4;
inline constexpr uint32_t NET_SUB_FILE_SIGNAL = 0x80;

struct NetMessageHeader {
  uint32_t value = 0;
  uint32_t type = 0;
  uint32_t subType = 0;
  uint32_t totalLength = kNetHeaderSize;
  uint32_t magic = NET_MAGIC;
};

void EncodeNetHeader(const NetMessageHeader& h, uint8_t* out20);
NetMessageHeader DecodeNetHeader(const uint8_t* in20);
// A whole device message: header (value 0, the magic) and body.
std::vector<uint8_t> BuildNetMessage(uint32_t type, uint32_t subType, const std::vector<uint8_t>& body = {});

// Reassembles messages from the stream by each header's totalLength, however
// the bytes are split over reads. A header is taken where one is expected,
// with or without the magic. A message whose body is over kNetMaxBody is
// skipped and the link kept, when its header carries the magic and the body
// is at most kNetMaxSkippedBody: a garbage length of up to 4 GiB would
// swallow every later message while the link looks alive, so a larger one,
// or an oversized one without the magic, is taken as a lost stream.
inline constexpr size_t kNetMaxSkippedBody = 1u << 20;

class NetFramer {
 public:
  using Handler = std::function<void(const NetMessageHeader&, const uint8_t* body, size_t length)>;
  // False when a header cannot be framed (totalLength under 20, or a body
  // over kNetMaxBody that is not skipped): the stream is lost and the link
  // has to be dropped.
  bool Feed(const uint8_t* data, size_t n, const Handler& handler);
  void Reset();

 private:
  uint8_t m_head[kNetHeaderSize]{};
  size_t m_headFill = 0;
  NetMessageHeader m_header;
  bool m_inBody = false;
  size_t m_bodyLength = 0;
  size_t m_bodyFill = 0;
  size_t m_skip = 0;  // bytes of an oversized body still to pass over
  std::vector<uint8_t> m_body;
};

// The file announced by the host (264 bytes on the wire).
struct NetFileHeader {
  int32_t marker = 0;   // > 0: a new file waits for the receive dialog
  uint8_t name[256]{};  // ANSI code page, NUL-terminated
  uint32_t size = 0;
};
NetFileHeader DecodeNetFileHeader(const uint8_t* in264);
std::vector<uint8_t> EncodeNetFileHeader(const NetFileHeader& h);
// The name as UTF-8, or nothing when it has no NUL within its 256 bytes.
std::optional<std::string> NetFileHeaderName(const NetFileHeader& h);

// Machine information body: the name one byte per character, at most 131.
std::vector<uint8_t> BuildMachineInfoBody(const std::string& machineName);

// What one status report carries.
struct NetStatusRecord {
  uint32_t textKind = 1;   // 1 program path, 2 elapsed time
  uint32_t valueKind = 1;  // 1..4
  uint32_t runState = 0;
  int32_t eventCode = 0;
  uint32_t value = 0;
  float work[3]{};
  float machine[3]{};
  std::string text;  // already in the ANSI code page
};
std::vector<uint8_t> BuildStatusBody(int32_t machineNo, const NetStatusRecord& r);

// True for an address in dotted decimal form ("192.168.1.10"): the only form
// the link connects to (names are never resolved).
bool IsDottedIPv4(const std::string& text);

// Cuts an ANSI (GBK) text to at most maxBytes without splitting a character.
std::string CutAnsiText(const std::string& ansi, size_t maxBytes);
