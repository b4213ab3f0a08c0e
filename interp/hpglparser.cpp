#include "interp/hpglparser.h"

#include <cmath>

#include "interp/gcodenumbers.h"
#include "interp/progerror.h"

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

CHpglParser::CHpglParser() { Init(); }

CHpglParser::~CHpglParser() = default;

bool CHpglParser::Open(std::string_view cePath) {
  m_readPos = m_readEnd = 0;
  return m_file.Open(cePath, plat::CFile::modeRead | plat::CFile::shareDenyNone);
}

void CHpglParser::Init() {
  m_pen = -1;
  m_x = m_y = 0;
  m_z = kPenUpHeight;
  m_count = 0;
  m_readPos = m_readEnd = 0;
  m_length = 0;
  m_numberValid = 1;
  m_endOfFile = 0;
  // Until a program says otherwise the pen stays up and coordinates are
  // absolute, so nothing is cut before the first PD.
  m_penUp = true;
  m_absolute = true;
  m_error = kProgErrNone;
  m_errorStatement = 0;
  m_move = HpglMove{};
}

bool CHpglParser::Close() {
  const bool wasOpen = m_file.IsOpen();
  m_file.Close();
  m_readPos = m_readEnd = 0;
  return wasOpen;
}

void CHpglParser::Note(int error) {
  if (m_error == kProgErrNone) m_error = error;
}

// A statement that cannot be taken: counted, skipped by the caller.
bool CHpglParser::Refuse(int error) {
  m_numberValid = 0;
  ++m_count;
  Note(error);
  return false;
}

// A statement with a garbled number: refused, and nothing it set before
// that number stays set.
bool CHpglParser::RefuseGarbled() {
  m_x = m_held.x;
  m_y = m_held.y;
  m_z = m_held.z;
  m_absolute = m_held.absolute;
  m_penUp = m_held.penUp;
  m_pen = m_held.pen;
  return Refuse(kProgErrPltBadValue);
}

bool CHpglParser::ReadStatement() {
  m_length = 0;
  m_tooLong = false;
  for (;;) {
    if (m_readPos >= m_readEnd) {
      if (!m_file.IsOpen()) {
        Note(kProgErrRead);
        return false;
      }
      const uint32_t got = m_file.Read(m_buffer, kReadBufferSize);
      if (m_file.ReadFailed()) {
        Close();
        Note(kProgErrRead);
        return false;
      }
      m_readPos = 0;
      m_readEnd = static_cast<int>(got);
      if (got == 0) {
        m_text[m_length++] = ';';
        m_endOfFile = 1;
        return true;
      }
    }
    const char c = m_buffer[m_readPos++];
    // The last byte of the text is kept for the ';'.
    if (m_length < kStatementSize - 1 || c == ';')
      m_text[m_length++] = c;
    else
      m_tooLong = true;
    if (c == ';') return true;
  }
}

CHpglParser::Number CHpglParser::ScanNumber(double* value) {
  char text[kMaxNumberLength];
  int n = 0;
  int end = -1;  // just after the last character taken
  bool tooLong = false;
  for (; m_pos < m_length; ++m_pos) {
    const char c = m_text[m_pos];
    if (c == '\n' || c == '\r' || c == ' ') continue;
    if (c != '-' && c != '.' && !IsDigit(c)) break;
    if (n == kMaxNumberLength)
      tooLong = true;
    else
      text[n++] = c;
    end = m_pos + 1;
  }
  // "nan" or "inf" where the number should be is a garbled one.
  if (n == 0) return StartsNanOrInf(m_text + m_pos, m_text + m_length) ? Number::kBad : Number::kNone;
  // An exponent straight after the number belongs to it: taken without it,
  // 1e30 would be 1.
  if (m_pos == end && m_pos < m_length && Upper(m_text[m_pos]) == 'E') return Number::kBad;
  double v = 0;
  if (tooLong || !ParseDecimal(std::string_view(text, n), &v)) return Number::kBad;
  *value = v;
  return Number::kOk;
}

bool CHpglParser::ParseStatement(HpglMove* move) {
  m_pos = 0;
  m_penCommand = 0;
  m_numberValid = 1;
  m_error = kProgErrNone;
  m_errorStatement = m_count + 1;
  if (!ReadStatement() || m_length < 3) return false;
  if (m_tooLong) return Refuse(kProgErrPltBadValue);
  m_held = {m_x, m_y, m_z, m_absolute, m_penUp, m_pen};

  while (m_pos < m_length && m_text[m_pos] != ';') {
    const char c = Upper(m_text[m_pos]);
    const char next = m_pos + 1 < m_length ? Upper(m_text[m_pos + 1]) : '\0';
    double v = 0;
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      ++m_pos;
    } else if (c == 'S' && next == 'P') {
      m_pos += 2;
      const Number r = ScanNumber(&v);
      if (r == Number::kNone) {
        Note(kProgErrPltBadValue);
        return false;
      }
      if (r == Number::kBad) return RefuseGarbled();
      if (!(std::fabs(v) < 2147483648.0)) return Refuse(kProgErrPltBadValue);
      m_pen = static_cast<int32_t>(std::trunc(v));
    } else if (c == 'I' && next == 'N') {
      m_pos += 2;
    } else if (c == 'P' && (next == 'A' || next == 'R')) {
      m_absolute = next == 'A';
      m_pos += 2;
      const Number r = ScanNumber(&v);
      if (r == Number::kBad) return RefuseGarbled();
      if (r == Number::kNone) return Refuse(kProgErrPltBadValue);
      m_x = ToFloat32(m_absolute ? v : m_x + v);
    } else if (c == 'P' && (next == 'U' || next == 'D')) {
      m_penUp = next == 'U';
      m_penCommand = 1;
      m_pos += 2;
      const Number r = ScanNumber(&v);
      if (r == Number::kBad) return RefuseGarbled();
      m_z = r == Number::kOk ? ToFloat32(v) : (m_penUp ? kPenUpHeight : kPenDownHeight);
    } else if (c == ',') {
      ++m_pos;
      const Number r = ScanNumber(&v);
      if (r == Number::kNone) {
        Note(kProgErrPltBadValue);
        return false;
      }
      if (r == Number::kBad) return RefuseGarbled();
      m_y = ToFloat32(m_absolute ? v : m_y + v);
    } else if (c == 'S' || c == 'I' || c == 'P') {
      ++m_pos;
    } else {
      // Letters of statements this reader does not know, and any other
      // byte: passed over. A double-byte character of the code page goes
      // as one, so its second byte is never taken for a letter.
      Note(kProgErrPltBadCharacter);
      const bool doubleByte =
          static_cast<unsigned char>(c) >= 0x81 && m_pos + 1 < m_length && m_text[m_pos + 1] != ';';
      m_pos += doubleByte ? 2 : 1;
    }
  }

  move->kind = (!m_penUp && !m_penCommand) ? 1 : 0;
  move->x = m_x / kUnitsPerMm;
  move->y = m_y / kUnitsPerMm;
  move->z = m_z / kUnitsPerMm;
  move->pen = m_pen;
  move->statement = ++m_count;
  m_move = *move;
  return true;
}
