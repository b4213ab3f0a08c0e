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

// The length of the run of number characters from s[i] up to n. The bytes
// of s up to `readable` (at least n) may be loaded: sixteen are then looked
// at in one go, and what lies past n is left out.
template <NumberChars kind>
[[gnu::always_inline]] inline int NumberRun(const char* s, int i, int n, [[maybe_unused]] int readable) {
  int k = i;
#if defined(__SSE2__)
  if (i + 16 <= readable) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i nine = _mm_set1_epi8(9);
    __m128i number = _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(chunk, _mm_set1_epi8('0')), nine), nine);
    if constexpr (kind != NumberChars::kDigits) number = _mm_or_si128(number, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('.')));
    if constexpr (kind == NumberChars::kSigned) number = _mm_or_si128(number, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('-')));
    const int run = std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(number)));
    if (run < 16 || i + 16 >= n) return std::min(run, n - i);
    k = i + 16;
  }
#endif
  while (k < n && IsNumberChar<kind>(s[k])) ++k;
  return k - i;
}

// Takes the characters of a number word at s[*i] (at most 10 kept, the rest
// of the run passed over).
template <NumberChars kind>
[[gnu::always_inline]] inline void TakeNumberText(const char* s, int n, int readable, int* i, char (&out)[kNumberTextRoom]) {
  const int run = NumberRun<kind>(s, *i, n, readable);
  const int kept = std::min(run, static_cast<int>(kNumberText));
  if (*i + kNumberTextRoom <= readable)
    std::memcpy(out, s + *i, kNumberTextRoom);  // one wide copy; the end mark cuts it
  else
    std::memcpy(out, s + *i, static_cast<size_t>(kept));
  out[kept] = '\0';
  *i += run;
}

// The text of a number word kept as it stood: the bytes from the word on
// (`limit` of them the line's); cut to its run of number characters, at
// most 10, when its value is wanted.
inline void KeepRawText(const char* s, int i, int n, int readable, char (&raw)[kNumberTextRoom], int* limit) {
  *limit = std::min(n - i, kNumberTextRoom);
  if (i + kNumberTextRoom <= readable)
    std::memcpy(raw, s + i, kNumberTextRoom);
  else
    std::memcpy(raw, s + i, static_cast<size_t>(*limit));
}

template <NumberChars kind>
float RawTextValue(const char (&raw)[kNumberTextRoom], int limit) {
  char text[kNumberTextRoom];
  int k = 0;
  for (; k < limit && k < static_cast<int>(kNumberText) && IsNumberChar<kind>(raw[k]); ++k) text[k] = raw[k];
  text[k] = '\0';
  return AsciiToFloat(text);
}

#if defined(__SSE2__)
// Where words may start among the sixteen bytes at s: letters, comments and
// line feeds. Digits, points, signs, spaces and other bytes start nothing.
unsigned WordStarts(const char* s) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i fromA = _mm_sub_epi8(_mm_or_si128(chunk, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i last = _mm_set1_epi8('z' - 'a');
  const __m128i letter = _mm_cmpeq_epi8(_mm_max_epu8(fromA, last), last);
  const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('(')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letter, other)));
}
#endif

