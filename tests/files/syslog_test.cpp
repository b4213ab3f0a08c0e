/*
 * Checks the event log from a code's class and text, through the 236-byte record, to the list in
 * memory and the log file. The file is a 4-byte header holding the offset of the oldest record, at
 * most 200 records, and a 7-byte trailer, so a full one has 4 + 200 * 236 + 7 = 47211 bytes.
 * Events take their line from g_currentLine and their texts from g_language, globals that the
 * tests set before reporting. Appends may still be pending when the call returns, so a test
 * flushes the log, or lets it be destroyed, before it looks at the file.
 */
#include "files/syslog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/crc32.h"
#include "tests/files/logfixture.h"

namespace {

// Needs at least four bytes. The value is the byte offset of the oldest record, counted from the
// start of the file: 4 is record 0, 240 record 1.
uint32_t HeaderOf(const std::vector<uint8_t>& file) {
  uint32_t h = 0;
  std::memcpy(&h, file.data(), 4);
  return h;
}

// --- Texts, classes and the filter ---------------------------------------------------

TEST(EventText, EachFormInTwoLanguages) {
  struct Case {
    int code;
    EventClass cls;
    const char* chinese;
    const char* english;
  };
  // File name "a.nc", line 57, error line 12.
  const Case cases[] = {
      {1, EventClass::Information, "a.nc自动加工开始!", "a.nc Auto Machining Start"},
      {3, EventClass::Information, "a.nc自动加工停止!行号:57", "a.nc Auto Machining Stop Line:57"},
      {7, EventClass::Information, "X轴成功返回机械原点!", "X-axis Back  To Reference Point Done!"},
      {9, EventClass::Information, "Z轴成功返回机械原点!", "Z-axis Back  To Reference Point Done!"},
      {16, EventClass::Information, "Z8轴成功返回机械原点!", "Z8-axis Back  To Reference Point Done!"},
      {20, EventClass::Warning, "仿真完成!", "Simulation Finish!"},
      {21, EventClass::Warning, "a.nc自动加工完成!", "a.nc Auto Machining Finished!"},
      {22, EventClass::Warning, "急停!", "Emergency Stop!"},
      {105, EventClass::Error, "错误:第12行 出现同组不兼容G指令!",
       "Error: No.12 LineSame Group Appear Not Compatible G Code!"},
      {201, EventClass::Error, "出现无法识别的数据!", "Unrecognized Data Shown!"},
      {260, EventClass::Error, "主轴报警!", "Main Spindle Alarm!"},
      {41, EventClass::Warning, "", ""},  // a warning without a text
      {0, EventClass::None, "", ""},
      {600, EventClass::None, "", ""},
  };
  // The language is global to the process, so it is put back for the tests that follow. The checks
  // in the loop are EXPECT ones: a mismatch does not leave the function before that happens.
  const int saved = g_language;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(EventClassOf(c.code), c.cls);
    g_language = 0;
    // All rows get both numbers, but a text shows just the one its form has a place for: 57 in
    // code 3, 12 in code 105.
    EXPECT_EQ(CSysLog::GetEventText("a.nc", 57, c.code, 12), c.chinese);
    g_language = 1;
    EXPECT_EQ(CSysLog::GetEventText("a.nc", 57, c.code, 12), c.english);
  }
  g_language = saved;
}

// The run and simulation entries and the run's finished entry in the
// languages that part words by blanks: the file name, the text and the line
// stand apart; Chinese runs them together as it writes them.
TEST(EventText, NameTextAndLineStandApart) {
  const int saved = g_language;
  for (int language = 0; language < 5; ++language) {
    g_language = language;
    // Languages 1, 2 and 4 part words by blanks; 0 and 3 are the Chinese ones.
    const bool blanks = language == 1 || language == 2 || language == 4;
    for (int code : {1, 2, 3, 4, 5, 6, 21}) {
      SCOPED_TRACE(std::to_string(language) + " code " + std::to_string(code));
      const std::string text = CSysLog::GetEventText("drill.nc", 12, code, 0);
      // "drill.nc" is eight bytes long, so byte 8 is the first after the name and byte 9 the one
      // behind it. Both are read below, hence the length check first.
      ASSERT_GT(text.size(), 9u);
      EXPECT_EQ(text.rfind("drill.nc", 0), 0u);
      EXPECT_EQ(text[8] == ' ', blanks);
      // Where byte 8 is the blank, a second one here would mean that both the name and the text
      // brought one. In Chinese, byte 9 lies inside a multi-byte character and cannot be a blank.
      EXPECT_NE(text[9], ' ') << "one blank";
      if (code == 3) {
        const std::string line = LangStr(40817);
        ASSERT_EQ(line.size() > 3 && line.compare(line.size() - 3, 3, ":%d") == 0, true) << line;
        // Cutting the two characters "%d" keeps the colon, so the expected end of the text is the
        // language's own word for line followed by ":12".
        const std::string shown = line.substr(0, line.size() - 2) + "12";
        EXPECT_EQ(text.compare(text.size() - shown.size(), shown.size(), shown), 0) << text;
        // The blank before the line part comes from the language string itself, so it has to be
        // there in the same languages as the one after the name.
        EXPECT_EQ(shown[0] == ' ', blanks);
      }
    }
  }
  g_language = saved;
}

