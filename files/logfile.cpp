/*
 * Turns log events into fixed 236-byte records and keeps them as a ring inside one byte image.
 * AppendLogRecord takes the old image, adds or overwrites a record through EncodeLogRecord and
 * seals the result with a fresh trailer; ParseLogFile checks such an image and hands its records
 * back through DecodeLogRecord, oldest first. Both sides rely on one rule: the header holds the
 * byte offset of the oldest record, which is 4 until the ring is full.
 */
#include "files/logfile.h"

#include <cstring>

#include "common/crc32.h"
#include "platform/system/codepage.h"

namespace {

// Least significant byte first whatever the machine: 47,204 (0xB864) is stored as 64 B8 00 00.
// Negative values come back unchanged through GetInt.
void PutInt(uint8_t* p, int value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int GetInt(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int>(v);
}

constexpr size_t kNumbersAt = 2 * kLogNameUnits;  // 200

// Record k of the file lies at 4 + 236 k.
size_t RecordOffset(size_t k) { return kLogHeaderSize + k * kLogRecordSize; }

}  // namespace

std::vector<uint8_t> EncodeLogRecord(const LogFileRecord& r) {
  std::vector<uint8_t> out(kLogRecordSize, 0);
  std::u16string name = plat::Utf8ToUtf16(r.name.empty() ? std::string(" ") : r.name);
  if (name.size() > kLogNameUnits - 1) {
    name.resize(kLogNameUnits - 1);
    // Never keep half of a surrogate pair.
    if (name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
  }
  for (size_t i = 0; i < name.size(); ++i) {
    out[2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  // This order is the file format: DecodeLogRecord lists the fields the same way. Nine numbers of
  // 4 bytes fill bytes 200..235, exactly the rest of the record.
  const int numbers[9] = {r.line, r.code, r.year, r.month, r.day, r.hour, r.minute, r.second, r.errorLine};
  for (int i = 0; i < 9; ++i) PutInt(out.data() + kNumbersAt + 4 * i, numbers[i]);
  return out;
}

LogFileRecord DecodeLogRecord(const uint8_t* bytes) {
  LogFileRecord r;
  std::u16string name;
  for (size_t i = 0; i < kLogNameUnits; ++i) {
    const char16_t unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (unit == 0) break;
    name.push_back(unit);
  }
  r.name = plat::Utf16ToUtf8(name);
  int* numbers[9] = {&r.line, &r.code, &r.year, &r.month, &r.day, &r.hour, &r.minute, &r.second, &r.errorLine};
  for (int i = 0; i < 9; ++i) *numbers[i] = GetInt(bytes + kNumbersAt + 4 * i);
  return r;
}

bool ParseLogFile(const std::vector<uint8_t>& file, std::vector<LogFileRecord>* oldestFirst) {
  if (oldestFirst) oldestFirst->clear();
  const size_t size = file.size();
  if (size < kLogHeaderSize + kCrcTrailerSize) return false;
  const size_t dataLength = size - kCrcTrailerSize;
  if ((dataLength - kLogHeaderSize) % kLogRecordSize != 0) return false;
  const size_t count = (dataLength - kLogHeaderSize) / kLogRecordSize;
  if (count > kLogMaxRecords) return false;

  const uint8_t* trailer = file.data() + dataLength;
  const auto stored = static_cast<uint32_t>(GetInt(trailer));
  if (trailer[4] != '8' || trailer[5] != '8' || trailer[6] != 0) return false;
  if (stored == 0 || CCrc32::Of(file.data(), dataLength) != stored) return false;

  const int header = GetInt(file.data());
  // The test against 4 comes first because the subtraction is unsigned: a smaller header would
  // wrap to a huge offset.
  if (header < static_cast<int>(kLogHeaderSize) || (header - kLogHeaderSize) % kLogRecordSize != 0) return false;
  const size_t first = (header - kLogHeaderSize) / kLogRecordSize;
  // A log without records passes only with header 4.
  if (first >= count && !(count == 0 && first == 0)) return false;

  if (oldestFirst) {
    oldestFirst->reserve(count);
    // In a full file with header 476 the oldest is record 2, so the order is 2..199, then 0 and 1.
    // With no records the loop body, and so the modulo by zero, never runs.
    for (size_t i = 0; i < count; ++i)
      oldestFirst->push_back(DecodeLogRecord(file.data() + RecordOffset((first + i) % count)));
  }
  return true;
}

std::vector<uint8_t> AppendLogRecord(const std::vector<uint8_t>& file, const LogFileRecord& record) {
  // The data part of the old file (without its trailer), or a new header.
  std::vector<uint8_t> data;
  if (file.size() >= kLogHeaderSize + kCrcTrailerSize)
    data.assign(file.begin(), file.end() - kCrcTrailerSize);
  else
    data.assign(kLogHeaderSize, 0);
  const std::vector<uint8_t> bytes = EncodeLogRecord(record);

  if (data.size() < kLogFullDataLength) {
    PutInt(data.data(), static_cast<int>(kLogHeaderSize));
    data.insert(data.end(), bytes.begin(), bytes.end());
  } else {
    // Full: overwrite the oldest record and name the one after it; past the
    // last record the header wraps to the first, so that it always names a
    // record of the file.
    size_t next = static_cast<size_t>(GetInt(data.data()));
    if (next >= kLogFullDataLength) next = kLogHeaderSize;
    std::memcpy(data.data() + next, bytes.data(), kLogRecordSize);
    next += kLogRecordSize;
    // Record 199 starts at 46,968; after it next is 47,204, the end of the data, so the header
    // returns to 4.
    if (next >= kLogFullDataLength) next = kLogHeaderSize;
    PutInt(data.data(), static_cast<int>(next));
  }
  const std::vector<uint8_t> trailer = MakeCrcTrailer(data.data(), data.size());
  data.insert(data.end(), trailer.begin(), trailer.end());
  return data;
}
