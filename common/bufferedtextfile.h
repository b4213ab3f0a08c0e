#pragma once
// Reads text files line by line (or statement by statement, to each ';')
// through a 10,000-byte buffer, in 8-bit text or UTF-16LE, and writes lines
// ended by CR LF.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/cfile.h"

class CBufferedTextFile : public plat::CFile {
 public:
  static constexpr uint32_t kBufferSize = 10000;

  CBufferedTextFile();
  void Reset();
  // Always binary: the text-mode flag is dropped.
  bool Open(std::string_view cePath, uint32_t flags, int* errorOut = nullptr) override;

  virtual void WriteLine(const char* text);
  virtual void WriteLine(const char16_t* text);
  // unicode: UTF-16LE reading; else 8-bit text in the ANSI code page. The
  // line comes back as UTF-8 with its line end as read. False at the end.
  virtual bool ReadString(std::string& out, bool unicode);
  virtual char* ReadLine(char* buffer, uint32_t maxCount);
  virtual char16_t* ReadLine(char16_t* buffer, uint32_t maxCount);

  char* ReadToSemicolon(char* buffer, uint32_t maxCount);
  char16_t* ReadToSemicolon(char16_t* buffer, uint32_t maxCount);
  bool ReadStatement(std::string& out, bool unicode);

 private:
  template <typename Ch>
  bool NextChar(Ch* c);
  template <typename Ch>
  bool PeekChar(Ch* c);
  template <typename Ch>
  Ch* ReadLineT(Ch* buffer, uint32_t maxCount, bool crEnds);
  template <typename Ch>
  Ch* ReadToSemicolonT(Ch* buffer, uint32_t maxCount);

  uint8_t m_buffer[kBufferSize];
  uint32_t m_fill = 0;
  uint32_t m_pos = 0;
  // The line buffers of ReadString and ReadStatement, made at their first use.
  std::vector<char16_t> m_wideLine;
  std::vector<char> m_narrowLine;
};