// The finished entry in each language, whole; the name of an entry made
// with no program loaded (one blank) gets no second blank.
TEST(EventText, FinishedEntryInEveryLanguage) {
  const struct {
    int language;
    const char* text;
    const char* unnamed;
  } cases[] = {
      {0, "drill.nc自动加工完成!", " 自动加工完成!"},
      {1, "drill.nc Auto Machining Finished!", " Auto Machining Finished!"},
      {2, "drill.nc Gia công tự động hoàn tất!", " Gia công tự động hoàn tất!"},
      {3, "drill.nc自動加工完成!", " 自動加工完成!"},
      {4, "drill.nc Автоматическая обработка завершена!", " Автоматическая обработка завершена!"},
  };
  const int saved = g_language;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    g_language = c.language;
    EXPECT_EQ(CSysLog::GetEventText("drill.nc", 0, 21, 0), c.text);
    // With the name " ", the blank already does the parting in languages 1, 2 and 4. In 0 and 3 it
    // stays in front as the name, although those texts add none themselves.
    EXPECT_EQ(CSysLog::GetEventText(" ", 0, 21, 0), c.unnamed);
  }
  g_language = saved;
}

// Tries both sides of each limit: 1 to 19 is information, 20 to 99 warning, 100 to 500 error, and
// codes outside have no class. Code 0, just below the first range, is covered by the table of
// texts above.
TEST(EventText, ClassBoundaries) {
  const std::pair<int, EventClass> cases[] = {
      {-1, EventClass::None},    {1, EventClass::Information}, {19, EventClass::Information},
      {20, EventClass::Warning}, {99, EventClass::Warning},    {100, EventClass::Error},
      {500, EventClass::Error},  {501, EventClass::None},
  };
  for (auto [code, cls] : cases) EXPECT_EQ(EventClassOf(code), cls) << code;
}

