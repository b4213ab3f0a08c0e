#pragma once
// The program-file manager: the loaded program's tool list and the program
// files' folder. Program loading itself is added by the loaders.

#include <functional>
#include <string>

#include "interp/progrecords.h"

class CProgFileManager {
 public:
  CProgFileManager();

  // Copies one entry of the program's tool list; indexes outside 0..9 are
  // ignored (the list has ten slots).
  void SetToolEntry(int index, const ToolIndexEntry& entry);
  const ToolIndexEntry& ToolEntry(int index) const;  // an empty entry outside 0..9

  // The .eng variant of a file (2, 6, 7 or 8), past a file-protection
  // marker; false when the file cannot be read or no variant matches.
  static bool GetEngSubType(int* type, const std::string& cePath);

  // Loads a program for machining as the file page does. Until the loaders
  // exist it hands the path to the load hook.
  void LoadImportedProgram(const std::string& cePath);
  void SetLoadHook(std::function<void(const std::string&)> hook) { m_loadHook = std::move(hook); }

  const std::string& CurrentFolder() const { return m_currentFolder; }
  void SetCurrentFolder(const std::string& folder) { m_currentFolder = folder; }

  // Free space of the flash disk in MB, for the capacity line of the file page.
  static double FreeMegabytes();

 private:
  ToolIndexEntry m_tools[kMaxToolEntries];
  std::string m_currentFolder;
  std::function<void(const std::string&)> m_loadHook;
};
