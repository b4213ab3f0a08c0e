/*
 * Serves reads and seeks on the program file from one buffer, keeping a logical position apart
 * from the file's own. The buffered window starts at m_pos - m_bufAt and is m_bufLen bytes long;
 * the underlying file stands at its end, so a refill continues without a seek. The protection gate
 * reads through the same path and leaves the position where the program proper begins.
 */
#include "interp/engfile.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "interp/readersizes.h"

namespace {
constexpr size_t kBufferSize = ReaderSize(64 * 1024, 37);
}

bool CEngFile::Open(std::string_view cePath) {
  Close();
  if (!m_file.Open(cePath, plat::CFile::modeRead | plat::CFile::shareDenyNone | plat::CFile::typeBinary))
    return false;
  m_size = m_file.GetLength();
  // A negative length counts as a failed open, since Remaining and Fits build on m_size.
  if (m_size < 0) {
    m_file.Close();
    m_size = 0;
    return false;
  }
  m_buf.resize(kBufferSize);
  return true;
}

void CEngFile::Close() {
  m_file.Close();
  m_size = m_pos = 0;
  m_bufAt = m_bufLen = 0;
  m_buf.clear();
  m_buf.shrink_to_fit();
}

bool CEngFile::Fill() {
  m_bufAt = 0;
  m_bufLen = m_file.Read(m_buf.data(), static_cast<uint32_t>(m_buf.size()));
  return m_bufLen > 0;
}

size_t CEngFile::ReadSome(void* out, size_t count) {
  if (!IsOpen()) return 0;
  auto* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  // Each pass drains the buffer, reads directly or refills. With 10 bytes buffered and 30 wanted,
  // 10 are copied, the buffer is refilled and the other 20 follow.
  while (done < count) {
    if (m_bufAt < m_bufLen) {
      const size_t n = std::min(count - done, m_bufLen - m_bufAt);
      std::memcpy(dst + done, m_buf.data() + m_bufAt, n);
      m_bufAt += n;
      done += n;
    } else if (count - done >= m_buf.size()) {
      // Large reads go straight to the caller's buffer.
      m_bufAt = m_bufLen = 0;
      // The cap of 1 GiB keeps the count within 32 bits; the loop fetches the rest.
      const size_t want = std::min<size_t>(count - done, size_t{1} << 30);
      const uint32_t n = m_file.Read(dst + done, static_cast<uint32_t>(want));
      if (n == 0) break;
      done += n;
    } else if (!Fill()) {
      break;
    }
  }
  m_pos += static_cast<int64_t>(done);
  return done;
}

bool CEngFile::Read(void* out, size_t count) { return ReadSome(out, count) == count; }

bool CEngFile::Skip(uint64_t count) {
  // Fits also guards the signed cast below: a count that passes cannot carry the position beyond
  // m_size.
  if (!IsOpen() || !Fits(count)) return false;
  return Seek(m_pos + static_cast<int64_t>(count));
}

bool CEngFile::Seek(int64_t offset) {
  if (!IsOpen() || offset < 0) return false;
  // Within the buffered window: move inside it.
  const int64_t windowStart = m_pos - static_cast<int64_t>(m_bufAt);
  const int64_t windowEnd = windowStart + static_cast<int64_t>(m_bufLen);
  // The window's end is included: a seek there leaves the buffer used up, and the next read goes
  // on from where the file already stands.
  if (offset >= windowStart && offset <= windowEnd) {
    m_bufAt = static_cast<size_t>(offset - windowStart);
    m_pos = offset;
    return true;
  }
  if (m_file.Seek(offset, plat::CFile::begin) != offset) return false;
  m_bufAt = m_bufLen = 0;
  m_pos = offset;
  return true;
}

int CEngFile::CheckProtection(const EngPassword& password) {
  if (!IsOpen()) return kEngErrOpen;
  uint8_t magic[eng::kProtectMagicSize];
  const size_t got = ReadSome(magic, sizeof magic);
  // A short read is an error only if the file reports a failure; otherwise the file is merely too
  // short to be protected.
  if (got < sizeof magic && m_file.ReadFailed()) return kEngErrRead;
  if (got < sizeof magic || std::memcmp(magic, eng::kProtectMagic, sizeof magic) != 0)
    return Seek(0) ? kEngNoError : kEngErrRead;
  uint8_t stored[8];
  if (!Read(stored, sizeof stored)) {
    OPENSSL_cleanse(stored, sizeof stored);
    return kEngErrRead;
  }
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  const bool same = CRYPTO_memcmp(stored, password.data(), sizeof stored) == 0;
  OPENSSL_cleanse(stored, sizeof stored);
  return same ? kEngNoError : kEngErrRead;
}