TEST(EventFilter, ShowsExactlyTheClassesOfItsDigits) {
  struct Case {
    int filter;
    bool info, warning, error;
  };
  // The filter is read as decimal digits: units for information, tens for warnings, hundreds for
  // errors. 101 shows the first and the last. A digit other than 0 or 1 makes the whole filter
  // show nothing: 211 hides even the information and warnings its lower digits ask for.
  const Case cases[] = {
      {111, true, true, true},   {0, false, false, false},   {1, true, false, false},  {10, false, true, false},
      {100, false, false, true}, {11, true, true, false},    {101, true, false, true}, {110, false, true, true},
      {2, false, false, false},  {211, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(FilterShows(c.filter, EventClass::Information), c.info);
    EXPECT_EQ(FilterShows(c.filter, EventClass::Warning), c.warning);
    EXPECT_EQ(FilterShows(c.filter, EventClass::Error), c.error);
    // An event without a class stays hidden under 111 too.
    EXPECT_FALSE(FilterShows(c.filter, EventClass::None));
  }
}

// --- The record ----------------------------------------------------------------------

TEST(LogRecord, NameFieldCutsAndEnds) {
  struct Case {
    std::string name;
    std::string stored;
  };
  // The name field has 100 units of two bytes, the last kept for the zero, so 99 remain. The limit
  // counts units and not UTF-8 bytes: the two Chinese characters take six bytes in the string but
  // two units here, which leaves room for 97 of the 110 x.
  const Case cases[] = {
      {"", " "},
      {"a.nc", "a.nc"},
      {std::string(120, 'n'), std::string(99, 'n')},
      {"零件" + std::string(110, 'x'), "零件" + std::string(97, 'x')},
  };
  for (const Case& c : cases) {
    LogFileRecord r;
    r.name = c.name;
    r.code = 3;
    r.year = 2026;
    r.errorLine = 9;
    const std::vector<uint8_t> bytes = EncodeLogRecord(r);
    ASSERT_EQ(bytes.size(), 236u);
    EXPECT_EQ(bytes[198], 0) << "the 100th unit always ends the name";
    EXPECT_EQ(bytes[199], 0);
    const LogFileRecord back = DecodeLogRecord(bytes.data());
    EXPECT_EQ(back.name, c.stored);
    // The numbers are checked for the long names too, since a name running over its field would
    // damage what is stored behind it.
    EXPECT_EQ(back.code, 3);
    EXPECT_EQ(back.year, 2026);
    EXPECT_EQ(back.errorLine, 9);
  }
  // A name that fills all 100 units without its zero is read within them.
  std::vector<uint8_t> full = EncodeLogRecord(LogFileRecord{});
  // Writes the unit for q, low byte first, over all 200 bytes of the field, the closing zero
  // included.
  for (size_t i = 0; i < 200; i += 2) full[i] = 'q', full[i + 1] = 0;
  // The decoder has to stop at the field's end by itself; looking for a zero alone would carry it
  // into the numbers behind the name.
  EXPECT_EQ(DecodeLogRecord(full.data()).name, std::string(100, 'q'));
}

// --- Memory list and file --------------------------------------------------------------

TEST_F(LogTest, EventsCarryProgramLineAndTime) {
  // Just the last part of the path, "a.nc", is expected in the entries.
  programPath = "\\硬盘2\\ProcessFile\\a.nc";
  g_currentLine = 57;
  Report(log, 3);
  programPath.clear();
  Report(log, 6);
  log.Flush();
  EXPECT_EQ(g_lastEventCode, 6);

  std::array<LogListRow, 200> rows;
  ASSERT_EQ(log.FillViewFromMemory(rows, 200, 111), 2);
  EXPECT_EQ(rows[0].time, "\t2026-03-04  05:06:07");
  EXPECT_EQ(rows[0].text, "a.nc自动加工停止!行号:57");
  // In memory an event without a program has an empty name, so the text starts at once. The record
  // stores that name as one blank, which is why the same event read from the file starts with one.
  EXPECT_EQ(rows[1].text, "仿真停止!");

  // The file keeps " " for no program, so its texts begin with the blank.
  const auto records = FileRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "a.nc");
  EXPECT_EQ(records[0].line, 57);
  EXPECT_EQ(records[0].month, 3);
  EXPECT_EQ(records[0].second, 7);
  ASSERT_EQ(log.FillViewFromFile(rows, 200, 111), 2);
  EXPECT_EQ(rows[0].text, "a.nc自动加工停止!行号:57");
  EXPECT_EQ(rows[1].text, " 仿真停止!");
}

