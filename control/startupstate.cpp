/*
 * Rebuilds the working state at start-up from the stored files and from what the driver kept,
 * filling the frame data and the globals and sending some settings back to the driver. Files that
 * go through CheckedOrReported must pass their CRC before they are read. LoadStartupState takes
 * the program's line count from the driver, while RestoreCurrentProgram takes it from the file
 * record, so the later call decides which one stands. ReloadLastProgram restores the program
 * first, because its start line depends on whether a path is left.
 */
#include "control/startupstate.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "control/globals.h"
#include "control/statefiles.h"
#include "common/bufferedtextfile.h"
#include "common/crc32.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "driver/drv.h"
#include "params/passwords.h"
#include "platform/system/files.h"

namespace {

// A damaged file is deleted by the check; the operator is told once which
// settings went back to their defaults.
bool CheckedOrReported(const std::string& path, IStartupTargets& targets) {
  if (VerifyFileCrc(path)) return true;
  plat::DeleteFile(path);
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
  // shown.
  std::string name = path.substr(path.find_last_of('\\') + 1);
  targets.ShowStatus(LangStr(41300) + name);
  return false;
}

// The comparison is unsigned, so a huge value falls back to 0 just as 5 does.
int ClampLanguage(uint32_t language) { return language > 4 ? 0 : static_cast<int>(language); }

}  // namespace

int ProgramTypeOfExtension(std::string_view extension) {
  std::string e(extension);
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char may hold.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (e == "iso") return 0;
  if (e == "nc" || e == "cnc" || e == "u00") return 1;
  if (e == "plt") return 3;
  if (e == "hpgl") return 4;
  if (e == "tap") return 5;
  if (e == "fan") return 9;
  if (e == "mmg") return 13;
  // Not a final type: the caller has to resolve it from the file, as RestoreCurrentProgram does
  // with GetEngSubType.
  if (e == "eng") return kProgramTypeByHeader;
  return kProgramTypeNone;
}

void SetLoadedProgramName(const std::string& name) { g_loadedProgramName = name; }

// A failed read leaves the globals as they were; LoadStartupState relies on that and ignores the
// result.
bool LoadNetSettings(NetSettingsFile* net) {
  if (!ReadNetSettingsFile(GetNetDataPath(), net)) return false;
  g_netMachineName = net->machineName;
  g_netHostIp = net->serverAddress;
  g_netText1 = net->wideText;
  g_netText2 = net->text2;
  g_netDataPort = net->dataPort;
  g_netSyncPeriod = net->syncPeriodMs;
  return true;
}

void LoadStartupState(FrameData& frame, IStartupTargets& targets) {
  // Network settings.
  NetSettingsFile net;
  LoadNetSettings(&net);

  // Coordinates and origins.
  CoordinateFile coord;
  if (CheckedOrReported(GetCoordinatePath(), targets) && ReadCoordinateFile(GetCoordinatePath(), &coord)) {
    std::memcpy(frame.m_workOrigin, coord.workOrigin, sizeof coord.workOrigin);
    std::memcpy(frame.m_activeOffset, coord.activeOffset, sizeof coord.activeOffset);
    std::memcpy(frame.m_zHeadOffset, coord.zHeadOffset, sizeof coord.zHeadOffset);
    frame.m_nG00FixedSpeed = coord.g00FixedSpeed;
    // The frame keeps whatever number the file holds, but just 0 and 1 reach the check box and the
    // driver.
    if (coord.g00FixedSpeed == 0 || coord.g00FixedSpeed == 1) {
      targets.SetG00FixedSpeedCheck(coord.g00FixedSpeed == 1);
      DrvSetG00FixedSpeed(static_cast<uint32_t>(coord.g00FixedSpeed));
    }
  }

  // What the driver kept over the restart.
  DrvSnapshot snap{};
  DrvReadSnapshot(&snap);
  g_currentLine = static_cast<int>(snap.currentLine);
  bool multiZ = frame.m_params.GetInt(31504) != 0;
  // With parameter 31504 at 0 the positions from the fourth axis on are left alone.
  for (int i = 0; i < 10; ++i)
    if (i < 3 || multiZ) frame.m_axisPos[i] = snap.machinePos[i];
  frame.m_wZHeadMask = snap.zHeadMask;
  g_piecesDone = static_cast<int>(snap.piecesDone);
  frame.m_nProgramLines = static_cast<int>(snap.programSize);
  g_programSize = static_cast<int>(snap.programSize);
  g_toolSelection = static_cast<int>(snap.currentTool);
  g_toolChangeFrom = static_cast<int>(snap.currentTool);
  g_language = ClampLanguage(snap.language);

  // The tool list of the loaded program.
  int stored = 0;
  std::vector<ToolIndexEntry> entries;
  if (CheckedOrReported(GetToolIndexPath(), targets) && ReadToolIndexFile(GetToolIndexPath(), &stored, &entries)) {
    // A readable file with a stored value of 0 changes neither the list nor its count.
    if (stored > 0) {
      g_toolEntryCount = static_cast<int>(entries.size());
      for (size_t i = 0; i < entries.size(); ++i) targets.SetToolEntry(static_cast<int>(i), entries[i]);
    }
  } else {
    // The count is not raised for this default entry; while it is 0, SendFreshStartSet takes the
    // tool from g_toolSelection instead of entry 0.
    ToolIndexEntry def{};
    def.tool = 1;
    targets.SetToolEntry(0, def);
  }
}

