/*
 * Turns a block-structured machining program into a numbered stream of rapid, line and arc
 * segments. Init opens the file, checks its protection and reads the header. Each
 * NextTransformedSegment call then pulls from NextSegment, which loads and descrambles a block
 * when the last one is used up, emits the joining moves and decodes the records in order. These
 * steps share the current position, the count of blocks left and the segment counter, so segments
 * can't be decoded out of order. An empty m_data together with m_transition 0 means that another
 * block is due.
 */
#include "interp/engsegmentstream.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kDropLimit = 99999.0;
constexpr double kTinyCoordinate = 1e-10;

// Sine of the whole degrees 0..90, rounded to two decimals.
const std::array<double, 91>& SineTable() {
  static const std::array<double, 91> table = [] {
    std::array<double, 91> t{};
    for (int d = 0; d <= 90; ++d) t[d] = std::round(std::sin(d * std::numbers::pi / 180.0) * 100.0) / 100.0;
    return t;
  }();
  return table;
}

// Folds any angle, negative ones too, into the table's 0..90 by symmetry. -30 becomes 330 and
// returns -t[30], which is -0.5; CosDeg(120) asks for 210 and ends at -t[30] as well.
double SinDeg(int a) {
  const auto& t = SineTable();
  a %= 360;
  if (a < 0) a += 360;
  if (a <= 90) return t[a];
  if (a <= 180) return t[180 - a];
  if (a <= 270) return -t[a - 180];
  return -t[360 - a];
}

double CosDeg(int a) { return SinDeg(a + 90); }

int32_t WholePart(float v) {
  // Written negated so that NaN, which fails every comparison, also gives 0. Casting NaN or a
  // value beyond int32_t would be undefined.
  if (!(std::fabs(v) < 2147483647.0f)) return 0;
  return static_cast<int32_t>(v);
}

// NaN fails the first comparison and is refused. Exact zero passes, but a nonzero value nearer to
// zero than kTinyCoordinate does not.
bool Usable(double v) {
  const double a = std::fabs(v);
  return a <= kDropLimit && !(a > 0 && a < kTinyCoordinate);
}

int32_t SwapSense(int32_t kind) { return kind ^ 1; }  // 2 <-> 3 in the low byte

}  // namespace

EngRunSettings EngRunSettings::FromRunBlock(const uint8_t* b, size_t size) {
  EngRunSettings s;
  // The last field starts at 0xec and takes four bytes, hence 0xf0. A null or shorter block leaves
  // the settings at their defaults.
  if (b == nullptr || size < 0xf0) return s;
  s.startLine = eng::LoadI32(b + 0xcc);
  s.endLine = eng::LoadI32(b + 0xd0);
  s.defaultSpindle_rpm = eng::LoadF32(b + 0xd4);
  s.defaultFeed_mm_min = eng::LoadF32(b + 0xd8);
  s.useDefaultSpindle = b[0xdc] != 0;
  s.useDefaultFeed = b[0xdd] != 0;
  s.safeHeight_mm = eng::LoadF32(b + 0xe0);
  s.rapidSpeed_mm_min = eng::LoadF32(b + 0xe4);
  s.singleTool = eng::LoadU32(b + 0xe8) == 1;
  s.chosenTool = eng::LoadU32(b + 0xec);
  return s;
}

// Returns false so that callers can leave with return Fail(...). The line kept is the last segment
// number counted.
bool CProgSegmentStream::Fail(int error) {
  m_error = error;
  m_errorLine = m_counter;
  return false;
}

