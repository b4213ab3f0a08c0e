#include "interp/prescan.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VANTREL_PRESCAN_AVX2 1
#endif

#include "common/bufferedtextfile.h"
#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/uisink.h"
#include "interp/eng520walk.h"
#include "interp/progerror.h"

namespace {

std::atomic<bool> g_wideMasks{true};

// Whether the scan's text searches take 32 bytes at a time.
bool WideVectors() {
#if defined(VANTREL_PRESCAN_AVX2)
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  return hasAvx2 && g_wideMasks.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

constexpr int kMsgLoadFailed = 40449;  // "装载文件失败!"
constexpr int kMsgReadFailed = 40360;  // "读取加工文件内容失败!"
constexpr int kMsgBinaryFile = 40815;  // "二进制文件!\r\n"
constexpr int kEng550ProgressLines = 200;
constexpr size_t kNumberText = 10;  // characters of a number word taken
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
constexpr int kWindow = 2048;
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

// The line feeds of a window and the starts of the words in it that need a
// look of their own whatever the scan's state: T words, comments and G
// words other than a G with one digit and no digit or space behind it.
// Such a G0..G3 only sets the motion, and the last one is looked for from
// the end back, as are the X, Y, Z, S and F words (only the last of each
// counts); I, J and K only matter after a G992 shift, which takes the full
// masks above. Also counts the line feeds (without a popcount instruction,
// which the baseline processor lacks).
struct OwnMasks {
  uint64_t lineFeeds[kWindowWords];
  uint64_t starts[kWindowWords];
  int lineFeedCount;
  uint32_t lineFeedWords;  // bit w: lineFeeds[w] is not 0
  uint32_t startWords;     // bit w: starts[w] is not 0
};
static_assert(kWindowWords <= 32);

// Bytes MaskOwn64 may load past the 64 it masks.
constexpr int kOwnMaskReach = 3;

// Whether a G at s is a short one: one digit, then (after one space at
// most) neither a digit nor a space. Its value is that digit.
inline bool IsShortG(const char* s) {
  if (!IsDigit(s[1])) return false;
  const char* next = s + 2 + (s[2] == ' ');
  return !IsDigit(*next) && *next != ' ';
}

#if defined(__SSE2__)
inline __m128i DigitBytes(__m128i chunk) {
  const __m128i offset = _mm_sub_epi8(chunk, _mm_set1_epi8('0'));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
}

inline void MaskOwn64(const char* s, uint64_t* lineFeeds, uint64_t* own, __m128i* counts) {
  uint64_t lf = 0, ow = 0;
  const __m128i caseBit = _mm_set1_epi8(0x20);
  for (int j = 0; j < 4; ++j) {
    const char* at = s + 16 * j;
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i digit = DigitBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    const __m128i then = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 3));
    const __m128i space = _mm_cmpeq_epi8(after, _mm_set1_epi8(' '));
    const __m128i thenGoesOn = _mm_or_si128(DigitBytes(then), _mm_cmpeq_epi8(then, _mm_set1_epi8(' ')));
    // Behind the digit: a digit, or a space and a digit or another space.
    const __m128i goesOn = _mm_or_si128(DigitBytes(after), _mm_and_si128(space, thenGoesOn));
    const __m128i shortG = _mm_andnot_si128(goesOn, digit);
    const __m128i lower = _mm_or_si128(chunk, caseBit);
    const __m128i g = _mm_andnot_si128(shortG, _mm_cmpeq_epi8(lower, _mm_set1_epi8('g')));
    const __m128i others =
        _mm_or_si128(_mm_cmpeq_epi8(lower, _mm_set1_epi8('t')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('(')));
    const __m128i lineFeed = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'));
    *counts = _mm_sub_epi8(*counts, lineFeed);  // a lane counts at most kWindow / 16 line feeds
    lf |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(lineFeed))) << (16 * j);
    ow |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_or_si128(g, others)))) << (16 * j);
  }
  *lineFeeds = lf;
  *own = ow;
}
static_assert(kWindow / 16 <= 255);
#else
inline void MaskOwn64(const char* s, uint64_t* lineFeeds, uint64_t* own, int* counts) {
  uint64_t lf = 0, ow = 0;
  for (int k = 0; k < 64; ++k) {
    const char c = Upper(s[k]);
    if (c == '\n') {
      lf |= uint64_t{1} << k;
      ++*counts;
    }
    if (c == '(' || c == 'T' || (c == 'G' && !IsShortG(s + k))) ow |= uint64_t{1} << k;
  }
  *lineFeeds = lf;
  *own = ow;
}
#endif

