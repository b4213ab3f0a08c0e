#include "interp/prescan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/bufferedtextfile.h"
#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/uisink.h"
#include "interp/progerror.h"

namespace {

constexpr int kMsgLoadFailed = 40449;    // "装载文件失败!"
constexpr int kMsgReadFailed = 40360;    // "读取加工文件内容失败!"
constexpr int kMsgBinaryFile = 40815;    // "二进制文件!\r\n"
constexpr float kEng520JoinTolerance = 0.001f;  // as the segment stream joins blocks
constexpr int kEng550ProgressLines = 200;
constexpr size_t kNumberText = 10;       // characters of a number word taken
static_assert(kNumberText < kNumberTextRoom);
constexpr size_t kToolText = sizeof(ToolIndexEntry::text) - 1;

void ShowFailure(int textId) { UiSink().ShowStatusMessage(LangStr(textId), 1, 1); }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters a number word takes: digits (G, T), digits and points
// (S, F), or digits, points and minus signs (X, Y, Z, I, J, K).
enum class NumberChars { kDigits, kDecimal, kSigned };

template <NumberChars kind>
inline bool IsNumberChar(char c) {
  return IsDigit(c) || (kind != NumberChars::kDigits && (c == '.' || (kind == NumberChars::kSigned && c == '-')));
}

// Takes the number characters from s on (up to `end`) and keeps the first
// `room` of them in `out`, ended by a 0 byte; returns where the run ended.
// With kSpaces the spaces among them count for nothing, as on a line the
// G-code reader has left them out of.
template <NumberChars kind, bool kSpaces>
const char* TakeNumber(const char* s, const char* end, char* out, int room) {
  int kept = 0;
  for (; s < end; ++s) {
    const char c = *s;
    if (kSpaces && c == ' ') continue;
    if (!IsNumberChar<kind>(c)) break;
    if (kept < room) out[kept++] = c;
  }
  out[kept] = '\0';
  return s;
}

// Line feeds and word starts are found a window of text at a time; whole
// lines of the reader's longest uncut length fit in one.
constexpr int kWindow = 512;
constexpr int kWindowWords = kWindow / 64;
static_assert(kWindow >= CGCodeParser::kLineBufferSize);
// The longest line, with its line feed, that the reader hands on uncut.
constexpr int kLongestWholeLine = CGCodeParser::kLineBufferSize - 2;

struct WindowMasks {
  uint64_t lineFeeds[kWindowWords];
  uint64_t starts[kWindowWords];  // where words may start: letters (a few signs beside them too) and comments
};

// The line feeds and word starts of the 64 bytes at s, bit k for s[k].
inline void Mask64(const char* s, uint64_t* lineFeeds, uint64_t* starts) {
  uint64_t lf = 0, st = 0;
#if defined(__SSE2__)
  for (int j = 0; j < 4; ++j) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * j));
    // Letters, and the few signs from "[" to "`" and "{" to 127 that
    // come with them in one compare: those are looked up as letters of
    // no use.
    const __m128i letter = _mm_cmpgt_epi8(chunk, _mm_set1_epi8('@'));
    const __m128i start = _mm_or_si128(letter, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('(')));
    const __m128i lineFeed = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'));
    lf |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(lineFeed))) << (16 * j);
    st |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(start))) << (16 * j);
  }
#else
  for (int k = 0; k < 64; ++k) {
    const char c = Upper(s[k]);
    if (c == '\n') lf |= uint64_t{1} << k;
    if (c == '(' || (c >= 'A' && c <= 'Z')) st |= uint64_t{1} << k;
  }
#endif
  *lineFeeds = lf;
  *starts = st;
}