// Resets the run state first, so one object can read several programs in turn; the values from
// SetTransform are kept.
bool CProgSegmentStream::Init(const EngRunSettings& run, std::string_view cePath, const EngPassword& password,
                              const EngResumePoint& resume) {
  m_run = run;
  m_resume = resume;
  m_x = m_y = 0;
  m_z = 10.0f;
  m_saved = Raw{kMoveLine, {0, 0, 10.0}, {0, 0, 0}, 0};
  m_blocksSeen = m_counter = m_startState = m_transition = 0;
  m_offset = 0;
  m_data.clear();
  m_prevTool = m_tool = 1;
  m_error = kEngNoError;
  m_errorLine = 0;
  m_gateFailed = false;
  m_firstBlock = true;
  m_header = EngHeaderInfo{};
  if (!m_file.Open(cePath)) return Fail(kEngErrOpen);
  if (int e = m_file.CheckProtection(password); e != kEngNoError) {
    m_gateFailed = true;
    return Fail(e);
  }
  if (int e = ReadEng520Header(m_file, &m_header); e != kEngNoError) return Fail(e);
  return true;
}

void CProgSegmentStream::SetTransform(int angle, int sense, int mirror) {
  m_angle = angle;
  m_sense = sense;
  m_mirror = mirror;
}

void CProgSegmentStream::GetExtent(float out[6]) const {
  for (int i = 0; i < 6; ++i) out[i] = m_header.extent[i];
}

bool CProgSegmentStream::ReadBlockData() {
  // blockCount holds the blocks still to come. Closing at zero leaves m_error alone, which is how
  // callers tell the end from a failure.
  if (m_header.blockCount == 0) {
    Close();
    return false;  // end of the program
  }
  if (!m_file.IsOpen()) return Fail(kEngErrOpen);
  if (int e = ReadEng520BlockHead(m_file, &m_head); e != kEngNoError) return Fail(e);
  // Kept before m_tool changes, because the lift and traverse to this block are still reported
  // with the old tool.
  m_prevTool = m_tool;
  m_tool = m_head.toolIndex + 1;
  m_spindle = m_head.spindle;
  m_feed = m_head.feed;
  if (int e = CheckEng520BlockHead(m_head); e != kEngNoError) return Fail(e);
  m_startX = m_head.start[0];
  m_startY = m_head.start[1];
  // The head stores Z with the opposite sign: 2 there becomes -2 here.
  m_startZ = -m_head.start[2];
  const bool apart =
      std::fabs(m_startX - m_x) > eng::kEng520JoinTolerance || std::fabs(m_startY - m_y) > eng::kEng520JoinTolerance;
  // 3 asks for lift, traverse and plunge; -1 asks for the plunge alone, since the tool already
  // stands over the start.
  m_transition = apart ? 3 : -1;
  // Comes after the distance test, so a first block away from the origin still gets all three
  // moves, but the lift happens over its own start and with its own tool.
  if (m_firstBlock) {
    m_x = m_startX;
    m_y = m_startY;
    m_prevTool = m_tool;
    m_firstBlock = false;
  }
  if (int e = ReadEng520BlockData(m_file, m_head, &m_data); e != kEngNoError) return Fail(e);
  return true;
}

bool CProgSegmentStream::ReadBlock() {
  if (!ReadBlockData()) return false;
  if (eng::Descramble(m_head.method, m_head.key1, m_head.key2, m_data.data(), m_data.size()) != kEngNoError)
    return Fail(kEngErrData);
  m_offset = 0;
  return true;
}

// An emptied m_data is the signal for NextSegment to load another block.
void CProgSegmentStream::EndBlock() {
  m_offset = 0;
  m_data.clear();
  if (m_header.blockCount > 0) --m_header.blockCount;
}

// Decodes one record, a code byte and its four-byte floats, so three operands take 13 bytes. False
// means either the end of the block or damage; the caller looks at m_error to tell them apart.
bool CProgSegmentStream::NextRecord(Raw* out) {
  const size_t size = m_data.size();
  const int count = m_offset < size ? eng::Eng520OperandCount(m_data[m_offset]) : -1;
  // A code without meaning, or a record cut off, ends its block.
  if (count < 0 || size - m_offset - 1 < 4u * static_cast<size_t>(count)) {
    EndBlock();
    return false;
  }
  const uint8_t code = m_data[m_offset];
  float o[4] = {0, 0, 0, 0};
  for (int i = 0; i < count; ++i) o[i] = eng::LoadF32(m_data.data() + m_offset + 1 + 4 * i);
  // An end point that is not a usable coordinate, a centre that is no
  // number, or an arc reaching beyond travel is damage, refused like a
  // damaged block.
  if (!eng::IsUsableEng520Record(code, o, m_x, m_y, m_z)) {
    EndBlock();
    return Fail(kEngErrData);
  }
  float pos[3] = {m_x, m_y, m_z};
  const int32_t kind = eng::ApplyEng520Record(code, o, pos, out->centre);
  m_x = pos[0];
  m_y = pos[1];
  m_z = pos[2];
  out->kind = kind;
  out->end[0] = m_x;
  out->end[1] = m_y;
  out->end[2] = m_z;
  m_offset += 1 + 4u * static_cast<size_t>(count);
  // Ends the block along with its last record, so that NextSegment finds m_data empty on its next
  // pass.
  if (m_offset >= size) EndBlock();
  return true;
}

