#pragma once
// The parameter store: every numbered machine parameter's working value,
// "SysPara.par", the rows of the parameter list, the checks of a typed
// value, and the parameter backups and restores. Qt-free: the parameter
// window and its dialogs show what this produces.
//
// Working values are 32-bit words read and written without locks from the
// UI thread and the tool-setting workers; each word is an atomic, so a
// reader sees either the old or the new value, never a torn one.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "params/paramtable.h"

// One entry of the tool block of record 61001. Bytes 0..59 are carried as
// they are; the floats after them serve the tool functions.
struct ToolTableEntry {
  uint8_t opaque[60];
  float value60;
  float value64;
  float value68;
  float value72;
  float offsetX;
  float offsetY;
  float offsetZ;
};
static_assert(sizeof(ToolTableEntry) == params::kToolEntrySize);

// Set by every accepted check of a typed value; the parameter window clears
// it when it opens and saves "SysPara.par" when it is set as it closes.
extern bool g_paramModified;

// The values of every record, as 32-bit words (float bit patterns or
// int32). A restore reads into a copy and commits it only when the file
// was accepted.
class ParamValues {
 public:
  ParamValues();
  ParamValues(const ParamValues&) = delete;
  ParamValues& operator=(const ParamValues&) = delete;

  void CopyFrom(const ParamValues& other);
  void SetDefaults();
  // One value of a record to its default (or its fallback when a file
  // ends where it should be).
  void SetValueDefault(const params::RecordDef& record, int index);

  uint32_t Word(int slot) const { return m_words[slot].load(std::memory_order_relaxed); }
  void SetWord(int slot, uint32_t w) { m_words[slot].store(w, std::memory_order_relaxed); }

  // By parameter number (a record, or a value inside one: 12505), or by
  // record number and value index (the fourth value of 81503). A number
  // that names no value reads as 0 and is not written.
  float GetFloat(int number, int index = 0) const;
  int32_t GetInt(int number, int index = 0) const;
  void SetFloat(int number, float value, int index = 0);
  void SetInt(int number, int32_t value, int index = 0);
  int SlotOf(int number, int index) const;  // -1 when there is no such value

  // Writes a record as the files hold it: its number, then its words.
  void PutRecord(const params::RecordDef& record, uint8_t* out) const;

  ToolTableEntry GetToolEntry(int i) const;  // i outside 0..14: all zero
  void SetToolEntry(int i, const ToolTableEntry& entry);

 private:
  std::unique_ptr<std::atomic<uint32_t>[]> m_words;
};

// One row of the parameter list: the six columns (number, name, value,
// unit, effect, description) and the parameter the row stands for (0 for
// section headers, empty rows and sub-headers).
struct ParamListRow {
  std::array<std::string, 6> columns;
  int number = 0;
};

// What a backup or restore entry point did, and the message the dialog shows.
struct ParamFileResult {
  enum Status { Done, NeedsConfirm, Refused };
  Status status = Refused;
  int messageId = 0;  // string id, or 0 when `text` is the message
  std::string text;
  std::string Message() const;  // in the current language
};

// A row of a page before it is turned into texts (the store's own).
struct ParamWalkRow;

struct BackupFileInfo {
  std::string name;
  std::string modified;  // "YYYY-MM-DD   hh:mm"
};

class CSysParam {
 public:
  static constexpr int kMaxSectionRows = 50;

  CSysParam();
  virtual ~CSysParam();
  CSysParam(const CSysParam&) = delete;
  CSysParam& operator=(const CSysParam&) = delete;

  // ---- working values ----
  float GetFloat(int number, int index = 0) const { return m_values.GetFloat(number, index); }
  int32_t GetInt(int number, int index = 0) const { return m_values.GetInt(number, index); }
  void SetFloat(int number, float value, int index = 0) { m_values.SetFloat(number, value, index); }
  void SetInt(int number, int32_t value, int index = 0) { m_values.SetInt(number, value, index); }
  ToolTableEntry GetToolEntry(int i) const { return m_values.GetToolEntry(i); }
  void SetToolEntry(int i, const ToolTableEntry& e) { m_values.SetToolEntry(i, e); }
  // The tool count (31003) kept inside the tool block: loops over tools use this.
  int ToolCount() const;
  // -1 standard table, 0 rotary X, 1 rotary Y (from 91500 and 91501).
  int RotaryAxis() const;
  const ParamValues& Values() const { return m_values; }

