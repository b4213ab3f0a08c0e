/*
 * Hands an Eng519 program on as single moves, from blocks of coded records (type 1) or plain
 * points. ReadBlock loads the data, finds the block's start point and chooses the approach moves
 * in m_transition; Move gives those first, then one record per call. The current point carries
 * over between blocks and decides whether the next one joins. A bad record ends its block as well
 * as setting the error, so a false result means either the last move or a failure.
 */
#include "interp/eng519reader.h"

#include <cmath>
#include <new>

namespace {
constexpr float kJoinTolerance = 0.0001f;

// Any other letter counts as a straight line, for which ReadCode then takes three values.
int32_t KindOfLetter(uint8_t letter) {
  switch (letter) {
    case 'S': return kMoveArcCwXY;
    case 'N': return kMoveArcCcwXY;
    case 'A': return kMoveArcCwZX;
    case 'B': return kMoveArcCcwZX;
    case 'C': return kMoveArcCwYZ;
    case 'D': return kMoveArcCcwYZ;
    default: return kMoveLine;
  }
}
}  // namespace

bool CEng519Reader::StartIsUsable() const {
  const float start[3] = {m_startX, m_startY, m_startZ};
  return eng::AreUsableCoordinates(start);
}

void CEng519Reader::ResetState() {
  m_error = kEngNoError;
  m_x = m_y = m_z = 0;
  m_transition = 0;
  m_offset = 0;
  m_blockLoaded = false;
  m_header = EngHeaderInfo{};
  m_data.clear();
}

bool CEng519Reader::ReadHeader() { return Failed(ReadEng51xHeader(m_file, eng::kEng519GapSize, &m_header)); }

bool CEng519Reader::ReadBlock() {
  if (!m_file.IsOpen()) return Fail(kEngErrOpen);
  uint8_t head[eng::kEng519BlockHeadSize + 2 + 4];
  if (!m_file.Read(head, sizeof head)) return Fail(kEngErrRead);
  m_blockType = head[0];
  m_blockTool = head[2] + 1;
  uint32_t length = eng::LoadU32(head + eng::kEng519BlockHeadSize + 2);
  // Block types other than 1 and 2 keep this 0 and get no approach moves.
  m_transition = 0;
  if (m_blockType == 1) {
    // The block's first point is counted in the length.
    if (length < eng::kPointSize) return Fail(kEngErrData);
    length -= eng::kPointSize;
    uint8_t p[eng::kPointSize];
    if (!m_file.Read(p, sizeof p)) return Fail(kEngErrRead);
    m_startX = eng::LoadF32(p);
    m_startY = eng::LoadF32(p + 4);
    m_startZ = -eng::LoadF32(p + 8);
    if (!StartIsUsable()) return Fail(kEngErrData);
    const bool apart = std::fabs(m_startX - m_x) > kJoinTolerance || std::fabs(m_startY - m_y) > kJoinTolerance;
    m_transition = apart ? 3 : -1;
  } else if (m_blockType == 2) {
    if (!m_file.Skip(eng::kEng51xExtraSize)) return Fail(kEngErrRead);
  }
  // Point data must hold whole points.
  if (m_blockType != 1 && length % eng::kPointSize != 0) return Fail(kEngErrData);
  // The length is a 32-bit value from the file; it is tested before the resize so that a damaged
  // one does not ask for gigabytes.
  if (!m_file.Fits(length)) return Fail(kEngErrRead);
  try {
    m_data.resize(length);
  } catch (const std::bad_alloc&) {
    return Fail(kEngErrMemory);
  }
  if (length > 0 && !m_file.Read(m_data.data(), length)) return Fail(kEngErrRead);
  if (m_blockType == 2 && length > 0) {
    // The first point is only looked at and stays in m_data: Move hands it on later as the feed
    // down from the safe height.
    m_startX = eng::LoadF32(m_data.data());
    m_startY = eng::LoadF32(m_data.data() + 4);
    m_startZ = -eng::LoadF32(m_data.data() + 8);
    if (!StartIsUsable()) {
      m_data.clear();
      return Fail(kEngErrData);
    }
    const bool apart = std::fabs(m_startX - m_x) > kJoinTolerance || std::fabs(m_startY - m_y) > kJoinTolerance;
    // Even a joined point block gets step 1, to the safe height above its start; 2 puts a lift at
    // the old position before it.
    m_transition = apart ? 2 : 1;
  }
  m_offset = 0;
  m_blockLoaded = true;
  return true;
}

// Reads the code bytes and leaves m_offset at the first value. L is one byte with three values (13
// bytes in all), A with an arc letter two bytes with seven values (30), C with an arc letter two
// bytes with the three centre values of a circle (14).
bool CEng519Reader::ReadCode(int* count, int32_t* kind) {
  if (m_offset >= m_data.size()) return false;
  const uint8_t first = m_data[m_offset++];
  if (first == 'L') {
    *count = 3;
    *kind = kMoveLine;
    return true;
  }
  if (first != 'A' && first != 'C') return false;
  if (m_offset >= m_data.size()) return false;
  *kind = KindOfLetter(m_data[m_offset++]);
  *count = (first == 'A' && *kind != kMoveLine) ? 7 : 3;
  return true;
}

