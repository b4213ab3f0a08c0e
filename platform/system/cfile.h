#pragma once
// The framework's file class: open by CE path, read, write, seek, length.
// Errors are reported by results (false, or a short count), never thrown.

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

class CFile {
 public:
  enum OpenFlags : uint32_t {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyNone = 0x0040,
    modeNoTruncate = 0x0800,
    modeCreate = 0x1000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // errorOut (optional) receives errno of a failed open.
  virtual bool Open(std::string_view cePath, uint32_t flags, int* errorOut = nullptr);
  virtual void Close();
  bool IsOpen() const { return m_fd >= 0; }

  uint32_t Read(void* buffer, uint32_t count);      // bytes read, 0 at the end or on error
  bool Write(const void* buffer, uint32_t count);   // false when not all was written
  int64_t Seek(int64_t offset, SeekPosition from);  // new position or -1
  int64_t SeekToEnd() { return Seek(0, end); }
  int64_t GetPosition() const;
  int64_t GetLength() const;
  bool Flush();
  bool ReadFailed() const { return m_readError; }
  const std::string& HostPathOpen() const { return m_host; }

 private:
  int m_fd = -1;
  bool m_readError = false;
  std::string m_host;
};

}  // namespace plat
