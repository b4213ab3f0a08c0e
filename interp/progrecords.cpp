#include "interp/progrecords.h"

#include <cstring>

#include "common/crc32.h"
#include "platform/system/files.h"

namespace {

// The payload of a trailed file, or false when it is missing or damaged
// (a damaged file is deleted and counts as missing).
bool ReadPayload(const std::string& cePath, std::vector<uint8_t>* d) {
  if (!VerifyFileCrc(cePath)) {
    plat::DeleteFile(cePath);
    return false;
  }
  if (!plat::ReadWholeFile(cePath, d)) return false;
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