// The masks of the `count` bytes at s (1..kWindow; bit k of word w is
// s[64 * w + k]). `readable` bytes from s may be loaded; it is at least
// `count`.
void MaskWindow(const char* s, int count, int readable, WindowMasks* m) {
  for (int k = 0; k < count; k += 64) {
    uint64_t& lf = m->lineFeeds[k >> 6];
    uint64_t& st = m->starts[k >> 6];
    if (k + 64 <= readable) {
      Mask64(s + k, &lf, &st);
    } else {
      char tail[64] = {};
      std::memcpy(tail, s + k, static_cast<size_t>(std::min(count - k, 64)));
      Mask64(tail, &lf, &st);
    }
    if (count - k < 64) {
      const uint64_t valid = (uint64_t{1} << (count - k)) - 1;
      lf &= valid;
      st &= valid;
    }
  }
}

// The whole lines at the start of a window of `count` bytes: at most
// `maxLines`, each ending in a line feed of the window, none longer than
// the reader's longest uncut line. Returns how many; *end is where the last
// one ends, and *tooLong says whether the line after it is too long.
template <bool kLimited>
int WholeLines(const WindowMasks& m, int count, int maxLines, int* end, bool* tooLong) {
  int lines = 0, start = 0;
  *tooLong = false;
  for (int w = 0; w * 64 < count; ++w) {
    for (uint64_t bits = m.lineFeeds[w]; bits; bits &= bits - 1) {
      const int lineFeed = w * 64 + std::countr_zero(bits);
      if (lineFeed + 1 - start > kLongestWholeLine) {
        *tooLong = true;
        *end = start;
        return lines;
      }
      start = lineFeed + 1;
      ++lines;
      if (kLimited && lines == maxLines) {
        *end = start;
        return lines;
      }
    }
  }
  *end = start;
  return lines;
}

// The line feeds of a window's masks before its position p.
int LineFeedsBefore(const uint64_t* lineFeeds, int p) {
  int n = 0;
  for (int w = 0; w < (p >> 6); ++w) n += std::popcount(lineFeeds[w]);
  if (p & 63) n += std::popcount(lineFeeds[p >> 6] & ((uint64_t{1} << (p & 63)) - 1));
  return n;
}

// What a word's letter asks of the scan: slot 1..5 keeps the number of X,
// Y, Z, S and F; 0 is a letter it passes over; the rest need a look of
// their own, I, J and K only while a G992 shift is the last G word (until
// then their slots take what is of no use).
enum WordSlot : uint8_t { kOtherLetter = 0, kI = 6, kJ, kK, kG, kT, kComment };
static_assert(kComment < 12, "m_wordAt has a slot for every letter");
constexpr unsigned kFirstKept = 1, kLastKept = 5;
struct WordSlots {
  uint8_t slot[256];
  constexpr WordSlots() : slot() {
    const char* letters = "XYZSFIJKGT";
    for (int k = 0; k < 10; ++k) {
      slot[static_cast<uint8_t>(letters[k])] = static_cast<uint8_t>(k + 1);
      slot[static_cast<uint8_t>(letters[k] - 'A' + 'a')] = static_cast<uint8_t>(k + 1);
    }
    slot[static_cast<uint8_t>('(')] = kComment;
  }
};
constexpr WordSlots kWordSlots;

int32_t FileOffset(int64_t position) { return static_cast<int32_t>(position); }

ToolIndexEntry DefaultToolEntry() {
  ToolIndexEntry e{};
  e.tool = 1;
  return e;
}

ToolIndexEntry EngToolEntry(const EngToolInfo& info, int tool, int line) {
  ToolIndexEntry e{};
  std::memcpy(e.text, info.text.data(), kToolText);
  e.text[kToolText] = '\0';
  e.tool = tool;
  e.line = line;
  return e;
}

}  // namespace

// --- the word scanner of text programs ---------------------------------------------------

CPrescanLineScanner::CPrescanLineScanner(float defaultSpindle, float defaultFeed, bool multiTool)
    : m_record(InitialBreakpointRecord(defaultSpindle, defaultFeed)), m_multiTool(multiTool), m_firstOwn(kG) {}

