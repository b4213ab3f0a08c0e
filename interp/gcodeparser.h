#pragma once
// The reader of text part programs (G-code in the ANSI code page): reading
// the file line by line through a large buffer, the block lexer with its
// word-order, group and combination checks, and the interpretation of a block
// into one motion segment with the modal state of the program.
//
// A pass is Reset, Open, then ReadLine (and, to interpret, ParseBlock and
// ApplyBlock) per line until the end-of-file flag comes, then Close. Errors
// are reported with ReportProgramError and the line number the caller set;
// lexing and interpretation errors only while the syntax check is on (error
// 116 always), file errors always. The last error number is also kept.

#include <cstdint>
#include <memory>
#include <string_view>

#include "interp/readersizes.h"
#include "platform/system/cfile.h"

// The machine parameters the G-code reader uses. Program loading fills it
// from the parameter store.
struct GCodeReaderSettings {
  // Parameter 12016 "Check syntax during simulation": report lexing and
  // interpretation errors (error 116 is reported whatever this says).
  bool checkSyntax = false;
  // Parameter 15001 "Arc IJK Step Limit Effective Or Not": arc I, J, K are
  // offsets from the arc start (true) or absolute centre coordinates (false).
  bool arcIjkIncremental = true;
};

inline constexpr int32_t kNoOffsetNumber = 10000;  // D / H absent or off
inline constexpr int kMaxGWords = 11;

// The words of one block. X, Y, Z, I, J, K and R are millimetres (inch
// programs scaled); F, P, Q and S as written.
struct GCodeBlock {
  int32_t n = 0;
  int32_t gCount = 0;
  bool hasG = false, hasX = false, hasY = false, hasZ = false, hasI = false, hasJ = false, hasK = false,
       hasR = false, hasP = false, hasD = false, hasH = false, hasQ = false, hasF = false, hasT = false,
       hasS = false, hasM = false, hasL = false;
  int32_t g[kMaxGWords] = {};  // slots beyond gCount are not read
  float x = 0, y = 0, z = 0, i = 0, j = 0, k = 0, r = 0, p = 0;
  int32_t d = kNoOffsetNumber, h = kNoOffsetNumber;
  float q = 0, f = 0, s = 0;
  int32_t t = -1;
  int32_t m = 0;
  int32_t l = 0;
  int32_t lineStamp = -1;
};

// Motion kinds of a segment; the low byte is the motion code, the high byte
// of an arc its plane (0x17 XY, 0x18 ZX, 0x19 YZ).
enum GCodeMoveKind : int32_t {
  kGCodeNoMove = -1,
  kGCodeRapid = 0,
  kGCodeLine = 1,
  kGCodeDwell = 4,
  kGCodeHome = 28,
  kGCodeFromHome = 29,
  kGCodeArcCwXY = 0x1702,
  kGCodeArcCcwXY = 0x1703,
  kGCodeArcCwZX = 0x1802,
  kGCodeArcCcwZX = 0x1803,
  kGCodeArcCwYZ = 0x1902,
  kGCodeArcCcwYZ = 0x1903,
  kGCodeDrill = 0x51,
  kGCodeDrillDwell = 0x52,
  kGCodeDrillPeck = 0x53,
};

// The motion of one block in absolute millimetres after the active mirror,
// rotation or scaling.
struct GCodeSegment {
  int32_t kind = kGCodeNoMove;
  float endX = 0, endY = 0, endZ = 0;
  float centreX = 0, centreY = 0, centreZ = 0;
  float r = 0;  // R word; the R level of a drilling cycle
  float p = 0;  // dwell (G4, G82)
  int32_t d = kNoOffsetNumber;
  int32_t h = kNoOffsetNumber;
  int32_t l = 0;
  float q = 0;
  float f = 0;
  int32_t t = -1;
  float s = 0;
  int32_t m = 0;
  int32_t lineStamp = -1;
};