// The words whose text the scan keeps, by letter: slot 1..5 for X, Y, Z, S
// and F; 0 for a letter it passes over (the slot then takes nothing of
// use); kOwnWord for what needs a look of its own (G, T, I, J, K, comments,
// line feeds).
constexpr uint8_t kOwnWord = 6;
struct WordSlots {
  uint8_t slot[256];
  constexpr WordSlots() : slot() {
    const char* kept = "XYZSF";
    for (int k = 0; k < 5; ++k) {
      slot[static_cast<uint8_t>(kept[k])] = static_cast<uint8_t>(k + 1);
      slot[static_cast<uint8_t>(kept[k] - 'A' + 'a')] = static_cast<uint8_t>(k + 1);
    }
    for (const char c : {'G', 'T', 'I', 'J', 'K', 'g', 't', 'i', 'j', 'k', '(', '\n'})
      slot[static_cast<uint8_t>(c)] = kOwnWord;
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
    : m_record(InitialBreakpointRecord(defaultSpindle, defaultFeed)), m_multiTool(multiTool) {}

[[gnu::always_inline]] inline void CPrescanLineScanner::ScanWord(const char* s, int n, int readable, int* at) {
  int i = *at;
  const char c = Upper(s[i]);
  switch (c) {
    case '\n':
      ++m_lineFeeds;
      ++i;
      break;
    case '(':
      // A comment ends at ")" or with its line, as the reader takes it.
      while (i < n && s[i] != ')' && s[i] != '\n') ++i;
      if (i < n && s[i] == ')') ++i;
      break;
    case 'T': {
      ++i;
      const int run = NumberRun<NumberChars::kDigits>(s, i, n, readable);
      char text[sizeof(ToolIndexEntry::text)] = {};
      std::memcpy(text, s + i, std::min<size_t>(static_cast<size_t>(run), kToolText));
      i += run;
      const int value = AsciiToInt(text);
      if (value == 0) m_toolsAsWritten = false;
      const int tool = m_toolsAsWritten ? value : value + 1;
      if (m_tools.size() < kMaxToolEntries) {
        ToolIndexEntry e{};
        std::memcpy(e.text, text, sizeof e.text);
        e.tool = tool;
        e.line = m_lineFeeds;
        m_tools.push_back(e);
      }
      m_record.tool = tool;
      if (m_multiTool) m_record.incremental = 1;
      break;
    }
    case 'G': {
      ++i;
      const int run = NumberRun<NumberChars::kDigits>(s, i, n, readable);
      if (run == 0) break;  // a letter without a number is no G word
      // Its first ten digits, wrapping as the 32-bit conversion of the text does.
      uint32_t value = 0;
      for (int k = 0; k < run && k < static_cast<int>(kNumberText); ++k)
        value = value * 10u + static_cast<uint32_t>(s[i + k] - '0');
      i += run;
      const int g = static_cast<int>(value);
      m_lastG = g;
      if (g == 91) m_record.incremental = 1;
      if (g == 90) m_record.incremental = 0;
      if (g >= 0 && g <= 3) m_record.motionCode = g;
      if (g >= 17 && g <= 19) m_record.plane = g;
      if (g >= 54 && g <= 59) m_record.wcs = g;
      break;
    }
    case 'I':
    case 'J':
    case 'K': {
      ++i;
      if (m_lastG != 992) break;  // only a G992 shift keeps them
      char text[kNumberTextRoom];
      TakeNumberText<NumberChars::kSigned>(s, n, readable, &i, text);
      float* sum = c == 'I' ? &m_record.i : c == 'J' ? &m_record.j : &m_record.k;
      *sum += AsciiToFloat(text);
      break;
    }
    default:
      KeepWord(s, n, readable, &i);
      break;
  }
  *at = i;
}

[[gnu::always_inline]] inline void CPrescanLineScanner::KeepWord(const char* s, int n, int readable, int* at) {
  // Its value is taken when a record is: only the last one counts. The
  // number after it starts no word.
  const int slot = kWordSlots.slot[static_cast<uint8_t>(s[*at])];
  ++*at;
  KeepRawText(s, *at, n, readable, m_wordText[slot], &m_wordLimit[slot]);
  m_wordWritten[slot] = true;
}

void CPrescanLineScanner::ScanLine(const char* s, int n, int readable) {
  int i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, from one word start to the next: the bytes
  // between them (a word's number among them) change nothing.
  int base = 0;
  for (; base < n && base + 16 <= readable; base += 16) {
    if (i >= base + 16) continue;
    const int avail = n - base;
    unsigned starts = WordStarts(s + base) & (avail >= 16 ? 0xFFFFu : (1u << avail) - 1);
    if (i > base) starts &= ~0u << (i - base);
    while (starts) {
      i = base + std::countr_zero(starts);
      // Most words only keep their text: that takes no branch on the letter.
      if (kWordSlots.slot[static_cast<uint8_t>(s[i])] != kOwnWord)
        KeepWord(s, n, readable, &i);
      else
        ScanWord(s, n, readable, &i);
      if (i >= base + 16) break;
      starts &= ~0u << (i - base);
    }
  }
  i = std::max(i, base);
#endif
  while (i < n) ScanWord(s, n, readable, &i);
}

BreakpointRecord CPrescanLineScanner::Record(int32_t line, int32_t fileOffset) const {
  BreakpointRecord r = m_record;
  r.line = line;
  r.fileOffset = fileOffset;
  r.x = RawTextValue<NumberChars::kSigned>(m_wordText[1], m_wordLimit[1]);
  r.y = RawTextValue<NumberChars::kSigned>(m_wordText[2], m_wordLimit[2]);
  r.z = RawTextValue<NumberChars::kSigned>(m_wordText[3], m_wordLimit[3]);
  if (m_wordWritten[4]) r.s = RawTextValue<NumberChars::kDecimal>(m_wordText[4], m_wordLimit[4]);
  if (m_wordWritten[5]) r.f = RawTextValue<NumberChars::kDecimal>(m_wordText[5], m_wordLimit[5]);
  return r;
}

void CEng550LineScanner::ScanLine(const std::string& line) {
  const char* s = line.data();
  const int n = static_cast<int>(std::min<size_t>(line.size(), CEng550Reader::kLineMax));
  int i = 0;
  while (i < n && s[i] != '\r' && s[i] != '\n' && s[i] != '\0') {
    const char c = Upper(s[i++]);
    if (c == '(') {
      while (i < n && s[i] != ')' && s[i] != '\r' && s[i] != '\n' && s[i] != '\0') ++i;
    } else if (c == 'X' || c == 'Y' || c == 'Z') {
      TakeNumberText<NumberChars::kSigned>(s, n, n, &i, m_axisText[c - 'X']);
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
    m_parser.SetLineNumber(scan.LineFeeds() + 1);
    CGCodeParser::LineView line;
    if (!m_parser.ReadLineView(&line)) {  // error 302 reported, file closed
      m_progress->End();
      return false;
    }
    // The last record stands before the last line the reader hands on.
    if (line.endOfFile) out.Add(scan.Record(scan.LineFeeds(), FileOffset(consumed)));
    consumed += line.length + line.skipped;
    scan.ScanLine(line.text, line.length, line.readable);
    if (line.endOfFile) break;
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
