#pragma once
// The ring file "Log.ini" of the system log: a 4-byte header naming the
// record to overwrite next, up to 200 records of 236 bytes, then the CRC
// trailer. These functions work on the file's bytes; CSysLog reads and
// writes the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t kLogHeaderSize = 4;
inline constexpr size_t kLogRecordSize = 236;
inline constexpr size_t kLogMaxRecords = 200;
inline constexpr size_t kLogNameUnits = 100;  // UTF-16 units of the name field
inline constexpr size_t kLogFullDataLength = kLogHeaderSize + kLogMaxRecords * kLogRecordSize;  // 47,204

// One event as the file holds it.
struct LogFileRecord {
  std::string name;  // program file name, UTF-8; " " when no program was loaded
  int line = 0;
  int code = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int errorLine = 0;
};

// The 236 bytes of a record: the name cut to 99 UTF-16 units (" " when
// empty) and zero-filled, then the nine numbers.
std::vector<uint8_t> EncodeLogRecord(const LogFileRecord& record);
// Reads a record from 236 bytes; the name ends at its first zero unit or at
// the end of its field.
LogFileRecord DecodeLogRecord(const uint8_t* bytes);

// A whole file checked: the records oldest first. False when the bytes are
// not a log file: a length that is not header + whole records + trailer,
// more than 200 records, a missing or wrong trailer (a stored CRC of 0
// included), or a header that names no record.
bool ParseLogFile(const std::vector<uint8_t>& file, std::vector<LogFileRecord>* oldestFirst);

// The file after one more event: `file` is a valid log file or empty (a new
// log). While the file holds fewer than 200 records the record is added and
// the header stays 4; a full file has the record the header names
// overwritten and the header moved on to the next one, back to 4 after the
// last. The result carries its trailer.
std::vector<uint8_t> AppendLogRecord(const std::vector<uint8_t>& file, const LogFileRecord& record);
