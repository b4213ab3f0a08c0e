#pragma once
// Records that the program pre-scans write and the run start and the
// start-up read: the tool list "ToolIndexNum.ini" and the breakpoint index
// "brkfile.ini". Both end in the data-file trailer.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/drvrecords.h"

// 48 bytes: one entry of the program's tool list.
struct ToolIndexEntry {
  char text[40];     // the T word as written, 8-bit text, NUL-terminated
  int32_t tool;      // tool number or tool selection code
  int32_t line;      // the program line from which it applies
};
static_assert(sizeof(ToolIndexEntry) == 48);

inline constexpr int kMaxToolEntries = 10;

// BreakpointRecord (68 bytes) is the driver record of the same name.

// Reads the tool list. Returns the count byte as stored (signed; may be 0
// or negative); at most kMaxToolEntries entries are returned, and never
// more than the file holds. False when the file is missing or damaged.
bool ReadToolIndexFile(const std::string& cePath, int* storedCount, std::vector<ToolIndexEntry>* entries);
bool WriteToolIndexFile(const std::string& cePath, const std::vector<ToolIndexEntry>& entries);

// Reads every whole record of the breakpoint index. False when missing or damaged.
bool ReadBreakFile(const std::string& cePath, std::vector<BreakpointRecord>* records);
bool WriteBreakFile(const std::string& cePath, const std::vector<BreakpointRecord>& records);