// A journal of temporaries that the start found to be a plain file is set
// aside; the frame's log, made after the start, reports it once, with the
// name it was set aside under in place of the program's, in memory and in
// the file, and neither later writes nor a second start report it again.
TEST_F(LogTest, AJournalSetAsideAtTheStartIsLoggedOnceWithItsNewName) {
  const std::string journal = root.host("\\.vantrel-temporaries");
  // Whatever stands at this path goes first, as a plain file cannot be created over a folder.
  std::filesystem::remove_all(journal);
  std::ofstream(journal) << "not a folder";
  programPath = "\\硬盘2\\ProcessFile\\a.nc";
  RemoveWriteLeftovers();  // the start, before the frame and its log
  ReportJournalSetAsides(&log);
  EXPECT_EQ(g_lastEventCode, 0) << "not sent to the host";
  // These writes go through the atomic writer after the set-aside was reported; none of them may
  // add another entry.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(plat::WriteFileAtomic("\\硬盘2\\w.ini", std::string_view("x")));
  Report(log, 22);
  // The next start, once this run's writes are done (the clean-up runs
  // before anything writes).
  log.Flush();
  RemoveWriteLeftovers();
  // Anything the second start might have logged is in the file by now, so a repeated entry would
  // be seen by the counts below.
  log.Flush();
  ReportJournalSetAsides(nullptr);

  // The end of the new name is not known beforehand, so the folder is searched by its fixed
  // beginning. Finding exactly one also shows that the second start set nothing more aside.
  std::vector<std::string> asides;
  for (const auto& e : std::filesystem::directory_iterator(root.dir()))
    if (e.path().filename().string().rfind(".vantrel-temporaries.set-aside-", 0) == 0)
      asides.push_back("\\" + e.path().filename().string());
  ASSERT_EQ(asides.size(), 1u);
  const std::string shown = LangStr(42943) + asides[0];
  ASSERT_EQ(shown.rfind("临时文件记录处是一个普通文件，已移至：\\.vantrel-temporaries.set-aside-", 0), 0u) << shown;
  EXPECT_EQ(EventClassOf(kEventJournalSetAside), EventClass::Warning);

  const auto count = [&](const std::array<LogListRow, 200>& rows, int n) {
    return std::count_if(rows.begin(), rows.begin() + n, [&](const LogListRow& r) { return r.text == shown; });
  };
  std::array<LogListRow, 200> rows;
  const int inMemory = log.FillViewFromMemory(rows, 200, 111);
  EXPECT_EQ(inMemory, 2);
  EXPECT_EQ(count(rows, inMemory), 1);
  const auto records = FileRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].code, kEventJournalSetAside);
  EXPECT_EQ(records[0].name, asides[0]);
  EXPECT_EQ(records[1].name, "a.nc");
  // Filter 10 shows warnings alone. Both the set-aside entry and code 22 are warnings, so both
  // rows remain.
  const int inFile = log.FillViewFromFile(rows, 200, 10);
  EXPECT_EQ(inFile, 2);
  EXPECT_EQ(count(rows, inFile), 1);
}

TEST_F(LogTest, FillsByFilterAndMaximum) {
  // Two information codes, one warning and one error, then 0 and 600, which have no class and must
  // not appear under any filter.
  for (int code : {1, 20, 105, 7, 0, 600}) Report(log, code);
  struct Case {
    int max, filter;
    std::vector<int> kinds;
  };
  const Case cases[] = {
      {200, 111, {0, 1, 2, 0}}, {200, 101, {0, 2, 0}}, {200, 10, {1}}, {200, 0, {}},
      {2, 111, {0, 1}},  // at most the first two events are looked at
  };
  for (bool fromFile : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "file " << fromFile << " filter " << c.filter << " max " << c.max);
      std::array<LogListRow, 200> rows;
      // Memory and file are filled by different calls but have to give the same rows for the same
      // maximum and filter.
      const int n =
          fromFile ? log.FillViewFromFile(rows, c.max, c.filter) : log.FillViewFromMemory(rows, c.max, c.filter);
      std::vector<int> kinds;
      for (int i = 0; i < n; ++i) kinds.push_back(rows[i].kind);
      EXPECT_EQ(kinds, c.kinds);
    }
  }
}

TEST_F(LogTest, MemoryKeepsTheNewest200) {
  for (int i = 1; i <= 201; ++i) {
    g_currentLine = i;
    log.AddEvent(1, 0);
  }
  const auto events = log.Events();
  ASSERT_EQ(events.size(), 200u);
  EXPECT_EQ(events.front().line, 2);
  EXPECT_EQ(events.back().line, 201);
  EXPECT_EQ(log.Count(), 201);
  log.Clear();
  EXPECT_TRUE(log.Events().empty());
  EXPECT_EQ(log.Count(), 0);
}

