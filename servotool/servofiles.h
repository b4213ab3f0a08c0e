#pragma once
// The servo tool's own files: the settings "system.ini" and the parameter
// backups "*.dat". Both are little-endian binary records, addressed by host
// paths (the backup path comes from a file dialog).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads a whole host file of at most maxBytes; false when it cannot be read
// or is longer.
bool ReadHostFile(const std::string& hostPath, std::vector<uint8_t>* data, size_t maxBytes);

// "system.ini": port, baud and station index as three int32, then, when the
// user typed a device path of his own, that path (uint16 length, UTF-8
// bytes). A file of only the three indexes is read as before.
struct ServoSettings {
  static constexpr int kBaudChoices = 6;
  static constexpr int kStationChoices = 50;
  static constexpr size_t kMaxPathBytes = 4096;
  int32_t portIndex = 0;
  int32_t baudIndex = 0;
  int32_t stationIndex = 0;
  std::string portPath;  // device of the last connect; empty when unknown
};

// nullopt when the file is missing, unreadable or shorter than 12 bytes.
// An index outside its choices reads as 0; a damaged path part is ignored.
std::optional<ServoSettings> LoadServoSettings(const std::string& hostPath);
bool SaveServoSettings(const std::string& hostPath, const ServoSettings& s);

// "*.dat" parameter backup: int32 file size (4·n + 10), int32 n, n int32
// register values (0..65535), uint16 end mark 0xFEFE.
inline constexpr uint16_t kBackupEndMark = 0xFEFE;
std::vector<uint8_t> BuildParamBackup(const std::vector<uint16_t>& values);
bool WriteParamBackup(const std::string& hostPath, const std::vector<uint16_t>& values);
// The file's values, or nullopt when the file cannot be read, its size field
// or count disagree with its length, its end mark is not there, a value lies
// outside 0..65535, or it holds another number of values than the table's
// expectedCount (a backup of another drive's table would set the wrong
// registers). *fault then says which, in a few words.
std::optional<std::vector<int32_t>> ReadParamBackup(const std::string& hostPath, int expectedCount,
                                                    std::string* fault = nullptr);