[[gnu::always_inline]] inline void CPrescanLineScanner::ScanOwnWord(int slot, const char* word, const char* end,
                                                                   const uint64_t* lineFeeds, int at) {
  switch (slot) {
    case kT: {
      char text[sizeof(ToolIndexEntry::text)] = {};
      TakeNumber<NumberChars::kDigits, true>(word + 1, end, text, kToolText);
      const int value = AsciiToInt(text);
      if (value == 0) m_toolsAsWritten = false;
      const int tool = m_toolsAsWritten ? value : value + 1;
      if (m_tools.size() < kMaxToolEntries) {
        ToolIndexEntry e{};
        std::memcpy(e.text, text, sizeof e.text);
        e.tool = tool;
        e.line = m_lineFeeds + LineFeedsBefore(lineFeeds, at);
        m_tools.push_back(e);
      }
      m_record.tool = tool;
      if (m_multiTool) m_record.incremental = 1;
      break;
    }
    case kG: {
      // Its first ten digits, wrapping as the 32-bit conversion of the text does.
      uint32_t value = 0;
      int digits = 0;
      const char* p = word + 1;
      // The usual one digit, before the next word or a space and the next word.
      const char* next = p + 1 + (p + 1 < end && p[1] == ' ');
      if (next < end && IsDigit(p[0]) && !IsDigit(*next) && *next != ' ') {
        value = static_cast<uint32_t>(p[0] - '0');
        digits = 1;
      } else {
        for (; p < end; ++p) {
          if (IsDigit(*p)) {
            if (digits++ < static_cast<int>(kNumberText)) value = value * 10u + static_cast<uint32_t>(*p - '0');
          } else if (*p != ' ') {
            break;
          }
        }
      }
      if (digits == 0) break;  // a letter without a number is no G word
      const int g = static_cast<int>(value);
      m_lastG = g;
      m_firstOwn = g == 992 ? kI : kG;
      if (g == 91) m_record.incremental = 1;
      if (g == 90) m_record.incremental = 0;
      if (g >= 0 && g <= 3) m_record.motionCode = g;
      if (g >= 17 && g <= 19) m_record.plane = g;
      if (g >= 54 && g <= 59) m_record.wcs = g;
      break;
    }
    default: {  // I, J, K
      if (m_lastG != 992) break;  // only a G992 shift keeps them
      char text[kNumberTextRoom];
      TakeNumber<NumberChars::kSigned, true>(word + 1, end, text, kNumberText);
      float* sum = slot == kI ? &m_record.i : slot == kJ ? &m_record.j : &m_record.k;
      *sum += AsciiToFloat(text);
      break;
    }
  }
}

int CPrescanLineScanner::ScanWindow(const char* s, int from, int to, uint64_t* starts, const uint64_t* lineFeeds,
                                    const char* end) {
  if (from >= to) return from;
  const int last = (to - 1) >> 6;
  if (to & 63) starts[last] &= (uint64_t{1} << (to & 63)) - 1;
  int w = from >> 6;
  const char* base = s + w * 64;
  uint64_t bits = starts[w] & (~uint64_t{0} << (from & 63));
  for (;;) {
    while (!bits) {
      if (++w > last) return to;
      base += 64;
      bits = starts[w];
    }
    const char* const word = base + static_cast<unsigned>(std::countr_zero(bits));
    bits &= bits - 1;
    const unsigned slot = kWordSlots.slot[static_cast<uint8_t>(*word)];
    if (slot < m_firstOwn) {
      // Most words only have their number kept (its value is taken when a
      // record is, and only the last one counts): no branch on the letter.
      m_wordAt[slot] = word + 1;
    } else if (slot != kComment) {
      ScanOwnWord(static_cast<int>(slot), word, end, lineFeeds, static_cast<int>(word - s));
    } else {
      // A comment ends at ")" or with its line, as the reader takes it; the
      // scan goes on behind it.
      const char* p = word + 1;
      while (p < end && *p != ')' && *p != '\n') ++p;
      if (p < end && *p == ')') ++p;
      const int at = static_cast<int>(p - s);
      if (at >= to) return at;
      w = at >> 6;
      base = s + w * 64;
      bits = starts[w] & (~uint64_t{0} << (at & 63));
    }
  }
}