TEST_F(LogTest, RingWrapsAt200And400AndAcrossARestart) {
  struct Step {
    int events;       // reported so far
    size_t size;      // file size
    uint32_t header;  // offset of the oldest record
    int oldestLine;
  };
  // Up to 200 events the file grows and the oldest record stays at 4. Event 201 overwrites record
  // 0, so the oldest is record 1 at 4 + 236 = 240. After 399 it is record 199 at 4 + 199 * 236 =
  // 46968, and event 400 overwrites that one, which brings the header back to 4.
  const Step steps[] = {
      {1, 4 + 236 + 7, 4, 1},   {200, 47211, 4, 1},   {201, 47211, 240, 2},
      {399, 47211, 46968, 200}, {400, 47211, 4, 201},  // the header wraps and names record 0
      {401, 47211, 240, 202},
  };
  int reported = 0;
  // The counter is shared by both logs, so each event's line equals its number in the whole
  // sequence, whichever log wrote it. The flush at the end lets the file be read straight away.
  auto reportUpTo = [&](CSysLog& l, int n) {
    while (reported < n) {
      g_currentLine = ++reported;
      l.AppendToLogFile(2, 0);
    }
    l.Flush();
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.events);
    if (s.events == 400) {
      // The last events come from a new log on the same file, as after a
      // restart: it carries the ring on where the old one stopped.
      CSysLog restarted;
      UseLog(restarted);
      reportUpTo(restarted, s.events);
    } else {
      // For event 401 this log appends again after the other one wrote event 400. The expected
      // header of 240 comes out only if it takes that event into account and does not go on from
      // its own last append, 399.
      reportUpTo(log, s.events);
    }
    const std::vector<uint8_t> file = FileBytes();
    EXPECT_EQ(file.size(), s.size);
    EXPECT_EQ(HeaderOf(file), s.header);
    const auto records = FileRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().line, s.oldestLine);
    EXPECT_EQ(records.back().line, s.events) << "newest last";
  }
  std::array<LogListRow, 200> rows;
  EXPECT_EQ(log.FillViewFromFile(rows, 200, 111), 200);
}

// --- Damaged files -------------------------------------------------------------------

TEST_F(LogTest, DamagedFileIsSetAsideBeforeReadingAndBeforeAppending) {
  // A good file of three events to damage.
  for (int line = 1; line <= 3; ++line) {
    g_currentLine = line;
    log.AppendToLogFile(22, 0);
  }
  log.Flush();
  const std::vector<uint8_t> good = FileBytes();
  ASSERT_EQ(good.size(), 4 + 3 * 236 + 7u);

  // Replaces the header and computes a fresh trailer over the result. The checksum is then right,
  // and the file can be refused for its header alone.
  auto withHeader = [&](uint32_t h) {
    std::vector<uint8_t> f(good.begin(), good.end() - 7);
    std::memcpy(f.data(), &h, 4);
    auto t = MakeCrcTrailer(f.data(), f.size());
    f.insert(f.end(), t.begin(), t.end());
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    auto f = good;
    // Byte 100 lies in the name field of the first record, so the structure still looks right and
    // the checksum alone gives the damage away.
    f[100] ^= 0xFF;
    cases.push_back({"wrong CRC", f});
  }
  {
    auto f = good;
    // The first four bytes of the trailer hold the CRC. A zero there must count as a wrong value,
    // not as a file without a checksum.
    std::memset(f.data() + f.size() - 7, 0, 4);
    cases.push_back({"stored CRC of 0", f});
  }
  cases.push_back({"no trailer", std::vector<uint8_t>(good.begin(), good.end() - 7)});
  // The first record ends at byte 240, so this cut falls 60 bytes into the second.
  cases.push_back({"cut inside a record", std::vector<uint8_t>(good.begin(), good.begin() + 300)});
  cases.push_back({"short", std::vector<uint8_t>(good.begin(), good.begin() + 5)});
  // With three records the header can be 4, 240 or 476. The next three cases try a value between
  // these, 712 just behind the last record, and 0, which points at the header itself.
  cases.push_back({"header between records", withHeader(100)});
  cases.push_back({"header past the records", withHeader(4 + 3 * 236)});
  cases.push_back({"header below 4", withHeader(0)});

  for (const Case& c : cases) {
    for (bool append : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (append ? " / append" : " / read"));
      ASSERT_TRUE(plat::WriteFileAtomic(GetLogPath(), c.bytes));
      // Removes the copy kept by the pass before, so the one compared below was made in this pass.
      plat::DeleteFile(GetLogPath() + ".bad");
      std::array<LogListRow, 200> rows;
      if (append) {
        g_currentLine = 77;
        log.AppendToLogFile(22, 0);
        log.Flush();
        const auto records = FileRecords();
        ASSERT_EQ(records.size(), 1u) << "a new log with the new event only";
        EXPECT_EQ(records[0].line, 77);
      } else {
        EXPECT_EQ(log.FillViewFromFile(rows, 200, 111), 0);
        // Reading moves the damaged file away but starts no new one; a new one comes with the next
        // append.
        EXPECT_FALSE(plat::FileExists(GetLogPath()));
      }
      std::vector<uint8_t> aside;
      ASSERT_TRUE(plat::ReadWholeFile(GetLogPath() + ".bad", &aside));
      EXPECT_EQ(aside, c.bytes) << "the damaged file is kept beside";
    }
  }
}

