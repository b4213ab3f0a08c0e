/*
 * Records events in a bounded list in memory and in a log file, and turns either into filtered
 * rows of text. AddEvent reaches only the memory, AppendToLogFile only the file, and AddNamedEvent
 * both. File work is queued as jobs that one writer thread carries out in order, and Flush waits
 * for it. m_mutex guards the memory list and the callbacks, m_queueMutex the jobs and the writer's
 * state, and m_ioMutex the file itself.
 */
#include "files/syslog.h"

#include <cstdio>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "control/globals.h"
#include "platform/system/files.h"

// AddEvent stores its code here; AddNamedEvent leaves the value alone.
std::atomic<int> g_lastEventCode{0};

namespace {

// How an event's text is built from its string.
enum class TextForm : unsigned char {
  Text,      // the text alone
  File,      // file name + text
  FileLine,  // file name + text + line text
  Error,     // error prefix with the error line + text
  Axis,      // axis name + text
  Named,     // text + the name the event carries
};

// Ties an event code to its string and to the way the two are put together.
struct EventText {
  int code;
  int stringId;
  TextForm form;
};

// GetEventText takes the first row with a matching code, so the order of rows is free but a code
// must appear once. Codes 9 to 16 share one string and differ only in the axis name put before it.
constexpr EventText kEventTexts[] = {
    {1, 40393, TextForm::File},    {2, 40394, TextForm::File},    {3, 40395, TextForm::FileLine},
    {4, 40396, TextForm::File},    {5, 40397, TextForm::File},    {6, 40398, TextForm::File},
    {7, 40303, TextForm::Text},    {8, 40304, TextForm::Text},    {9, 40305, TextForm::Axis},
    {10, 40305, TextForm::Axis},   {11, 40305, TextForm::Axis},   {12, 40305, TextForm::Axis},
    {13, 40305, TextForm::Axis},   {14, 40305, TextForm::Axis},   {15, 40305, TextForm::Axis},
    {16, 40305, TextForm::Axis},   {17, 40306, TextForm::Text},   {18, 40307, TextForm::Text},
    {19, 40300, TextForm::Text},   {20, 40460, TextForm::Text},   {21, 40284, TextForm::File},
    {22, 40301, TextForm::Text},   {23, 40314, TextForm::Text},   {24, 40315, TextForm::Text},
    {25, 40316, TextForm::Text},   {26, 40317, TextForm::Text},   {27, 40278, TextForm::Text},
    {28, 40279, TextForm::Text},   {29, 40280, TextForm::Text},   {30, 40281, TextForm::Text},
    {31, 40282, TextForm::Text},   {32, 40283, TextForm::Text},   {33, 40347, TextForm::Text},
    {34, 40348, TextForm::Text},   {35, 40349, TextForm::Text},   {36, 40350, TextForm::Text},
    {37, 40351, TextForm::Text},   {38, 40352, TextForm::Text},   {39, 40955, TextForm::Text},
    {40, 40960, TextForm::Text},   {82, 41023, TextForm::Text},   {101, 40362, TextForm::Text},
    {102, 40363, TextForm::Text},  {103, 40364, TextForm::Error}, {104, 40365, TextForm::Error},
    {105, 40366, TextForm::Error}, {106, 40367, TextForm::Error}, {107, 40368, TextForm::Error},
    {108, 40369, TextForm::Error}, {109, 40370, TextForm::Error}, {110, 40371, TextForm::Error},
    {111, 40372, TextForm::Error}, {112, 40373, TextForm::Error}, {113, 40374, TextForm::Error},
    {114, 40375, TextForm::Error}, {115, 40376, TextForm::Error}, {116, 40377, TextForm::Error},
    {117, 40378, TextForm::Error}, {118, 40379, TextForm::Error}, {119, 40380, TextForm::Error},
    {120, 40381, TextForm::Error}, {121, 40382, TextForm::Error}, {122, 40383, TextForm::Error},
    {123, 40384, TextForm::Error}, {124, 40385, TextForm::Error}, {125, 40400, TextForm::Error},
    {126, 40401, TextForm::Error}, {127, 40402, TextForm::Error}, {201, 40386, TextForm::Text},
    {251, 40387, TextForm::Error}, {252, 40403, TextForm::Error}, {253, 40404, TextForm::Error},
    {254, 40457, TextForm::Text},  {255, 40458, TextForm::Text},  {256, 40459, TextForm::Text},
    {257, 40571, TextForm::Text},  {258, 40572, TextForm::Text},  {259, 40573, TextForm::Text},
    {260, 40574, TextForm::Text},  {261, 40902, TextForm::Text},  {262, 40915, TextForm::Text},
    {263, 40411, TextForm::Text},  {264, 40412, TextForm::Text},  {265, 40413, TextForm::Text},
    {301, 40359, TextForm::Text},  {302, 40360, TextForm::Text},  {303, 40361, TextForm::Text},
    {304, 40399, TextForm::Text},  {83, 42943, TextForm::Named},
};

// A string of the table with its "%d" replaced by the number.
std::string WithNumber(int stringId, int value) {
  std::string text = LangStr(stringId);
  // Only the first "%d" is replaced, and a string without one comes back unchanged.
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  return text;
}

// What a damaged file is renamed to, so that it can still be looked at.
std::string SetAsidePath() { return GetLogPath() + ".bad"; }

}  // namespace

