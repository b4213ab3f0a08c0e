#include "interp/arrayprogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/uisink.h"
#include "interp/eng518reader.h"
#include "interp/eng519reader.h"
#include "interp/eng520reader.h"
#include "interp/eng520walk.h"
#include "interp/eng550reader.h"
#include "interp/gcodeparser.h"
#include "interp/gcodenumbers.h"
#include "interp/prescan.h"
#include "interp/progerror.h"
#include "interp/programtype.h"
#include "platform/system/files.h"

namespace {

constexpr int kMsgNoFile = 40318;        // "没有选择文件!"
constexpr int kMsgZeroMatrix = 40626;    // "不能生成0矩阵!"
constexpr int kMsgExists = 40593;        // "文件已存在"
constexpr int kMsgNoMemory = 40952;      // "创建文件夹失败!"
constexpr int kMsgCreated = 40622;       // "已经生成加工文件:"
constexpr int kMsgWriteFailed = 40999;   // "写结果文件失败!"
constexpr int kMsgReadFailed = 40360;    // "读取加工文件内容失败!"
constexpr int kMsgLoadFailed = 40449;    // "装载文件失败!"
constexpr int kMsgNotSupported = 40467;  // "该文件类型不支持！"
constexpr int kMsgNotNumber = 40270;     // "请输入数字!"
constexpr int kMsgOutOfRange = 40228;    // "输入了非法字符或者参数值超出设定范围！"
constexpr int kMsgNoSpace = 42780;       // "磁盘空间不足，无法生成阵列加工文件!"

void Tell(int textId, const std::string& more = std::string()) { UiSink().MessageBox(LangStr(textId) + more); }

// A word of program text: the letter and the number with `decimals`
// decimals, written with a point whatever the process locale says (the
// readers take nothing else).
void AppendArrayWord(std::string* text, char letter, double value, int decimals = 3) {
  text->push_back(letter);
  AppendFixedText(text, value, decimals);
}

// A count of the dialog: digits only; anything else counts as 0. A count
// beyond the bound (however many digits) gives the bound + 1.
int CountOf(const std::string& text) {
  size_t first = text.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  if (text.size() - first > 9) {
    for (char c : text)
      if (c < '0' || c > '9') return 0;
    return CArrayProgramGenerator::kMaxCount + 1;
  }
  int32_t v = 0;
  if (!DigitsToInt(text, &v) || v <= 0) return 0;
  return v > CArrayProgramGenerator::kMaxCount ? CArrayProgramGenerator::kMaxCount + 1 : v;
}

// A spacing of the dialog: its digits and points, and a leading minus, as a
// number ("12.5mm" is 12.5, "-20" is -20). False for a text that gives none.
bool SpacingOf(const std::string& text, float* out) {
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.' || (c == '-' && kept.empty())) kept += c;
  if (kept.empty()) {
    *out = 0;
    return true;
  }
  double v = 0;
  if (!ParseDecimal(kept, &v)) return false;
  *out = ToFloat32(v);
  return true;
}

// What a converter writes as a coordinate must be a number within travel;
// an arc's centre offset a number (a gentle curve has its centre far away:
// ConvertedLines judges where the arc goes).
bool Writable(std::initializer_list<float> coordinates, std::initializer_list<float> offsets = {}) {
  for (float v : coordinates)
    if (!eng::IsUsableCoordinate(v)) return false;
  for (float v : offsets)
    if (!eng::IsUsableCentre(v)) return false;
  return true;
}

bool HasExtension(const std::string& ext, std::initializer_list<const char*> list) {
  for (const char* e : list) {
    if (ext.size() != std::strlen(e)) continue;
    bool same = true;
    for (size_t i = 0; i < ext.size() && same; ++i) {
      char c = ext[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == e[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

// The move a converted line stands for: its kind (kMoveNone: the line moves
// nothing), its end point and, for an arc, its centre as an offset from the
// move's start.
struct MeantMove {
  int32_t kind = kMoveNone;
  double end[3] = {};
  double offset[3] = {};
};

// The lines a converter writes, read as the array program will be read: by
// the G-code reader, from the same start. A line passes when the reader
// takes it, gives the move the source meant (the same kind, end and centre,
// compared move by move so that incremental programs do not drift apart)
// and leaves nothing else of its state changed that would move the tool
// elsewhere (inch, compensation, machine or shifted coordinates, a mirror,
// rotation or scaling, a canned cycle), and when every place that move goes
// lies within travel.
class ConvertedLines {
 public:
  // The source's reader starts at `start`: the check starts the G-code
  // reader there too (with a rapid that is not written).
  explicit ConvertedLines(const double start[3] = nullptr) {
    if (!start) return;
    std::string lead = "G00";
    AppendArrayWord(&lead, 'X', start[0]);
    AppendArrayWord(&lead, 'Y', start[1]);
    AppendArrayWord(&lead, 'Z', start[2]);
    MeantMove m;
    m.kind = kMoveRapid;
    for (int i = 0; i < 3; ++i) m.end[i] = start[i];
    Check(lead, m);
  }

  // One line, without its line end.
  bool Check(std::string_view line, const MeantMove& meant) {
    // The reader leaves the spaces of a line out.
    char text[CGCodeParser::kLineBufferSize];
    int n = 0;
    for (char c : line) {
      if (c == ' ') continue;
      if (c == '\r' || c == '\n' || n + 3 > CGCodeParser::kLineBufferSize) return false;
      text[n++] = c;
    }
    text[n++] = '\r';
    text[n++] = '\n';
    GCodeBlock block;
    GCodeSegment seg;
    m_gcode.ClearLastError();
    if (!m_gcode.ParseBlock(text, n, &block)) return false;
    m_gcode.ApplyBlock(&block, &seg);
    if (m_gcode.LastError() != kProgErrNone) return false;
    const GCodeModalState& st = m_gcode.State();
    if (st.inch || st.radiusComp != -1 || st.lengthComp != -1 || st.g53 || st.mirrorOn || st.scalingOn ||
        st.rotationOn || st.cannedCycle || st.g92[0] != 0 || st.g92[1] != 0 || st.g92[2] != 0)
      return false;
    const float* shift = m_gcode.G992Sums();  // the array's own shift, not the source's
    if (shift[0] != 0 || shift[1] != 0 || shift[2] != 0) return false;
    const bool arc = IsArcKind(seg.kind);
    const bool moves = seg.kind == kGCodeRapid || seg.kind == kGCodeLine || arc;
    if (seg.kind != kGCodeNoMove && !moves) return false;  // a dwell, a return home, a drilling cycle
    const double end[3] = {seg.endX, seg.endY, seg.endZ};
    if (meant.kind == kMoveNone) {
      // Nothing may move: a motion word alone (G01) goes nowhere.
      if (arc) return false;
      if (moves)
        for (int i = 0; i < 3; ++i)
          if (!Near(end[i] - m_read[i], 0)) return false;
      return StaysWhereItWent(st);
    }
    if (seg.kind != meant.kind) return false;
    for (int i = 0; i < 3; ++i)
      if (!Near(end[i] - m_read[i], meant.end[i] - m_meant[i])) return false;
    if (arc) {
      const double centre[3] = {seg.centreX, seg.centreY, seg.centreZ};
      for (int i = 0; i < 3; ++i)
        if (!Near(centre[i] - m_read[i], meant.offset[i])) return false;
      if (!eng::ArcStaysWithin(seg.kind, m_read, end, centre)) return false;
    } else if (!eng::AreUsableCoordinates(end)) {
      return false;
    }
    for (int i = 0; i < 3; ++i) {
      m_read[i] = end[i];
      m_meant[i] = meant.end[i];
    }
    return StaysWhereItWent(st);
  }

  // Where the source's last move ended.
  const double* MeantEnd() const { return m_meant; }

 private:
  // The reader's program position is where its last move went: nothing
  // (a coordinate shift, a work system) set it elsewhere.
  bool StaysWhereItWent(const GCodeModalState& st) const {
    for (int i = 0; i < 3; ++i)
      if (!Near(st.pos[i], m_read[i])) return false;
    return true;
  }

  // The same number as far as three decimals and float32 tell.
  static bool Near(double a, double b) {
    return std::fabs(a - b) <= 0.002 + 1e-6 * std::max(std::fabs(a), std::fabs(b));
  }

  CGCodeParser m_gcode;
  double m_read[3] = {};   // where the G-code reader's last move ended
  double m_meant[3] = {};  // where the source's last move ended
};

// The move of an EngMove whose centre is an offset (NextMoveRelative).
static MeantMove MeantOf(const EngMove& m) {
  MeantMove meant;
  meant.kind = m.kind;
  meant.end[0] = m.x;
  meant.end[1] = m.y;
  meant.end[2] = m.z;
  if (IsArcKind(m.kind)) {
    meant.offset[0] = m.cx;
    meant.offset[1] = m.cy;
    meant.offset[2] = m.cz;
  }
  return meant;
}

std::string StripProgramEnd(std::string_view tail, bool* removed) {
  std::string out;
  out.reserve(tail.size());
  *removed = false;
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i];
    if ((c == 'M' || c == 'm') && i + 2 < tail.size() && tail[i + 1] == '3' && tail[i + 2] == '0' &&
        !(i + 3 < tail.size() && tail[i + 3] >= '0' && tail[i + 3] <= '9')) {
      *removed = true;
      i += 2;
      continue;
    }
    if (c != '\0') out += c;
  }
  return out;
}

void CArrayProgramGenerator::SetGrid(int countX, int countY, float spacingX, float spacingY) {
  m_countX = countX;
  m_countY = countY;
  m_spacingX = spacingX;
  m_spacingY = spacingY;
}

void CArrayProgramGenerator::ResetOutput() {
  m_buffer.clear();
  m_finished = false;
  m_writeFailed = false;
}

bool CArrayProgramGenerator::Generate(const ArrayRequest& request) {
  ResetOutput();
  m_outputName.clear();
  if (request.sourceName.empty()) {
    Tell(kMsgNoFile);
    return false;
  }
  const std::string folder = GetProcessFileDir();
  const std::string source = folder + request.sourceName;
  const size_t dot = request.sourceName.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : request.sourceName.substr(dot + 1);
  const int nx = CountOf(request.countX), ny = CountOf(request.countY);
  if (nx == 0 || ny == 0) {
    Tell(kMsgZeroMatrix);
    return false;
  }
  if (nx > kMaxCount || ny > kMaxCount || request.spacingX.size() > kMaxSpacingText ||
      request.spacingY.size() > kMaxSpacingText) {
    Tell(kMsgOutOfRange);
    return false;
  }
  float dx = 0, dy = 0;
  if (!SpacingOf(request.spacingX, &dx) || !SpacingOf(request.spacingY, &dy)) {
    Tell(kMsgNotNumber);
    return false;
  }
  // The last copy must still lie within travel: the shifts add up to
  // (count - 1) spacings.
  if (!(std::fabs(static_cast<double>(dx)) * (nx - 1) <= eng::kCoordinateLimit) ||
      !(std::fabs(static_cast<double>(dy)) * (ny - 1) <= eng::kCoordinateLimit)) {
    Tell(kMsgOutOfRange);
    return false;
  }
  SetGrid(nx, ny, dx, dy);
  const std::string stem = request.sourceName.substr(0, dot == std::string::npos ? request.sourceName.size() : dot);
  const std::string name = stem + "-" + std::to_string(nx) + "X" + std::to_string(ny) + ".nc";
  const std::string output = folder + name;
  // Held from the check to the end of the write: no paste, reception or
  // New File takes the name meanwhile.
  std::shared_ptr<void> hold;
  if (holdOutput && !(hold = holdOutput(output))) {
    Tell(kMsgExists);
    return false;
  }
  if (plat::FileExists(output)) {
    Tell(kMsgExists);
    return false;
  }

  const bool gcode = HasExtension(ext, {"nc", "iso", "fan", "cnc", "mmg"});
  const bool engFile = HasExtension(ext, {"eng"});
  const int variant = engFile ? EngVariantOfFile(source) : kEngUnknown;
  if (!gcode && variant == kEngUnknown) {
    // Array machining replicates G-code; other programs have no conversion.
    if (engFile && !plat::FileExists(source)) {
      Tell(kMsgReadFailed);
      return false;
    }
    Tell(kMsgNotSupported);
    return false;
  }
  try {
    m_buffer.reserve(kBufferSize);
  } catch (const std::bad_alloc&) {
    Tell(kMsgNoMemory);
    return false;
  }

  Progress(0);
  WriteResult written = kWritten;
  if (gcode) {
    written = WriteArrayProgram(source, output);
  } else {
    const std::string temp = plat::CreateTempFileBeside(folder + kTempName);
    if (temp.empty() || !OpenTemp(temp)) {
      if (!temp.empty()) plat::DeleteFile(temp);
      Progress(-1);
      Tell(kMsgWriteFailed);
      return false;
    }
    bool converted = false;
    switch (variant) {
      case kEng518: converted = ConvertEng518(source); break;
      case kEng519: converted = ConvertEng519(source); break;
      case kEng520: converted = ConvertEng520(source); break;
      default: converted = ConvertEng550(source); break;
    }
    CloseTemp();
    written = converted ? WriteArrayProgram(temp, output) : kSourceUnreadable;
    plat::DeleteFile(temp);
    if (!converted) {  // the converter has told why
      Progress(-1);
      m_buffer = std::vector<char>();
      return false;
    }
  }
  m_buffer = std::vector<char>();
  Progress(-1);
  if (written != kWritten) {
    Tell(written == kSourceUnreadable ? kMsgReadFailed
         : written == kNoSpace        ? kMsgNoSpace
         : written == kOutputExists   ? kMsgExists
                                      : kMsgWriteFailed);
    return false;
  }
  m_outputName = name;
  if (onFileAdded) onFileAdded(name);
  Tell(kMsgCreated, name);
  return true;
}

CArrayProgramGenerator::WriteResult CArrayProgramGenerator::WriteArrayProgram(const std::string& sourcePath,
                                                                              const std::string& outputPath) {
  plat::CFile in;
  if (!in.Open(sourcePath, plat::CFile::modeRead | plat::CFile::shareDenyNone)) return kSourceUnreadable;
  const int64_t size = in.GetLength();
  if (size < 0) return kSourceUnreadable;
  if (!FitsFreeSpace(outputPath, static_cast<uint64_t>(size))) return kNoSpace;
  plat::AtomicFileWriter out;
  if (!out.Open(outputPath)) return kOutputUnwritable;

  const uint64_t s = static_cast<uint64_t>(size);
  const uint64_t tailSize = s < kTailSize ? s : kTailSize;
  const uint64_t bodySize = s - tailSize;
  bool ok = true, readOk = true, removed = false;
  std::string tail(tailSize, '\0');
  if (in.Seek(static_cast<int64_t>(bodySize), plat::CFile::begin) < 0 ||
      in.Read(tail.data(), static_cast<uint32_t>(tailSize)) != tailSize)
    readOk = false;
  tail = StripProgramEnd(tail, &removed);

  std::vector<char> whole;
  if (readOk && bodySize <= kPieceSize) {
    whole.resize(bodySize);
    if (in.Seek(0, plat::CFile::begin) < 0 || in.Read(whole.data(), static_cast<uint32_t>(bodySize)) != bodySize)
      readOk = false;
  }
  std::vector<char> piece;
  const uint64_t total = static_cast<uint64_t>(m_countX) * static_cast<uint64_t>(m_countY) * s;
  uint64_t done = 0;
  auto put = [&](const void* data, size_t n) {
    if (ok && n > 0 && !out.Write(data, n)) ok = false;
  };
  for (int r = 0; r < m_countY && ok && readOk; ++r) {
    for (int c = 0; c < m_countX && ok && readOk; ++c) {
      std::string shift;
      if (c >= 1) {
        shift = "\r\nG992 ";
        AppendArrayWord(&shift, 'I', m_spacingX, 6);
        shift += "\r\n";
      } else if (r >= 1) {
        // Back to the first column (the sign of the spacing kept), one row on.
        shift = "\r\nG992";
        if (m_countX > 1) {
          shift += ' ';
          AppendArrayWord(&shift, 'I', -(static_cast<float>(m_countX - 1) * m_spacingX), 6);
        }
        shift += ' ';
        AppendArrayWord(&shift, 'J', m_spacingY, 6);
        shift += "\r\n";
      }
      put(shift.data(), shift.size());
      if (bodySize <= kPieceSize) {
        put(whole.data(), whole.size());
      } else {
        if (in.Seek(0, plat::CFile::begin) < 0) readOk = false;
        piece.resize(kPieceSize);
        for (uint64_t at = 0; at < bodySize && ok && readOk; at += kPieceSize) {
          const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kPieceSize, bodySize - at));
          if (in.Read(piece.data(), n) != n) readOk = false;
          put(piece.data(), n);
          done += n;
          Progress(static_cast<int>(50 + 50 * done / (total ? total : 1)));
        }
        done -= bodySize;
      }
      put(tail.data(), tail.size());
      done += s;
      Progress(static_cast<int>(50 + 50 * done / (total ? total : 1)));
    }
  }
  if (removed) put("\r\nM30", 5);
  in.Close();
  if (!ok || !readOk) {
    out.Discard();
    return readOk ? kOutputUnwritable : kSourceUnreadable;
  }
  // A program of that name written meanwhile (an import, a reception) stays.
  bool existed = false;
  if (!out.CommitNew(&existed)) return existed ? kOutputExists : kOutputUnwritable;
  return kWritten;
}

uint64_t CArrayProgramGenerator::ArraySize(uint64_t sourceSize) const {
  // Every copy, a shift line before each but the first (the longest one
  // with both words, each number at most 40 characters) and the final M30.
  const uint64_t copies = static_cast<uint64_t>(m_countX) * static_cast<uint64_t>(m_countY);
  constexpr uint64_t kLongestShift = 12 + 2 * 44;
  return copies * sourceSize + (copies - 1) * kLongestShift + 5;
}

bool CArrayProgramGenerator::FitsFreeSpace(const std::string& outputPath, uint64_t sourceSize) const {
  const size_t slash = outputPath.find_last_of('\\');
  const std::string folder = slash == std::string::npos ? outputPath : outputPath.substr(0, slash + 1);
  uint64_t freeBytes = 0;
  if (!plat::GetDiskFreeSpace(folder, &freeBytes)) return true;  // nothing known: the write will tell
  return ArraySize(sourceSize) <= freeBytes;
}

bool CArrayProgramGenerator::OpenTemp(const std::string& cePath) {
  m_temp.Close();
  return m_temp.Open(cePath, plat::CFile::modeCreate | plat::CFile::modeWrite);
}

bool CArrayProgramGenerator::WriteFailed() {
  if (!m_writeFailed) Tell(kMsgWriteFailed);
  m_writeFailed = true;
  return false;
}

bool CArrayProgramGenerator::SourceFailed(int error, int32_t line) {
  // Damaged data, and a line error of an Eng550 text, is named in the
  // status line too (with its line), as a load names it.
  if (error == kEngErrData || (error >= kEngErrToolRange && error <= kEngErrInteger))
    ReportProgramError(error, line);
  return ReadFailed();
}

bool CArrayProgramGenerator::ReadFailed() {
  Tell(kMsgReadFailed);
  return false;
}

bool CArrayProgramGenerator::FlushBuffer() {
  if (m_writeFailed) return false;
  if (!m_buffer.empty() && !m_temp.Write(m_buffer.data(), static_cast<uint32_t>(m_buffer.size())))
    return WriteFailed();
  m_buffer.clear();
  return true;
}

bool CArrayProgramGenerator::AppendOutput(std::string_view text) {
  if (m_writeFailed) return false;
  if (m_finished) return FlushBuffer();
  // A text longer than a converter line can be is refused whole, never cut.
  if (text.size() > kMaxTextSize) return WriteFailed();
  m_buffer.insert(m_buffer.end(), text.begin(), text.end());
  if (kBufferSize - m_buffer.size() <= kFlushMargin) return FlushBuffer();
  return true;
}

template <class Reader>
bool CArrayProgramGenerator::OpenEng(Reader& reader, const std::string& sourcePath, bool needBlocks) {
  // A protected program is read past its protection header, with the password.
  switch (OpenEngProgram(reader, sourcePath, m_password, needBlocks)) {
    case EngOpen::kOpen: return true;
    case EngOpen::kWrongPassword:
      ReportProgramError(kProgErrPassword, 0);
      Tell(kMsgLoadFailed);
      return false;
    default: return ReadFailed();
  }
}

template <class Reader, class Line>
bool CArrayProgramGenerator::ConvertEng51x(Reader& reader, const std::string& sourcePath, Line line) {
  if (!OpenEng(reader, sourcePath, true)) return false;
  const double size = static_cast<double>(reader.GetHandle().Size());
  while (!reader.IsFinished()) {
    if (reader.NeedsBlock()) {
      if (!reader.ReadBlock()) {
        const int error = reader.GetError();
        reader.Close();
        return SourceFailed(error);
      }
      Progress(static_cast<int>(50.0 * static_cast<double>(reader.GetHandle().GetPosition()) / size));
    }
    EngMove m;
    if (!line(m)) {
      reader.Close();
      return false;
    }
  }
  reader.Close();
  m_finished = true;
  return AppendOutput({});
}

bool CArrayProgramGenerator::WriteLine(ConvertedLines& check, std::string_view line, const MeantMove& meant,
                                       int32_t sourceLine) {
  if (!check.Check(line, meant)) return SourceFailed(kEngErrData, sourceLine);
  return AppendOutput(line) && AppendOutput("\r\n");
}

bool CArrayProgramGenerator::ConvertEng518(const std::string& sourcePath) {
  CEng518Reader reader;
  ConvertedLines check;
  std::string line;
  return ConvertEng51x(reader, sourcePath, [&](EngMove& m) {
    if (!reader.NextMove(&m) && reader.GetError() != kEngNoError) return SourceFailed(reader.GetError());
    const int motion = m.kind & 0xFF;
    if (motion != 0 && motion != 1) return true;
    if (!Writable({m.x, m.y, m.z})) return SourceFailed(kEngErrData);
    line = motion == 0 ? "G00" : "G01";
    AppendArrayWord(&line, 'X', m.x);
    AppendArrayWord(&line, 'Y', m.y);
    AppendArrayWord(&line, 'Z', m.z);
    return WriteLine(check, line, MeantOf(m));
  });
}

bool CArrayProgramGenerator::ConvertEng519(const std::string& sourcePath) {
  CEng519Reader reader;
  ConvertedLines check;
  std::string line;
  int32_t plane = kPlaneXY;  // the G-code reader starts in the XY plane
  return ConvertEng51x(reader, sourcePath, [&](EngMove& m) {
    if (!reader.NextMoveRelative(&m) && reader.GetError() != kEngNoError) return SourceFailed(reader.GetError());
    const int motion = m.kind & 0xFF;
    if (motion < 0 || motion > 3) return true;
    if (!Writable({m.x, m.y, m.z}, {m.cx, m.cy, m.cz})) return SourceFailed(kEngErrData);
    if (motion >= 2 && (m.kind >> 8) != plane) {
      // An arc of another plane is read in that plane only after its word.
      plane = m.kind >> 8;
      const std::string_view word = plane == kPlaneZX ? "G18" : plane == kPlaneYZ ? "G19" : "G17";
      if (!WriteLine(check, word, MeantMove{})) return false;
    }
    line = 'G';
    line += static_cast<char>('0' + motion);
    AppendArrayWord(&line, 'X', m.x);
    AppendArrayWord(&line, 'Y', m.y);
    AppendArrayWord(&line, 'Z', m.z);
    if (motion >= 2) {
      AppendArrayWord(&line, 'I', m.cx);
      AppendArrayWord(&line, 'J', m.cy);
      AppendArrayWord(&line, 'K', m.cz);
    }
    return WriteLine(check, line, MeantOf(m));
  });
}

bool CArrayProgramGenerator::ConvertEng520(const std::string& sourcePath) {
  CEng520Reader reader;
  if (!OpenEng(reader, sourcePath, true)) return false;
  float from[3];
  reader.GetPosition(from);
  const double origin[3] = {from[0], from[1], from[2]};
  // Each record's text, and before a block that does not go on from where
  // the tool stands the moves that take it there.
  struct Converter {
    CArrayProgramGenerator& gen;
    CEng520Reader& reader;
    ConvertedLines check;
    double size;
    std::string text;

    void BlockAhead() {}
    bool BlockRead(const Eng520BlockStart& block) {
      if (block.length == 0) return true;
      const float* start = block.start;
      const float* at = block.at;
      // Lift, traverse and plunge to the block's start, each a line.
      bool written = true;
      // (The traverse names X and Y, the others Z alone.)
      auto transition = [&](int32_t kind, double x, double y, double z, bool traverse) {
        MeantMove meant;
        meant.kind = kind;
        meant.end[0] = x;
        meant.end[1] = y;
        meant.end[2] = z;
        text = kind == kMoveRapid ? "G00" : "G01";
        if (traverse) {
          AppendArrayWord(&text, 'X', x);
          AppendArrayWord(&text, 'Y', y);
        } else {
          AppendArrayWord(&text, 'Z', z);
        }
        written = written && gen.WriteLine(check, text, meant);
      };
      if (block.apartXY) {
        transition(kMoveRapid, at[0], at[1], eng::kSafeHeight, false);
        transition(kMoveRapid, start[0], start[1], eng::kSafeHeight, true);
      }
      if (block.apartXY || block.apartZ) transition(kMoveLine, start[0], start[1], start[2], false);
      if (!written) return false;
      if (block.apartXY || block.apartZ) reader.SetPosition(start);
      return true;
    }
    bool Record() {
      int32_t kind = 0;
      reader.WriteGCode(&kind, &text);
      // The record's text: a plane word (a line of its own) before an arc
      // of another plane, then the move.
      MeantMove meant;
      meant.kind = kind;
      float end[3], offset[3];
      reader.GetPosition(end);
      reader.GetArcOffsets(offset);
      for (int i = 0; i < 3; ++i) {
        meant.end[i] = end[i];
        meant.offset[i] = offset[i];
      }
      std::string_view rest = text;
      while (!rest.empty()) {
        const size_t cut = rest.find("\r\n");
        const std::string_view line = rest.substr(0, cut);
        rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 2);
        if (!gen.WriteLine(check, line, rest.empty() ? meant : MeantMove{})) return false;
      }
      return true;
    }
    void BlockEnd(int64_t bytesRead) {
      gen.Progress(static_cast<int>(50.0 * static_cast<double>(bytesRead) / size));
    }
  } converter{*this, reader, ConvertedLines(origin), static_cast<double>(reader.GetHandle().Size()), {}};
  switch (WalkEng520Blocks(reader, Eng520Records::kText, converter)) {
    case Eng520WalkEnd::kDone: break;
    case Eng520WalkEnd::kReadFailed: {
      const int error = reader.GetError();
      reader.Close();
      return SourceFailed(error);
    }
    case Eng520WalkEnd::kBadCoordinate: reader.Close(); return SourceFailed(kEngErrData);
    case Eng520WalkEnd::kStopped: reader.Close(); return false;
  }
  reader.Close();
  m_finished = true;
  return AppendOutput({});
}

bool CArrayProgramGenerator::ConvertEng550(const std::string& sourcePath) {
  CEng550Reader reader;
  if (!OpenEng(reader, sourcePath, false)) return false;
  // Each line is written as the reader reads it (the swap after points
  // undone, a line longer than the reader takes split where it splits it,
  // every line ended by CR LF), and only once both readers read it alike.
  ConvertedLines check;
  std::string line;
  int32_t lines = 0;
  bool blockEnded = true;
  for (;;) {
    if (blockEnded || reader.GetLinePosition() >= reader.GetTextSize()) {
      blockEnded = false;
      if (!reader.ReadBlock()) {
        const int error = reader.GetError();
        reader.Close();
        if (error != kEngNoError) return SourceFailed(error);
        break;
      }
      Progress(static_cast<int>(50.0 * reader.ScanProgress()));
      continue;
    }
    if (!reader.IsBlockDecoded() && reader.NeedsMore() && !reader.ResumeDecode()) {
      reader.Close();
      return SourceFailed(reader.GetError());
    }
    const size_t before = reader.GetLinePosition();
    if (!reader.NextLine(&line, true)) {
      const int error = reader.GetError();
      if (error != kEngNoError) {
        reader.Close();
        return SourceFailed(error, lines + 1);
      }
      blockEnded = reader.GetLinePosition() == before;  // the text ended short of its size
      continue;
    }
    ++lines;
    if (lines % 200 == 0) Progress(static_cast<int>(50.0 * reader.ScanProgress()));
    const double* from = check.MeantEnd();
    const double end[3] = {reader.GetX(), reader.GetY(), reader.GetZ()};
    const double centre[3] = {reader.GetCentreX(), reader.GetCentreY(), reader.GetCentreZ()};
    const bool arc = IsArcKind(reader.GetKind());
    bool moved = false;
    MeantMove meant;
    for (int i = 0; i < 3; ++i) {
      meant.end[i] = end[i];
      if (arc) meant.offset[i] = centre[i] - from[i];
      moved = moved || end[i] != from[i] || meant.offset[i] != 0;
    }
    // A line that names no move is one for the G-code reader too; before
    // the first motion word a coordinate is read but never moved to.
    meant.kind = moved ? reader.GetKind() : kMoveNone;
    if (moved && meant.kind == kMoveNone) {
      reader.Close();
      return SourceFailed(kEngErrData, lines);
    }
    if (!WriteLine(check, line, meant, lines)) {
      reader.Close();
      return false;
    }
  }
  Progress(static_cast<int>(50.0 * reader.ScanProgress()));
  m_finished = true;
  return AppendOutput({});
}
