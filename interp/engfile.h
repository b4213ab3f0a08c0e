#pragma once
// The program file as the .eng readers see it: opened by CE path, read
// through a buffer, with its size known, so that every length read from the
// file can be checked against what is left of it before anything is
// allocated or read. Also the protection gate every variant shares.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "interp/engformat.h"
#include "platform/system/cfile.h"

class CEngFile {
 public:
  CEngFile() = default;
  CEngFile(const CEngFile&) = delete;
  CEngFile& operator=(const CEngFile&) = delete;

  // Opens for reading (others may read the same file at once).
  bool Open(std::string_view cePath);
  void Close();
  bool IsOpen() const { return m_file.IsOpen(); }

  int64_t Size() const { return m_size; }
  int64_t GetPosition() const { return m_pos; }
  int64_t Remaining() const { return m_size > m_pos ? m_size - m_pos : 0; }
  bool Fits(uint64_t count) const { return count <= static_cast<uint64_t>(Remaining()); }

  bool Seek(int64_t offset);
  // Reads exactly count bytes; false (position moved by what was read) when
  // the file ends first or the read fails.
  bool Read(void* out, size_t count);
  // Reads up to count bytes; the number read.
  size_t ReadSome(void* out, size_t count);
  bool Skip(uint64_t count);

  // The protection gate. A file that begins with "encrypt" must carry the
  // password in its next eight bytes; it is then left at offset 15. Any other
  // file (also one shorter than seven bytes) is left at offset 0. Returns
  // kEngNoError, kEngErrOpen without a file, kEngErrRead when a read fails or
  // the password differs. The password bytes read are wiped at once.
  int CheckProtection(const EngPassword& password);

 private:
  bool Fill();

  plat::CFile m_file;
  int64_t m_size = 0;
  int64_t m_pos = 0;  // logical position
  std::vector<uint8_t> m_buf;
  size_t m_bufAt = 0;   // next unread byte in m_buf
  size_t m_bufLen = 0;  // bytes held in m_buf
};