// Codes outside 1 to 500 get None, which no filter shows, so such an event is stored but never
// appears as a row.
EventClass EventClassOf(int code) {
  if (code >= 1 && code <= 19) return EventClass::Information;
  if (code >= 20 && code <= 99) return EventClass::Warning;
  if (code >= 100 && code <= 500) return EventClass::Error;
  return EventClass::None;
}

// The filter's decimal digits act as switches: units for information, tens for warnings, hundreds
// for errors. 101 shows information and errors but no warnings; 0, or a number with other digits
// such as 2, shows nothing.
bool FilterShows(int filter, EventClass cls) {
  switch (cls) {
    case EventClass::Information: return filter == 1 || filter == 11 || filter == 101 || filter == 111;
    case EventClass::Warning: return filter == 10 || filter == 11 || filter == 110 || filter == 111;
    case EventClass::Error: return filter == 100 || filter == 101 || filter == 110 || filter == 111;
    case EventClass::None: break;
  }
  return false;
}

CSysLog::CSysLog() : m_now([] { return std::time(nullptr); }) {}

CSysLog::~CSysLog() {
  {
    // Setting the flag under the mutex keeps the writer from missing it between testing its
    // condition and going to sleep. The join then lasts until the queued jobs are done; without
    // any job there was no thread to join.
    std::lock_guard lock(m_queueMutex);
    m_stop = true;
  }
  m_queueChanged.notify_all();
  if (m_writer.joinable()) m_writer.join();
}

// --- Events ------------------------------------------------------------------

std::string CSysLog::ProgramFileName() const {
  std::function<std::string()> source;
  {
    // The callback is copied under the lock and called without it, so it may take its time or use
    // the log itself.
    std::lock_guard lock(m_mutex);
    source = m_programPath;
  }
  if (!source) return {};
  const std::string path = source();
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::tm CSysLog::Now() const {
  std::function<std::time_t()> now;
  {
    std::lock_guard lock(m_mutex);
    now = m_now;
  }
  const std::time_t t = now();
  std::tm tm{};
  // localtime_r fills the caller's structure, so threads recording events at once do not share a
  // buffer.
  localtime_r(&t, &tm);
  return tm;
}

bool CSysLog::AddEvent(int code, int detail) {
  g_lastEventCode = code;
  Add(code, detail, ProgramFileName());
  return true;
}

// Memory and file each read the clock for themselves, so the two records of one event can differ
// by a second.
void CSysLog::AddNamedEvent(int code, const std::string& name) {
  Add(code, 0, name);
  Append(code, name);
}

void CSysLog::Add(int code, int detail, std::string name) {
  const std::tm tm = Now();
  LogEntry e;
  e.text = std::move(name);
  e.line = g_currentLine.load();
  e.code = code;
  // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  e.year = tm.tm_year + 1900;
  e.month = tm.tm_mon + 1;
  e.day = tm.tm_mday;
  e.hour = tm.tm_hour;
  e.minute = tm.tm_min;
  e.second = tm.tm_sec;
  e.errorLine = e.line;
  e.detail = detail;
  std::function<void()> hook;
  {
    std::lock_guard lock(m_mutex);
    // The count goes on rising after the list has reached kMemoryEvents and drops its oldest
    // entries; only Clear sets it back to 0.
    ++m_count;
    m_entries.push_back(std::move(e));
    while (m_entries.size() > kMemoryEvents) m_entries.pop_front();
    // The hook runs after the lock is released, because one that reads the log through Count or
    // FillViewFromMemory would otherwise wait for a lock its own thread holds.
    hook = m_newEventHook;
  }
  if (hook) hook();
}

bool CSysLog::AppendToLogFile(int code, int) {
  Append(code, ProgramFileName());
  return true;
}

// The time and the current line are taken here, on the calling thread, so the record describes the
// moment of the event and not the later write.
void CSysLog::Append(int code, std::string name) {
  const std::tm tm = Now();
  FileJob job;
  job.record.name = std::move(name);
  job.record.line = g_currentLine.load();
  job.record.code = code;
  job.record.year = tm.tm_year + 1900;
  job.record.month = tm.tm_mon + 1;
  job.record.day = tm.tm_mday;
  job.record.hour = tm.tm_hour;
  job.record.minute = tm.tm_min;
  job.record.second = tm.tm_sec;
  job.record.errorLine = job.record.line;
  Enqueue(std::move(job));
}

void ReportJournalSetAsides(CSysLog* log) {
  if (!log) {
    plat::SetJournalSetAsideReport(nullptr);
    return;
  }
  // The report keeps the bare pointer, so this function has to be called with null before the log
  // is destroyed.
  plat::SetJournalSetAsideReport(
      [log](const std::string& cePath) { log->AddNamedEvent(kEventJournalSetAside, cePath); });
}

std::string CSysLog::GetEventText(const std::string& fileName, int line, int code, int errorLine) {
  for (const EventText& e : kEventTexts) {
    if (e.code != code) continue;
    const std::string text = LangStr(e.stringId);
    switch (e.form) {
      case TextForm::Text: return text;
      case TextForm::File: return JoinWords(fileName, text, g_language);
      case TextForm::FileLine: return JoinWords(fileName, text, g_language) + WithNumber(40817, line);
      case TextForm::Error: return WithNumber(40388, errorLine) + text;
      // Code 9 gives "Z", code 10 "Z2" and code 16 "Z8".
      case TextForm::Axis: return (code == 9 ? std::string("Z") : "Z" + std::to_string(code - 8)) + text;
      case TextForm::Named: return text + fileName;
    }
  }
  // A code without a row in the table has an empty text.
  return {};
}

std::string CSysLog::FormatTime(int year, int month, int day, int hour, int minute, int second) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "\t%04d-%02d-%02d  %02d:%02d:%02d", year, month, day, hour, minute, second);
  return buf;
}