void MaskOwnWindow16(const char* s, int count, int readable, OwnMasks* m) {
#if defined(__SSE2__)
  __m128i counts = _mm_setzero_si128();
#else
  int counts = 0;
#endif
  int beyond = 0;  // line feeds loaded past the window
  for (int k = 0; k < count; k += 64) {
    uint64_t& lf = m->lineFeeds[k >> 6];
    uint64_t& st = m->starts[k >> 6];
    if (k + 64 + kOwnMaskReach <= readable) {
      MaskOwn64(s + k, &lf, &st, &counts);
    } else {
      char tail[64 + kOwnMaskReach] = {};
      std::memcpy(tail, s + k, static_cast<size_t>(std::min(readable - k, 64 + kOwnMaskReach)));
      MaskOwn64(tail, &lf, &st, &counts);
    }
    if (count - k < 64) {
      const uint64_t valid = (uint64_t{1} << (count - k)) - 1;
      beyond = std::popcount(lf & ~valid);
      lf &= valid;
      st &= valid;
    }
  }
#if defined(__SSE2__)
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  m->lineFeedCount = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)) - beyond;
#else
  m->lineFeedCount = counts - beyond;
#endif
}

#if defined(VANTREL_PRESCAN_AVX2)
// MaskOwnWindow16 32 bytes at a time, for processors that have AVX2.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load32(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i DigitBytes32(__m256i chunk) {
  const __m256i offset = _mm256_sub_epi8(chunk, _mm256_set1_epi8('0'));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(9)), offset);
}

[[gnu::target("avx2")]] void MaskOwnWindow32(const char* s, int count, int readable, OwnMasks* m) {
  __m256i counts = _mm256_setzero_si256();
  const __m256i caseBit = _mm256_set1_epi8(0x20);
  int beyond = 0;  // line feeds loaded past the window
  char tail[64 + kOwnMaskReach];
  for (int k = 0; k < count; k += 64) {
    const char* from = s + k;
    if (k + 64 + kOwnMaskReach > readable) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, s + k, static_cast<size_t>(std::min(readable - k, 64 + kOwnMaskReach)));
      from = tail;
    }
    uint64_t lf = 0, st = 0;
    for (int j = 0; j < 2; ++j) {
      const char* at = from + 32 * j;
      const __m256i chunk = Load32(at);
      const __m256i digit = DigitBytes32(Load32(at + 1));
      const __m256i after = Load32(at + 2);
      const __m256i then = Load32(at + 3);
      const __m256i space = _mm256_cmpeq_epi8(after, _mm256_set1_epi8(' '));
      const __m256i thenGoesOn = _mm256_or_si256(DigitBytes32(then), _mm256_cmpeq_epi8(then, _mm256_set1_epi8(' ')));
      const __m256i goesOn = _mm256_or_si256(DigitBytes32(after), _mm256_and_si256(space, thenGoesOn));
      const __m256i shortG = _mm256_andnot_si256(goesOn, digit);
      const __m256i lower = _mm256_or_si256(chunk, caseBit);
      const __m256i g = _mm256_andnot_si256(shortG, _mm256_cmpeq_epi8(lower, _mm256_set1_epi8('g')));
      const __m256i others = _mm256_or_si256(_mm256_cmpeq_epi8(lower, _mm256_set1_epi8('t')),
                                             _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('(')));
      const __m256i lineFeed = _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\n'));
      counts = _mm256_sub_epi8(counts, lineFeed);
      lf |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lineFeed))) << (32 * j);
      st |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(g, others))))
            << (32 * j);
    }
    if (count - k < 64) {
      const uint64_t valid = (uint64_t{1} << (count - k)) - 1;
      beyond = std::popcount(lf & ~valid);
      lf &= valid;
      st &= valid;
    }
    m->lineFeeds[k >> 6] = lf;
    m->starts[k >> 6] = st;
  }
  const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  m->lineFeedCount = static_cast<int>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                      _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3)) -
                     beyond;
}
#endif