void CPrescanLineScanner::KeepTexts(const char* end) {
  for (unsigned slot = kFirstKept; slot <= kLastKept; ++slot) {
    if (!m_wordAt[slot]) continue;
    if (slot <= 3)
      TakeNumber<NumberChars::kSigned, true>(m_wordAt[slot], end, m_wordText[slot], kNumberText);
    else
      TakeNumber<NumberChars::kDecimal, true>(m_wordAt[slot], end, m_wordText[slot], kNumberText);
    m_wordWritten[slot] = true;
    m_wordAt[slot] = nullptr;
  }
}

void CPrescanLineScanner::ScanLine(const char* s, int n, int readable) {
  WindowMasks m;
  for (int base = 0, from = 0; base < n; base += kWindow) {
    const int count = std::min(kWindow, n - base);
    MaskWindow(s + base, count, readable - base, &m);
    from = ScanWindow(s + base, from, count, m.starts, m.lineFeeds, s + n) - count;
    m_lineFeeds += LineFeedsBefore(m.lineFeeds, count);
  }
  KeepTexts(s + n);
}

int CPrescanLineScanner::ScanLines(const char* text, int length, int readable, int maxLines, int* bytes) {
  WindowMasks m;
  int lines = 0, lineStart = 0;
  while (lines < maxLines && lineStart < length) {
    // A window from the next line on, and the lines that end in it.
    const int count = std::min(kWindow, length - lineStart);
    MaskWindow(text + lineStart, count, readable - lineStart, &m);
    int taken = 0;
    bool tooLong = false;
    // A window holds fewer line feeds than bytes: a limit above that needs no count.
    const int room = maxLines - lines;
    const int found = room > kWindow ? WholeLines<false>(m, count, room, &taken, &tooLong)
                                     : WholeLines<true>(m, count, room, &taken, &tooLong);
    ScanWindow(text + lineStart, 0, taken, m.starts, m.lineFeeds, text + length);
    m_lineFeeds += found;
    lines += found;
    lineStart += taken;
    // A line that goes on past a full window is read again from its start
    // in the next one, unless it alone is longer than the window.
    if (tooLong || (taken < count && (count < kWindow || found == 0))) break;
  }
  KeepTexts(text + length);
  *bytes = lineStart;
  return lines;
}

BreakpointRecord CPrescanLineScanner::Record(int32_t line, int32_t fileOffset) const {
  BreakpointRecord r = m_record;
  r.line = line;
  r.fileOffset = fileOffset;
  r.x = AsciiToFloat(m_wordText[1]);
  r.y = AsciiToFloat(m_wordText[2]);
  r.z = AsciiToFloat(m_wordText[3]);
  if (m_wordWritten[4]) r.s = AsciiToFloat(m_wordText[4]);
  if (m_wordWritten[5]) r.f = AsciiToFloat(m_wordText[5]);
  return r;
}

void CEng550LineScanner::ScanLine(const std::string& line) {
  const char* s = line.data();
  const char* const end = s + std::min<size_t>(line.size(), CEng550Reader::kLineMax);
  while (s < end && *s != '\r' && *s != '\n' && *s != '\0') {
    const char c = Upper(*s++);
    if (c == '(') {
      while (s < end && *s != ')' && *s != '\r' && *s != '\n' && *s != '\0') ++s;
    } else if (c == 'X' || c == 'Y' || c == 'Z') {
      s = TakeNumber<NumberChars::kSigned, false>(s, end, m_axisText[c - 'X'], kNumberText);
    }
  }
}

float CEng550LineScanner::Axis(int i) const { return AsciiToFloat(m_axisText[i]); }

// --- the scans ---------------------------------------------------------------------------

bool CProgramPrescan::HasPrescan(int type) {
  switch (type) {
    case 0: case 1: case 3: case 5: case 9: case 13:
    case 2: case 6: case 7: case 8:
      return true;
    default:
      return false;
  }
}

