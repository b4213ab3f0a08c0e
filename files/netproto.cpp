/*
 * Turns messages for the host link into bytes and cuts the incoming byte stream back into
 * messages. The builders fill zeroed bodies of fixed size at fixed offsets, and BuildNetMessage
 * puts a header in front of a body. NetFramer keeps its place between calls to Feed, moving from
 * header to body or to skipping, and hands each whole message to the handler.
 */
#include "files/netproto.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "platform/system/codepage.h"

namespace {

// Shifting byte by byte gives the same wire order on any processor and needs no alignment: 0xA5C0
// is written as C0 A5 00 00.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutFloat(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(p, v);
}

}  // namespace

void EncodeNetHeader(const NetMessageHeader& h, uint8_t* out) {
  Put32(out, h.value);
  Put32(out + 4, h.type);
  Put32(out + 8, h.subType);
  Put32(out + 12, h.totalLength);
  Put32(out + 16, h.magic);
}

NetMessageHeader DecodeNetHeader(const uint8_t* in) {
  return {Get32(in), Get32(in + 4), Get32(in + 8), Get32(in + 12), Get32(in + 16)};
}

std::vector<uint8_t> BuildNetMessage(uint32_t type, uint32_t subType, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> m(kNetHeaderSize + body.size());
  NetMessageHeader h;
  h.type = type;
  h.subType = subType;
  // The total counts the header too: a 4-byte body gives 24.
  h.totalLength = uint32_t(m.size());
  EncodeNetHeader(h, m.data());
  std::copy(body.begin(), body.end(), m.begin() + kNetHeaderSize);
  return m;
}

void NetFramer::Reset() {
  m_headFill = 0;
  m_inBody = false;
  m_bodyLength = m_bodyFill = 0;
  m_skip = 0;
}

// Each pass uses up what the current state can take. A 24-byte message read as 10 and 14 bytes
// leaves 10 in m_head; the next call adds 10 to finish the header, then takes 4 as the body. The
// body pointer is good only during the handler call, because the next message reuses the buffer.
bool NetFramer::Feed(const uint8_t* data, size_t n, const Handler& handler) {
  size_t pos = 0;
  while (pos < n) {
    if (m_skip) {
      const size_t take = std::min(m_skip, n - pos);
      m_skip -= take;
      pos += take;
      continue;
    }
    if (!m_inBody) {
      size_t take = std::min(kNetHeaderSize - m_headFill, n - pos);
      std::memcpy(m_head + m_headFill, data + pos, take);
      m_headFill += take;
      pos += take;
      if (m_headFill < kNetHeaderSize) break;
      m_headFill = 0;
      m_header = DecodeNetHeader(m_head);
      // Checked before the subtraction below, which would wrap to a huge length for a total under
      // 20.
      if (m_header.totalLength < kNetHeaderSize) {
        Reset();
        return false;
      }
      if (const size_t body = m_header.totalLength - kNetHeaderSize; body > kNetMaxBody) {
        // No message the device acts on is that long: passed over unread.
        if (m_header.magic != NET_MAGIC || body > kNetMaxSkippedBody) {
          Reset();
          return false;
        }
        m_skip = body;
        continue;
      }
      m_bodyLength = m_header.totalLength - kNetHeaderSize;
      m_bodyFill = 0;
      // The buffer only grows, so its size may exceed the message; m_bodyLength is the real
      // length.
      if (m_body.size() < m_bodyLength) m_body.resize(m_bodyLength);
      m_inBody = true;
    }
    size_t take = std::min(m_bodyLength - m_bodyFill, n - pos);
    // A message without a body gets here with take 0, perhaps with no buffer allocated yet, and is
    // still handed over in this same pass.
    if (take) std::memcpy(m_body.data() + m_bodyFill, data + pos, take);
    m_bodyFill += take;
    pos += take;
    if (m_bodyFill < m_bodyLength) break;
    m_inBody = false;
    handler(m_header, m_body.data(), m_bodyLength);
  }
  return true;
}

// The caller must supply all 264 bytes: 4 for the marker, 256 for the name, 4 for the size.
NetFileHeader DecodeNetFileHeader(const uint8_t* in) {
  NetFileHeader h;
  h.marker = int32_t(Get32(in));
  std::memcpy(h.name, in + 4, sizeof h.name);
  h.size = Get32(in + 260);
  return h;
}

std::vector<uint8_t> EncodeNetFileHeader(const NetFileHeader& h) {
  std::vector<uint8_t> b(kNetFileHeaderSize, 0);
  Put32(b.data(), uint32_t(h.marker));
  std::memcpy(b.data() + 4, h.name, sizeof h.name);
  Put32(b.data() + 260, h.size);
  return b;
}

std::optional<std::string> NetFileHeaderName(const NetFileHeader& h) {
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(h.name, 0, sizeof h.name));
  // The search stops at 256 bytes, so an unterminated name is never read past its field. A NUL in
  // the first byte gives an empty string, not nullopt.
  if (!end) return std::nullopt;
  return plat::AnsiToUtf8(std::string(reinterpret_cast<const char*>(h.name), size_t(end - h.name)));
}

std::vector<uint8_t> BuildMachineInfoBody(const std::string& machineName) {
  std::vector<uint8_t> b(kNetMachineBodySize, 0);
  Put32(b.data(), uint32_t(kNetMachineBodySize));
  std::u16string wide = plat::Utf8ToUtf16(machineName);
  // The last character lands at 12 + 130 = 142, so the final byte of the 144 stays zero.
  for (size_t i = 0; i < wide.size() && i < 131; ++i) b[12 + i] = uint8_t(wide[i] & 0xFF);
  return b;
}

std::vector<uint8_t> BuildStatusBody(int32_t machineNo, const NetStatusRecord& r) {
  std::vector<uint8_t> b(kNetStatusBodySize, 0);
  Put32(b.data(), uint32_t(kNetStatusBodySize));
  Put32(b.data() + 4, uint32_t(machineNo));
  Put32(b.data() + 8, uint32_t(kNetStatusBodySize));
  uint8_t* rec = b.data() + 12;
  Put32(rec, r.textKind);
  Put32(rec + 4, r.valueKind);
  Put32(rec + 8, r.runState);
  Put32(rec + 12, uint32_t(r.eventCode));
  Put32(rec + 16, r.value);
  for (int i = 0; i < 3; ++i) {
    PutFloat(rec + 24 + 4 * i, r.work[i]);
    PutFloat(rec + 44 + 4 * i, r.machine[i]);
  }
  std::string text = CutAnsiText(r.text, kNetStatusTextSize - 1);
  // The text field starts at 12 + 64 = 76 and runs to the end at 176. With at most 99 bytes
  // copied, the zero fill supplies the NUL.
  std::memcpy(rec + 64, text.data(), text.size());
  return b;
}

std::string CutAnsiText(const std::string& ansi, size_t maxBytes) {
  // In GBK a byte from 0x81 on opens a two-byte character.
  size_t i = 0;
  while (i < ansi.size()) {
    size_t len = uint8_t(ansi[i]) >= 0x81 && i + 1 < ansi.size() ? 2 : 1;
    // Bytes 41 B0 A1 with a limit of 2 give just 41, since the pair would end at 3.
    if (i + len > maxBytes) break;
    i += len;
  }
  return ansi.substr(0, i);
}

bool IsDottedIPv4(const std::string& text) {
  in_addr a{};
  // inet_pton returns 1 only for a valid address; a host name or an empty text gives 0.
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}