void CEng519Reader::EndBlock() {
  m_offset = 0;
  m_data.clear();
  m_blockLoaded = false;
  CountBlockDown();
}

bool CEng519Reader::NextMove(EngMove* out) { return Move(out, false); }
bool CEng519Reader::NextMoveRelative(EngMove* out) { return Move(out, true); }

bool CEng519Reader::Move(EngMove* out, bool relative) {
  if (!m_blockLoaded) return false;
  if (m_transition != 0) {
    EmitTransition(out);
    // A block whose whole content was its start point ends with its plunge.
    if (m_transition == 0 && m_data.empty()) {
      EndBlock();
      return false;
    }
    return true;
  }
  // Only blocks without approach moves get here empty; they give the current point once, so that
  // they are still counted down.
  if (m_data.empty()) {
    *out = EngMove{kMoveLine, m_x, m_y, m_z, out->cx, out->cy, out->cz};
    EndBlock();
    return false;
  }
  int count = 3;
  int32_t kind = kMoveLine;
  if (m_blockType == 1 && !ReadCode(&count, &kind)) {
    EndBlock();
    return Fail(kEngErrData);
  }
  // m_offset is not beyond the size here, so the unsigned subtraction cannot wrap.
  if (m_data.size() - m_offset < 4u * static_cast<size_t>(count)) {
    EndBlock();
    return Fail(kEngErrData);
  }
  float v[7];
  for (int i = 0; i < count; ++i) v[i] = eng::LoadF32(m_data.data() + m_offset + 4 * i);
  m_offset += 4u * static_cast<size_t>(count);
  // The values handed on: an end point must be a usable coordinate, a
  // centre (all three values of a circle, the second three of an arc) a
  // number; an arc's seventh value is not used.
  const bool circle = count == 3 && IsArcKind(kind);
  for (int i = 0; i < count && i < 6; ++i) {
    const bool centre = circle || i >= 3;
    if (!(centre ? eng::IsUsableCentre(v[i]) : eng::IsUsableCoordinate(v[i]))) {
      EndBlock();
      return Fail(kEngErrData);
    }
  }

  // Kept before the current point moves on: the travel check and the relative centre both need
  // where the arc began.
  const float fromX = m_x, fromY = m_y, fromZ = m_z;
  out->kind = kind;
  if (circle) {
    // A full circle: starts and ends at the current point.
    out->cx = v[0];
    out->cy = v[1];
    out->cz = -v[2];
  } else {
    m_x = v[0];
    m_y = v[1];
    m_z = -v[2];
    if (count == 7) {
      out->cx = v[3];
      out->cy = v[4];
      out->cz = -v[5];  // the seventh value is not used
    }
  }
  if (IsArcKind(kind)) {
    // Where the arc goes must lie within travel, however far its centre.
    const double from[3] = {fromX, fromY, fromZ}, to[3] = {m_x, m_y, m_z}, centre[3] = {out->cx, out->cy, out->cz};
    if (!eng::ArcStaysWithin(kind, from, to, centre)) {
      EndBlock();
      return Fail(kEngErrData);
    }
  }
  // Comes after the travel check, which is given the absolute centre. An arc from X10 around X15
  // gets cx 5.
  if (relative && IsArcKind(kind)) {
    out->cx -= fromX;
    out->cy -= fromY;
    out->cz -= fromZ;
  }
  out->x = m_x;
  out->y = m_y;
  out->z = m_z;
  if (m_offset >= m_data.size()) {
    EndBlock();
    return false;
  }
  return true;
}

// Moves the current point itself, one step per call. A coded block starting at X20 after one
// ending at X0 gives a rapid lift at X0, a rapid to X20 and a feed to the start depth. A point
// block stops above its start, since its data supplies the feed.
void CEng519Reader::EmitTransition(EngMove* out) {
  const float safe = static_cast<float>(eng::kSafeHeight);
  int32_t kind = kMoveRapid;
  if (m_blockType == 1) {
    switch (m_transition) {
      case 3:
        m_z = safe;
        m_transition = 2;
        break;
      case 2:
        m_x = m_startX;
        m_y = m_startY;
        m_transition = 1;
        break;
      default:
        kind = kMoveLine;
        m_z = m_startZ;
        m_transition = 0;
        break;  // -1 and 1
    }
  } else {
    if (m_transition == 2) {
      m_transition = 1;
    } else {
      m_x = m_startX;
      m_y = m_startY;
      m_transition = 0;
    }
    m_z = safe;
  }
  out->kind = kind;
  out->x = m_x;
  out->y = m_y;
  out->z = m_z;
}

bool CEng519Reader::Close() {
  m_data.clear();
  m_data.shrink_to_fit();
  m_blockLoaded = false;
  return CloseFile();
}