// Gives one joining move per call, stepping m_transition from 3 to 2, 1 and 0. With safe height
// 10, going from (0,0,-2) to a start at (30,0,-1) gives rapids to (0,0,10) and (30,0,10), then a
// line to (30,0,-1).
void CProgSegmentStream::EmitTransition(Raw* out) {
  switch (m_transition) {
    case 3:
      out->kind = kMoveRapid;
      m_z = m_run.safeHeight_mm;
      m_transition = 2;
      break;
    case 2:
      out->kind = kMoveRapid;
      m_x = m_startX;
      m_y = m_startY;
      m_transition = 1;
      break;
    default:  // -1 and 1
      out->kind = kMoveLine;
      m_z = m_startZ;
      m_transition = 0;
      break;
  }
  out->end[0] = m_x;
  out->end[1] = m_y;
  out->end[2] = m_z;
  out->centre[0] = out->centre[1] = out->centre[2] = 0;
}

bool CProgSegmentStream::NextSegment(Raw* out) {
  const int32_t start = m_run.startLine;
  for (;;) {
    // A run from line S leads in with a rapid over segment S, then segment S.
    if (m_startState == 1) {
      *out = Raw{kMoveRapid, {m_saved.end[0], m_saved.end[1], m_run.safeHeight_mm}, {0, 0, 0}, m_counter};
      m_startState = 2;
      return true;
    }
    if (m_startState == 2) {
      *out = m_saved;
      out->kind = kMoveLine;
      out->line = m_counter;
      m_startState = 0;
      return true;
    }
    if (m_data.empty() && m_transition == 0) {
      ++m_blocksSeen;
      const int32_t index = m_resume.index;
      // Jumps to the breakpoint's block once, before it is reached. With index 5 and 12 blocks,
      // blocksSeen becomes 5 and blockCount 12 + 1 - 5 = 8, for blocks 5 to 12; later passes fail
      // the last test.
      if (m_resume.fileOffset > 0 && index >= 2 && index - 1 <= m_header.blockCount && m_blocksSeen <= index - 1) {
        if (!m_file.Seek(m_resume.fileOffset)) return Fail(kEngErrRead);
        m_counter = m_resume.line;
        m_blocksSeen = index;
        m_header.blockCount = static_cast<uint16_t>(m_header.blockCount + 1 - index);
      }
      if (!ReadBlock()) return false;
      if (m_data.empty()) {
        // An empty block gives no segment.
        m_transition = 0;
        EndBlock();
        continue;
      }
    }
    Raw seg;
    if (m_transition != 0) {
      EmitTransition(&seg);
    } else if (!NextRecord(&seg)) {
      if (m_error != kEngNoError) return false;
      continue;
    }
    ++m_counter;
    // Skipped segments must still be decoded, because they move the position and the count.
    if (start > 1 && m_counter < start) continue;
    // Segment S is held back and comes out as two moves, both numbered S: a rapid above its end
    // point, then a straight line to that point, even if S was an arc.
    if (start > 1 && m_counter == start) {
      m_saved = seg;
      m_startState = 1;
      continue;
    }
    seg.line = m_counter;
    *out = seg;
    return true;
  }
}

