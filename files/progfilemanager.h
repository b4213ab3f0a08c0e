#pragma once
// The program-file manager: loading programs for machining (type, pre-scan,
// breakpoint index, tool list, driver, record of the loaded program), the
// loaded program's tool list and the program files' current folder.

#include <atomic>
#include <string>
#include <vector>

#include "common/runstate.h"
#include "control/framedata.h"
#include "files/filelist.h"
#include "interp/prescan.h"
#include "interp/progrecords.h"

// What loading needs of the main frame and its windows.
class IProgramLoadTargets {
 public:
  virtual ~IProgramLoadTargets() = default;
  virtual FrameData& LoadFrame() = 0;
  // Idle, nothing holds the machine and no axis moves: a load pre-scans on
  // the UI thread with the monitor off, so nothing may move meanwhile.
  virtual bool MachineFreeForLoad() = 0;
  virtual void StopMonitorTimer() = 0;  // while a pre-scan runs
  virtual void StartMonitorTimer() = 0;
  virtual void ClearProgramPreview() = 0;  // program text page
  virtual void AppendProgramPreview(const std::string& line) = 0;
  virtual void SetTitleInfo(const std::string& text) = 0;           // title bar information text
  virtual void SetStartLine(int line, int tool, bool persist) = 0;  // run controller
  virtual void OfferEngToolSelection() = 0;                         // the ENG tool selection, posted
  // After a load the monitor carried out: manual page with the focus,
  // toolpath page at the next monitor run, program page refreshed.
  virtual void AfterImportedLoad() = 0;
  virtual IPrescanProgress* PrescanProgress() = 0;  // the tool bar's progress bar
};

// One row of the program list of the array machining's file chooser.
struct ProgramListRow {
  std::string name;
  std::string size;  // whole KiB (FormatSizeKb)
  std::string time;  // last write, local time (FormatFileTime)
  bool operator==(const ProgramListRow&) const = default;
};

class CProgFileManager {
 public:
  CProgFileManager();

  // The frame that loads take effect in; loads refuse without one.
  void SetLoadTargets(IProgramLoadTargets* targets) { m_targets = targets; }

  // Copies one entry of the program's tool list; indexes outside 0..9 are
  // ignored (the list has ten slots).
  void SetToolEntry(int index, const ToolIndexEntry& entry);
  const ToolIndexEntry& ToolEntry(int index) const;  // an empty entry outside 0..9

  // The .eng variant of a file (2, 6, 7 or 8), past a file-protection
  // marker; false when the file cannot be read or no variant matches (the
  // type is then not written).
  static bool GetEngSubType(int* type, const std::string& cePath);
  // The program type of a file name of the current folder by the load map;
  // false for a file that is no program (or an ENG file whose header names
  // no variant).
  bool GetLoaderType(const std::string& name, int* type) const;

  // The three loads; 1 when loaded, 0 when refused or failed (the operator
  // has been told why). A load that fails leaves the loaded program, its
  // breakpoint index and tool list, and the driver, as they were.
  // The Load button of the file page: the list's first selected name
  // (empty: none) in a folder.
  int LoadSelectedProgram(const std::string& selectedName, const std::string& folder);
  // Loading from the editor page.
  int LoadEditedProgram(const std::string& path, const std::string& unused = std::string());
  // A load the monitor carries out: a name in the current folder, or a
  // whole path (beginning with "\\").
  int LoadImportedProgram(const std::string& name);

  // CurrentFilePath.txt for the loaded program. False (and no record left
  // behind) when it cannot be written or the path does not fit its field.
  bool WriteCurrentFileRecord();
  void CloseReaders() { m_prescan.CloseReaders(); }
  CProgramPrescan& Prescan() { return m_prescan; }

  const std::string& CurrentFolder() const { return m_currentFolder; }
  void SetCurrentFolder(const std::string& folder) { m_currentFolder = folder; }

  // The program files (no folders, no other files) directly in a folder
  // ending in "\", with their sizes and last write times, in the file
  // pages' name order (digits, letters, Chinese names by pinyin initial; the
  // names of one key in ascending order).
  static std::vector<ProgramListRow> ProgramListRows(const std::string& folder);

  // Free space of the flash disk in MB.
  static double FreeMegabytes();
  // The capacity line of the file page: capacity, used and free space of
  // the data root's volume in MB (0.00 when it cannot be queried).
  static std::string CapacityText();

  // A copy of the program-file side runs (a paste or an output to the U disk).
  std::atomic<bool> m_bOutputBusy{false};

  // Forgets the loaded program: tool list, path, title, program text,
  // driver program, start line, resume command, brkfile.ini and
  // CurrentFilePath.txt.
  void Unload();
  // Creates the empty file "Untitle<n>.iso" (the first n free) in the
  // current folder, lists it at the top and selects it; false (the
  // operator told) when it cannot be created.
  bool NewFile(IFileList* list);

 private:
  enum class From { Page, Editor, Monitor };
  int Load(From from, const std::string& path, const std::string& name);
  // The load itself, while its program is held against copies.
  int LoadClaimed(From from, const std::string& path, const std::string& name);
  bool Refuse(From from, int textId, const std::string& prefix = std::string());

  IProgramLoadTargets* m_targets = nullptr;
  ToolIndexEntry m_tools[kMaxToolEntries];
  std::string m_currentFolder;
  CProgramPrescan m_prescan;
};
