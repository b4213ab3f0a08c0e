#include "interp/gcodeparser.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "interp/gcodenumbers.h"
#include "interp/progerror.h"

namespace {

constexpr int kSupportedG[] = {0,  1,  2,  3,  4,  17, 18, 19, 20, 21, 24, 25, 28, 29, 40,
                               41, 42, 43, 44, 49, 50, 51, 53, 54, 55, 56, 57, 58, 59, 65,
                               68, 69, 71, 73, 80, 81, 82, 83, 90, 91, 92, 94, 98, 99};
static_assert(sizeof(kSupportedG) / sizeof(kSupportedG[0]) == 44);
constexpr int kSupportedM[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 17, 30, 53, 98, 99};

// Modal group of each G number, -1 for none (G73, G94, G98, G99 and the
// unsupported numbers). Two codes of one group in a block are an error.
struct GroupTable {
  int8_t group[100];
  constexpr GroupTable() : group() {
    for (auto& g : group) g = -1;
    const int members[][9] = {
        {4, 28, 29, 53, 65, -1},           // non-modal
        {0, 1, 2, 3, -1},                  // motion
        {17, 18, 19, -1},                  // plane
        {50, 51, -1},                      // mirror
        {24, 25, -1},                      // scaling
        {68, 69, -1},                      // rotation
        {20, 21, 71, -1},                  // units
        {40, 41, 42, -1},                  // radius compensation
        {43, 44, 49, -1},                  // length compensation
        {54, 55, 56, 57, 58, 59, 92, -1},  // coordinate system
        {90, 91, -1},                      // distance mode
        {80, 81, 82, 83, -1},              // canned cycles
    };
    for (int i = 0; i < 12; ++i)
      for (int k = 0; members[i][k] >= 0; ++k) group[members[i][k]] = static_cast<int8_t>(i);
  }
};
constexpr GroupTable kGroups;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Codes that take the axis words, and codes that take P.
bool UsesAxisWords(int g) {
  switch (g) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 25:
    case 28:
    case 29:
    case 51:
    case 68:
    case 73:
    case 81:
    case 82:
    case 83:
    case 92: return true;
    default: return false;
  }
}
bool UsesP(int g) { return g == 4 || g == 25 || g == 65 || g == 82; }

}  // namespace

CGCodeParser::CGCodeParser() { InitState(); }

CGCodeParser::~CGCodeParser() = default;

void CGCodeParser::InitState() {
  std::memset(m_gSupported, 0, sizeof m_gSupported);
  std::memset(m_mSupported, 0, sizeof m_mSupported);
  for (int g : kSupportedG) m_gSupported[g] = true;
  for (int m : kSupportedM) m_mSupported[m] = true;
  m_state = GCodeModalState{};
  m_toolsAsWritten = true;
  m_offsetNumberLimit = 15;
}

void CGCodeParser::Reset() {
  InitState();
  m_lineNumber = -1;
  m_endOfFile = 0;
  m_lastError = kProgErrNone;
  // One buffer for the object's passes; a pass that ended with Close asks
  // for a new one.
  if (!m_readBuffer) {
    m_readBuffer.reset(new (std::nothrow) char[kReadChunkSize + kReadPadding]);
    if (!m_readBuffer) {
      m_lastError = kProgErrMemory;
      ReportProgramError(kProgErrMemory, m_lineNumber);
      return;
    }
  }
  std::memset(m_readBuffer.get(), 0, 4);
  m_readPos = m_readEnd = 0;
}

int CGCodeParser::Open(std::string_view cePath) {
  m_file.Close();
  m_endOfFile = 0;
  m_readPos = m_readEnd = 0;
  if (!m_file.Open(cePath, plat::CFile::modeRead | plat::CFile::shareDenyNone)) {
    m_lastError = kProgErrOpen;
    ReportProgramError(kProgErrOpen, m_lineNumber);
    return 0;
  }
  m_fileSize = m_file.GetLength();
  if (m_fileSize <= 0) {
    Close();
    return 0;
  }
  return 1;
}

void CGCodeParser::Close() {
  m_file.Close();
  m_readBuffer.reset();
  m_readPos = m_readEnd = 0;
}

