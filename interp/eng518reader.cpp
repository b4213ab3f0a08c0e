/*
 * Hands an Eng518 program on as single moves, one per call. ReadBlock loads and checks a whole
 * block, then NextMove walks m_offset through its points until EndBlock drops the block and counts
 * it down. The current point outlives the block, and ReadBlock copies its X and Y so that the gap
 * to the next block can be judged. At a gap, m_transition steps through the extra moves before the
 * remaining points follow.
 */
#include "interp/eng518reader.h"

#include <cmath>
#include <new>

namespace {
constexpr float kJoinTolerance = 0.0001f;
}

void CEng518Reader::ResetState() {
  m_error = kEngNoError;
  m_x = m_y = 0;
  m_z = static_cast<float>(eng::kSafeHeight);
  m_transition = 0;
  m_offset = 0;
  m_blockLoaded = false;
  m_header = EngHeaderInfo{};
  m_points.clear();
}

// Failed gives true when the step went well, so its result is returned as success.
bool CEng518Reader::ReadHeader() { return Failed(ReadEng51xHeader(m_file, eng::kEng518GapSize, &m_header)); }

bool CEng518Reader::ReadBlock() {
  m_prevX = m_x;
  m_prevY = m_y;
  if (!m_file.IsOpen()) return Fail(kEngErrOpen);
  uint8_t head[eng::kEng518BlockHeadSize + 2];
  if (!m_file.Read(head, sizeof head)) return Fail(kEngErrRead);
  m_blockType = head[0];
  m_blockTool = head[2] + 1;
  const size_t count = eng::LoadU16(head + eng::kEng518BlockHeadSize);
  if (m_blockType == 2 && !m_file.Skip(eng::kEng51xExtraSize)) return Fail(kEngErrRead);
  const size_t size = count * eng::kPointSize;
  // Tested before the resize, so that a damaged count ends as a read error without an allocation.
  if (!m_file.Fits(size)) return Fail(kEngErrRead);
  try {
    m_points.resize(size);
  } catch (const std::bad_alloc&) {
    return Fail(kEngErrMemory);
  }
  if (size > 0 && !m_file.Read(m_points.data(), size)) return Fail(kEngErrRead);
  // A point that is not a usable coordinate refuses the whole block before
  // any of it is handed on.
  for (size_t at = 0; at < size; at += eng::kPointSize) {
    const float p[3] = {eng::LoadF32(&m_points[at]), eng::LoadF32(&m_points[at + 4]),
                        eng::LoadF32(&m_points[at + 8])};
    if (!eng::AreUsableCoordinates(p)) {
      m_points.clear();
      return Fail(kEngErrData);
    }
  }
  m_offset = 0;
  m_newBlock = true;
  m_blockLoaded = true;
  return true;
}

void CEng518Reader::EndBlock() {
  m_offset = 0;
  m_points.clear();
  m_blockLoaded = false;
  CountBlockDown();
}

bool CEng518Reader::NextMove(EngMove* out) {
  if (!m_blockLoaded) return false;
  if (m_transition != 0) {
    EmitTransition(out);
    return true;
  }
  out->kind = kMoveLine;
  if (m_points.empty()) {
    out->x = m_x;
    out->y = m_y;
    out->z = m_z;
    EndBlock();
    return false;
  }
  const uint8_t* p = m_points.data() + m_offset;
  m_x = eng::LoadF32(p);
  m_y = eng::LoadF32(p + 4);
  // Z has the opposite sign in the file: 2.5 is handed on as -2.5.
  m_z = -eng::LoadF32(p + 8);
  out->x = m_x;
  out->y = m_y;
  out->z = m_z;
  m_offset += eng::kPointSize;
  if (m_offset >= m_points.size()) {
    EndBlock();
    return false;
  }
  if (m_newBlock) {
    m_newBlock = false;
    // Z is not compared: a block that starts at the same X and Y but another depth is fed straight
    // there.
    const bool apart = std::fabs(m_x - m_prevX) > kJoinTolerance || std::fabs(m_y - m_prevY) > kJoinTolerance;
    m_transition = apart ? 3 : -1;
    // Overwrites the point just put in out. For blocks that are apart, m_x, m_y and m_z keep it
    // while this call lifts and the next traverses; the third feeds to it.
    EmitTransition(out);
  }
  return true;
}

void CEng518Reader::EmitTransition(EngMove* out) {
  const float safe = static_cast<float>(eng::kSafeHeight);
  switch (m_transition) {
    case 3:
      *out = EngMove{kMoveRapid, m_prevX, m_prevY, safe, out->cx, out->cy, out->cz};
      m_transition = 2;
      break;
    case 2:
      *out = EngMove{kMoveRapid, m_x, m_y, safe, out->cx, out->cy, out->cz};
      m_transition = 1;
      break;
    default:  // -1 and 1: the block's first point, fed
      *out = EngMove{kMoveLine, m_x, m_y, m_z, out->cx, out->cy, out->cz};
      m_transition = 0;
      break;
  }
}

bool CEng518Reader::Close() {
  m_points.clear();
  m_points.shrink_to_fit();
  m_blockLoaded = false;
  return CloseFile();
}
