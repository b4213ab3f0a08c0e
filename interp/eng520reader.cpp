/*
 * Walks the records of an Eng520 program and can write each as a line of G-code. After ReadBlock
 * the data is put through Descramble, in place, before the first record is looked at. ParseRecord
 * then only moves the position along, while DecodeRecord followed by WriteGCode does so and
 * produces the text; AdvanceRecord goes on to the next record. The last motion and plane are
 * remembered across records and blocks, so that G words are written only where they are needed.
 */
#include "interp/eng520reader.h"

#include <cstdio>

#include "common/texthelpers.h"

void CEng520Reader::ResetState() {
  m_error = kEngNoError;
  m_header = EngHeaderInfo{};
  m_data.clear();
  m_blockLoaded = false;
  m_offset = 0;
  m_opCount = 0;
  m_x = m_y = 0;
  m_z = static_cast<float>(eng::kSafeHeight);
  m_lastKind = 0;
  m_lastPlane = kPlaneXY;
  m_badCoordinate = false;
  m_arcOffset = {};
}

bool CEng520Reader::ReadHeader() { return Failed(ReadEng520Header(m_file, &m_header)); }

bool CEng520Reader::ReadBlock(int64_t* size) {
  if (!m_file.IsOpen()) return Fail(kEngErrOpen);
  if (!Failed(ReadEng520BlockHead(m_file, &m_head))) return false;
  if (!Failed(CheckEng520BlockHead(m_head))) return false;
  // Flipped once here, so GetBlockStart gives Z with the sign of the moves.
  m_head.start[2] = -m_head.start[2];
  if (!Failed(ReadEng520BlockData(m_file, m_head, &m_data))) return false;
  m_offset = 0;
  m_blockLoaded = true;
  if (size) *size = static_cast<int64_t>(m_data.size());
  return true;
}

bool CEng520Reader::Descramble() {
  return Failed(eng::Descramble(m_head.method, m_head.key1, m_head.key2, m_data.data(), m_data.size()));
}

bool CEng520Reader::LoadRecord(size_t offset) {
  m_badCoordinate = false;
  if (offset >= m_data.size()) return Fail(kEngErrData);
  const uint8_t code = m_data[offset];
  const int count = eng::Eng520OperandCount(code);
  if (count < 0) return Fail(kEngErrData);
  // A record is its code byte and four bytes per operand: two operands take 9 bytes.
  if (m_data.size() - offset - 1 < 4u * static_cast<size_t>(count)) return Fail(kEngErrData);
  m_code = code;
  m_opCount = count;
  m_ops = {};
  for (int i = 0; i < count; ++i) m_ops[i] = eng::LoadF32(m_data.data() + offset + 1 + 4 * i);
  if (!eng::IsUsableEng520Record(code, m_ops.data(), m_x, m_y, m_z)) {
    // Tells a bad value from a bad code or a cut-off record, which set the same error.
    m_badCoordinate = true;
    return Fail(kEngErrData);
  }
  return true;
}

bool CEng520Reader::ParseRecord(size_t offset) {
  if (!LoadRecord(offset)) return false;
  float pos[3] = {m_x, m_y, m_z};
  double centre[3];
  eng::ApplyEng520Record(m_code, m_ops.data(), pos, centre);
  m_x = pos[0];
  m_y = pos[1];
  m_z = pos[2];
  return true;
}

// Turns the sign of the Z operands, whose place depends on the code: 0x05 holds X and Z, so Z is
// o[1]; an arc in ZX or YZ has Z second in both its end point and its centre. The position stays
// as it was until WriteGCode.
bool CEng520Reader::DecodeRecord(size_t offset) {
  if (!LoadRecord(offset)) return false;
  auto& o = m_ops;
  switch (m_code) {
    case 0x04:
    case 0x50: o[0] = -o[0]; break;
    case 0x05:
    case 0x06: o[1] = -o[1]; break;
    case 0x07: o[2] = -o[2]; break;
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15:
      o[1] = -o[1];
      o[3] = -o[3];
      break;
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25: o[1] = -o[1]; break;
    default: break;
  }
  return true;
}

namespace {

// The number with three decimals and a point, whatever the process locale.
void AppendWord(std::string* text, char letter, float value) {
  text->push_back(letter);
  AppendFixedText(text, value, 3);
}

}  // namespace

