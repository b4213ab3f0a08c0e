#pragma once
// The system log. Run control, homing, the monitor and the simulation
// report events by number, with AddEvent and then AppendToLogFile. The log
// keeps the newest 200 events of this run in memory and the newest 200
// across runs in the ring file "Log.ini" in the data root, and fills the
// log page's rows from either, filtered by the events' classes.
//
// Events come from the UI thread and from worker threads; every call is
// safe from any thread. The file is written behind, in order, by a writer
// thread of the log, so that reporting never waits for the disk (the 1 ms
// monitor reports too); every write replaces the file atomically. Flush()
// waits for the writes asked for so far; the destructor flushes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "files/logfile.h"

// The code of the last event added; the network status report sends it and
// sets it back to 0.
extern std::atomic<int> g_lastEventCode;

// The journal of temporaries was found not to be a folder and was set
// aside; the event carries the name it was set aside under.
inline constexpr int kEventJournalSetAside = 83;  // text 42943 + that name

// Event classes: 1..19 information, 20..99 warning, 100..500 error.
enum class EventClass { None = -1, Information = 0, Warning = 1, Error = 2 };
EventClass EventClassOf(int code);
// True when the filter (units information, tens warnings, hundreds errors)
// shows the class.
bool FilterShows(int filter, EventClass cls);

// One event of the memory list.
struct LogEntry {
  std::string text;  // file name of the loaded program, empty without one
  int line = 0;
  int code = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int errorLine = 0;
  int detail = 0;  // the reporter's second value; not shown
};

// A row of the log page: time and text, kind 0 information, 1 warning,
// 2 error (the row's image).
struct LogListRow {
  std::string time;
  std::string text;
  int kind = 0;
};

class CSysLog {
 public:
  static constexpr int kMemoryEvents = 200;

  CSysLog();
  virtual ~CSysLog();
  CSysLog(const CSysLog&) = delete;
  CSysLog& operator=(const CSysLog&) = delete;

  // Adds the event to the memory list (the newest 200 are kept), sets
  // g_lastEventCode and asks the page for a refresh. The second value is
  // kept with the event but not shown.
  bool AddEvent(int code, int detail = 0);
  // Queues the event for "Log.ini" with the program, line and time of now.
  bool AppendToLogFile(int code, int unused = 0);
  // Both at once for an event about a file rather than the program: it
  // carries `name` where the others carry the program's file name. It is
  // not sent to the host (g_lastEventCode stays): the host knows only the
  // events of the machine.
  void AddNamedEvent(int code, const std::string& name);

  // The display text of an event in the current language.
  static std::string GetEventText(const std::string& fileName, int line, int code, int errorLine);
  // "\t2026-12-16  10:05:07".
  static std::string FormatTime(int year, int month, int day, int hour, int minute, int second);

  // Fill the page's rows from index 0, oldest first, at most `maxEvents`
  // events looked at and only the classes the filter shows; the number of
  // rows written. Call them on the UI thread.
  int FillViewFromMemory(std::span<LogListRow> rows, int maxEvents, int filter) const;
  int FillViewFromFile(std::span<LogListRow> rows, int maxEvents, int filter);

  // Empties the memory list.
  void Clear();
  // Deletes "Log.ini" after the writes already asked for, and waits for it;
  // the next event starts a new file. The log window's clear and the
  // software upgrade use it.
  bool DeleteLogFile();
  // Waits until every write asked for so far is on the disk.
  void Flush();

  // The events of the memory list, oldest first, and how many were added
  // since the last clear.
  std::vector<LogEntry> Events() const;
  int Count() const;

  // Called on the adding thread after each AddEvent, outside the log's
  // lock; the page hands the refresh to the UI thread.
  void SetNewEventHook(std::function<void()> hook);
  // The path of the loaded program (its file name goes with each event);
  // the frame supplies it. Without a source no program is loaded.
  void SetProgramPathSource(std::function<std::string()> source);
  // Tests: the clock of the events (seconds since the epoch, local time).
  void SetClockForTest(std::function<std::time_t()> now);

 private:
  struct FileJob {
    bool remove = false;
    LogFileRecord record;
  };
  std::string ProgramFileName() const;
  void Add(int code, int detail, std::string name);
  void Append(int code, std::string name);
  std::tm Now() const;
  void Enqueue(FileJob job);
  void WriterLoop();
  void RunJobs(const std::vector<FileJob>& jobs);
  // The bytes (and records) of "Log.ini": empty when there is none, and a
  // damaged one is set aside and reads empty. False when the file is there
  // but cannot be read. Call with m_ioMutex held.
  bool ReadLogFile(std::vector<uint8_t>* bytes, std::vector<LogFileRecord>* records);

  mutable std::mutex m_mutex;  // memory list, count, hooks
  std::deque<LogEntry> m_entries;
  int m_count = 0;
  std::function<void()> m_newEventHook;
  std::function<std::string()> m_programPath;
  std::function<std::time_t()> m_now;

  std::mutex m_ioMutex;  // "Log.ini" itself: one reader or writer at a time
  std::mutex m_queueMutex;
  std::condition_variable m_queueChanged;
  std::deque<FileJob> m_jobs;
  bool m_writerBusy = false;
  bool m_stop = false;
  std::thread m_writer;
};

// From now on `log` reports each journal of temporaries the file layer sets
// aside (plat::SetJournalSetAsideReport) once, with the name it was set
// aside under, those set aside before this call included; nullptr stops
// the reports (the frame's log takes them from its start to its end).
void ReportJournalSetAsides(CSysLog* log);
