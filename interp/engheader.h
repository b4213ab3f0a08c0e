#pragma once
// Header reading shared by the Eng518, Eng519 and Eng520 readers (and the
// Eng520 segment stream): the extent, the tool table and the path-block
// count. Every count is checked against what is left of the file before a
// buffer is sized by it.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "interp/engfile.h"
#include "interp/engformat.h"

struct EngHeaderInfo {
  std::array<float, 6> extent{};  // X min, Y min, Z min, X max, Y max, Z max (Z negated)
  std::vector<EngToolInfo> tools;
  uint16_t blockCount = 0;
};

// Eng518 (gap 156) and Eng519 (gap 150). kEngNoError or the error number
// (kEngErrData for an extent that is not a number).
int ReadEng51xHeader(CEngFile& file, size_t gap, EngHeaderInfo* out);
// Eng520.
int ReadEng520Header(CEngFile& file, EngHeaderInfo* out);

// What every reader holds: the program file and the number of the last
// failure (kEngNoError until one), with the operations on them.
class CEngFileReader {
 public:
  // Opens the program; sizeOut (optional) receives the file size.
  bool Open(std::string_view cePath, int64_t* sizeOut = nullptr);
  // The protection gate with the file-protection password.
  bool CheckProtection(const EngPassword& password);
  const CEngFile& GetHandle() const { return m_file; }
  int GetError() const { return m_error; }

 protected:
  CEngFileReader() = default;
  ~CEngFileReader() = default;
  bool Fail(int error);
  bool Failed(int error) { return error == kEngNoError ? true : Fail(error); }

  CEngFile m_file;
  int m_error = kEngNoError;
};

// What the readers of path blocks (Eng518, Eng519, Eng520) add: the header.
class CEngPathReader : public CEngFileReader {
 public:
  void GetExtent(float out[6]) const;
  // The 40-byte description of tool i; false (nothing copied) for an index
  // outside the table.
  bool GetToolInfo(int index, EngToolInfo* out) const;
  int GetToolCount() const { return static_cast<int>(m_header.tools.size()); }
  // Path blocks still to read.
  uint16_t GetBlockCount() const { return m_header.blockCount; }

 protected:
  CEngPathReader() = default;
  ~CEngPathReader() = default;
  void CountBlockDown() {
    if (m_header.blockCount > 0) --m_header.blockCount;
  }
  // Closes the file and drops the tool table; true if the file was open.
  bool CloseFile();

  EngHeaderInfo m_header;
};

// The Eng520 block head (69 bytes).
struct Eng520BlockHead {
  uint16_t toolIndex = 0;
  int32_t spindle = 0;
  float feed = 0;
  float start[3] = {0, 0, 0};  // as stored: Z not yet negated
  uint32_t dataLength = 0;
  uint8_t method = 0, key1 = 0, key2 = 0, nameLength = 0;
};
// Reads a block head, steps over the block name and reads the block data
// (checked against the file size). kEngNoError, kEngErrRead or kEngErrMemory.
// CheckEng520BlockHead: kEngErrData for a start point beyond the coordinate
// limit or a feed that is not a number, else kEngNoError.
int ReadEng520BlockHead(CEngFile& file, Eng520BlockHead* head);
int CheckEng520BlockHead(const Eng520BlockHead& head);
int ReadEng520BlockData(CEngFile& file, const Eng520BlockHead& head, std::vector<uint8_t>* data);
