#pragma once
// The pre-scans of program loading: one pass over a program that leaves the
// breakpoint index (records from which a run can start or resume with the
// modal state of that point), the program's tool list, its size and the
// preview lines of the program text page. One scan a program type: text
// programs (G-code, PLT) and the four ENG variants.
//
// A scan writes the index through a CBreakFileWriter and its other results
// into a PrescanResult; it changes nothing else, so the caller decides
// whether the results replace those of the loaded program. Failures are
// reported to the operator here (program errors, status messages); the
// result then says false.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "interp/eng518reader.h"
#include "interp/eng519reader.h"
#include "interp/eng520reader.h"
#include "interp/eng550reader.h"
#include "interp/gcodeparser.h"
#include "interp/progrecords.h"

// The machine parameters and the password the scans use.
struct PrescanSettings {
  float defaultSpindle_rpm = 0;  // parameter 31501, S of the first record
  float defaultFeed_mm_min = 0;  // parameter 12007, F of the first record
  bool multiTool = false;        // parameter 91001 is 1: every tool call marks the record incremental
  EngPassword password{};        // file-protection password, for protected ENG files
};

// Where the scan shows how far it has come (the tool bar's progress bar).
class IPrescanProgress {
 public:
  virtual ~IPrescanProgress() = default;
  virtual void Begin() {}
  virtual void Step(double /*fraction 0..1*/) {}
  virtual void End() {}
};

struct PrescanResult {
  int lines = 0;                      // program size: lines, moves or text lines
  std::vector<ToolIndexEntry> tools;  // 1..10 entries
  std::vector<std::string> preview;   // UTF-8 lines for the program text page
};

inline constexpr int kPrescanPreviewLines = 50;
inline constexpr int kPrescanRecordSpacing = ReaderSize(10000, 17);  // pass count between records of the text scan

class CProgramPrescan {
 public:
  CProgramPrescan() = default;
  CProgramPrescan(const CProgramPrescan&) = delete;
  CProgramPrescan& operator=(const CProgramPrescan&) = delete;

  void SetSettings(const PrescanSettings& s) { m_settings = s; }
  const PrescanSettings& Settings() const { return m_settings; }
  void SetProgress(IPrescanProgress* progress) { m_progress = progress ? progress : &m_noProgress; }

  // Program types that get a scan: the text types 0, 1, 3, 5, 9, 13 and the
  // ENG types 2, 6, 7, 8.
  static bool HasPrescan(int programType);
  // The scan of a program type. False when it failed (reported here).
  bool Scan(int programType, const std::string& cePath, CBreakFileWriter& out, PrescanResult* result);

  bool ScanGCode(const std::string& cePath, CBreakFileWriter& out, PrescanResult* result);
  bool ScanEng518(const std::string& cePath, CBreakFileWriter& out, PrescanResult* result);
  bool ScanEng519(const std::string& cePath, CBreakFileWriter& out, PrescanResult* result);
  bool ScanEng520(const std::string& cePath, CBreakFileWriter& out, PrescanResult* result);
  bool ScanEng550(const std::string& cePath, CBreakFileWriter& out, PrescanResult* result);

  // Closes every reader (after each load attempt).
  void CloseReaders();

  CGCodeParser& Parser() { return m_parser; }
  CEng518Reader& Eng518() { return m_eng518; }
  CEng519Reader& Eng519() { return m_eng519; }
  CEng520Reader& Eng520() { return m_eng520; }
  CEng550Reader& Eng550() { return m_eng550; }

 private:
  template <class Reader>
  bool OpenEng(Reader& reader, const std::string& cePath, bool needBlocks);
  template <class Reader>
  bool ScanEng51x(Reader& reader, int type, const std::string& cePath, CBreakFileWriter& out, PrescanResult* result);
  template <class Reader>
  void FinishPathScan(Reader& reader, int moves, PrescanResult* result);
  void FinishEng(const std::vector<ToolIndexEntry>& tools, PrescanResult* result);
  void BinaryPreview(PrescanResult* result);

  PrescanSettings m_settings;
  IPrescanProgress m_noProgress;
  IPrescanProgress* m_progress = &m_noProgress;
  CGCodeParser m_parser;
  CEng518Reader m_eng518;
  CEng519Reader m_eng519;
  CEng520Reader m_eng520;
  CEng550Reader m_eng550;
};

// Opens an ENG program for a whole pass: ResetState, Open, the protection
// gate with the password, ReadHeader, and (needBlocks) at least one path
// block. The reader is closed again unless the result is kOpen.
enum class EngOpen { kOpen, kCannotOpen, kWrongPassword, kNoProgram };
template <class Reader>
EngOpen OpenEngProgram(Reader& reader, const std::string& cePath, const EngPassword& password, bool needBlocks) {
  reader.ResetState();
  if (!reader.Open(cePath)) return EngOpen::kCannotOpen;
  reader.ResetState();
  EngOpen result = EngOpen::kOpen;
  if (!reader.CheckProtection(password))
    result = EngOpen::kWrongPassword;
  else if (!reader.ReadHeader() || (needBlocks && reader.GetBlockCount() == 0))
    result = EngOpen::kNoProgram;
  if (result != EngOpen::kOpen) reader.Close();
  return result;
}