bool CProgramPrescan::Scan(int type, const std::string& cePath, CBreakFileWriter& out, PrescanResult* result) {
  switch (type) {
    case 2: return ScanEng520(cePath, out, result);
    case 6: return ScanEng550(cePath, out, result);
    case 7: return ScanEng518(cePath, out, result);
    case 8: return ScanEng519(cePath, out, result);
    default: return HasPrescan(type) && ScanGCode(cePath, out, result);
  }
}

void CProgramPrescan::CloseReaders() {
  m_eng518.Close();
  m_eng519.Close();
  m_eng520.Close();
  m_eng550.Close();
  m_parser.Close();
}

bool CProgramPrescan::ScanGCode(const std::string& cePath, CBreakFileWriter& out, PrescanResult* result) {
  *result = PrescanResult{};
  {
    CBufferedTextFile text;
    std::string piece;
    if (text.Open(cePath, plat::CFile::modeRead))
      for (int i = 0; i < kPrescanPreviewLines && text.ReadString(piece, false); ++i) result->preview.push_back(piece);
  }
  m_parser.Reset();
  if (m_parser.LastError() != kProgErrNone) return false;  // no read buffer (reported)
  if (!m_parser.Open(cePath)) {
    // An empty file opens without a program error; it still cannot load.
    if (m_parser.LastError() == kProgErrNone) ShowFailure(kMsgLoadFailed);
    return false;
  }
  const double size = static_cast<double>(m_parser.FileSize());
  m_progress->Begin();
  CPrescanLineScanner scan(m_settings.defaultSpindle, m_settings.defaultFeed, m_settings.multiTool);
  out.Add(scan.Record(0, 0));
  int64_t consumed = 0;
  int pass = 0;
  for (;;) {
    if (pass > kPrescanRecordSpacing) {
      m_progress->Step(static_cast<double>(consumed) / size);
      pass = 0;
    } else if (++pass > kPrescanRecordSpacing) {
      out.Add(scan.Record(scan.LineFeeds(), FileOffset(consumed)));
    }
    // The whole lines the reader has read ahead are scanned where they lie,
    // up to the next record or progress step; the reader hands on the rest.
    const int room = pass <= kPrescanRecordSpacing ? kPrescanRecordSpacing - pass + 1 : 1;
    const CGCodeParser::ReadAhead ahead = m_parser.Ahead();
    int bytes = 0;
    if (const int lines = scan.ScanLines(ahead.text, ahead.length, ahead.readable, room, &bytes)) {
      m_parser.Skip(bytes);
      consumed += bytes;
      pass += lines - 1;
      continue;
    }
    m_parser.SetLineNumber(scan.LineFeeds() + 1);
    char (&line)[CGCodeParser::kLineBufferSize] = m_parser.LineBuffer();
    int length = 0, skipped = 0, endOfFile = 0;
    if (!m_parser.ReadLine(line, &length, &skipped, &endOfFile)) {  // error 302 reported, file closed
      m_progress->End();
      return false;
    }
    // The last record stands before the last line the reader hands on.
    if (endOfFile) out.Add(scan.Record(scan.LineFeeds(), FileOffset(consumed)));
    consumed += length + skipped;
    scan.ScanLine(line, length);
    if (endOfFile) break;
  }
  m_parser.Close();
  result->tools = scan.Tools();
  if (result->tools.empty()) result->tools.push_back(DefaultToolEntry());
  result->lines = scan.LineFeeds();
  m_progress->End();
  return true;
}

void CProgramPrescan::BinaryPreview(PrescanResult* result) {
  result->preview.assign(kPrescanPreviewLines, LangStr(kMsgBinaryFile));
}

template <class Reader>
bool CProgramPrescan::OpenEng(Reader& reader, const std::string& cePath, bool needBlocks) {
  reader.Close();
  switch (OpenEngProgram(reader, cePath, m_settings.password, needBlocks)) {
    case EngOpen::kOpen:
      return true;
    case EngOpen::kWrongPassword:
      ReportProgramError(kProgErrPassword, 0);
      return false;
    default:
      ShowFailure(kMsgLoadFailed);
      return false;
  }
}