int CGCodeParser::ReadLine(char (&line)[kLineBufferSize], int* length, int* skipped, int* endOfFile) {
  int len = 0, skip = 0;
  for (;;) {
    if (m_readPos >= m_readEnd) {
      if (!m_readBuffer || !m_file.IsOpen()) {
        m_lastError = kProgErrRead;
        ReportProgramError(kProgErrRead, m_lineNumber);
        Close();
        return 0;
      }
      uint32_t got = m_file.Read(m_readBuffer.get(), kReadChunkSize);
      if (m_file.ReadFailed()) {
        m_lastError = kProgErrRead;
        ReportProgramError(kProgErrRead, m_lineNumber);
        Close();
        return 0;
      }
      m_readPos = 0;
      m_readEnd = static_cast<int>(got);
      if (got == 0) {
        line[len++] = '\r';
        line[len++] = '\n';
        m_endOfFile = 1;
        break;
      }
    }
    const char* buffer = m_readBuffer.get();
    const char* p = buffer + m_readPos;
    const bool ended = TakeLinePiece(&p, buffer + m_readEnd, line, &len, &skip);
    m_readPos = static_cast<int>(p - buffer);
    if (ended) break;
  }
  *length = len;
  *skipped = skip;
  *endOfFile = m_endOfFile;
  return 1;
}

CGCodeParser::ReadAhead CGCodeParser::Ahead() const {
  if (m_readPos >= m_readEnd) return {};
  return {m_readBuffer.get() + m_readPos, m_readEnd - m_readPos, m_readEnd + kReadPadding - m_readPos};
}

void CGCodeParser::Skip(int bytes) { m_readPos = std::min(m_readPos + std::max(bytes, 0), m_readEnd); }

bool CGCodeParser::TakeLinePiece(const char** from, const char* end, char (&line)[kLineBufferSize], int* length,
                                 int* skipped) {
  // Room for the content, the cut mark and the CR LF of the last line.
  constexpr int kContentMax = kLineBufferSize - 3;
  const char* p = *from;
  int len = *length;
#if defined(__SSE2__)
  // Sixteen bytes at a time while a whole chunk fits the line (no cut can
  // happen there): the chunk is stored as it is, or piece by piece round its
  // spaces. Loads may reach past the data into the buffer's padding; what
  // lies there is masked off and never kept.
  const __m128i lineFeeds = _mm_set1_epi8('\n'), spaces = _mm_set1_epi8(' ');
  while (p < end && len + 32 <= kLineBufferSize) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const ptrdiff_t avail = end - p;
    const unsigned valid = avail >= 16 ? 0xFFFFu : (1u << avail) - 1;
    const unsigned lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lineFeeds))) & valid;
    // The bytes of this line in the chunk: up to and with its line feed.
    const unsigned taken = lf ? ((lf & (0u - lf)) << 1) - 1 : valid;
    unsigned sp = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, spaces))) & taken;
    const int count = std::countr_one(taken);
    char* out = line + len;
    if (!sp) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
      out += count;
    } else {
      int k = 0;
      for (; sp; sp &= sp - 1, ++*skipped) {
        const int space = std::countr_zero(sp);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
        out += space - k;
        k = space + 1;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
      out += count - k;
    }
    len = static_cast<int>(out - line);
    p += count;
    if (lf) {
      *from = p;
      *length = len;
      return true;
    }
  }
  if (p == end) {
    *from = p;
    *length = len;
    return false;
  }
#endif
  const char* lineFeed = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  const char* stop = lineFeed ? lineFeed + 1 : end;
  const int count = static_cast<int>(stop - p);
  // A line already cut short holds its cut mark at kContentMax.
  const bool cut = len > kContentMax;
  if (!cut && len + count - (lineFeed ? 1 : 0) <= kContentMax && !std::memchr(p, ' ', static_cast<size_t>(count))) {
    std::memcpy(line + len, p, static_cast<size_t>(count));  // the usual line: one copy
    len += count;
  } else {
    bool cutNow = cut;
    int skip = 0;
    for (; p < stop; ++p) {
      const char c = *p;
      if (c == ' ') {
        ++skip;
      } else if (len < kContentMax || c == '\n') {
        line[len++] = c;
      } else if (!cutNow) {
        line[len++] = '\0';  // the lexer stops here with an unrecognised character
        cutNow = true;
      } else {
        ++skip;
      }
    }
    *skipped += skip;
  }
  *from = stop;
  *length = len;
  return lineFeed != nullptr;
}

bool CGCodeParser::Fail(int error) {
  m_lastError = error;
  if (m_settings.checkSyntax || error == kProgErrCombination) ReportProgramError(error, m_lineNumber);
  return false;
}

bool CGCodeParser::FailGarbled(int error) {
  m_garbled = true;
  return Fail(error);
}

bool CGCodeParser::CheckGGroup(int g) {
  if (g < 0 || g >= 100) return false;
  int group = kGroups.group[g];
  if (group < 0) return false;
  uint16_t bit = static_cast<uint16_t>(1u << group);
  if (m_groupLatches & bit) return true;
  m_groupLatches |= bit;
  return false;
}

