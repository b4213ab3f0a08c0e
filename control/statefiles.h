#pragma once
// The state files that the controller reads back at start-up, with their
// byte layouts in one place. Each reader returns false when the file is
// missing, damaged (trailer mismatch: the file is deleted) or too short to
// hold its fields; the caller then keeps its defaults. A coordinate that is
// not a finite number takes its default, 0; the file's other values stay.
// Writers store the whole file in one atomic write with its trailer where
// the file has one.

#include <array>
#include <cstdint>
#include <string>

#include "driver/drvrecords.h"

// "Coordinate.ini": work origin, active offset, Z-head offsets, G00 flag.
struct CoordinateFile {
  float workOrigin[3] = {};
  float activeOffset[3] = {};
  float zHeadOffset[7] = {};  // Z2..Z8
  int32_t g00FixedSpeed = 0;
};
inline constexpr size_t kCoordinatePayload = 64;
bool ReadCoordinateFile(const std::string& cePath, CoordinateFile* out);
bool WriteCoordinateFile(const std::string& cePath, const CoordinateFile& in);

// "GCodeSetOff.ini": the active G number, then G54..G59.
struct WorkOffsetFile {
  uint32_t activeWcs = 54;
  DrvWorkOffsetRecord records[6] = {};
};
inline constexpr size_t kWorkOffsetPayload = 4 + 6 * sizeof(DrvWorkOffsetRecord);
enum class WorkOffsetRead { Ok, Missing, BadHeader };
// BadHeader: the header is not 54..59; the file has been deleted.
WorkOffsetRead ReadWorkOffsetFile(const std::string& cePath, WorkOffsetFile* out);
bool WriteWorkOffsetFile(const std::string& cePath, const WorkOffsetFile& in);

// "ToolOrg.ini": saved work origins, slot n (0..9) at 16 x n: the slot
// number, then X, Y, Z. A save writes all ten records and one trailer.
inline constexpr int kToolOriginSlots = 10;
inline constexpr size_t kToolOriginPayload = 16 * kToolOriginSlots;
bool ReadToolOrigin(const std::string& cePath, int slot, float xyz[3]);
bool WriteToolOrigin(const std::string& cePath, int slot, const float xyz[3]);

// "CurrentFilePath.txt": the loaded program's path (UTF-16, 100 characters)
// and its size in lines.
struct CurrentFileRecord {
  std::string path;  // UTF-8
  uint32_t lines = 0;
};
inline constexpr size_t kCurrentFilePayload = 204;
bool ReadCurrentFileRecord(const std::string& cePath, CurrentFileRecord* out);
bool WriteCurrentFileRecord(const std::string& cePath, const CurrentFileRecord& in);

// "mac_netdata.ini": network settings, 416 bytes, no trailer (read without
// the trailer check).
struct NetSettingsFile {
  std::string machineName;    // 8-bit text, 50 bytes
  std::string serverAddress;  // 8-bit text, 50 bytes
  std::string wideText;       // UTF-16 text, 100 bytes
  std::string text2;          // 8-bit text, 52 bytes
  uint32_t dataPort = 0;
  uint32_t syncPeriodMs = 0;
  // The controller's own adapter: 1 automatic (DHCP), 0 manual, with the
  // address, mask and gateway of the manual setting (8-bit texts, 50 bytes).
  uint32_t addressMode = 0;
  std::string ownAddress;
  std::string subnetMask;
  std::string gateway;
};
inline constexpr size_t kNetSettingsSize = 416;
bool ReadNetSettingsFile(const std::string& cePath, NetSettingsFile* out);
bool WriteNetSettingsFile(const std::string& cePath, const NetSettingsFile& in);