// Plane state values (the arc kinds' high bytes, except ZX).
inline constexpr int kGCodePlaneXY = 23, kGCodePlaneZX = 18, kGCodePlaneYZ = 25;

// The modal state the interpretation keeps from block to block.
struct GCodeModalState {
  bool absolute = true;
  int plane = kGCodePlaneXY;
  bool inch = false;
  int radiusComp = -1;  // -1 off (G40), 0 G41, 1 G42
  int lengthComp = -1;  // -1 off (G49), 0 G43, 1 G44
  int32_t d = kNoOffsetNumber, h = kNoOffsetNumber;
  float f = 0, s = 0;
  int32_t t = -1;
  int motion = -1;            // G number of the last motion or drilling cycle, -1 none yet
  float pos[3] = {};          // programmed position (program coordinates)
  float transformed[3] = {};  // last end point produced under a transform
  bool mirrorOn = false;
  int mirrorAxes = -1;  // which plane axes flip (see SetupMirror)
  float mirrorAt[3] = {};
  bool scalingOn = false;
  float scale = 1, scaleCentre[3] = {};
  bool rotationOn = false;
  int rotationDegrees = 0;
  float rotationCentre[3] = {};
  float rotationSin = 0, rotationCos = 1;
  double g28[3] = {};
  bool cannedCycle = false;
  bool g53 = false;
  float g92[3] = {};
};

class CGCodeParser {
 public:
  static constexpr int kLineBufferSize = 300;
  // What one read takes from the file. A chunk that stays in the core's
  // own cache while it is scanned: a larger one is evicted by the kernel's
  // copy before the scan reaches it, which makes a long program's pass
  // slower, not faster.
  static constexpr int kReadChunkSize = ReaderSize(65536, 61);
  // Bytes behind a read chunk that the line splitter may load (and ignore).
  static constexpr int kReadPadding = 32;
  static constexpr int kMaxNumberLength = 25;

  CGCodeParser();
  virtual ~CGCodeParser();
  CGCodeParser(const CGCodeParser&) = delete;
  CGCodeParser& operator=(const CGCodeParser&) = delete;

  void SetSettings(const GCodeReaderSettings& settings) { m_settings = settings; }
  const GCodeReaderSettings& Settings() const { return m_settings; }

  // Prepares a pass: modal state to its start, tool numbering as written,
  // line number -1, an empty read buffer (error 303 when it cannot be had).
  void Reset();
  // Opens a program (CE path). 1 when open; 0 after error 301, or without a
  // message for an empty file or one whose size cannot be read.
  int Open(std::string_view cePath);
  // Reads the next line into `line` with spaces left out: `length` bytes,
  // ending in its line feed; `skipped` counts the spaces and any bytes a line
  // too long for the buffer lost, so length + skipped is what the line used
  // of the file. A line cut short carries a 0 byte where the cut is, which
  // the lexer reports as an unrecognised character. The last line of a pass
  // ends in CR LF added here and comes with the end-of-file flag (a file that
  // ends with a line feed yields one more line holding only CR LF). 0 after
  // a read failure (error 302, file closed).
  int ReadLine(char (&line)[kLineBufferSize], int* length, int* skipped, int* endOfFile);
  // What has been read from the file and not yet handed on: `length` bytes
  // from `text`, of which (past them, into the buffer's padding) `readable`
  // may be loaded. For a caller that takes whole lines where they lie; it
  // moves past them with Skip, and ReadLine goes on from there. Valid until
  // the next read.
  struct ReadAhead {
    const char* text = nullptr;
    int length = 0;
    int readable = 0;
  };
  ReadAhead Ahead() const;
  void Skip(int bytes);
  // Closes the file and frees the read buffer.
  void Close();

