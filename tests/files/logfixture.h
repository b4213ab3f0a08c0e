/*
 * Prepares the state that log tests start from: SetUp empties the data root, sets the language and
 * event globals to 0 and connects the log to the fixed clock and to programPath. A test then
 * reports events and compares the memory list with the bytes or records read back from the file.
 */
#pragma once
// A data root of its own for each log test, a fixed clock and the program
// that the events name.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "control/globals.h"
#include "files/syslog.h"
#include "platform/system/files.h"
#include "tests/testsupport/tempcefs.h"

// 2026-03-04 05:06:07 local time.
inline std::time_t FixedLocalTime() {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 4;
  tm.tm_hour = 5;
  tm.tm_min = 6;
  tm.tm_sec = 7;
  // A negative value lets mktime work out daylight saving, so the hour stays 5 in whatever time
  // zone the test runs.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    plat::CreateDirectory("\\硬盘2");
    m_language = g_language;
    g_language = 0;
    g_currentLine = 0;
    g_lastEventCode = 0;
    UseLog(log);
  }
  void TearDown() override {
    g_language = m_language;
    g_currentLine = 0;
    ResetDataRootForTest();
  }
  void UseLog(CSysLog& l) {
    l.SetClockForTest([] { return FixedLocalTime(); });
    l.SetProgramPathSource([this] { return programPath; });
  }
  std::vector<uint8_t> FileBytes() {
    std::vector<uint8_t> bytes;
    plat::ReadWholeFile(GetLogPath(), &bytes);
    return bytes;
  }
  std::vector<LogFileRecord> FileRecords() {
    std::vector<LogFileRecord> records;
    EXPECT_TRUE(ParseLogFile(FileBytes(), &records));
    return records;
  }
  void Report(CSysLog& l, int code) {
    l.AddEvent(code, 0);
    l.AppendToLogFile(code, 0);
  }

  // Members are destroyed in reverse order, so root and programPath, which the log's source reads,
  // outlive log.
  TempCeRoot root;
  std::string programPath;
  CSysLog log;

 private:
  int m_language = 0;
};