// --- Rows of the page ----------------------------------------------------------

namespace {

// Writes the row of an event when the filter shows its class.
template <class Event>
void PutRow(std::span<LogListRow> rows, int& written, const Event& e, const std::string& name, int filter) {
  const EventClass cls = EventClassOf(e.code);
  // Only an event that is shown uses up a row. Once the rows are full, further events are passed
  // over.
  if (!FilterShows(filter, cls) || written >= static_cast<int>(rows.size())) return;
  LogListRow& row = rows[static_cast<size_t>(written++)];
  row.time = CSysLog::FormatTime(e.year, e.month, e.day, e.hour, e.minute, e.second);
  row.text = CSysLog::GetEventText(name, e.line, e.code, e.errorLine);
  row.kind = static_cast<int>(cls);
}

}  // namespace

int CSysLog::FillViewFromMemory(std::span<LogListRow> rows, int maxEvents, int filter) const {
  std::lock_guard lock(m_mutex);
  int written = 0, seen = 0;
  for (const LogEntry& e : m_entries) {
    // The limit counts the events looked at, not the rows written: with a limit of 100 and 40
    // warnings among the 100 oldest events, a filter of 10 gives at most 40 rows.
    if (seen++ >= maxEvents) break;
    PutRow(rows, written, e, e.text, filter);
  }
  return written;
}

int CSysLog::FillViewFromFile(std::span<LogListRow> rows, int maxEvents, int filter) {
  // Events queued before this call must be in the file before it is read, or the page would lack
  // the latest ones.
  Flush();
  std::vector<LogFileRecord> records;
  {
    // The lock keeps the writer from replacing the file meanwhile, and also covers the renaming of
    // a damaged file that ReadLogFile may do.
    std::lock_guard io(m_ioMutex);
    std::vector<uint8_t> bytes;
    ReadLogFile(&bytes, &records);
  }
  int written = 0, seen = 0;
  for (const LogFileRecord& r : records) {
    if (seen++ >= maxEvents) break;
    PutRow(rows, written, r, r.name, filter);
  }
  return written;
}

void CSysLog::Clear() {
  // Only the memory is emptied; the log file has DeleteLogFile.
  std::lock_guard lock(m_mutex);
  m_entries.clear();
  m_count = 0;
}

std::vector<LogEntry> CSysLog::Events() const {
  std::lock_guard lock(m_mutex);
  return {m_entries.begin(), m_entries.end()};
}

int CSysLog::Count() const {
  std::lock_guard lock(m_mutex);
  return m_count;
}

