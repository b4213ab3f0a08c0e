#pragma once
// The system log: events of the machine with the program, the time and the
// line. The log file and its page are added by the log's own module; until
// then events are kept in memory.

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

struct LogEvent {
  int code = 0;
  int detail = 0;
  std::time_t time = 0;
  std::string program;
  int line = 0;
};

class CSysLog {
 public:
  void AddEvent(int code, int detail);
  void AppendToLogFile(int code, int detail);
  std::vector<LogEvent> Events() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<LogEvent> m_events;
};
