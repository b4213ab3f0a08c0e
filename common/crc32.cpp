/*
 * Computes the reflected CRC-32 known from zip and Ethernet with a 256-entry table, and uses it to
 * seal and check data files. WriteFileWithCrc and AppendFileCrc put the bytes of MakeCrcTrailer
 * behind the payload; VerifyFileCrc and EndsInCrcTrailer recompute the CRC over what precedes
 * them. A caller with data in pieces runs Begin, Update and End on one crc variable, while Of
 * handles a whole buffer.
 */
#include "common/crc32.h"

#include <cstring>

#include "platform/system/files.h"

CCrc32::CCrc32() {
  for (uint32_t i = 0; i < 256; ++i) {
    // The entry is worked out with the unreflected polynomial and then mirrored. For i = 128
    // Reflect gives 1, seven shifts carry it to the top bit, the eighth leaves 0x04C11DB7, and
    // mirroring stores 0xEDB88320.
    uint32_t v = Reflect(i, 8) << 24;
    for (int k = 0; k < 8; ++k) v = (v << 1) ^ ((v & 0x80000000u) ? 0x04C11DB7u : 0u);
    m_table[i] = Reflect(v, 32);
  }
}

uint32_t CCrc32::Reflect(uint32_t value, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i)
    if (value & (1u << i)) r |= 1u << (bits - 1 - i);
  return r;
}

void CCrc32::Begin(uint32_t& crc) {
  crc = 0xFFFFFFFFu;
  m_inProgress = 1;
}

void CCrc32::Update(const void* data, size_t length, uint32_t& crc) const {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ m_table[(crc & 0xFF) ^ p[i]];
}

void CCrc32::End(uint32_t& crc) {
  // The flag makes a second End leave the finished value alone instead of inverting it back.
  if (m_inProgress) crc = ~crc;
  m_inProgress = 0;
}

uint32_t CCrc32::Of(const void* data, size_t length) {
  // One const table serves all calls. Begin and End change the flag and cannot run on it, so the
  // start value and the final inversion are written out here.
  static const CCrc32 calc;
  uint32_t crc = 0xFFFFFFFFu;
  calc.Update(data, length, crc);
  return ~crc;
}

std::vector<uint8_t> MakeCrcTrailer(const void* payload, size_t size) {
  uint32_t crc = CCrc32::Of(payload, size);
  // Low byte first: 0xCBF43926 is stored as 26 39 F4 CB.
  return {static_cast<uint8_t>(crc),
          static_cast<uint8_t>(crc >> 8),
          static_cast<uint8_t>(crc >> 16),
          static_cast<uint8_t>(crc >> 24),
          '8',
          '8',
          0};
}

bool WriteFileWithCrc(std::string_view cePath, const void* payload, size_t size) {
  std::vector<uint8_t> all(static_cast<const uint8_t*>(payload), static_cast<const uint8_t*>(payload) + size);
  auto trailer = MakeCrcTrailer(payload, size);
  all.insert(all.end(), trailer.begin(), trailer.end());
  return plat::WriteFileAtomic(cePath, all);
}

bool EndsInCrcTrailer(const std::vector<uint8_t>& file) {
  const size_t size = file.size();
  if (size < kCrcTrailerSize) return false;
  const uint8_t* t = file.data() + size - kCrcTrailerSize;
  const uint32_t stored = static_cast<uint32_t>(t[0]) | (static_cast<uint32_t>(t[1]) << 8) |
                          (static_cast<uint32_t>(t[2]) << 16) | (static_cast<uint32_t>(t[3]) << 24);
  return t[4] == '8' && t[5] == '8' && CCrc32::Of(file.data(), size - kCrcTrailerSize) == stored;
}

bool AppendFileCrc(std::string_view cePath) {
  std::vector<uint8_t> data;
  if (!plat::ReadWholeFile(cePath, &data)) return false;
  return WriteFileWithCrc(cePath, data.data(), data.size());
}

bool VerifyFileCrc(std::string_view cePath, std::vector<uint8_t>* bytes) {
  std::vector<uint8_t> own;
  std::vector<uint8_t>& data = bytes ? *bytes : own;
  // This may be the caller's vector, so old contents must go before the early return for a missing
  // file.
  data.clear();
  if (!plat::FileExists(cePath)) return true;
  if (!plat::ReadWholeFile(cePath, &data)) return false;
  const size_t size = data.size();
  if (size < kCrcTrailerSize) return true;
  const uint8_t* t = data.data() + size - kCrcTrailerSize;
  uint32_t stored = static_cast<uint32_t>(t[0]) | (static_cast<uint32_t>(t[1]) << 8) |
                    (static_cast<uint32_t>(t[2]) << 16) | (static_cast<uint32_t>(t[3]) << 24);
  // A stored CRC of 0 is judged first: a zero-filled file (what a power cut
  // can leave of a file being written) is damaged, marks or not. The caller
  // deletes it.
  if (stored == 0) {
    data.clear();
    return false;
  }
  // Without both marks the file was written without a trailer.
  if (t[4] != '8' || t[5] != '8') return true;
  if (CCrc32::Of(data.data(), size - kCrcTrailerSize) != stored) {
    data.clear();
    plat::DeleteFile(cePath);
    return false;
  }
  return true;
}