// A decimal word's value: spaces, an optional sign, digits, an optional
// point and digits, spaces. A sign anywhere but in front, or a digit after a
// space inside the number, makes the number illegal; any other character
// ends it and stays for the lexer. A word with no number at all is an
// error too; every other failure is a garbled number.
[[gnu::always_inline]] inline bool CGCodeParser::ScanDecimal(double* value) {
  const char* const t = m_text;
  const char* const end = t + m_textLength;
  const char* p = t + m_pos;
  while (p < end && *p == ' ') ++p;
  const char* const first = p;
  if (p < end && (*p == '+' || *p == '-')) {
    ++p;
    if (p == end || (*p != '.' && !IsDigit(*p))) {
      m_pos = static_cast<int>(p - t);
      return FailGarbled(kProgErrBadDecimal);
    }
  }
  // The digits are gathered on the way, so that the usual word needs no
  // second pass (DecimalOfDigits); a longer one takes ParseDecimal below.
  uint64_t digits = 0;
  const char* const integer = p;
  for (; p < end && IsDigit(*p); ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  int count = static_cast<int>(p - integer), fraction = 0;
  if (p < end && *p == '.') {
    const char* const decimals = ++p;
    for (; p < end && IsDigit(*p); ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    fraction = static_cast<int>(p - decimals);
    count += fraction;
  }
  const char* const last = p;
  if (last == first) {
    m_pos = static_cast<int>(p - t);
    if (p == end) {
      m_lastError = kProgErrBadDecimal;  // a word at the very end of the text
      return false;
    }
    return StartsNanOrInf(p, end) ? FailGarbled(kProgErrBadDecimal) : Fail(kProgErrBadDecimal);
  }
  while (p < end && *p == ' ') ++p;
  m_pos = static_cast<int>(p - t);
  if (p < end && (*p == '+' || *p == '-' || (p > last && IsDigit(*p)))) return FailGarbled(kProgErrBadDecimal);
  if (last - first > kMaxNumberLength) return FailGarbled(kProgErrBadDecimal);
  m_numberEnd = static_cast<int>(last - t);
  // Any text with a digit is a valid decimal here, and both conversions
  // round correctly: the short one serves whenever it can.
  if (DecimalOfDigits(digits, count, fraction, value)) {
    if (*first == '-') *value = -*value;
    return true;
  }
  if (!ParseDecimal(std::string_view(first, static_cast<size_t>(last - first)), value))
    return FailGarbled(kProgErrBadDecimal);
  return true;
}

// States: 0 start, 1 sign, 2 digits, 3 after a space. As for decimals, a
// word with no number is an error and every other failure a garbled number.
[[gnu::always_inline]] inline bool CGCodeParser::ScanInteger(int32_t* value) {
  // The usual word: up to nine digits (no overflow) that a letter, a sign
  // or the end of the text ends; anything else takes the whole scan below.
  {
    int p = m_pos;
    int32_t v = 0;
    for (; p < m_textLength && p - m_pos < 9 && IsDigit(m_text[p]); ++p) v = v * 10 + (m_text[p] - '0');
    if (p > m_pos && (p == m_textLength || (!IsDigit(m_text[p]) && m_text[p] != ' ' && m_text[p] != '.'))) {
      m_pos = p;
      m_numberEnd = p;
      *value = v;
      return true;
    }
  }
  int first = -1, n = 0, state = 0;
  while (m_pos < m_textLength) {
    const char c = m_text[m_pos];
    if (c == ' ') {
      if (state == 1) return FailGarbled(kProgErrBadInteger);
      if (state != 0) state = 3;
      ++m_pos;
      continue;
    }
    if (c == '+' || c == '-') {
      if (state == 1) return FailGarbled(kProgErrBadInteger);
      if (state != 0) break;
      state = 1;
    } else if (IsDigit(c)) {
      if (state == 3) return FailGarbled(kProgErrBadInteger);
      state = 2;
    } else if (c == '.') {
      return FailGarbled(kProgErrBadInteger);  // G1.5 is no integer
    } else {
      if (state == 1) return FailGarbled(kProgErrBadInteger);
      if (state == 0)
        return StartsNanOrInf(m_text + m_pos, m_text + m_textLength) ? FailGarbled(kProgErrBadInteger)
                                                                     : Fail(kProgErrBadInteger);
      break;
    }
    if (n == kMaxNumberLength) return FailGarbled(kProgErrBadInteger);
    if (n++ == 0) first = m_pos;
    ++m_pos;
  }
  if (n == 0) {
    m_lastError = kProgErrBadInteger;
    return false;
  }
  if (!DigitsToInt(std::string_view(m_text + first, n), value)) return FailGarbled(kProgErrBadInteger);
  m_numberEnd = first + n;
  return true;
}

bool CGCodeParser::ParseBlock(const char* line, int length, GCodeBlock* block) {
  // What lexing changes of the parser beyond the block: a block skipped
  // for a garbled number leaves none of it changed.
  const float g992[3] = {m_g992[0], m_g992[1], m_g992[2]};
  const float lastR = m_lastR;
  const bool toolsAsWritten = m_toolsAsWritten;
  m_garbled = false;
  m_numberEnd = -1;
  if (LexBlock(line, length, block)) {
    m_garbled = false;  // a program number that did not scan fails nothing
    return true;
  }
  if (m_garbled) {
    for (int i = 0; i < 3; ++i) m_g992[i] = g992[i];
    m_lastR = lastR;
    m_toolsAsWritten = toolsAsWritten;
  }
  return false;
}

bool CGCodeParser::LexBlock(const char* line, int length, GCodeBlock* block) {
  m_text = line;
  m_textLength = length;
  m_pos = 0;
  m_groupLatches = 0;
  // Copied from a blank block rather than built in place: the compiler makes
  // that a few wide stores instead of a slow string fill.
  static_assert(std::is_trivially_copyable_v<GCodeBlock>);
  static const GCodeBlock kBlankBlock{};
  std::memcpy(block, &kBlankBlock, sizeof kBlankBlock);
  int order = 0;
  bool g992 = false;
  const double inchScale = m_state.inch ? 25.4 : 1.0;

  while (m_pos < length) {
    const unsigned char c = static_cast<unsigned char>(line[m_pos]);
    const unsigned char u = (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
    bool blockEnd = false;
    switch (u) {
      case '\r': {
        // CR LF (or CR CR LF) ends the block; a CR with more text after it
        // would hide that text.
        int k = m_pos + 1;
        while (k < length && line[k] == '\r') ++k;
        if (k < length && line[k] != '\n') return Fail(kProgErrBadCharacter);
        blockEnd = true;
        break;
      }
      case '\n':
      case ':': blockEnd = true; break;
      case ' ': ++m_pos; break;
      case '(': {
        const void* close = std::memchr(line + m_pos + 1, ')', static_cast<size_t>(length - m_pos - 1));
        m_pos = close ? static_cast<int>(static_cast<const char*>(close) - line) + 1 : length;
        break;
      }
      case '%':
      case 'O': {
        if (c == 'o') return Fail(kProgErrBadCharacter);
        if (m_pos != 0) {
          ++m_pos;
          break;
        }
        char next = length > 1 ? line[1] : '\n';
        if (next == '\r' || next == '\n' || next == ' ') {
          blockEnd = true;
          break;
        }
        ++m_pos;
        int32_t number = 0;
        // A program number that does not scan leaves the lexer where the
        // scanner stopped.
        if (ScanInteger(&number)) m_programNumber = number;
        break;
      }
      case 'N':
        if (order != 0) return Fail(kProgErrNOrder);
        order = 1;
        ++m_pos;
        if (!ScanInteger(&block->n)) return false;
        break;
      case 'G': {
        if (order > 2) return Fail(kProgErrGOrder);
        order = 2;
        ++m_pos;
        int32_t g = 0;
        if (!ScanInteger(&g)) return false;
        if (g >= 0 && g < 100 && m_gSupported[g]) {
          if (CheckGGroup(g)) return Fail(kProgErrSameGroup);
          if (block->gCount == kMaxGWords) return Fail(kProgErrCombination);
          block->g[block->gCount++] = g;
        } else if (g == 992) {
          g992 = true;
        } else {
          return Fail(kProgErrUnsupportedG);
        }
        block->hasG = true;
        break;
      }
      case 'X':
      case 'Y':
      case 'Z':
      case 'I':
      case 'J':
      case 'K':
      case 'R': {
        order = 3;
        ++m_pos;
        double v = 0;
        if (!ScanDecimal(&v)) return false;
        const float mm = ToFloat32(v * inchScale);
        switch (u) {
          case 'X':
            block->x = mm;
            block->hasX = true;
            break;
          case 'Y':
            block->y = mm;
            block->hasY = true;
            break;
          case 'Z':
            block->z = mm;
            block->hasZ = true;
            break;
          case 'I':
            block->i = mm;
            block->hasI = true;
            break;
          case 'J':
            block->j = mm;
            block->hasJ = true;
            break;
          case 'K':
            block->k = mm;
            block->hasK = true;
            break;
          default:
            block->r = mm;
            block->hasR = true;
            m_lastR = mm;
            break;
        }
        if (g992 && (u == 'I' || u == 'J' || u == 'K')) m_g992[u - 'I'] += mm;
        break;
      }
      case 'P':
      case 'Q':
      case 'F':
      case 'S': {
        order = 3;
        ++m_pos;
        double v = 0;
        if (!ScanDecimal(&v)) return false;
        const float f = ToFloat32(v);
        if (u == 'P') {
          if (f < 0) return Fail(kProgErrNegativeP);
          block->p = f;
          block->hasP = true;
        } else if (u == 'Q') {
          block->q = f;
          block->hasQ = true;
        } else if (u == 'F') {
          if (f < 0) return Fail(kProgErrNegativeF);
          block->f = f;
          block->hasF = true;
        } else {
          if (f < 0) return Fail(kProgErrNegativeS);
          block->s = f;
          block->hasS = true;
        }
        break;
      }
      case 'D':
      case 'H': {
        order = 3;
        ++m_pos;
        int32_t v = 0;
        if (!ScanInteger(&v)) return false;
        if (v < 0 || v > m_offsetNumberLimit) return Fail(kProgErrToolRange);
        if (u == 'D') {
          block->d = v;
          block->hasD = true;
        } else {
          block->h = v;
          block->hasH = true;
        }
        break;
      }
      case 'T': {
        order = 3;
        ++m_pos;
        int32_t v = 0;
        if (!ScanInteger(&v)) return false;
        if (v < 0) return Fail(kProgErrToolRange);
        // A program that calls T0 counts its tools from 0: every number is
        // then taken one up.
        if (v == 0) m_toolsAsWritten = false;
        if (!m_toolsAsWritten) {
          if (v == INT32_MAX) return Fail(kProgErrToolRange);
          ++v;
        }
        block->t = v;
        block->hasT = true;
        break;
      }
      case 'M': {
        order = 3;
        ++m_pos;
        int32_t v = 0;
        if (!ScanInteger(&v)) return false;
        if (v < 0 || v > 99 || !m_mSupported[v]) return Fail(kProgErrUnsupportedM);
        block->m = v;
        block->hasM = true;
        break;
      }
      case 'L': {
        order = 3;
        ++m_pos;
        int32_t v = 0;
        if (!ScanInteger(&v)) return false;
        if (v < 0) return Fail(kProgErrNegativeL);
        block->l = v;
        block->hasL = true;
        break;
      }
      case 'A':
      case 'C': {
        // Rotary words are read and dropped; they do not count for the order.
        ++m_pos;
        double v = 0;
        if (!ScanDecimal(&v)) return false;
        break;
      }
      default:
        // An exponent or a second point straight after a number's digits
        // belongs to that number, which was cut short, not ended.
        if ((u == 'E' || u == '.') && m_pos == m_numberEnd) m_garbled = true;
        return Fail(kProgErrBadCharacter);
    }
    if (blockEnd) break;
  }
  if (!ValidateBlock(*block)) return Fail(kProgErrCombination);
  return true;
}

bool CGCodeParser::ValidateBlock(const GCodeBlock& block) {
  int axisUsers = 0, pUsers = 0;
  for (int k = 0; k < block.gCount; ++k) {
    const int g = block.g[k];
    if (UsesAxisWords(g) && ++axisUsers > 1) return false;
    if (UsesP(g)) {
      if (++pUsers > 1) return false;
      if (block.hasM && block.m == 98) return false;
    }
    if (g == 4 && !block.hasP) return false;
    if (g == 51) {
      const int plane = m_state.plane;
      const bool given = plane == kGCodePlaneXY   ? (block.hasX || block.hasY)
                         : plane == kGCodePlaneZX ? (block.hasX || block.hasZ)
                                                  : (block.hasY || block.hasZ);
      if (!given) return false;
    }
    if (g == 73 || g == 81 || g == 82 || g == 83) {
      const int plane = m_state.plane;
      const bool depth = plane == kGCodePlaneXY ? block.hasZ : plane == kGCodePlaneZX ? block.hasY : block.hasX;
      if (!depth && !block.hasR) return false;
    }
  }
  if (block.hasM && block.m == 5) {
    const bool others = block.hasG || block.hasX || block.hasY || block.hasZ || block.hasI || block.hasJ ||
                        block.hasK || block.hasR || block.hasP || block.hasD || block.hasH || block.hasQ ||
                        block.hasF || block.hasT || block.hasS || block.hasL;
    if (others) return Fail(kProgErrM5NotAlone);
  }
  return true;
}