void CProgramPrescan::FinishEng(const std::vector<ToolIndexEntry>& tools, PrescanResult* result) {
  result->tools = tools;
  if (result->tools.empty()) result->tools.push_back(DefaultToolEntry());
  m_progress->End();
}

template <class Reader>
void CProgramPrescan::FinishPathScan(Reader& reader, int moves, PrescanResult* result) {
  // The header's tools, numbered from 1.
  std::vector<ToolIndexEntry> tools;
  for (int i = 0; i < reader.GetToolCount() && i < kMaxToolEntries; ++i) {
    EngToolInfo info;
    reader.GetToolInfo(i, &info);
    tools.push_back(EngToolEntry(info, i + 1, 0));
  }
  reader.Close();
  result->lines = moves;
  FinishEng(tools, result);
}

template <class Reader>
bool CProgramPrescan::ScanEng51x(Reader& reader, int type, const std::string& cePath, CBreakFileWriter& out,
                                 PrescanResult* result) {
  *result = PrescanResult{};
  if (!OpenEng(reader, cePath, true)) return false;
  BinaryPreview(result);
  m_progress->Begin();
  const CEngFile& file = reader.GetHandle();
  const double size = static_cast<double>(file.Size());
  BreakpointRecord rec = InitialBreakpointRecord(m_settings.defaultSpindle, m_settings.defaultFeed);
  rec.kind = type;
  rec.index = 1;
  if (m_settings.multiTool) rec.incremental = 1;
  rec.fileOffset = FileOffset(file.GetPosition());
  out.Add(rec);
  int blocks = 0, moves = 0;
  auto fail = [&] {
    reader.Close();
    m_progress->End();
    ShowFailure(kMsgReadFailed);
    return false;
  };
  while (!reader.IsFinished()) {
    if (reader.NeedsBlock() && !reader.ReadBlock()) return fail();
    EngMove move;
    if (!reader.NextMove(&move)) {
      if (reader.GetError() != kEngNoError) return fail();  // a block that cannot be read to its end
      ++blocks;
      rec.index = blocks + 1;
      rec.line = moves + 1;
      rec.tool = reader.GetBlockTool();
      rec.fileOffset = FileOffset(file.GetPosition());
      out.Add(rec);
      m_progress->Step(static_cast<double>(file.GetPosition()) / size);
    }
    ++moves;
  }
  FinishPathScan(reader, moves, result);
  return true;
}

bool CProgramPrescan::ScanEng518(const std::string& p, CBreakFileWriter& out, PrescanResult* r) {
  return ScanEng51x(m_eng518, kEng518, p, out, r);
}

bool CProgramPrescan::ScanEng519(const std::string& p, CBreakFileWriter& out, PrescanResult* r) {
  return ScanEng51x(m_eng519, kEng519, p, out, r);
}

