#pragma once
// Records that the program pre-scans write and the run start and the
// start-up read: the tool list "ToolIndexNum.ini" and the breakpoint index
// "brkfile.ini". Both end in the data-file trailer.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/files.h"

// 48 bytes: one entry of the program's tool list.
struct ToolIndexEntry {
  char text[40];  // the T word as written, 8-bit text, NUL-terminated
  int32_t tool;   // tool number or tool selection code
  int32_t line;   // the program line from which it applies
};
static_assert(sizeof(ToolIndexEntry) == 48);

inline constexpr int kMaxToolEntries = 10;

// 68 bytes: one item of "brkfile.ini", the modal state of a program point
// from which a run can resume. Seventeen little-endian 4-byte fields, no
// padding: the file holds these bytes, and the run start hands them to the
// motion driver unchanged, so the layout is fixed field by field.
static_assert(std::endian::native == std::endian::little, "brkfile.ini holds little-endian byte images");
struct BreakpointRecord {
  int32_t kind;
  int32_t index;
  int32_t line;
  int32_t tool;
  int32_t motionCode;   // last of G0..G3
  int32_t fileOffset;   // where reading resumes
  int32_t incremental;  // 1 after G91
  int32_t plane;        // 17, 18, 19 (23 at first)
  float i;
  float j;
  float k;
  float x;
  float y;
  float z;
  int32_t wcs;  // 54..59
  float s;
  float f;
};
static_assert(sizeof(BreakpointRecord) == 68);
static_assert(offsetof(BreakpointRecord, kind) == 0);
static_assert(offsetof(BreakpointRecord, index) == 4);
static_assert(offsetof(BreakpointRecord, line) == 8);
static_assert(offsetof(BreakpointRecord, tool) == 12);
static_assert(offsetof(BreakpointRecord, motionCode) == 16);
static_assert(offsetof(BreakpointRecord, fileOffset) == 20);
static_assert(offsetof(BreakpointRecord, incremental) == 24);
static_assert(offsetof(BreakpointRecord, plane) == 28);
static_assert(offsetof(BreakpointRecord, i) == 32);
static_assert(offsetof(BreakpointRecord, j) == 36);
static_assert(offsetof(BreakpointRecord, k) == 40);
static_assert(offsetof(BreakpointRecord, x) == 44);
static_assert(offsetof(BreakpointRecord, y) == 48);
static_assert(offsetof(BreakpointRecord, z) == 52);
static_assert(offsetof(BreakpointRecord, wcs) == 56);
static_assert(offsetof(BreakpointRecord, s) == 60);
static_assert(offsetof(BreakpointRecord, f) == 64);

// Reads the tool list. Returns the count byte as stored (signed; may be 0
// or negative); at most kMaxToolEntries entries are returned, and never
// more than the file holds. False when the file is missing or damaged.
bool ReadToolIndexFile(const std::string& cePath, int* storedCount, std::vector<ToolIndexEntry>* entries);
bool WriteToolIndexFile(const std::string& cePath, const std::vector<ToolIndexEntry>& entries);

// Reads every whole record of the breakpoint index. False when missing or damaged.
bool ReadBreakFile(const std::string& cePath, std::vector<BreakpointRecord>* records);
bool WriteBreakFile(const std::string& cePath, const std::vector<BreakpointRecord>& records);

// The breakpoint index as a pre-scan writes it: record by record through
// the platform's atomic writer, with the trailer at the end. Commit puts
// the new index in place in one rename, so a scan that fails (or is never
// committed) leaves the index of the loaded program as it was.
class CBreakFileWriter {
 public:
  CBreakFileWriter() = default;
  ~CBreakFileWriter();
  CBreakFileWriter(const CBreakFileWriter&) = delete;
  CBreakFileWriter& operator=(const CBreakFileWriter&) = delete;

  // Starts a new index for the file at cePath. False when the work file
  // cannot be created: the records are then dropped, and Commit removes the
  // old index (a new program must not inherit it).
  bool Create(const std::string& cePath);
  void Add(const BreakpointRecord& record);
  int Count() const { return m_count; }
  // Writes the trailer and puts the new index in place. False when it could
  // not be written, or there is no record: the old index is then gone as
  // well, and no index is left.
  bool Commit();
  // Drops the work file; the old index stays.
  void Discard();

 private:
  bool Flush();

  std::string m_target;
  plat::AtomicFileWriter m_file;
  int m_count = 0;
  uint32_t m_crc = 0xFFFFFFFFu;
  std::vector<uint8_t> m_buffer;
};

// The record every pre-scan starts from: all fields defined, kind, line and
// offset 0, no tool (-1), G0, absolute, plane 23, work system 54, and the
// default spindle speed and feed.
BreakpointRecord InitialBreakpointRecord(float defaultSpindle_rpm, float defaultFeed_mm_min);
