#pragma once
// Header reading shared by the Eng518, Eng519 and Eng520 readers (and the
// Eng520 segment stream): the extent, the tool table and the path-block
// count. Every count is checked against what is left of the file before a
// buffer is sized by it.

#include <array>
#include <cstdint>
#include <vector>

#include "interp/engfile.h"
#include "interp/engformat.h"

struct EngHeaderInfo {
  std::array<float, 6> extent{};  // X min, Y min, Z min, X max, Y max, Z max (Z negated)
  std::vector<EngToolInfo> tools;
  uint16_t blockCount = 0;
};

// Eng518 (gap 156) and Eng519 (gap 150). kEngNoError or the error number.
int ReadEng51xHeader(CEngFile& file, size_t gap, EngHeaderInfo* out);
// Eng520.
int ReadEng520Header(CEngFile& file, EngHeaderInfo* out);

// The 40-byte description of tool i; false for an index outside the table.
bool CopyToolInfo(const std::vector<EngToolInfo>& tools, int index, EngToolInfo* out);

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
int ReadEng520BlockHead(CEngFile& file, Eng520BlockHead* head);
int ReadEng520BlockData(CEngFile& file, const Eng520BlockHead& head, std::vector<uint8_t>* data);