// --- Deleting, order and threads ------------------------------------------------------

TEST_F(LogTest, DeletedFileDoesNotComeBackWithPendingWrites) {
  // The 50 appends are not flushed, so some may still be waiting when the file is deleted. They
  // have to be dropped with it, or a late write would bring the file back.
  for (int i = 0; i < 50; ++i) log.AppendToLogFile(1, 0);
  ASSERT_TRUE(log.DeleteLogFile());
  EXPECT_FALSE(plat::FileExists(GetLogPath()));
  g_currentLine = 5;
  Report(log, 2);
  log.Flush();
  const auto records = FileRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].line, 5);
}

TEST_F(LogTest, EventsFromTwoThreadsAtOnceAllArriveInOrder) {
  int hookCalls = 0;
  std::mutex hookMutex;
  // The hook can run on either reporting thread, so the counter has its own lock.
  log.SetNewEventHook([&] {
    std::lock_guard lock(hookMutex);
    ++hookCalls;
  });
  // Together 300 events, more than the 200 that the list and the file keep, so both drop old
  // entries while the two threads compete.
  constexpr int kEach = 150;
  // The second value numbers each thread's events.
  auto reporter = [this](int code) {
    for (int i = 0; i < kEach; ++i) {
      log.AddEvent(code, i);
      log.AppendToLogFile(code, 0);
    }
  };
  std::thread a(reporter, 7), b(reporter, 105);
  a.join();
  b.join();
  {
    std::lock_guard lock(hookMutex);
    // Each round calls AddEvent and AppendToLogFile, yet the hook is expected once per round: 300
    // calls, not 600.
    EXPECT_EQ(hookCalls, 2 * kEach);
  }
  EXPECT_EQ(log.Count(), 2 * kEach);
  const auto events = log.Events();
  EXPECT_EQ(events.size(), 200u);
  int last[2] = {-1, -1};
  for (const LogEntry& e : events) {
    int& previous = last[e.code == 7 ? 0 : 1];
    // How the threads interleave is open, so the order is checked per thread, told apart by code.
    // Starting from -1 lets a first detail of 0 pass.
    EXPECT_GT(e.detail, previous) << "each thread's events in the order it reported them";
    previous = e.detail;
  }
  // The newest event is the last one of whichever thread finished later, so one of the two must
  // have reached 149.
  EXPECT_EQ(std::max(last[0], last[1]), kEach - 1);
  log.Flush();
  int seven = 0, errors = 0;
  for (const auto& r : FileRecords()) (r.code == 7 ? seven : errors) += 1;
  // How many records of each code survive depends on the timing; their sum does not.
  EXPECT_EQ(seven + errors, 200);
  EXPECT_EQ(FileBytes().size(), 47211u);
}

TEST_F(LogTest, PendingWritesReachTheFileAtShutDown) {
  {
    // The inner block ends this log without a flush, so its destructor has to write out what is
    // still waiting before the file is read.
    CSysLog ending;
    UseLog(ending);
    for (int i = 1; i <= 30; ++i) {
      g_currentLine = i;
      ending.AppendToLogFile(4, 0);
    }
  }
  const auto records = FileRecords();
  ASSERT_EQ(records.size(), 30u);
  EXPECT_EQ(records.back().line, 30);
}

TEST_F(LogTest, EveryWriteReplacesTheFileWhole) {
  for (int i = 0; i < 3; ++i) log.AppendToLogFile(1, 0);
  log.Flush();
  // Up to the moment the new file is put in place the old one stands
  // whole: a power cut leaves the one or the other.
  const std::vector<uint8_t> before = FileBytes();
  int renames = 0;
  // Runs just before the new file takes the old one's place, and reads the target as it still
  // stands.
  plat::SetBeforeRenameHook([&](const std::string& host) {
    ++renames;
    std::ifstream in(host, std::ios::binary);
    const std::vector<uint8_t> now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, before);
  });
  log.AppendToLogFile(1, 0);
  log.Flush();
  // The hook refers to local variables of this test, so it is taken out before they go.
  plat::SetBeforeRenameHook(nullptr);
  // Exactly one rename shows that the comparison in the hook did run, and that one append replaces
  // the file once.
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(FileRecords().size(), 4u);
}

}  // namespace
