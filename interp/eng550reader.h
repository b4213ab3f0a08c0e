#pragma once
// Reader of the "Eng550" programs: G-code text stored in blocks, each
// compressed with LZMA and enciphered with AES; part of the header is
// enciphered too. A block is deciphered, checked and decompressed in slices,
// so that a consumer reading lines never waits for a whole block; lines are
// handed on one at a time and, for the simulation, parsed into moves.
//
// Use: ResetState and Open, CheckProtection, ReadHeader; then per line: when
// GetLinePosition() has reached GetTextSize(), ReadBlock (false with
// GetError() == kEngNoError: the program has ended; any other error: the
// file is damaged); otherwise ResumeDecode when the block is not decoded
// yet and NeedsMore(); then NextLine. Close at the end.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <lzma.h>

#include "interp/engaes.h"
#include "interp/engformat.h"
#include "interp/engheader.h"

class CEng550Reader : public CEngFileReader {
 public:
  static constexpr int kToolLimit = 15;
  static constexpr size_t kLineMax = 100;
  static constexpr size_t kMaxToolWords = 10;

  CEng550Reader();
  virtual ~CEng550Reader();
  CEng550Reader(const CEng550Reader&) = delete;
  CEng550Reader& operator=(const CEng550Reader&) = delete;

  void ResetState();
  bool ReadHeader();
  bool GetToolInfo(int index, EngToolInfo* out) const;
  int GetToolNumber(int index) const;
  int GetToolCount() const { return static_cast<int>(m_tools.size()); }

  bool IsFinished() const { return m_blockCount == 0; }
  uint32_t GetBlockCount() const { return m_blockCount; }
  bool ReadBlock();
  // Continues decompressing the block; false when its data are damaged.
  bool ResumeDecode();
  // The next text line (at most 100 characters, without its line end) with
  // the swap after points undone; with parse set, also parsed into a move.
  // False at the end of the block's text, on damaged data or on a line
  // error (GetError() says which).
  bool NextLine(std::string* line, bool parse);
  // Undoes the swap after points over the whole text of the block (which
  // must be decoded completely).
  void SwapAfterPoint();
  float ScanProgress() const;

  size_t GetLinePosition() const { return m_linePos; }
  uint32_t GetTextSize() const { return m_textSize; }
  bool IsBlockDecoded() const { return m_blockDecoded; }
  bool NeedsMore() const { return m_needMore; }
  // The block's text decoded so far.
  std::string_view GetText() const { return {reinterpret_cast<const char*>(m_text.data()), m_decoded}; }

  // The parsed move of the last line.
  int32_t GetKind() const { return m_kind; }
  int GetMotion() const { return m_motion; }
  double GetX() const { return m_x; }
  double GetY() const { return m_y; }
  double GetZ() const { return m_z; }
  // The axes the last line named in a word: bit 0 X, 1 Y, 2 Z.
  unsigned GetNamedAxes() const { return m_named; }
  double GetCentreX() const { return m_cx; }
  double GetCentreY() const { return m_cy; }
  double GetCentreZ() const { return m_cz; }
  double GetF() const { return m_f; }
  int GetM() const { return m_m; }
  int GetS() const { return m_s; }
  int GetT() const { return m_t; }

  // What the decoder's line scan found: motion (0..3), plane (kPlaneXY,
  // kPlaneZX, kPlaneYZ), the last T value and the first ten (T value, text
  // line) pairs.
  int GetScanMotion() const { return m_scanMotion; }
  int32_t GetScanPlane() const { return m_scanPlane; }
  int GetLastT() const { return m_lastT; }
  const std::vector<std::pair<int32_t, int32_t>>& GetToolWords() const { return m_toolWords; }

  bool Close();

 private:
  struct Tool {
    int16_t number = 0;
    int16_t second = 0;
    EngToolInfo info;
  };

  bool DecipherHeader(uint8_t* sealed);
  bool DecipherBlock(const uint8_t* head, uint32_t text);
  bool DecodeSlice(size_t limit);
  void EndDecoder();
  void ScanTextLine(const uint8_t* line, size_t size);
  bool ParseLine(const char* line, size_t size);

  CAesDecoder m_aes;
  std::vector<Tool> m_tools;
  uint32_t m_blockCount = 0;
  uint8_t m_swapFirst = 0, m_swapSecond = 0;

  // current block
  uint32_t m_storedSize = 0;
  uint32_t m_textSize = 0;
  std::vector<uint8_t> m_stored;
  std::vector<uint8_t> m_text;
  size_t m_decoded = 0;
  size_t m_streamPos = 0;  // bytes of the LZMA stream consumed
  uint64_t m_bytesRead = 0;
  bool m_blockDecoded = true;
  bool m_needMore = true;
  bool m_damaged = false;
  size_t m_linePos = 0;
  size_t m_scanFrom = 0;  // start of the text line the scan has not finished
  uint8_t m_props = eng::kLzmaPropsInitial;
  lzma_stream m_lzma = LZMA_STREAM_INIT;
  bool m_lzmaActive = false;

  // decoder's line scan
  int m_scanMotion = 0;
  int32_t m_scanPlane = kPlaneXY;
  int m_lastT = 0;
  int32_t m_textLines = 0;
  std::vector<std::pair<int32_t, int32_t>> m_toolWords;

  // line parser
  int m_motion = -1;
  int32_t m_plane = kPlaneXY;
  bool m_absolute = true;
  bool m_toolNumbering = false;
  double m_x = 0, m_y = 0, m_z = 0;
  unsigned m_named = 0;
  double m_cx = 0, m_cy = 0, m_cz = 0;
  double m_f = 0;
  int m_m = 0, m_s = 0, m_t = 0;
  int32_t m_kind = kMoveNone;
};