void MaskOwnWindow(const char* s, int count, int readable, OwnMasks* m) {
#if defined(VANTREL_PRESCAN_AVX2)
  if (WideVectors())
    MaskOwnWindow32(s, count, readable, m);
  else
#endif
    MaskOwnWindow16(s, count, readable, m);
  uint32_t lineFeedWords = 0, startWords = 0;
  for (int w = 0; w < (count + 63) >> 6; ++w) {
    lineFeedWords |= static_cast<uint32_t>(m->lineFeeds[w] != 0) << w;
    startWords |= static_cast<uint32_t>(m->starts[w] != 0) << w;
  }
  m->lineFeedWords = lineFeedWords;
  m->startWords = startWords;
}

// The whole lines at the start of a window of `count` bytes: at most
// `maxLines`, each ending in a line feed of the window, none longer than
// the reader's longest uncut line. Returns how many; *end is where the last
// one ends, and *tooLong says whether the line after it is too long.
template <bool kLimited>
int WholeLines(const uint64_t* lineFeedMasks, int count, int maxLines, int* end, bool* tooLong) {
  int lines = 0, start = 0;
  *tooLong = false;
  for (int w = 0; w * 64 < count; ++w) {
    for (uint64_t bits = lineFeedMasks[w]; bits; bits &= bits - 1) {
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

// WholeLines for a window whose line feeds are counted, at once in the
// usual case: a line too long has 298 bytes without a line feed, so three
// whole mask words without one; without such words, and with the limit
// beyond the window's lines, every line of the window is taken.
int WholeLinesOf(const OwnMasks& m, int count, int maxLines, int* end, bool* tooLong) {
  static_assert(kLongestWholeLine >= 3 * 64 + 63, "a line too long holds three whole mask words");
  const int words = (count + 63) >> 6;
  const uint32_t empty = ~m.lineFeedWords & static_cast<uint32_t>((uint64_t{1} << words) - 1);
  if (!(empty & (empty >> 1) & (empty >> 2)) && m.lineFeedCount <= maxLines) {
    *tooLong = false;
    *end = 0;
    if (m.lineFeedWords) {
      const int w = 31 - std::countl_zero(m.lineFeedWords);
      *end = w * 64 + 64 - std::countl_zero(m.lineFeeds[w]);
    }
    return m.lineFeedCount;
  }
  // A window holds fewer line feeds than bytes: a limit above that needs no count.
  return maxLines > kWindow ? WholeLines<false>(m.lineFeeds, count, maxLines, end, tooLong)
                            : WholeLines<true>(m.lineFeeds, count, maxLines, end, tooLong);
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
// The letters of the kept slots, in lower case.
constexpr char kKeptLetters[kLastKept + 1] = {0, 'x', 'y', 'z', 's', 'f'};

// The last place in [from, to) of a letter (given in lower case) in
// either case; null when it is not there.
#if defined(VANTREL_PRESCAN_AVX2)
[[gnu::target("avx2")]] const char* FindLastLetter32(const char* from, const char* to, char lower) {
  const char* p = to;
  const __m256i caseBit = _mm256_set1_epi8(0x20), want = _mm256_set1_epi8(lower);
  while (p - from >= 64) {
    p -= 64;
    const __m256i low = _mm256_cmpeq_epi8(_mm256_or_si256(Load32(p), caseBit), want);
    const __m256i high = _mm256_cmpeq_epi8(_mm256_or_si256(Load32(p + 32), caseBit), want);
    const uint64_t hit = (uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32) |
                         static_cast<uint32_t>(_mm256_movemask_epi8(low));
    if (hit) return p + 63 - std::countl_zero(hit);
  }
  while (p > from)
    if ((*--p | 0x20) == lower) return p;
  return nullptr;
}
#endif

const char* FindLastLetter(const char* from, const char* to, char lower) {
#if defined(VANTREL_PRESCAN_AVX2)
  if (WideVectors()) return FindLastLetter32(from, to, lower);
#endif
  const char* p = to;
#if defined(__SSE2__)
  const __m128i caseBit = _mm_set1_epi8(0x20), want = _mm_set1_epi8(lower);
  auto match = [&](const char* at) {
    return _mm_cmpeq_epi8(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), caseBit), want);
  };
  while (p - from >= 64) {
    p -= 64;
    const __m128i any =
        _mm_or_si128(_mm_or_si128(match(p), match(p + 16)), _mm_or_si128(match(p + 32), match(p + 48)));
    if (_mm_movemask_epi8(any)) {
      p += 64;
      break;
    }
  }
  while (p - from >= 16) {
    p -= 16;
    if (const unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(match(p))))
      return p + 31 - std::countl_zero(hit);
  }
#endif
  while (p > from)
    if ((*--p | 0x20) == lower) return p;
  return nullptr;
}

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

CPrescanLineScanner::CPrescanLineScanner(float defaultSpindle_rpm, float defaultFeed_mm_min, bool multiTool)
    : m_record(InitialBreakpointRecord(defaultSpindle_rpm, defaultFeed_mm_min)),
      m_multiTool(multiTool),
      m_firstOwn(kG) {}

[[gnu::always_inline]] inline bool CPrescanLineScanner::ScanOwnWord(int slot, const char* word, const char* end,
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
      return false;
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
      if (digits == 0) return false;  // a letter without a number is no G word
      const int g = static_cast<int>(value);
      m_lastG = g;
      m_firstOwn = g == 992 ? kI : kG;
      if (g == 91) m_record.incremental = 1;
      if (g == 90) m_record.incremental = 0;
      if (g >= 17 && g <= 19) m_record.plane = g;
      if (g >= 54 && g <= 59) m_record.wcs = g;
      if (g < 0 || g > 3) return false;
      m_record.motionCode = g;
      return true;
    }
    default: {                           // I, J, K
      if (m_lastG != 992) return false;  // only a G992 shift keeps them
      char text[kNumberTextRoom];
      TakeNumber<NumberChars::kSigned, true>(word + 1, end, text, kNumberText);
      float* sum = slot == kI ? &m_record.i : slot == kJ ? &m_record.j : &m_record.k;
      *sum += AsciiToFloat(text);
      return false;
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

void CPrescanLineScanner::SetWideMasks(bool on) { g_wideMasks.store(on, std::memory_order_relaxed); }

void CPrescanLineScanner::KeepRun() {
  if (!m_runEnd) return;
  for (unsigned slot = kFirstKept; slot <= kLastKept; ++slot)
    if (const char* word = FindLastLetter(m_runStart, m_runEnd, kKeptLetters[slot])) m_wordAt[slot] = word + 1;
  // The short G words after the last motion the scan set: the last G0..G3
  // among them is the motion.
  for (const char* p = m_runEnd; (p = FindLastLetter(m_runMotionFrom, p, 'g'));) {
    if (IsShortG(p)) {
      if (p[1] <= '3') {
        m_record.motionCode = p[1] - '0';
        break;
      }
    }
  }
  m_runStart = m_runEnd = m_runMotionFrom = nullptr;
}

void CPrescanLineScanner::ScanWholeLines(const char* s, int to, int count, int readable, uint64_t* own,
                                         uint32_t ownWords, const uint64_t* lineFeeds, const char* end) {
  if (to <= 0) return;
  if (m_firstOwn == kG) {
    AddToRun(s, s);
    const int last = (to - 1) >> 6;
    if (to & 63) own[last] &= (uint64_t{1} << (to & 63)) - 1;
    ownWords &= static_cast<uint32_t>((uint64_t{2} << last) - 1);
    for (; ownWords; ownWords &= ownWords - 1) {
      const int w = std::countr_zero(ownWords);
      for (uint64_t bits = own[w]; bits; bits &= bits - 1) {
        const int at = w * 64 + std::countr_zero(bits);
        const unsigned slot = kWordSlots.slot[static_cast<uint8_t>(s[at])];
        if (slot == kComment) {
          // A comment hides the words in it: the rest of the window takes
          // the full scan.
          ScanRestFully(s, at, at, to, count, readable, end);
          return;
        }
        if (ScanOwnWord(static_cast<int>(slot), s + at, end, lineFeeds, at)) m_runMotionFrom = s + at + 1;
        if (m_firstOwn != kG) {
          // A G992 shift: its I, J and K words count from here on.
          ScanRestFully(s, at, at + 1, to, count, readable, end);
          return;
        }
      }
    }
    AddToRun(s, s + to);
    return;
  }
  ScanRestFully(s, 0, 0, to, count, readable, end);
}

void CPrescanLineScanner::ScanRestFully(const char* s, int runTo, int from, int to, int count, int readable,
                                        const char* end) {
  AddToRun(s, s + runTo);
  KeepRun();
  WindowMasks m;
  MaskWindow(s, count, readable, &m);
  ScanWindow(s, from, to, m.starts, m.lineFeeds, end);
}

int CPrescanLineScanner::ScanLines(const char* text, int length, int readable, int maxLines, int* bytes) {
  OwnMasks m;
  int lines = 0, lineStart = 0;
  while (lines < maxLines && lineStart < length) {
    // A window from the next line on, and the lines that end in it.
    const int count = std::min(kWindow, length - lineStart);
    MaskOwnWindow(text + lineStart, count, readable - lineStart, &m);
    int taken = 0;
    bool tooLong = false;
    const int found = WholeLinesOf(m, count, maxLines - lines, &taken, &tooLong);
    ScanWholeLines(text + lineStart, taken, count, readable - lineStart, m.starts, m.startWords, m.lineFeeds,
                   text + length);
    m_lineFeeds += found;
    lines += found;
    lineStart += taken;
    // A line that goes on past a full window is read again from its start
    // in the next one, unless it alone is longer than the window.
    if (tooLong || (taken < count && (count < kWindow || found == 0))) break;
  }
  KeepRun();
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
    case 0:
    case 1:
    case 3:
    case 5:
    case 9:
    case 13:
    case 2:
    case 6:
    case 7:
    case 8: return true;
    default: return false;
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
      for (int i = 0; i < kPrescanPreviewLines && text.ReadString(piece, false); ++i)
        result->preview.push_back(piece);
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
  CPrescanLineScanner scan(m_settings.defaultSpindle_rpm, m_settings.defaultFeed_mm_min, m_settings.multiTool);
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
    char(&line)[CGCodeParser::kLineBufferSize] = m_parser.LineBuffer();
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
    case EngOpen::kOpen: return true;
    case EngOpen::kWrongPassword: ReportProgramError(kProgErrPassword, 0); return false;
    default: ShowFailure(kMsgLoadFailed); return false;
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
  BreakpointRecord rec = InitialBreakpointRecord(m_settings.defaultSpindle_rpm, m_settings.defaultFeed_mm_min);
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
  // A record before each block (the place a run can resume from) and one
  // after the last; the moves are counted as the segment stream makes them.
  struct Index {
    CEng520Reader& reader;
    CBreakFileWriter& out;
    IPrescanProgress& progress;
    double size;
    BreakpointRecord rec;
    int blocks = 0, moves = 0, tool = -1;

    void Write(int index) {
      rec.index = index;
      rec.line = moves;
      rec.tool = tool;
      rec.fileOffset = FileOffset(reader.GetHandle().GetPosition());
      out.Add(rec);
    }
    void BlockAhead() { Write(++blocks); }
    bool BlockRead(const Eng520BlockStart& block) {
      tool = reader.GetBlockTool();
      if (block.length == 0) return true;
      // Blocks that do not join get a lift, a traverse and a plunge before them.
      moves += block.apartXY ? 3 : 1;
      reader.SetPosition(block.start);
      return true;
    }
    bool Record() {
      ++moves;
      return true;
    }
    void BlockEnd(int64_t bytesRead) { progress.Step(static_cast<double>(bytesRead) / size); }
  } index{reader, out, *m_progress, static_cast<double>(reader.GetHandle().Size()),
          InitialBreakpointRecord(m_settings.defaultSpindle_rpm, m_settings.defaultFeed_mm_min)};
  index.rec.kind = kEng520;
  if (m_settings.multiTool) index.rec.incremental = 1;
  // A place beyond travel or a number that is none is refused as a block
  // that cannot be read: the run would stop there (the segment stream
  // refuses it), so the program is damaged.
  if (WalkEng520Blocks(reader, Eng520Records::kMoves, index) != Eng520WalkEnd::kDone) {
    reader.Close();
    m_progress->End();
    ShowFailure(kMsgReadFailed);
    return false;
  }
  index.Write(index.blocks + 1);
  FinishPathScan(reader, index.moves, result);
  return true;
}

bool CProgramPrescan::ScanEng550(const std::string& cePath, CBreakFileWriter& out, PrescanResult* result) {
  *result = PrescanResult{};
  CEng550Reader& reader = m_eng550;
  if (!OpenEng(reader, cePath, false)) return false;
  BinaryPreview(result);
  m_progress->Begin();
  const CEngFile& file = reader.GetHandle();
  BreakpointRecord rec = InitialBreakpointRecord(m_settings.defaultSpindle_rpm, m_settings.defaultFeed_mm_min);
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
