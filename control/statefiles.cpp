#include "control/statefiles.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "common/crc32.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"

namespace {

// Reads a trailed file: false when missing, damaged (then deleted) or
// shorter than `need` payload bytes.
bool ReadChecked(const std::string& cePath, size_t need, std::vector<uint8_t>* data) {
  if (!VerifyFileCrc(cePath, data)) {
    plat::DeleteFile(cePath);
    return false;
  }
  return !data->empty() && data->size() >= need;
}

template <typename T>
T Get(const std::vector<uint8_t>& d, size_t offset) {
  T v;
  std::memcpy(&v, d.data() + offset, sizeof v);
  return v;
}

// A coordinate read from a file: one that is not a number or infinite
// never reaches the driver or the screens; it takes its default, 0.
template <typename T>
T GetCoordinate(const std::vector<uint8_t>& d, size_t offset) {
  const T v = Get<T>(d, offset);
  return std::isfinite(v) ? v : T{0};
}

template <typename T>
void Put(std::vector<uint8_t>& d, size_t offset, const T& v) {
  std::memcpy(d.data() + offset, &v, sizeof v);
}

// 8-bit text of a fixed field: ends at the first zero or the field's end.
std::string FieldText8(const std::vector<uint8_t>& d, size_t offset, size_t size) {
  const char* p = reinterpret_cast<const char*>(d.data() + offset);
  return plat::AnsiToUtf8(std::string(p, strnlen(p, size)));
}

std::string FieldText16(const std::vector<uint8_t>& d, size_t offset, size_t size) {
  size_t n = 0;
  while (n + 1 < size && (d[offset + n] || d[offset + n + 1])) n += 2;
  return plat::Utf16LEBytesToUtf8(std::string(reinterpret_cast<const char*>(d.data() + offset), n));
}

void PutText8(std::vector<uint8_t>& d, size_t offset, size_t size, const std::string& utf8) {
  std::string a = plat::Utf8ToAnsi(utf8);
  // A long text is cut before the field's closing zero, never inside a
  // double-byte character (a lead byte is 0x81 or above).
  size_t n = 0;
  while (n < a.size()) {
    const size_t step = static_cast<uint8_t>(a[n]) >= 0x81 && n + 1 < a.size() ? 2 : 1;
    if (n + step > size - 1) break;
    n += step;
  }
  std::memcpy(d.data() + offset, a.data(), n);
}

void PutText16(std::vector<uint8_t>& d, size_t offset, size_t size, const std::string& utf8) {
  std::string w = plat::Utf8ToUtf16LEBytes(utf8);
  size_t n = w.size() < size - 2 ? w.size() : size - 2;
  std::memcpy(d.data() + offset, w.data(), n & ~size_t{1});
}

}  // namespace

bool ReadCoordinateFile(const std::string& cePath, CoordinateFile* out) {
  std::vector<uint8_t> d;
  if (!ReadChecked(cePath, kCoordinatePayload, &d)) return false;
  for (int i = 0; i < 3; ++i) out->workOrigin[i] = GetCoordinate<float>(d, 4 + 4 * i);
  for (int i = 0; i < 3; ++i) out->activeOffset[i] = GetCoordinate<float>(d, 20 + 4 * i);
  for (int i = 0; i < 7; ++i) out->zHeadOffset[i] = GetCoordinate<float>(d, 32 + 4 * i);
  out->g00FixedSpeed = Get<int32_t>(d, 60);
  return true;
}

bool WriteCoordinateFile(const std::string& cePath, const CoordinateFile& in) {
  std::vector<uint8_t> d(kCoordinatePayload, 0);
  for (int i = 0; i < 3; ++i) Put(d, 4 + 4 * i, in.workOrigin[i]);
  for (int i = 0; i < 3; ++i) Put(d, 20 + 4 * i, in.activeOffset[i]);
  for (int i = 0; i < 7; ++i) Put(d, 32 + 4 * i, in.zHeadOffset[i]);
  Put(d, 60, in.g00FixedSpeed);
  return WriteFileWithCrc(cePath, d);
}

WorkOffsetRead ReadWorkOffsetFile(const std::string& cePath, WorkOffsetFile* out) {
  std::vector<uint8_t> d;
  if (!ReadChecked(cePath, 4, &d)) return WorkOffsetRead::Missing;
  uint32_t w = Get<uint32_t>(d, 0);
  if (w < 54 || w > 59) {
    plat::DeleteFile(cePath);
    return WorkOffsetRead::BadHeader;
  }
  if (d.size() < kWorkOffsetPayload) return WorkOffsetRead::Missing;
  out->activeWcs = w;
  for (int i = 0; i < 6; ++i) {
    const size_t at = 4 + i * sizeof(DrvWorkOffsetRecord);
    DrvWorkOffsetRecord& r = out->records[i];
    std::memcpy(&r, d.data() + at, sizeof r);
    r.x = GetCoordinate<double>(d, at + offsetof(DrvWorkOffsetRecord, x));
    r.y = GetCoordinate<double>(d, at + offsetof(DrvWorkOffsetRecord, y));
    r.z = GetCoordinate<double>(d, at + offsetof(DrvWorkOffsetRecord, z));
  }
  return WorkOffsetRead::Ok;
}