void CSysLog::SetNewEventHook(std::function<void()> hook) {
  std::lock_guard lock(m_mutex);
  m_newEventHook = std::move(hook);
}

void CSysLog::SetProgramPathSource(std::function<std::string()> source) {
  std::lock_guard lock(m_mutex);
  m_programPath = std::move(source);
}

void CSysLog::SetClockForTest(std::function<std::time_t()> now) {
  std::lock_guard lock(m_mutex);
  m_now = std::move(now);
}

// --- The file --------------------------------------------------------------------

bool CSysLog::DeleteLogFile() {
  // The delete takes its place in the queue, so records queued earlier are removed with the file
  // and later ones start a new log. A record appended by another thread before the final check can
  // make the result false.
  FileJob job;
  job.remove = true;
  Enqueue(std::move(job));
  Flush();
  return !plat::FileExists(GetLogPath());
}

void CSysLog::Enqueue(FileJob job) {
  {
    std::lock_guard lock(m_queueMutex);
    m_jobs.push_back(std::move(job));
    // The thread starts with the first job. Testing this under the queue lock keeps two callers
    // from each starting one.
    if (!m_writer.joinable()) m_writer = std::thread([this] { WriterLoop(); });
  }
  // Flush waits on the same condition variable, so waking a single waiter could miss the writer.
  m_queueChanged.notify_all();
}

void CSysLog::Flush() {
  std::unique_lock lock(m_queueMutex);
  // An empty queue is not enough, since the writer takes its jobs out before it writes them.
  // Calling this on the writer thread during a job would wait forever.
  m_queueChanged.wait(lock, [this] { return m_jobs.empty() && !m_writerBusy; });
}

void CSysLog::WriterLoop() {
  std::unique_lock lock(m_queueMutex);
  for (;;) {
    m_queueChanged.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
    // At shut-down the queue is still written out: nothing asked for is lost.
    if (m_jobs.empty()) return;
    // The events waiting together go into the file in one write; a delete
    // goes alone, in its place in the order.
    std::vector<FileJob> batch;
    // With two records, a delete and another record waiting, the batches are the two records, then
    // the delete, then the last record.
    do {
      batch.push_back(std::move(m_jobs.front()));
      m_jobs.pop_front();
    } while (!batch.front().remove && !m_jobs.empty() && !m_jobs.front().remove);
    // The mark is set before the lock is released, so Flush cannot see an empty queue while the
    // batch is unwritten. The lock is then open during the disk work, and events can still be
    // queued.
    m_writerBusy = true;
    lock.unlock();
    RunJobs(batch);
    lock.lock();
    m_writerBusy = false;
    m_queueChanged.notify_all();
  }
}

void CSysLog::RunJobs(const std::vector<FileJob>& jobs) {
  std::lock_guard io(m_ioMutex);
  const std::string path = GetLogPath();
  // The batch is never empty, and a delete is alone in it, so the first job decides for the whole
  // batch.
  if (jobs.front().remove) {
    plat::DeleteFile(path);
    return;
  }
  // No message for a log that cannot be read or written: the events stay
  // in memory, and a file that is there but unreadable is not replaced.
  std::vector<uint8_t> bytes;
  if (!ReadLogFile(&bytes, nullptr)) return;
  // Records are added to the whole file's bytes in memory, so a batch costs one read and one write
  // however many events it holds.
  for (const FileJob& job : jobs) bytes = AppendLogRecord(bytes, job.record);
  if (plat::WriteFileAtomic(path, bytes))
    plat::SetFileAttributes(path, plat::FILE_ATTRIBUTE_HIDDEN | plat::FILE_ATTRIBUTE_NORMAL);
}

// The caller holds m_ioMutex. False means only that an existing file could not be read; a missing
// or damaged log counts as an empty one, so that writing can go on.
bool CSysLog::ReadLogFile(std::vector<uint8_t>* bytes, std::vector<LogFileRecord>* records) {
  bytes->clear();
  if (records) records->clear();
  const std::string path = GetLogPath();
  if (!plat::FileExists(path)) return true;
  if (!plat::ReadWholeFile(path, bytes)) return false;
  if (ParseLogFile(*bytes, records)) return true;
  // Damaged or cut short: keep it beside for a look, and start a new log.
  bytes->clear();
  // The earlier set-aside file makes room for the new one, so only the latest damaged log is kept.
  plat::DeleteFile(SetAsidePath());
  // A damaged file that cannot be renamed is deleted instead, so that it does not stand in the way
  // of the new log.
  if (!plat::MoveFile(path, SetAsidePath())) plat::DeleteFile(path);
  return true;
}
