/*
 * Reads and writes two binary record files that end in a CRC trailer. Both readers go through
 * ReadPayload, which checks the file and strips the trailer, and then copy whole records as memory
 * images. The whole-file writers leave the trailer to WriteFileWithCrc, while CBreakFileWriter
 * builds its own: Create resets the running CRC, Add buffers records, Flush passes the same bytes
 * to the CRC and the work file, and Commit appends the trailer.
 */
#include "interp/progrecords.h"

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
  // The trailer ends in '8', '8', 0, so the marks sit third and second from the end. The size test
  // comes first because the indexes would wrap on a shorter file.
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
  // The count byte comes before the entries. A payload of 100 bytes has room for 99 / 48 = 2
  // entries, so a stored count of 5 yields 2.
  size_t fit = (d.size() - 1) / sizeof(ToolIndexEntry);
  size_t n = *storedCount > 0 ? static_cast<size_t>(*storedCount) : 0;
  if (n > kMaxToolEntries) n = kMaxToolEntries;
  if (n > fit) n = fit;
  entries->resize(n);
  for (size_t i = 0; i < n; ++i) {
    // Entries start at offset 1, unaligned, hence the byte copy. The last text byte is then forced
    // to NUL, since the file may hold 40 characters without one.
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
  // Must come before m_target is set, because Discard clears it.
  Discard();
  m_target = cePath;
  m_count = 0;
  m_crc = 0xFFFFFFFFu;
  return m_file.Open(cePath);
}

void CBreakFileWriter::Add(const BreakpointRecord& record) {
  ++m_count;
  if (!m_file.IsOpen()) return;
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  m_buffer.insert(m_buffer.end(), p, p + sizeof record);
  if (m_buffer.size() >= 64 * sizeof record) Flush();
}

bool CBreakFileWriter::Flush() {
  if (!m_file.IsOpen()) return false;
  static const CCrc32 crc;
  crc.Update(m_buffer.data(), m_buffer.size(), m_crc);
  const bool ok = m_file.Write(m_buffer.data(), m_buffer.size());
  m_buffer.clear();
  return ok;
}

bool CBreakFileWriter::Commit() {
  // An empty target means nothing is pending, so a second Commit returns here instead of deleting
  // the index just put in place.
  if (m_target.empty()) return false;
  // Without records there is no index (a trailer alone would read as damaged).
  bool ok = m_file.IsOpen() && m_count > 0 && Flush();
  if (ok) {
    // The running CRC starts at all ones and is inverted once here, then stored low byte first.
    const uint32_t c = ~m_crc;
    const uint8_t trailer[kCrcTrailerSize] = {static_cast<uint8_t>(c),
                                              static_cast<uint8_t>(c >> 8),
                                              static_cast<uint8_t>(c >> 16),
                                              static_cast<uint8_t>(c >> 24),
                                              '8',
                                              '8',
                                              0};
    ok = m_file.Write(trailer, sizeof trailer) && m_file.Commit();
  }
  m_file.Discard();
  if (!ok) plat::DeleteFile(m_target);
  m_target.clear();
  m_buffer.clear();
  return ok;
}

void CBreakFileWriter::Discard() {
  m_file.Discard();
  m_target.clear();
  m_buffer.clear();
}

BreakpointRecord InitialBreakpointRecord(float defaultSpindle_rpm, float defaultFeed_mm_min) {
  BreakpointRecord r{};
  r.tool = -1;
  r.plane = 23;
  r.wcs = 54;
  r.s = defaultSpindle_rpm;
  r.f = defaultFeed_mm_min;
  return r;
}
