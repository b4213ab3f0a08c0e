#include "files/syslog.h"

#include "control/globals.h"

void CSysLog::AddEvent(int code, int detail) {
  LogEvent e{code, detail, std::time(nullptr), g_loadedProgramName, g_currentLine.load()};
  std::lock_guard lock(m_mutex);
  m_events.push_back(std::move(e));
}

void CSysLog::AppendToLogFile(int, int) {}

std::vector<LogEvent> CSysLog::Events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}
