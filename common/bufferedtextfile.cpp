#include "common/bufferedtextfile.h"

#include <cstring>
#include <vector>

#include "platform/system/codepage.h"

CBufferedTextFile::CBufferedTextFile() { Reset(); }

void CBufferedTextFile::Reset() {
  std::memset(m_buffer, 0, sizeof m_buffer);
  m_fill = 0;
  m_pos = 0;
}

bool CBufferedTextFile::Open(std::string_view cePath, uint32_t flags, int* errorOut) {
  return CFile::Open(cePath, flags & ~static_cast<uint32_t>(typeText), errorOut);
}

void CBufferedTextFile::WriteLine(const char* text) {
  if (text) Write(text, static_cast<uint32_t>(std::strlen(text)));
  Write("\r\n", 2);
}

void CBufferedTextFile::WriteLine(const char16_t* text) {
  std::string bytes;
  for (const char16_t* p = text; p && *p; ++p) {
    bytes += static_cast<char>(*p & 0xFF);
    bytes += static_cast<char>(*p >> 8);
  }
  bytes.append("\r\0\n\0", 4);
  Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

template <typename Ch>
bool CBufferedTextFile::NextChar(Ch* c) {
  if (!PeekChar(c)) return false;
  ++m_pos;
  return true;
}

template <typename Ch>
bool CBufferedTextFile::PeekChar(Ch* c) {
  // The next block is read only when this one is used up; peeking at the
  // end of a block reads on too, so a line end split by the block boundary
  // counts the same as one inside a block.
  if (m_pos >= m_fill) {
    uint32_t n = Read(m_buffer, kBufferSize);
    m_fill = n / sizeof(Ch);  // an odd last byte of UTF-16 is ignored
    m_pos = 0;
    if (m_fill == 0) return false;
  }
  if constexpr (sizeof(Ch) == 1)
    *c = static_cast<Ch>(m_buffer[m_pos]);
  else
    *c = static_cast<Ch>(m_buffer[2 * m_pos] | (m_buffer[2 * m_pos + 1] << 8));
  return true;
}

template <typename Ch>
Ch* CBufferedTextFile::ReadLineT(Ch* buffer, uint32_t maxCount, bool crEnds) {
  if (maxCount == 0) return nullptr;
  uint32_t n = 0;
  bool ended = false;
  Ch c{};
  while (n + 1 < maxCount && NextChar(&c)) {
    if (c == Ch('\n') || (crEnds && c == Ch('\r'))) {
      ended = true;
      break;
    }
    buffer[n++] = c;
  }
  if (ended) {
    // A LF right behind the line end belongs to it.
    Ch next{};
    if (PeekChar(&next) && next == Ch('\n')) ++m_pos;
    if (n + 1 < maxCount) buffer[n++] = Ch('\n');
  }
  buffer[n] = Ch(0);
  return n > 0 ? buffer : nullptr;
}

char* CBufferedTextFile::ReadLine(char* buffer, uint32_t maxCount) { return ReadLineT(buffer, maxCount, false); }

char16_t* CBufferedTextFile::ReadLine(char16_t* buffer, uint32_t maxCount) {
  return ReadLineT(buffer, maxCount, true);
}

template <typename Ch>
Ch* CBufferedTextFile::ReadToSemicolonT(Ch* buffer, uint32_t maxCount) {
  if (maxCount == 0) return nullptr;
  uint32_t n = 0;
  Ch c{};
  while (n + 1 < maxCount && NextChar(&c)) {
    if (c == Ch(';')) {
      // The statement end is stored whole even at the edge of the buffer;
      // callers size their buffers for these two extra characters.
      buffer[n++] = Ch(';');
      buffer[n++] = Ch('\r');
      buffer[n++] = Ch('\n');
      break;
    }
    buffer[n++] = c;
  }
  buffer[n] = Ch(0);
  return n > 0 ? buffer : nullptr;
}

char* CBufferedTextFile::ReadToSemicolon(char* buffer, uint32_t maxCount) {
  return ReadToSemicolonT(buffer, maxCount);
}

char16_t* CBufferedTextFile::ReadToSemicolon(char16_t* buffer, uint32_t maxCount) {
  return ReadToSemicolonT(buffer, maxCount);
}

namespace {

// A line or a statement read into the reader's buffer of the file's kind
// (`read` takes a char16_t or a char buffer and its room) and given back as
// UTF-8. The buffer is the reader's own, made once: only the characters up
// to the end mark that `read` puts are converted.
template <class Read>
bool ReadAsUtf8(std::string& out, bool unicode, std::vector<char16_t>& wide, std::vector<char>& narrow, Read read) {
  if (unicode) {
    if (wide.empty()) wide.resize(10004 / 2);
    if (!read(wide.data(), 5000)) return false;
    out = plat::Utf16ToUtf8(wide.data());
  } else {
    if (narrow.empty()) narrow.resize(10004);
    if (!read(narrow.data(), 10000)) return false;
    out = plat::AnsiToUtf8(narrow.data());
  }
  return true;
}

}  // namespace

bool CBufferedTextFile::ReadString(std::string& out, bool unicode) {
  return ReadAsUtf8(out, unicode, m_wideLine, m_narrowLine,
                    [this](auto* buffer, uint32_t room) { return ReadLine(buffer, room) != nullptr; });
}

bool CBufferedTextFile::ReadStatement(std::string& out, bool unicode) {
  return ReadAsUtf8(out, unicode, m_wideLine, m_narrowLine,
                    [this](auto* buffer, uint32_t room) { return ReadToSemicolon(buffer, room) != nullptr; });
}