bool CProgramPrescan::ScanEng520(const std::string& cePath, CBreakFileWriter& out, PrescanResult* result) {
  *result = PrescanResult{};
  CEng520Reader& reader = m_eng520;
  if (!OpenEng(reader, cePath, true)) return false;
  BinaryPreview(result);
  m_progress->Begin();
  const CEngFile& file = reader.GetHandle();
  const double size = static_cast<double>(file.Size());
  BreakpointRecord rec = InitialBreakpointRecord(m_settings.defaultSpindle, m_settings.defaultFeed);
  rec.kind = kEng520;
  if (m_settings.multiTool) rec.incremental = 1;
  int blocks = 0, moves = 0, tool = -1;
  int64_t bytes = 0;
  auto write = [&](int index) {
    rec.index = index;
    rec.line = moves;
    rec.tool = tool;
    rec.fileOffset = FileOffset(file.GetPosition());
    out.Add(rec);
  };
  while (reader.GetBlockCount() != 0) {
    if (!reader.IsBlockLoaded()) {
      ++blocks;
      write(blocks);
      int64_t length = 0;
      if (!reader.ReadBlock(&length) || !reader.Descramble()) {
        reader.Close();
        m_progress->End();
        ShowFailure(kMsgReadFailed);
        return false;
      }
      tool = reader.GetBlockTool();
      if (length == 0) {
        reader.EndBlock();
        continue;
      }
      bytes += length;
      // Blocks that do not join get a lift, a traverse and a plunge before them.
      float start[3], at[3];
      reader.GetBlockStart(start);
      reader.GetPosition(at);
      const bool apart =
          std::fabs(start[0] - at[0]) > kEng520JoinTolerance || std::fabs(start[1] - at[1]) > kEng520JoinTolerance;
      moves += apart ? 3 : 1;
      reader.SetPosition(start);
      continue;
    }
    bool ended = true;
    if (reader.ParseRecord(reader.GetRecordOffset())) {
      ++moves;
      ended = reader.AdvanceRecord();
    } else {
      reader.EndBlock();  // a record without meaning ends its block
    }
    if (ended) m_progress->Step(static_cast<double>(bytes) / size);
  }
  write(blocks + 1);
  FinishPathScan(reader, moves, result);
  return true;
}

bool CProgramPrescan::ScanEng550(const std::string& cePath, CBreakFileWriter& out, PrescanResult* result) {
  *result = PrescanResult{};
  CEng550Reader& reader = m_eng550;
  if (!OpenEng(reader, cePath, false)) return false;
  BinaryPreview(result);
  m_progress->Begin();
  const CEngFile& file = reader.GetHandle();
  BreakpointRecord rec = InitialBreakpointRecord(m_settings.defaultSpindle, m_settings.defaultFeed);
  rec.kind = kEng550;
  if (m_settings.multiTool) rec.incremental = 1;
  CEng550LineScanner axes;
  int blocks = 0, lines = 0;
  bool anyText = false;
  std::string line;
  auto fail = [&] {
    reader.Close();
    m_progress->End();
    ShowFailure(kMsgReadFailed);
    return false;
  };
  for (;;) {
    if (reader.GetLinePosition() >= reader.GetTextSize()) {
      if (anyText) {
        rec.index = blocks;
        rec.line = lines;
        rec.motionCode = reader.GetScanMotion();
        rec.plane = reader.GetScanPlane();
        rec.x = axes.Axis(0);
        rec.y = axes.Axis(1);
        rec.z = axes.Axis(2);
        rec.s = static_cast<float>(reader.GetS());
        rec.f = static_cast<float>(reader.GetF());
        rec.tool = reader.GetLastT();
        rec.fileOffset = FileOffset(file.GetPosition());
        out.Add(rec);
      }
      if (!reader.ReadBlock()) {
        if (reader.GetError() != kEngNoError) return fail();  // damaged, not ended
        break;
      }
      ++blocks;
      continue;
    }
    if (!reader.IsBlockDecoded() && reader.NeedsMore() && !reader.ResumeDecode()) return fail();
    if (!reader.NextLine(&line, false)) {
      if (reader.GetError() != kEngNoError) return fail();
      break;
    }
    anyText = true;
    axes.ScanLine(line);
    if (++lines % kEng550ProgressLines == 0) m_progress->Step(reader.ScanProgress());
  }
  m_progress->Step(reader.ScanProgress());
  std::vector<ToolIndexEntry> tools;
  const auto& words = reader.GetToolWords();
  for (int i = 0; i < reader.GetToolCount() && i < kMaxToolEntries; ++i) {
    EngToolInfo info;
    reader.GetToolInfo(i, &info);
    // A tool of the header that no T word of the text names keeps its own number.
    const size_t k = static_cast<size_t>(i);
    tools.push_back(k < words.size() ? EngToolEntry(info, words[k].first, words[k].second)
                                     : EngToolEntry(info, reader.GetToolNumber(i), 0));
  }
  reader.Close();
  result->lines = lines;
  FinishEng(tools, result);
  return true;
}