bool CProgSegmentStream::NextTransformedSegment(EngSegment* out) {
  if (!m_file.IsOpen()) return false;
  if (m_counter >= m_run.endLine) {
    Close();
    return false;
  }
  Raw seg;
  for (;;) {
    if (!NextSegment(&seg)) return false;
    if (!Usable(seg.end[0]) || !Usable(seg.end[1]) || !Usable(seg.end[2])) continue;
    if (m_run.singleTool && static_cast<uint32_t>(m_tool) != m_run.chosenTool) continue;
    break;
  }
  out->kind = seg.kind;
  out->line = seg.line;
  // m_transition already names the step after this one. It is nonzero after the lift and the
  // traverse, which go to the old tool, and 0 after the plunge, which goes to the new one.
  out->tool = (m_transition != 0 && !m_run.singleTool) ? m_prevTool : m_tool;
  double x = seg.end[0], y = seg.end[1];
  double cx = seg.centre[0], cy = seg.centre[1];
  int32_t kind = seg.kind;
  const bool arc = IsArcKind(kind);

  if (m_angle >= 1 && m_angle <= 360) {
    const double s = SinDeg(m_angle), c = CosDeg(m_angle);
    auto turn = [&](double& px, double& py) {
      // Copies are needed because py is worked out from the old px.
      const double ox = px, oy = py;
      if (m_sense == 0) {
        px = ox * c - oy * s;
        py = ox * s + oy * c;
      } else {
        px = ox * c + oy * s;
        py = oy * c - ox * s;
      }
    };
    turn(x, y);
    turn(cx, cy);
    if (arc) {
      const int32_t plane = kind >> 8;
      // A quarter turn swaps X and Y, so ZX arcs become YZ arcs and the reverse. Both tests read
      // plane, saved beforehand, so the second doesn't undo the first.
      if (m_angle == 90) {
        const bool reverse = (plane == kPlaneZX && m_sense == 0) || (plane == kPlaneYZ && m_sense != 0);
        if (plane == kPlaneZX) kind = (kPlaneYZ << 8) | (kind & 0xFF);
        if (plane == kPlaneYZ) kind = (kPlaneZX << 8) | (kind & 0xFF);
        if (reverse) kind = SwapSense(kind);
      } else if (m_angle == 180 && (plane == kPlaneZX || plane == kPlaneYZ)) {
        kind = SwapSense(kind);
      }
    }
  }
  if (m_mirror == 1) {
    y = -y;
    cy = -cy;
    // An arc in ZX has no Y extent to flip and keeps its sense.
    if (arc && (kind >> 8) != kPlaneZX) kind = SwapSense(kind);
  } else if (m_mirror == 2) {
    x = -x;
    cx = -cx;
    if (arc && (kind >> 8) != kPlaneYZ) kind = SwapSense(kind);
  }
  out->kind = kind;
  out->x = x;
  out->y = y;
  out->z = seg.end[2];
  if (arc) {
    out->cx = cx;
    out->cy = cy;
    out->cz = seg.centre[2];
  }
  // Settings are in mm/min and the output in mm/s, so 1200 gives 20. The block's own feed is
  // passed on undivided, and one below 1 gives way to the default.
  if (kind == kMoveRapid) {
    out->feed = m_run.rapidSpeed_mm_min / 60.0;
  } else if (m_run.useDefaultFeed || m_feed < 1.0f) {
    out->feed = m_run.defaultFeed_mm_min / 60.0;
  } else {
    out->feed = m_feed;
  }
  if (m_run.useDefaultSpindle) {
    out->spindle = m_run.defaultSpindle_rpm;
    m_spindle = WholePart(m_run.defaultSpindle_rpm);
  } else {
    // A block speed below 10 counts as not set and is replaced by the whole part of the default.
    out->spindle = static_cast<float>(m_spindle < 10 ? WholePart(m_run.defaultSpindle_rpm) : m_spindle);
  }
  return true;
}

bool CProgSegmentStream::Close() {
  const bool wasOpen = m_file.IsOpen();
  m_file.Close();
  m_data.clear();
  m_data.shrink_to_fit();
  return wasOpen;
}