bool CEng520Reader::WriteGCode(int32_t* kind, std::string* text) {
  text->clear();
  *kind = kMoveLine;
  m_arcOffset = {};
  const auto& o = m_ops;
  const uint8_t c = m_code;
  if ((c >= 0x01 && c <= 0x07) || c == 0x50) {
    if (m_lastKind != kMoveLine) text->append("G01");
    // The low three bits name the axes present, in operand order: 0x05 takes X from o[0] and Z
    // from o[1].
    const uint8_t mask = c == 0x50 ? 0x04 : c;
    int at = 0;
    if (mask & 1) {
      m_x = o[at++];
      AppendWord(text, 'X', m_x);
    }
    if (mask & 2) {
      m_y = o[at++];
      AppendWord(text, 'Y', m_y);
    }
    if (mask & 4) {
      m_z = o[at++];
      AppendWord(text, 'Z', m_z);
    }
    text->append("\r\n");
    m_lastKind = kMoveLine;
    return true;
  }
  const bool arc = c >= 0x10 && c <= 0x15;
  const bool circle = c >= 0x20 && c <= 0x25;
  if (!arc && !circle) return true;  // 0xB0: no text, nothing changes

  // For example 0x13 gives pair 1 and an odd code: G18 and G03.
  const int pair = (c & 0x0F) / 2;  // 0 XY, 1 ZX, 2 YZ
  const bool ccw = (c & 1) != 0;
  const int32_t plane = kPlaneXY + pair;
  *kind = (plane << 8) | (ccw ? 3 : 2);
  // The end point (arcs) and the centre in the plane's two axes.
  const float e0 = arc ? o[0] : 0, e1 = arc ? o[1] : 0;
  const float c0 = arc ? o[2] : o[0], c1 = arc ? o[3] : o[1];
  float i = 0, j = 0, k = 0;
  // The offsets need the arc's start, so they are taken before the end point replaces m_x, m_y and
  // m_z below. The axis outside the plane stays 0.
  switch (pair) {
    case 0:
      i = c0 - m_x;
      j = c1 - m_y;
      break;
    case 1:
      i = c0 - m_x;
      k = c1 - m_z;
      break;
    default:
      j = c0 - m_y;
      k = c1 - m_z;
      break;
  }
  // A full circle names no end point: without its motion word the G-code
  // reader would take its line for no move at all.
  if (*kind != m_lastKind || circle) {
    // The plane outlasts straight lines, so an arc after a line in the same plane repeats only G02
    // or G03.
    if (plane != m_lastPlane) text->append(pair == 0 ? "G17\r\n" : pair == 1 ? "G18\r\n" : "G19\r\n");
    text->append(ccw ? "G03" : "G02");
  }
  if (arc) {
    switch (pair) {
      case 0:
        m_x = e0;
        m_y = e1;
        AppendWord(text, 'X', m_x);
        AppendWord(text, 'Y', m_y);
        break;
      case 1:
        m_x = e0;
        m_z = e1;
        AppendWord(text, 'X', m_x);
        AppendWord(text, 'Z', m_z);
        break;
      default:
        m_y = e0;
        m_z = e1;
        AppendWord(text, 'Y', m_y);
        AppendWord(text, 'Z', m_z);
        break;
    }
  }
  AppendWord(text, 'I', i);
  AppendWord(text, 'J', j);
  AppendWord(text, 'K', k);
  m_arcOffset = {i, j, k};
  text->append("\r\n");
  m_lastKind = *kind;
  m_lastPlane = plane;
  return true;
}

// True when the block is used up. The step relies on the operand count of the record loaded last,
// so a record must have been loaded successfully first.
bool CEng520Reader::AdvanceRecord() {
  m_offset += 1 + 4u * static_cast<size_t>(m_opCount);
  if (m_offset < m_data.size()) return false;
  EndBlock();
  return true;
}

// Drops the data without counting the block down; EndBlock does both.
void CEng520Reader::FreeBlock() {
  m_data.clear();
  m_blockLoaded = false;
}

void CEng520Reader::EndBlock() {
  FreeBlock();
  m_offset = 0;
  CountBlockDown();
}

void CEng520Reader::GetBlockStart(float out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = m_head.start[i];
}

void CEng520Reader::GetArcOffsets(float out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = m_arcOffset[i];
}

void CEng520Reader::GetPosition(float out[3]) const {
  out[0] = m_x;
  out[1] = m_y;
  out[2] = m_z;
}

// The next straight line is written without G01, so the G-code before it must already have left
// G01 in force.
void CEng520Reader::SetPosition(const float pos[3]) {
  m_x = pos[0];
  m_y = pos[1];
  m_z = pos[2];
  m_lastKind = kMoveLine;
}

bool CEng520Reader::Close() {
  m_data.clear();
  m_data.shrink_to_fit();
  m_blockLoaded = false;
  return CloseFile();
}
