#pragma once
// Bringing back, at start-up, what the controller had before: the state
// files, the values the motion driver kept over the restart, the last
// program and the file-protection password. Missing or damaged files leave
// the previous values (a damaged file is deleted); nothing here fails.

#include <string>

#include "control/framedata.h"
#include "interp/programtype.h"
#include "interp/progrecords.h"

struct NetSettingsFile;

// What the loaders hand to the frame's windows and collaborators.
class IStartupTargets {
 public:
  virtual ~IStartupTargets() = default;
  virtual void SetG00FixedSpeedCheck(bool on) = 0;                        // info bar check box 1398
  virtual void SetToolEntry(int index, const ToolIndexEntry& entry) = 0;  // program tool table, 0..9
  virtual void SetTitleInfo(const std::string& text) = 0;                 // title bar information text
  virtual void AppendProgramPreview(const std::string& text) = 0;         // automatic page's program text
  virtual void SetStartLine(int line, int tool, bool resetView) = 0;      // run controller
  // The .eng variant of a file (2, 6, 7 or 8); false when it cannot be told.
  virtual bool GetEngSubType(int* type, const std::string& path) = 0;
  // A notice for the operator (kind 0) about a state file that was damaged.
  virtual void ShowStatus(const std::string& text) = 0;
};

// The host link's settings from "mac_netdata.ini" into the globals the link
// reads (name, host address, texts, data port, sync period); false, with
// the globals unchanged, when the file cannot be read.
bool LoadNetSettings(NetSettingsFile* net);
void LoadStartupState(FrameData& frame, IStartupTargets& targets);
void ReloadLastProgram(FrameData& frame, IStartupTargets& targets);
void RestoreCurrentProgram(FrameData& frame, IStartupTargets& targets);
void LoadWorkOffsets(FrameData& frame);
void LoadUserPassword();
// The active offset from a saved work origin (slot 0..9); false, with the
// offset unchanged, when the file or its slot cannot be read.
bool LoadToolOrigin(FrameData& frame, int slot);
void SetLoadedProgramName(const std::string& name);

// Program type of a restored program by file extension (compared without
// regard to case); kProgramTypeNone for an extension no reader takes;
// kProgramTypeByHeader for "eng" (the header decides).
int ProgramTypeOfExtension(std::string_view extension);
inline bool IsEngProgramType(int type) { return IsEngType(type); }
