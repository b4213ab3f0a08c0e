/*
 * Turns a stored Eng550 program back into lines of G-code and, on request, into moves. The header
 * supplies the tool table, the block count and the byte pair swapped after points; each block is
 * then read, deciphered, checked against its checksum and decompressed slice by slice into one
 * text buffer. Each decoded slice feeds a light scan for motion, plane and tool words, while the
 * line reader copies lines out of the same buffer, undoes the swap and may parse them. The
 * parser's modal state and the LZMA properties carry over from block to block, so blocks must be
 * taken in file order after a reset.
 */
#include "interp/eng550reader.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <new>

#include "common/crc32.h"

namespace {

// Decompression runs in slices of decoded text: a short one when a block
// starts, longer ones when the reader runs low on text ahead.
constexpr size_t kFirstSlice = 1024;
constexpr size_t kResumeSlice = 16384;
// Measured in decoded characters still ahead of the line position; below it NextLine raises
// m_needMore, so that the caller can decode between lines rather than in the middle of one.
constexpr size_t kLowWater = 500;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The decimal conversion of program text: a '-' marks the value negative, a
// '+' is skipped, the first '.' starts the fraction; other characters count
// as digits unchecked (the collected text holds only these characters).
double ParseDecimal(const char* s, size_t n) {
  // Example: "-12.5" sets negative, builds whole = 12, and the point takes the 5 in the same step,
  // giving part = 0.5 and the result -12.5. At most 25 steps are made, so later characters of a
  // longer text have no effect.
  bool negative = false, fraction = false;
  double whole = 0, part = 0, weight = 0.1;
  size_t i = 0;
  for (int step = 0; step < 25 && i < n; ++step) {
    const char c = s[i++];
    if (c == '-') {
      negative = true;
      continue;
    }
    if (c == '+') continue;
    if (c == '.' && !fraction) {
      fraction = true;
      if (i < n) {
        part += (s[i++] - '0') * weight;
        weight *= 0.1;
      }
      continue;
    }
    if (fraction) {
      part += (c - '0') * weight;
      weight *= 0.1;
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  const double v = whole + part;
  return negative ? -v : v;
}

// Integer of a collected text: a leading '-' negates, a following '+' is
// skipped. Wraps rather than overflows on absurd lengths.
int32_t DigitsToInt(const char* s, size_t n) {
  size_t i = 0;
  bool negative = false;
  if (i < n && s[i] == '-') {
    negative = true;
    ++i;
  }
  if (i < n && s[i] == '+') ++i;
  // Unsigned arithmetic makes the wrap well defined, where a signed overflow would not be. "-12"
  // gives v = 12, and 0u - 12 converts to -12.
  uint32_t v = 0;
  for (int k = 0; k < 25 && i < n; ++k, ++i) v = v * 10u + static_cast<uint32_t>(s[i] - '0');
  return static_cast<int32_t>(negative ? 0u - v : v);
}

void SkipSpaces(const char* s, size_t n, size_t* i) {
  while (*i < n && s[*i] == ' ') ++*i;
}

// Takes at most 49 characters of digits, signs and points and leaves the index behind them. An
// empty word gives 0.0; the form of the number is not checked here, which is why
// ReadCoordinateWord tests the same characters again.
double ReadFloatWord(const char* s, size_t n, size_t* i) {
  SkipSpaces(s, n, i);
  const size_t from = *i;
  while (*i < n && *i - from < 49 && (IsDigit(s[*i]) || s[*i] == '+' || s[*i] == '-' || s[*i] == '.')) ++*i;
  return *i == from ? 0.0 : ParseDecimal(s + from, *i - from);
}

// An optional sign, digits, an optional point and digits, with a digit
// somewhere: what a number of program text looks like.
bool IsDecimalText(const char* s, size_t n) {
  // "5.", ".5" and "+3" pass; "", "-" and "." fail for want of a digit, and a second point or a
  // sign inside the number fails at once.
  size_t i = 0;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  bool digit = false, point = false;
  for (; i < n; ++i) {
    if (IsDigit(s[i])) {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// The letters that begin a word of an Eng550 line.
bool IsWordLetter(char c) {
  switch (Upper(c)) {
    case 'X':
    case 'Y':
    case 'Z':
    case 'I':
    case 'J':
    case 'K':
    case 'F':
    case 'G':
    case 'M':
    case 'S':
    case 'T': return true;
    default: return false;
  }
}

// A coordinate or centre word. A word with no characters at all is 0, as
// ever (programs rely on it). A number that is no decimal ("1-2", "1.2.3")
// or that letters which begin no word follow at once ("nan", "inf", the
// exponent of "1e30") is garbled: false, for the caller to refuse the line
// rather than move to a number the program never gave.
bool ReadCoordinateWord(const char* s, size_t n, size_t* i, double* value) {
  // Spaces are skipped here first so that from marks the number itself; otherwise the spaces would
  // reach IsDecimalText and fail it.
  SkipSpaces(s, n, i);
  const size_t from = *i;
  *value = ReadFloatWord(s, n, i);
  if (*i > from && !IsDecimalText(s + from, *i - from)) return false;
  if (*i < n) {
    // In "X10Y5" the Y begins a word, so the 10 stands. In "X1e30" the number ends at the 1 and
    // the E begins no word, so the whole word is refused instead of being read as 1.
    const char next = Upper(s[*i]);
    if (next >= 'A' && next <= 'Z' && !IsWordLetter(next)) return false;
  }
  return true;
}

// Needs at least one digit and refuses a number that runs into a point, so "G1.5" is an error and
// not G1. On failure the output keeps its value.
bool ReadIntWord(const char* s, size_t n, size_t* i, int32_t* out) {
  SkipSpaces(s, n, i);
  const size_t from = *i;
  bool digit = false;
  while (*i < n && (IsDigit(s[*i]) || s[*i] == '+' || s[*i] == '-')) digit |= IsDigit(s[(*i)++]);
  if (!digit || (*i < n && s[*i] == '.')) return false;
  *out = DigitsToInt(s + from, *i - from);
  return true;
}

// Up to 11 digits after a letter of the scan.
bool ScanDigits(const uint8_t* s, size_t n, size_t* i, int64_t* out) {
  // Eleven digits can exceed 32 bits but fit easily in 64, so the sum cannot overflow. Any further
  // digits stay unread and the caller's loop passes over them.
  int64_t v = 0;
  size_t k = 0;
  while (*i < n && k < 11 && IsDigit(static_cast<char>(s[*i]))) {
    v = v * 10 + (s[(*i)++] - '0');
    ++k;
  }
  *out = v;
  return k > 0;
}

}  // namespace

CEng550Reader::CEng550Reader() = default;

// A block may be given up halfway, with liblzma still holding memory for its decoder.
CEng550Reader::~CEng550Reader() { EndDecoder(); }

// Leaves line position and text size both 0 and the block marked as decoded, so a caller that
// compares the two goes to ReadBlock first. The block count is 0 until ReadHeader sets it, so
// IsFinished is true in between.
void CEng550Reader::ResetState() {
  m_error = kEngNoError;
  m_motion = -1;
  m_plane = kPlaneXY;
  m_absolute = true;
  m_toolNumbering = false;
  m_x = m_y = m_z = m_cx = m_cy = m_cz = 0;
  m_named = 0;
  m_f = 0;
  m_m = m_s = m_t = 0;
  m_kind = kMoveNone;
  m_blockDecoded = true;
  m_needMore = true;
  m_damaged = false;
  m_linePos = m_decoded = m_streamPos = m_scanFrom = 0;
  m_storedSize = m_textSize = 0;
  m_bytesRead = 0;
  m_textLines = 0;
  m_scanMotion = 0;
  m_scanPlane = kPlaneXY;
  m_lastT = 0;
  m_toolWords.clear();
  // A block may keep the properties of the one before, so a new program must not inherit those of
  // the last.
  m_props = eng::kLzmaPropsInitial;
  m_blockCount = 0;
  m_tools.clear();
  m_stored.clear();
  m_text.clear();
  EndDecoder();
}

bool CEng550Reader::ReadHeader() {
  if (!m_file.IsOpen()) return Fail(kEngErrOpen);
  uint8_t ident[eng::kEng550IdentSize + 2];
  if (!m_file.Read(ident, sizeof ident)) return Fail(kEngErrRead);
  const size_t n = eng::LoadU16(ident + eng::kEng550IdentSize);
  // The count comes from the file, so it is held against what the file can contain before any room
  // is allocated for it.
  if (!m_file.Fits(n * eng::kEng550ToolRecordSize)) return Fail(kEngErrRead);
  try {
    m_tools.assign(n, Tool{});
  } catch (const std::bad_alloc&) {
    return Fail(kEngErrMemory);
  }
  uint8_t record[eng::kEng550ToolRecordSize];
  for (auto& t : m_tools) {
    if (!m_file.Read(record, sizeof record)) return Fail(kEngErrRead);
    t.number = eng::LoadI16(record);
    t.second = eng::LoadI16(record + 2);
    std::copy_n(record + 4, eng::kToolInfoSize, t.info.text.begin());
  }
  uint8_t sealed[eng::kEng550KeySize + eng::kEng550SealedSize];
  if (!m_file.Read(sealed, sizeof sealed)) return Fail(kEngErrRead);
  const bool ok = DecipherHeader(sealed);
  // The key lies in front of the sealed part in this buffer. It is wiped whether or not the
  // deciphering worked; OPENSSL_cleanse is used because a plain memset of a dying buffer may be
  // optimised away.
  OPENSSL_cleanse(sealed, eng::kEng550KeySize);
  return ok;
}

// Expects the key followed directly by the sealed bytes and deciphers the latter in place. On
// success the file stands at the first block head.
bool CEng550Reader::DecipherHeader(uint8_t* sealed) {
  uint8_t* part = sealed + eng::kEng550KeySize;
  if (!m_aes.ExpandDecryptKey(sealed, eng::kEng550KeySize) ||
      !m_aes.DecipherBuffer(part, part, eng::kEng550SealedUsed))
    return Fail(kEngErrData);
  m_blockCount = eng::LoadU32(part + eng::kEng550BlockCountAt);
  const uint32_t extra = eng::LoadU32(part + eng::kEng550ExtraLengthAt);
  m_swapFirst = part[eng::kEng550SwapFirstAt];
  m_swapSecond = part[eng::kEng550SwapSecondAt];
  // The extra area is not used; every block needs at least its head.
  if (!m_file.Skip(extra)) return Fail(kEngErrRead);
  // The product is formed in 64 bits, since a large count times the head size would wrap in 32 and
  // slip under the limit.
  if (static_cast<uint64_t>(m_blockCount) * eng::kEng550BlockHeadSize > static_cast<uint64_t>(m_file.Remaining()))
    return Fail(kEngErrRead);
  return true;
}

bool CEng550Reader::GetToolInfo(int index, EngToolInfo* out) const {
  if (index < 0 || static_cast<size_t>(index) >= m_tools.size()) return false;
  if (out) *out = m_tools[static_cast<size_t>(index)].info;
  return true;
}

int CEng550Reader::GetToolNumber(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_tools.size()) return 0;
  return m_tools[static_cast<size_t>(index)].number;
}

// May be called at any time and repeatedly: lzma_end runs only for a live decoder, and the stream
// returns to its initial value, ready for the next lzma_raw_decoder.
void CEng550Reader::EndDecoder() {
  if (m_lzmaActive) lzma_end(&m_lzma);
  m_lzma = LZMA_STREAM_INIT;
  m_lzmaActive = false;
}

// The old block's state is dropped before anything can fail, so after an error no stale text is
// left to read. m_damaged is not touched here; only ResetState clears it.
bool CEng550Reader::ReadBlock() {
  m_linePos = 0;
  m_needMore = true;
  m_decoded = m_scanFrom = m_streamPos = 0;
  m_textSize = 0;
  m_text.clear();
  m_blockDecoded = true;
  EndDecoder();
  if (m_blockCount == 0) return false;  // the program has ended
  // The previous block's size joins the total only now. Until then ScanProgress adds that block's
  // share itself, and counting it earlier would count it twice.
  m_bytesRead += m_storedSize;
  m_storedSize = 0;
  --m_blockCount;
  if (!m_file.IsOpen()) return Fail(kEngErrOpen);
  uint8_t head[eng::kEng550BlockHeadSize];
  if (!m_file.Read(head, sizeof head)) return Fail(kEngErrRead);
  const uint32_t stored = eng::LoadU32(head);
  const uint32_t text = eng::LoadU32(head + 4);
  if (!m_file.Fits(stored)) return Fail(kEngErrRead);
  if (text > eng::kEng550MaxBlockText) return Fail(kEngErrData);
  try {
    m_stored.resize(stored);
  } catch (const std::bad_alloc&) {
    return Fail(kEngErrMemory);
  }
  if (stored > 0 && !m_file.Read(m_stored.data(), stored)) return Fail(kEngErrRead);
  m_storedSize = stored;
  return DecipherBlock(head, text);
}

// Deciphers m_stored in place, checks the container inside it and opens the LZMA decoder. The head
// holds the method at byte 12, the two mask inputs at 14 and 15, the key length at 16, the masked
// key at 18 to 49, and the chunk and gap sizes at 52 and 54.
bool CEng550Reader::DecipherBlock(const uint8_t* head, uint32_t text) {
  const size_t size = m_stored.size();
  const int method = eng::LoadU16(head + 12);
  const size_t keyLength = eng::LoadU16(head + 16);
  const size_t chunk = eng::LoadU16(head + 52);
  const size_t gap = eng::LoadU16(head + 54);
  // These are the AES key lengths in bytes. With any other length the data are taken as they are,
  // without deciphering, and must still pass the container checks below.
  if (keyLength == 16 || keyLength == 24 || keyLength == 32) {
    eng::MaskPair masks;
    if (!eng::DeriveMasks(method, head[14], head[15], &masks)) return Fail(kEngErrData);
    uint8_t key[32];
    // Even key bytes are unmasked with the first mask, odd ones with the second. All 32 are filled
    // even when a shorter key uses only the front of them.
    for (size_t i = 0; i < 32; ++i) key[i] = head[18 + i] ^ (i % 2 == 0 ? masks.first : masks.second);
    const bool keyed = m_aes.ExpandDecryptKey(key, keyLength);
    OPENSSL_cleanse(key, sizeof key);
    if (!keyed) return Fail(kEngErrData);
    bool ok = true;
    // Once a chunk fails, ok stays false and the short circuit leaves the remaining chunks alone.
    eng::ForEachCipheredChunk(size, chunk, gap, [&](size_t at) {
      ok = ok && m_aes.DecipherBuffer(m_stored.data() + at, m_stored.data() + at, chunk);
    });
    if (!ok) return Fail(kEngErrData);
  }

  // The container: its fixed zero bytes, the text length, the checksum of
  // the compressed stream.
  const uint8_t* c = m_stored.data();
  // Must come before the fixed offsets are read. It also keeps the stream size, a subtraction of
  // unsigned values here and in DecodeSlice, from wrapping.
  if (size < eng::kContainerMinSize) return Fail(kEngErrData);
  uint32_t length = 0, crc = 0;
  // The bytes of both values lie scattered at tabled offsets, lowest first: the byte for i = 1 is
  // shifted by 8, the one for i = 3 by 24.
  for (int i = 0; i < 4; ++i) {
    if (c[eng::kContainerZeroAt[i]] != 0) return Fail(kEngErrData);
    length |= static_cast<uint32_t>(c[eng::kContainerLengthAt[i]]) << (8 * i);
    crc |= static_cast<uint32_t>(c[eng::kContainerCrcAt[i]]) << (8 * i);
  }
  if (length != text) return Fail(kEngErrData);
  if (CCrc32::Of(c + eng::kContainerStreamAt, size - eng::kContainerStreamAt) != crc) return Fail(kEngErrData);

  // Properties: pb = d / 45, lc = d % 45, lp = 0; 45 keeps the previous ones.
  const uint8_t d = c[eng::kContainerPropsAt];
  if (d != eng::kLzmaPropsKeep) {
    // 225 is 5 * 45, so pb stays within 0 to 4, and a remainder above 8 would mean an lp other
    // than 0. Example: d = 93 gives pb = 2 and lc = 3.
    if (d >= 225 || d % 45 > 8) return Fail(kEngErrData);
    m_props = d;
  }
  // The text's room is had only for a block whose container checked out:
  // the size a damaged head claims (up to the limit) is never allocated.
  try {
    m_text.resize(text);
  } catch (const std::bad_alloc&) {
    return Fail(kEngErrMemory);
  }
  m_textSize = text;
  m_decoded = 0;
  if (text == 0) {
    m_blockDecoded = true;
    return true;
  }
  lzma_options_lzma options{};
  // A dictionary as large as the text lets a match reach back to the block's first byte; the
  // minimum is what liblzma accepts for short texts.
  options.dict_size = std::max<uint32_t>(text, LZMA_DICT_SIZE_MIN);
  options.lc = m_props % 45;
  options.lp = 0;
  options.pb = m_props / 45;
  const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  const lzma_ret r = lzma_raw_decoder(&m_lzma, filters);
  if (r != LZMA_OK) return Fail(r == LZMA_MEM_ERROR ? kEngErrMemory : kEngErrData);
  m_lzmaActive = true;
  m_blockDecoded = false;
  return DecodeSlice(kFirstSlice);
}

// Decodes up to limit further bytes of text. A text of 20000 bytes comes as 1024 from ReadBlock,
// then 16384, then the last 2592. After damage it keeps returning false until ResetState.
bool CEng550Reader::DecodeSlice(size_t limit) {
  if (m_blockDecoded) return true;
  if (m_damaged) return false;
  const size_t want = std::min(limit, m_text.size() - m_decoded);
  const size_t streamSize = m_stored.size() - eng::kContainerStreamAt;
  size_t produced = 0;
  while (produced < want) {
    // Input and output pointers are set anew each round from the saved offsets, so decoding can
    // pause after any slice. m_stored and m_text must not be resized while a decoder is live.
    m_lzma.next_in = m_stored.data() + eng::kContainerStreamAt + m_streamPos;
    m_lzma.avail_in = streamSize - m_streamPos;
    m_lzma.next_out = m_text.data() + m_decoded + produced;
    m_lzma.avail_out = want - produced;
    const lzma_ret r = lzma_code(&m_lzma, LZMA_RUN);
    const size_t in = streamSize - m_streamPos - m_lzma.avail_in;
    const size_t out = want - produced - m_lzma.avail_out;
    m_streamPos += in;
    produced += out;
    // The stream may end with its text; an error, a stream that ends
    // before its text, or no progress: damaged.
    const bool textDone = m_decoded + produced == m_text.size();
    if (r == LZMA_STREAM_END && textDone) break;
    if (r != LZMA_OK || (in == 0 && out == 0)) {
      m_damaged = true;
      EndDecoder();
      return Fail(r == LZMA_MEM_ERROR ? kEngErrMemory : kEngErrData);
    }
  }
  // Hand every text line that the slice completed to the line scan.
  const size_t end = m_decoded + produced;
  // m_scanFrom may lie in an earlier slice: a line cut by a slice boundary is scanned whole once
  // its line feed arrives. m_decoded moves on only after this loop, which starts from it.
  for (size_t i = m_decoded; i < end; ++i) {
    if (m_text[i] != '\n') continue;
    ScanTextLine(m_text.data() + m_scanFrom, i + 1 - m_scanFrom);
    m_scanFrom = i + 1;
    ++m_textLines;
  }
  m_decoded = end;
  // With the whole text decoded, the compressed bytes and the decoder serve no further purpose and
  // their memory is given back early.
  if (m_decoded == m_text.size()) {
    m_blockDecoded = true;
    EndDecoder();
    m_stored.clear();
    m_stored.shrink_to_fit();
  }
  return true;
}

bool CEng550Reader::ResumeDecode() {
  // Cleared first; NextLine raises it again when the text ahead runs low.
  m_needMore = false;
  return DecodeSlice(kResumeSlice);
}

// Works on the text before the swap after points is undone and skips comments in parentheses, so a
// T inside one is not taken for a tool word. It runs ahead of NextLine, so its motion and plane
// can belong to lines not yet handed out.
void CEng550Reader::ScanTextLine(const uint8_t* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    const char c = Upper(static_cast<char>(s[i++]));
    int64_t v = 0;
    if (c == 'G') {
      if (!ScanDigits(s, n, &i, &v)) continue;
      if (v >= 0 && v <= 3) m_scanMotion = static_cast<int>(v);
      if (v >= 17 && v <= 19) m_scanPlane = kPlaneXY + static_cast<int32_t>(v - 17);
    } else if (c == 'T') {
      if (!ScanDigits(s, n, &i, &v)) continue;
      m_lastT = static_cast<int32_t>(v);
      // m_textLines is raised after the scan of a line, so the program's first line is 0, and it
      // runs on across blocks.
      if (m_toolWords.size() < kMaxToolWords) m_toolWords.emplace_back(m_lastT, m_textLines);
    } else if (c == '(') {
      while (i < n && s[i] != ')') ++i;
    }
  }
}

// The line is copied out before the swap is undone, so the block's text stays as decoded. A line
// beyond kLineMax is handed out in pieces: 130 characters give 100, then 30.
bool CEng550Reader::NextLine(std::string* out, bool parse) {
  if (m_damaged) return false;
  char line[kLineMax];
  size_t n = 0;
  size_t pos = m_linePos;
  // Makes the character at pos available; false at the end of the text.
  auto available = [&]() {
    // A line that crosses the end of the slice is completed here, even if the caller has not used
    // ResumeDecode.
    while (pos >= m_decoded) {
      if (m_blockDecoded || !DecodeSlice(kResumeSlice)) return false;
    }
    return true;
  };
  while (n < kLineMax && available()) {
    const char ch = static_cast<char>(m_text[pos++]);
    line[n++] = ch;
    if (ch == '\n') break;
    if (ch == '\r') {
      if (available() && m_text[pos] == '\n') ++pos;  // the LF of a CR LF pair
      break;
    }
  }
  // A failed slice ends the loop just as the end of the text does; this test keeps half a line
  // from being passed on as a whole one.
  if (m_damaged) return false;
  if (n == 0) return false;  // the block's text has ended
  m_linePos = pos;
  if (m_decoded - pos < kLowWater && !m_blockDecoded) m_needMore = true;

  size_t len = 0;
  while (len < n && line[len] != '\r' && line[len] != '\n') ++len;
  // Exchanging two values undoes itself when repeated. If the pair were 3 and 7, ".35" would
  // become ".75"; only the first character after a point is concerned.
  for (size_t i = 0; i + 1 < len; ++i) {
    if (line[i] != '.') continue;
    const uint8_t next = static_cast<uint8_t>(line[i + 1]);
    if (next == m_swapFirst)
      line[i + 1] = static_cast<char>(m_swapSecond);
    else if (next == m_swapSecond)
      line[i + 1] = static_cast<char>(m_swapFirst);
  }
  if (out) out->assign(line, len);
  if (!parse) return true;
  if (!ParseLine(line, len)) return false;
  // Arcs carry their plane above the low byte, since the same G2 turns in a different plane after
  // G17, G18 or G19.
  if (m_motion == 2 || m_motion == 3)
    m_kind = (m_plane << 8) | m_motion;
  else
    m_kind = m_motion;
  return true;
}

bool CEng550Reader::ParseLine(const char* s, size_t n) {
  // The target starts as the present position, so an axis the line does not name stays put.
  // Working on local values leaves the position unmoved when the line is refused.
  double nx = m_x, ny = m_y, nz = m_z;
  double ci = 0, cj = 0, ck = 0;
  m_named = 0;
  size_t i = 0;
  while (i < n) {
    const char c = Upper(s[i]);
    if (c == '\r' || c == '\n') break;
    ++i;
    int32_t v = 0;
    double word = 0;
    switch (c) {
      case 'X':
      case 'Y':
      case 'Z':
      case 'I':
      case 'J':
      case 'K':
        if (!ReadCoordinateWord(s, n, &i, &word)) return Fail(kEngErrData);
        if (c == 'X') {
          // After G91, with X at 10, "X5" gives 15; after G90 it gives 5. The mode is the one in
          // force at this word, so the order of words within a line matters.
          nx = word + (m_absolute ? 0 : m_x);
          m_named |= 1u;
        } else if (c == 'Y') {
          ny = word + (m_absolute ? 0 : m_y);
          m_named |= 2u;
        } else if (c == 'Z') {
          nz = word + (m_absolute ? 0 : m_z);
          m_named |= 4u;
        } else if (c == 'I') {
          ci = word;
        } else if (c == 'J') {
          cj = word;
        } else {
          ck = word;
        }
        break;
      case 'F': {
        const double f = ReadFloatWord(s, n, &i);
        if (f < 0) return Fail(kEngErrNegativeFeed);
        m_f = f;
        break;
      }
      case 'G':
        if (!ReadIntWord(s, n, &i, &v)) return Fail(kEngErrInteger);
        if (v >= 0 && v <= 3) m_motion = v;
        // Relies on the plane constants following one another in the order of G17, G18, G19: G18
        // gives kPlaneXY + 1. G numbers not listed here are read and ignored.
        if (v >= 17 && v <= 19) m_plane = kPlaneXY + (v - 17);
        if (v == 90) m_absolute = true;
        if (v == 91) m_absolute = false;
        break;
      case 'M':
        if (!ReadIntWord(s, n, &i, &v)) return Fail(kEngErrInteger);
        if (v > 99) return Fail(kEngErrMCode);
        m_m = v;
        break;
      case 'S':
        if (!ReadIntWord(s, n, &i, &v)) return Fail(kEngErrInteger);
        if (v < 0) return Fail(kEngErrNegativeSpeed);
        m_s = v;
        break;
      case 'T':
        if (!ReadIntWord(s, n, &i, &v)) return Fail(kEngErrInteger);
        if (v < 0 || v > kToolLimit) return Fail(kEngErrToolRange);
        // Once a T0 has been read, tools count from 1.
        if (v == 0) m_toolNumbering = true;
        // After a T0, which gives 1, T3 gives 4; in a program without T0, T3 stays 3. The setting
        // lasts until ResetState.
        m_t = m_toolNumbering ? v + 1 : v;
        break;
      case '%':
      case 'O':
        // The index has already passed the letter, so 1 means that it stands first in the line,
        // the only place where it is accepted.
        if (i != 1) return false;
        if (i >= n || s[i] == '\r' || s[i] == '\n' || s[i] == ' ') {
          i = n;  // the line ends here
          break;
        }
        if (!ReadIntWord(s, n, &i, &v)) return Fail(kEngErrInteger);
        break;
      case '(':
        while (i < n && s[i] != ')') ++i;
        if (i < n) ++i;
        break;
      // Anything else is passed over one character at a time, so a line number such as N10 has no
      // effect.
      default: break;
    }
  }
  const bool arc = m_motion == 2 || m_motion == 3;
  const double from[3] = {m_x, m_y, m_z}, to[3] = {nx, ny, nz};
  if (!eng::AreUsableCoordinates(to)) return Fail(kEngErrData);
  if (arc) {
    // The centre may lie far away; where the arc goes may not.
    const double centre[3] = {m_x + ci, m_y + cj, m_z + ck};
    // Checked before the centre or the position is stored, so a refused arc leaves both as they
    // were.
    if (!eng::ArcStaysWithin((m_plane << 8) | m_motion, from, to, centre)) return Fail(kEngErrData);
    m_cx = centre[0];
    m_cy = centre[1];
    m_cz = centre[2];
  }
  m_x = nx;
  m_y = ny;
  m_z = nz;
  return true;
}

// Changes the block's text itself. NextLine makes the same exchange on its copy, so a line read
// from this block afterwards would come out swapped again.
void CEng550Reader::SwapAfterPoint() {
  for (size_t i = 0; i + 1 < m_decoded; ++i) {
    if (m_text[i] != '.') continue;
    if (m_text[i + 1] == m_swapFirst)
      m_text[i + 1] = m_swapSecond;
    else if (m_text[i + 1] == m_swapSecond)
      m_text[i + 1] = m_swapFirst;
  }
}

float CEng550Reader::ScanProgress() const {
  const double size = static_cast<double>(m_file.Size());
  if (size <= 0) return 0;
  // The block counts in proportion to its decoded text: 5000 of 20000 characters from 4000 stored
  // bytes count as 1000. The header and the block heads are in the file size but not in the sum,
  // so the result stays below 1.
  const double inBlock = m_textSize == 0 ? m_storedSize : static_cast<double>(m_storedSize) * m_decoded / m_textSize;
  return static_cast<float>((static_cast<double>(m_bytesRead) + inBlock) / size);
}

// Releases the buffers and the decoder but leaves counters and parser state alone; ResetState must
// run before another program is read. The result says whether a file was open.
bool CEng550Reader::Close() {
  const bool wasOpen = m_file.IsOpen();
  m_file.Close();
  EndDecoder();
  m_stored.clear();
  m_stored.shrink_to_fit();
  m_text.clear();
  m_text.shrink_to_fit();
  m_tools.clear();
  return wasOpen;
}