void RestoreCurrentProgram(FrameData& frame, IStartupTargets& targets) {
  CurrentFileRecord rec;
  // Leaving here keeps the line count and path set earlier.
  if (!CheckedOrReported(GetCurrentFileRecordPath(), targets) ||
      !ReadCurrentFileRecord(GetCurrentFileRecordPath(), &rec))
    return;
  g_programSize = static_cast<int>(rec.lines);
  frame.m_nProgramLines = static_cast<int>(rec.lines);
  frame.m_strProgramPath = rec.path;

  const std::string name(FileNameOf(rec.path));
  int type = ProgramTypeOfExtension(ExtensionOf(name));
  if (type == kProgramTypeByHeader && !targets.GetEngSubType(&type, rec.path)) type = kProgramTypeNone;
  // A program that no longer exists is forgotten quietly.
  if (type < 0 || !plat::FileExists(rec.path)) {
    // The empty path is what ReloadLastProgram tests, and what StartAutoRunHeld refuses as a
    // missing program.
    frame.m_strProgramPath.clear();
    return;
  }
  frame.m_strProgramName = name;
  targets.SetTitleInfo(name);
  SetLoadedProgramName(name);
  frame.m_nProgramType = type;

  if (IsEngProgramType(type)) {
    std::string binary = LangStr(40815);
    // The content is not text to preview, so the same message fills the 50 rows.
    for (int i = 0; i < 50; ++i) targets.AppendProgramPreview(binary);
    return;
  }
  if (type == 4) return;
  CBufferedTextFile file;
  if (!file.Open(rec.path, plat::CFile::modeRead)) return;
  std::string piece;
  for (int i = 0; i < 50; ++i) {
    // Type 3 is split by statement, the rest by line; a shorter program ends the preview early.
    bool got = type == 3 ? file.ReadStatement(piece, false) : file.ReadString(piece, false);
    if (!got) break;
    targets.AppendProgramPreview(piece);
  }
}

void ReloadLastProgram(FrameData& frame, IStartupTargets& targets) {
  RestoreCurrentProgram(frame, targets);
  DrvSnapshot snap{};
  DrvReadSnapshot(&snap);
  int s = static_cast<int>(snap.currentLine);
  if (s > 0) s = s < 20 ? 0 : s - 20;
  if (frame.m_strProgramPath.empty()) {
    targets.SetStartLine(0, 0, false);
    frame.m_wEnableToolbar &= static_cast<uint16_t>(~0x0100);
  } else {
    targets.SetStartLine(s, static_cast<int>(snap.currentTool), false);
    if (s == 0) frame.m_wEnableToolbar &= static_cast<uint16_t>(~0x0100);
  }
  // SendFreshStartSet subtracts the work position from these to get the axis work origins.
  for (int i = 0; i < 3; ++i) g_machinePos[i] = snap.machinePos[i];
}

// A missing file leaves the active system alone, whereas a bad header resets it to 54 without
// telling the driver. On success the driver gets the active system, then the six records; record 0
// belongs to G54, so G56 is record 2.
void LoadWorkOffsets(FrameData& frame) {
  WorkOffsetFile file;
  switch (ReadWorkOffsetFile(GetWorkOffsetPath(), &file)) {
    case WorkOffsetRead::Missing: return;
    case WorkOffsetRead::BadHeader: g_activeWcs = 54; return;
    case WorkOffsetRead::Ok: break;
  }
  DrvSetActiveWcs(file.activeWcs);
  g_activeWcs = static_cast<int>(file.activeWcs);
  frame.m_wcsTable.header = file.activeWcs;
  for (int i = 0; i < 6; ++i) {
    frame.m_wcsTable.records[i] = file.records[i];
    DrvSendWorkOffset(file.records[i]);
  }
}

void LoadUserPassword() {
  // The reader is not told the size, so it must deliver at most 8 digits.
  uint8_t digits[8] = {};
  int count = 0;
  if (!ReadFilePasswordDigits(digits, &count)) return;
  // A shorter file changes only as many leading digits as it has.
  std::memcpy(g_filePassword, digits, static_cast<size_t>(count));
  DrvUserPassword record{};
  static_assert(sizeof record == sizeof g_filePassword);
  // The driver gets the full record: after a three-digit file, the remaining places carry what
  // g_filePassword already held.
  std::memcpy(&record, g_filePassword, sizeof g_filePassword);
  DrvSetUserPassword(record);
}

bool LoadToolOrigin(FrameData& frame, int slot) {
  // Read into a local first, so a failed read leaves the active offset intact. StartNextCycle
  // later sends that offset to the driver as work offset system 1.
  float xyz[3];
  if (!ReadToolOrigin(GetToolOrgPath(), slot, xyz)) return false;
  std::memcpy(frame.m_activeOffset, xyz, sizeof xyz);
  return true;
}