  // Number of the parameter behind an I/O page signal (0 EMAN .. 10 STOP),
  // or 0 when the signal has no polarity parameter.
  static int IoPolarityNumber(int signalIndex);

  // ---- defaults and "SysPara.par" ----
  void SetDefaults();
  // Reads "SysPara.par"; a missing file gets the defaults and is written.
  // A damaged file (wrong size, values out of range) gives the defaults for
  // what is bad and one log line; the rest is kept. The magic word is not
  // checked.
  void LoadFromFile();
  // Writes the whole file atomically; false when it could not be written.
  // Saves are serialised.
  bool SaveToFile();
  // Where load problems are reported (the system log); stderr until set.
  void SetLogHook(std::function<void(const std::string&)> hook) { m_log = std::move(hook); }

  // ---- the parameter list ----
  // Inserts the rows of one page at firstRow and returns the row after the
  // last one added. The value switched on is page + levelOffset.
  int FillParamList(std::vector<ParamListRow>& list, int page, int levelOffset, int language, int firstRow);
  // What the window shows for a category button (1..9, 9 the overview)
  // and level (0, 10, 100): clears the list and the section rows first.
  int FillCategory(std::vector<ParamListRow>& list, int category, int levelOffset, int language);
  static bool IsRowEditable(const std::vector<ParamListRow>& list, int row);
  // The parameter a list row stands for, or 0 (header, empty or beyond the end).
  int ParamAtRow(int row, int page, int levelOffset) const;

  // ---- checks of a typed value ----
  bool ValidateInput(int row, int page, int levelOffset, const std::string& text);
  bool CheckIntInput(const std::string& text, int number, int min, int max);
  bool CheckFloatInput(const std::string& text, int number, float min, float max);
  // The numbered message dialog that refuses the entry 0 of an allowed
  // direction (entries 10..12); the message box is used until it is set.
  void SetMessageDialogHook(std::function<void(int entry)> hook) { m_messageDialog = std::move(hook); }

  // ---- backups and restores ----
  bool WriteBackup(const std::string& cePath) const;
  // Both readers change the working values only when the whole file was
  // accepted; a refused file leaves them as they were.
  bool ReadTaggedBackup(const std::string& cePath);
  bool ReadFixedBackup(const std::string& cePath);
  // True when the first 20 bytes are a plausible date (the older layout).
  static bool IsFixedLayout(const std::string& cePath);

  // The dialogs' entry points. BackupParams writes name + ".ini" into the
  // folder (NeedsConfirm when it exists and overwrite is false).
  // RestoreParams reads folder + name in its layout and, on success, saves
  // "SysPara.par"; the caller then asks for the restart.
  ParamFileResult BackupParams(const std::string& ceFolder, const std::string& name, bool overwrite);
  ParamFileResult RestoreParams(const std::string& ceFolder, const std::string& name);
  // Files of a folder for the restore lists, newest enumeration first.
  static std::vector<BackupFileInfo> ListBackupFiles(const std::string& ceFolder, const std::string& pattern);
  // Deletes a backup of the system folder; false for a name with a path in it.
  static bool DeleteUserBackup(const std::string& name);

  // ---- window state ----
  bool m_bRestartPending = false;
  int32_t m_sectionRows[kMaxSectionRows] = {};
  int32_t m_sectionCount = 0;

 private:
  int InsertRows(std::vector<ParamListRow>& list, const std::vector<ParamWalkRow>& walk, int language, int firstRow);
  void Log(const std::string& line) const;
  void ShowRangePrompt(bool isFloat, double min, double max) const;
  void RefuseZero(int messageEntry) const;
  double EvalBound(const params::Bound& b) const;
  void AppendSectionRow(int row);

  ParamValues m_values;
  std::array<uint8_t, params::kSysParaSize> m_image{};
  mutable std::mutex m_saveMutex;
  std::function<void(const std::string&)> m_log;
  std::function<void(int)> m_messageDialog;
};