  // Lexes one line into the block. True when every word scanned and the
  // block passed its checks; a failed block keeps what was filled.
  bool ParseBlock(const char* line, int length, GCodeBlock* block);
  // The block ParseBlock failed last holds a garbled number: one the
  // scanner could not read (a sign without digits or inside them, "nan",
  // "inf", a lone point, more than 25 characters, out of range: 117, 118)
  // or an "E" or a second point straight after a number's digits (115).
  // Such a block means no move at all and is skipped whole; ParseBlock has
  // left the parser's own state (G992 sums, last R, tool numbering) as it
  // was. A word without any number is no garbled number.
  bool Garbled() const { return m_garbled; }
  // True when a G code's modal group was already used in this block; else
  // latches the group.
  bool CheckGGroup(int g);
  bool ValidateBlock(const GCodeBlock& block);

  // Interprets a parsed block (also a failed one) into the segment and the
  // modal state. The block's X, Y, Z become the move's target.
  void ApplyBlock(GCodeBlock* block, GCodeSegment* segment);

  // The caller's line number, carried by every error report.
  void SetLineNumber(int line) { m_lineNumber = line; }
  int LineNumber() const { return m_lineNumber; }
  int EndOfFile() const { return m_endOfFile; }
  int64_t FileSize() const { return m_fileSize; }
  int ProgramNumber() const { return m_programNumber; }
  // Number of the last error raised (reported or not); 100 none.
  int LastError() const { return m_lastError; }
  void ClearLastError() { m_lastError = 100; }
  // Sums of the I, J, K words of G992 blocks: the shift of the motion that
  // follows. Kept over Reset for the object's life.
  const float* G992Sums() const { return m_g992; }
  float LastR() const { return m_lastR; }
  const GCodeModalState& State() const { return m_state; }

  // The parser's own records and line buffer, for the usual calling chain.
  GCodeBlock* Block() { return &m_block; }
  GCodeSegment* Segment() { return &m_segment; }
  char (&LineBuffer())[kLineBufferSize] { return m_line; }

 private:
  void InitState();
  // Appends the bytes of the current line from *from (up to `end`) to the
  // line, spaces left out and cut as ReadLine says; true when its line feed
  // came. *from moves past what was taken.
  static bool TakeLinePiece(const char** from, const char* end, char (&line)[kLineBufferSize], int* length,
                            int* skipped);
  bool LexBlock(const char* line, int length, GCodeBlock* block);
  bool Fail(int error);
  bool FailGarbled(int error);
  bool ScanDecimal(double* value);
  bool ScanInteger(int32_t* value);
  void Target(GCodeBlock* block, double target[3]) const;
  bool ArcCentreFromRadius(const GCodeBlock& block, int g, const double target[3], double centre[3]) const;
  void SetupMirror(const GCodeBlock& block);
  void MirrorPoint(const double in[3], double out[3]) const;
  void SetupRotation(const GCodeBlock& block);
  void RotatePoint(const double in[3], double out[3]) const;
  void SetupScaling(const GCodeBlock& block);
  void ScalePoint(const double in[3], double out[3]) const;
  bool Transform(const double in[3], double out[3]) const;

  GCodeReaderSettings m_settings;
  bool m_gSupported[100] = {};
  bool m_mSupported[100] = {};
  GCodeModalState m_state;
  uint16_t m_groupLatches = 0;
  bool m_toolsAsWritten = true;
  int64_t m_fileSize = 0;
  int m_lineNumber = -1;
  int m_programNumber = 0;
  int m_endOfFile = 0;
  std::unique_ptr<char[]> m_readBuffer;
  int m_readPos = 0;
  int m_readEnd = 0;
  plat::CFile m_file;
  char m_line[kLineBufferSize] = {};
  GCodeBlock m_block;
  GCodeSegment m_segment;
  // The line under the lexer.
  const char* m_text = nullptr;
  int m_textLength = 0;
  int m_pos = 0;
  int32_t m_offsetNumberLimit = 15;
  float m_g992[3] = {};
  float m_lastR = 0;
  int m_lastError = 100;
  bool m_garbled = false;
  int m_numberEnd = -1;  // just after the last number read in the line
};