bool WriteWorkOffsetFile(const std::string& cePath, const WorkOffsetFile& in) {
  std::vector<uint8_t> d(kWorkOffsetPayload, 0);
  Put(d, 0, in.activeWcs);
  std::memcpy(d.data() + 4, in.records, sizeof in.records);
  return WriteFileWithCrc(cePath, d);
}

bool ReadToolOrigin(const std::string& cePath, int slot, float xyz[3]) {
  if (slot < 0 || slot >= kToolOriginSlots) return false;
  std::vector<uint8_t> d;
  size_t at = static_cast<size_t>(16 * slot);
  if (!ReadChecked(cePath, at + 16, &d)) return false;
  for (int i = 0; i < 3; ++i) xyz[i] = GetCoordinate<float>(d, at + 4 + 4 * static_cast<size_t>(i));
  return true;
}

bool WriteToolOrigin(const std::string& cePath, int slot, const float xyz[3]) {
  if (slot < 0 || slot >= kToolOriginSlots) return false;
  // The whole file anew: all ten records with their slot numbers, the other
  // slots' coordinates as the file held them (a damaged or missing file
  // gives zeros), and one trailer. Older files carried a trailer for every
  // save; only the records are taken from them.
  std::vector<uint8_t> old;
  if (!VerifyFileCrc(cePath, &old)) old.clear();
  if (EndsInCrcTrailer(old)) old.resize(old.size() - kCrcTrailerSize);
  std::vector<uint8_t> d(kToolOriginPayload, 0);
  for (int n = 0; n < kToolOriginSlots; ++n) {
    const size_t at = static_cast<size_t>(16 * n);
    Put(d, at, static_cast<uint32_t>(n));
    if (n == slot) {
      for (int i = 0; i < 3; ++i) Put(d, at + 4 + 4 * static_cast<size_t>(i), xyz[i]);
    } else if (old.size() >= at + 16) {
      for (int i = 0; i < 3; ++i) {
        const size_t c = at + 4 + 4 * static_cast<size_t>(i);
        Put(d, c, GetCoordinate<float>(old, c));
      }
    }
  }
  return WriteFileWithCrc(cePath, d);
}

bool ReadCurrentFileRecord(const std::string& cePath, CurrentFileRecord* out) {
  std::vector<uint8_t> d;
  if (!ReadChecked(cePath, kCurrentFilePayload, &d)) return false;
  out->path = FieldText16(d, 0, 200);
  out->lines = Get<uint32_t>(d, 200);
  return true;
}

bool WriteCurrentFileRecord(const std::string& cePath, const CurrentFileRecord& in) {
  std::vector<uint8_t> d(kCurrentFilePayload, 0);
  PutText16(d, 0, 200, in.path);
  Put(d, 200, in.lines);
  return WriteFileWithCrc(cePath, d);
}

bool ReadNetSettingsFile(const std::string& cePath, NetSettingsFile* out) {
  // Written without a trailer, so read without the trailer check: its last
  // bytes are payload, and zeros there are ordinary settings.
  std::vector<uint8_t> d;
  if (!plat::ReadWholeFile(cePath, &d) || d.size() < 260) return false;
  d.resize(kNetSettingsSize, 0);
  out->machineName = FieldText8(d, 0, 50);
  out->serverAddress = FieldText8(d, 50, 50);
  out->wideText = FieldText16(d, 100, 100);
  out->text2 = FieldText8(d, 200, 52);
  out->dataPort = Get<uint32_t>(d, 252);
  out->syncPeriodMs = Get<uint32_t>(d, 256);
  out->addressMode = Get<uint32_t>(d, 260);
  out->ownAddress = FieldText8(d, 264, 50);
  out->subnetMask = FieldText8(d, 314, 50);
  out->gateway = FieldText8(d, 364, 50);
  return true;
}

bool WriteNetSettingsFile(const std::string& cePath, const NetSettingsFile& in) {
  std::vector<uint8_t> d(kNetSettingsSize, 0);
  PutText8(d, 0, 50, in.machineName);
  PutText8(d, 50, 50, in.serverAddress);
  PutText16(d, 100, 100, in.wideText);
  PutText8(d, 200, 52, in.text2);
  Put(d, 252, in.dataPort);
  Put(d, 256, in.syncPeriodMs);
  Put(d, 260, in.addressMode);
  PutText8(d, 264, 50, in.ownAddress);
  PutText8(d, 314, 50, in.subnetMask);
  PutText8(d, 364, 50, in.gateway);
  return plat::WriteFileAtomic(cePath, d);
}
