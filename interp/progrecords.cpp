#include "interp/progrecords.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/crc32.h"
#include "platform/system/cefs.h"
#include "platform/system/files.h"

namespace {

// The payload of a trailed file, or false when it is missing or damaged
// (a damaged file is deleted and counts as missing).
bool ReadPayload(const std::string& cePath, std::vector<uint8_t>* d) {
  if (!VerifyFileCrc(cePath, d)) {
    plat::DeleteFile(cePath);
    return false;
  }
  if (d->empty() && !plat::FileExists(cePath)) return false;
  if (d->size() >= kCrcTrailerSize && (*d)[d->size() - 3] == '8' && (*d)[d->size() - 2] == '8')
    d->resize(d->size() - kCrcTrailerSize);
  return true;
}

}  // namespace

bool ReadToolIndexFile(const std::string& cePath, int* storedCount, std::vector<ToolIndexEntry>* entries) {
  std::vector<uint8_t> d;
  entries->clear();
  if (!ReadPayload(cePath, &d) || d.empty()) return false;
  *storedCount = static_cast<int8_t>(d[0]);
  size_t fit = (d.size() - 1) / sizeof(ToolIndexEntry);
  size_t n = *storedCount > 0 ? static_cast<size_t>(*storedCount) : 0;
  if (n > kMaxToolEntries) n = kMaxToolEntries;
  if (n > fit) n = fit;
  entries->resize(n);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(&(*entries)[i], d.data() + 1 + i * sizeof(ToolIndexEntry), sizeof(ToolIndexEntry));
    (*entries)[i].text[sizeof(ToolIndexEntry::text) - 1] = '\0';
  }
  return true;
}

bool WriteToolIndexFile(const std::string& cePath, const std::vector<ToolIndexEntry>& entries) {
  size_t n = entries.size() < kMaxToolEntries ? entries.size() : kMaxToolEntries;
  std::vector<uint8_t> d(1 + n * sizeof(ToolIndexEntry));
  d[0] = static_cast<uint8_t>(n);
  if (n) std::memcpy(d.data() + 1, entries.data(), n * sizeof(ToolIndexEntry));
  return WriteFileWithCrc(cePath, d);
}

bool ReadBreakFile(const std::string& cePath, std::vector<BreakpointRecord>* records) {
  std::vector<uint8_t> d;
  records->clear();
  if (!ReadPayload(cePath, &d)) return false;
  records->resize(d.size() / sizeof(BreakpointRecord));
  if (!records->empty()) std::memcpy(records->data(), d.data(), records->size() * sizeof(BreakpointRecord));
  return true;
}

bool WriteBreakFile(const std::string& cePath, const std::vector<BreakpointRecord>& records) {
  return WriteFileWithCrc(cePath, records.data(), records.size() * sizeof(BreakpointRecord));
}

CBreakFileWriter::~CBreakFileWriter() { Discard(); }

bool CBreakFileWriter::Create(const std::string& cePath) {
  Discard();
  m_target = cePath;
  m_failed = false;
  m_count = 0;
  m_crc = 0xFFFFFFFFu;
  m_buffer.clear();
  auto host = plat::MapCePath(cePath);
  if (!host) {
    m_failed = true;
    return false;
  }
  m_work = *host + ".scan";
  m_fd = ::open(m_work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_fd < 0) m_failed = true;
  return !m_failed;
}

void CBreakFileWriter::Add(const BreakpointRecord& record) {
  ++m_count;
  if (m_fd < 0) return;
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  m_buffer.insert(m_buffer.end(), p, p + sizeof record);
  if (m_buffer.size() >= 64 * sizeof record) Flush();
}

bool CBreakFileWriter::Flush() {
  if (m_fd < 0 || m_buffer.empty()) return m_fd >= 0;
  static const CCrc32 crc;
  crc.Update(m_buffer.data(), m_buffer.size(), m_crc);
  const uint8_t* p = m_buffer.data();
  size_t left = m_buffer.size();
  while (left > 0) {
    ssize_t n = ::write(m_fd, p, left);
    if (n <= 0) {
      m_failed = true;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  m_buffer.clear();
  return !m_failed;
}

bool CBreakFileWriter::Commit() {
  if (m_target.empty()) return false;
  // Without records there is no index (a trailer alone would read as damaged).
  bool ok = m_fd >= 0 && m_count > 0 && Flush();
  if (ok) {
    const uint32_t c = ~m_crc;
    const uint8_t trailer[kCrcTrailerSize] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                                              static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 24),
                                              '8', '8', 0};
    ok = ::write(m_fd, trailer, sizeof trailer) == static_cast<ssize_t>(sizeof trailer) && ::fsync(m_fd) == 0;
  }
  if (m_fd >= 0) ok = ::close(m_fd) == 0 && ok;
  m_fd = -1;
  auto host = plat::MapCePath(m_target);
  if (ok && host) ok = std::rename(m_work.c_str(), host->c_str()) == 0;
  if (!ok) {
    if (!m_work.empty()) ::unlink(m_work.c_str());
    plat::DeleteFile(m_target);
  }
  m_work.clear();
  m_target.clear();
  return ok;
}

void CBreakFileWriter::Discard() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_work.empty()) ::unlink(m_work.c_str());
  m_work.clear();
  m_target.clear();
  m_buffer.clear();
}

BreakpointRecord InitialBreakpointRecord(float defaultSpindle, float defaultFeed) {
  BreakpointRecord r{};
  r.tool = -1;
  r.plane = 23;
  r.wcs = 54;
  r.s = defaultSpindle;
  r.f = defaultFeed;
  return r;
}