// Room for the text of a number word the scanners keep: ten characters and
// the end mark.
inline constexpr int kNumberTextRoom = 16;

// The word scanner of the text pre-scan: the modal state that a breakpoint
// record holds and the tool calls, line by line as the G-code reader hands
// the lines on (spaces left out). Words in comments ("(" to ")" or the end
// of the line, as the G-code reader reads them) are not program words.
class CPrescanLineScanner {
 public:
  CPrescanLineScanner(float defaultSpindle_rpm, float defaultFeed_mm_min, bool multiTool);

  // A line as the G-code reader gives it; `readable` bytes from `line` may
  // be loaded (at least `length`).
  void ScanLine(const char* line, int length, int readable);
  void ScanLine(const char (&line)[CGCodeParser::kLineBufferSize], int length) {
    ScanLine(line, length, CGCodeParser::kLineBufferSize);
  }
  // The whole lines at the start of text the reader has read ahead
  // (`length` bytes, `readable` of them may be loaded), scanned where they
  // lie as ScanLine scans each once the reader has left its spaces out: at
  // most `maxLines`, stopping before the first that does not end in a line
  // feed within the reader's longest uncut line. Returns the lines taken;
  // *bytes is what they used of the text.
  int ScanLines(const char* text, int length, int readable, int maxLines, int* bytes);
  // Whether the scan finds word starts 32 bytes at a time where the
  // processor can (the default); off, it takes 16 at a time, as on a
  // processor without AVX2. For tests of both ways.
  static void SetWideMasks(bool on);
  // The record at this point (X, Y, Z from the texts last seen).
  BreakpointRecord Record(int32_t line, int32_t fileOffset) const;
  int LineFeeds() const { return m_lineFeeds; }
  const std::vector<ToolIndexEntry>& Tools() const { return m_tools; }

 private:
  // The words of the whole lines that make up the first `to` bytes of a
  // window of `count` bytes at s (`readable` of them may be loaded), given
  // its line feeds and the starts of its T words, comments and G words
  // other than short ones (bit w of ownWords: own[w] has some): the other
  // words are left to KeepRun while no comment or G992 shift asks for every
  // word in turn.
  void ScanWholeLines(const char* s, int to, int count, int readable, uint64_t* own, uint32_t ownWords,
                      const uint64_t* lineFeeds, const char* end);
  // From `from` on, the window's words one by one; the text before `runTo`
  // joins the run.
  void ScanRestFully(const char* s, int runTo, int from, int to, int count, int readable, const char* end);
  // The text from s to e, whose G and T words have been scanned, joins the
  // text whose X, Y, Z, S and F words are still to be found.
  void AddToRun(const char* s, const char* e) {
    if (!m_runEnd) m_runStart = m_runMotionFrom = s;
    m_runEnd = e;
  }
  // The last X, Y, Z, S and F words of that text are the last seen, and
  // its last short G0..G3 after m_runMotionFrom the motion.
  void KeepRun();
  // The words of a window of text at s that start from `from` up to `to`
  // (bit k of starts[w] is set where one may start at s[64 * w + k], and
  // of lineFeeds[w] where a line feed is); a word's number or a comment
  // ends at `end` at the latest. Returns `to`, or where a comment that ran
  // on past it ended.
  int ScanWindow(const char* s, int from, int to, uint64_t* starts, const uint64_t* lineFeeds, const char* end);
  // A G, T, I, J or K word (its slot) at position `at` of a window. True
  // when it set the motion.
  bool ScanOwnWord(int slot, const char* word, const char* end, const uint64_t* lineFeeds, int at);
  // The texts of the X, Y, Z, S and F words seen since the last call, cut
  // to their numbers; their line ends at `end` at the latest.
  void KeepTexts(const char* end);

  BreakpointRecord m_record;
  bool m_multiTool;
  // The X, Y, Z, S and F words last seen (slots 1..5; the others take
  // what is of no use): where their number starts, until KeepTexts keeps
  // its text.
  const char* m_wordAt[12] = {};
  char m_wordText[6][kNumberTextRoom] = {};
  bool m_wordWritten[6] = {};
  // Text scanned for its other words whose X, Y, Z, S and F are still to
  // be found (empty when m_runEnd is null).
  const char* m_runStart = nullptr;
  const char* m_runEnd = nullptr;
  const char* m_runMotionFrom = nullptr;  // behind the last motion set in the run
  int m_lastG = 0;
  unsigned m_firstOwn;           // the first slot of words with a look of their own: I after a G992, else G
  bool m_toolsAsWritten = true;  // cleared by the first T0: tools count from 1
  int m_lineFeeds = 0;
  std::vector<ToolIndexEntry> m_tools;
};

// Scans one line of an Eng550 program for the X, Y and Z texts.
class CEng550LineScanner {
 public:
  void ScanLine(const std::string& line);
  float Axis(int i) const;

 private:
  char m_axisText[3][kNumberTextRoom] = {};
};
