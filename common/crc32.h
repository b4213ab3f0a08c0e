#pragma once
// The 7-byte trailer of the binary data files: CRC-32 of the payload
// (little-endian), then '8', '8', 0.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCrc32 {
 public:
  CCrc32();
  virtual ~CCrc32() = default;
  static uint32_t Reflect(uint32_t value, int bits);
  void Begin(uint32_t& crc);
  void Update(const void* data, size_t length, uint32_t& crc) const;
  void End(uint32_t& crc);

  // One-shot CRC of a buffer.
  static uint32_t Of(const void* data, size_t length);

 private:
  int m_inProgress = 0;
  uint32_t m_table[256];
};

inline constexpr size_t kCrcTrailerSize = 7;

// The trailer for a payload.
std::vector<uint8_t> MakeCrcTrailer(const void* payload, size_t size);

// Appends a trailer computed over the whole file as it stands (the file is
// rewritten atomically with its trailer). False when the file cannot be read
// or written.
bool AppendFileCrc(std::string_view cePath);

// False when the file is there and judged damaged: its trailer does not
// match (the file is deleted), or the CRC bytes at size - 7 are all zero
// (also in a file without the marks; the caller deletes it). True when it
// is missing, too short for a trailer, has no trailer, or its trailer
// matches. Only for files that are written with a trailer. `bytes` (optional) receives the whole
// file as read when the result is true, so a reader need not read it again
// (empty when the file is missing).
bool VerifyFileCrc(std::string_view cePath, std::vector<uint8_t>* bytes = nullptr);

// Whether the bytes of a whole file end in a trailer that matches them.
bool EndsInCrcTrailer(const std::vector<uint8_t>& file);

// Writes payload plus trailer in one atomic write: the way every writer of
// a trailed data file stores it.
bool WriteFileWithCrc(std::string_view cePath, const void* payload, size_t size);
inline bool WriteFileWithCrc(std::string_view cePath, const std::vector<uint8_t>& payload) {
  return WriteFileWithCrc(cePath, payload.data(), payload.size());
}
