/*
 * Loads and saves the tool's settings, and writes and checks parameter backups, each held whole in
 * memory as a byte vector. Loading goes through ReadHostFile with a size cap and then takes fixed
 * offsets with GetI32; saving builds the bytes with PutU32 and hands them to the platform's atomic
 * write. Settings are read leniently, a bad index or path falling back to 0 or empty, whereas a
 * backup is refused whole at its first inconsistency.
 */
#include "servotool/servofiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/system/files.h"

namespace {

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The offset is unchecked, so callers test the size first. Assembling in uint32_t keeps the top
// byte's shift by 24 well defined; FF FF FF FF comes out as -1.
int32_t GetI32(const std::vector<uint8_t>& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{in[at + i]} << (8 * i);
  return static_cast<int32_t>(v);
}

int32_t IndexOrZero(int32_t v, int32_t choices) { return (v >= 0 && v < choices) ? v : 0; }

}  // namespace

bool ReadHostFile(const std::string& hostPath, std::vector<uint8_t>* data, size_t maxBytes) {
  // Opened at the end so that tellg gives the size, which is checked before any memory is taken.
  std::ifstream f(hostPath, std::ios::binary | std::ios::ate);
  if (!f) return false;
  std::streamoff size = f.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > maxBytes) return false;
  data->resize(static_cast<size_t>(size));
  f.seekg(0);
  // An empty file counts as read, so callers must still test the size before using offsets.
  return size == 0 || static_cast<bool>(f.read(reinterpret_cast<char*>(data->data()), size));
}

std::optional<ServoSettings> LoadServoSettings(const std::string& hostPath) {
  std::vector<uint8_t> d;
  if (!ReadHostFile(hostPath, &d, 12 + 2 + ServoSettings::kMaxPathBytes) || d.size() < 12) return std::nullopt;
  ServoSettings s;
  // The port list differs from machine to machine; the page bounds the port
  // index against the ports it finds.
  s.portIndex = std::max(GetI32(d, 0), 0);
  s.baudIndex = IndexOrZero(GetI32(d, 4), ServoSettings::kBaudChoices);
  s.stationIndex = IndexOrZero(GetI32(d, 8), ServoSettings::kStationChoices);
  if (d.size() >= 14) {
    size_t len = d[12] | (d[13] << 8);
    // The length must account for exactly the bytes left: 6 is accepted only in a file of 20.
    // Otherwise the path stays empty and the indexes still count.
    if (len <= ServoSettings::kMaxPathBytes && d.size() == 14 + len && std::memchr(d.data() + 14, 0, len) == nullptr)
      s.portPath.assign(reinterpret_cast<const char*>(d.data() + 14), len);
  }
  return s;
}

bool SaveServoSettings(const std::string& hostPath, const ServoSettings& s) {
  std::vector<uint8_t> d;
  PutU32(&d, static_cast<uint32_t>(s.portIndex));
  PutU32(&d, static_cast<uint32_t>(s.baudIndex));
  PutU32(&d, static_cast<uint32_t>(s.stationIndex));
  // An empty or overlong path is left out together with its length, giving the 12-byte form that
  // LoadServoSettings also accepts.
  if (!s.portPath.empty() && s.portPath.size() <= ServoSettings::kMaxPathBytes) {
    d.push_back(static_cast<uint8_t>(s.portPath.size()));
    d.push_back(static_cast<uint8_t>(s.portPath.size() >> 8));
    d.insert(d.end(), s.portPath.begin(), s.portPath.end());
  }
  return plat::WriteHostFileAtomic(hostPath, d.data(), d.size());
}

std::vector<uint8_t> BuildParamBackup(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> d;
  d.reserve(values.size() * 4 + 10);
  // The size counts its own field too: 3 values give 4 + 4 + 12 + 2 = 22.
  PutU32(&d, static_cast<uint32_t>(values.size() * 4 + 10));
  PutU32(&d, static_cast<uint32_t>(values.size()));
  for (uint16_t v : values) PutU32(&d, v);
  d.push_back(kBackupEndMark & 0xFF);
  d.push_back(kBackupEndMark >> 8);
  return d;
}

bool WriteParamBackup(const std::string& hostPath, const std::vector<uint16_t>& values) {
  std::vector<uint8_t> d = BuildParamBackup(values);
  return plat::WriteHostFileAtomic(hostPath, d.data(), d.size());
}

std::optional<std::vector<int32_t>> ReadParamBackup(const std::string& hostPath, int expectedCount,
                                                    std::string* fault) {
  auto refuse = [fault](std::string why) -> std::optional<std::vector<int32_t>> {
    if (fault) *fault = std::move(why);
    return std::nullopt;
  };
  if (expectedCount < 0) return refuse("no table");
  std::vector<uint8_t> d;
  // Computed in 64 bits, since a large count times 4 would overflow an int.
  const int64_t length = static_cast<int64_t>(expectedCount) * 4 + 10;
  if (!ReadHostFile(hostPath, &d, static_cast<size_t>(length))) {
    // A longer file is told as such rather than as unreadable.
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(hostPath, ec);
    if (!ec && bytes > static_cast<uintmax_t>(length))
      return refuse(std::to_string(bytes) + " bytes, more than a backup of " + std::to_string(expectedCount) +
                    " values has");
    return refuse("cannot be read");
  }
  const int64_t size = static_cast<int64_t>(d.size());
  // Ten bytes cover both header fields and the end mark, so the reads before the full length check
  // stay in bounds.
  if (size < 10) return refuse(std::to_string(size) + " bytes, too short for a backup");
  if (GetI32(d, 0) != size)
    return refuse("its size field says " + std::to_string(GetI32(d, 0)) + " bytes, the file has " +
                  std::to_string(size));
  const int32_t n = GetI32(d, 4);
  if (n != expectedCount)
    return refuse(std::to_string(n) + " values, the table has " + std::to_string(expectedCount));
  // From here on n is the expected count and the file holds all n values, which the loop relies
  // on.
  if (size != length) return refuse(std::to_string(size) + " bytes, not those of " + std::to_string(n) + " values");
  if ((d[d.size() - 2] | (d[d.size() - 1] << 8)) != kBackupEndMark) return refuse("no end mark");
  std::vector<int32_t> values(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    int32_t v = GetI32(d, 8 + 4 * static_cast<size_t>(i));
    if (v < 0 || v > 0xFFFF)
      return refuse("register " + std::to_string(i) + ": " + std::to_string(v) + " is no 16-bit value");
    values[static_cast<size_t>(i)] = v;
  }
  return values;
}
