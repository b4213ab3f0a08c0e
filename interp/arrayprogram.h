#pragma once
// The array program generator: one part program repeated on a grid of n_x
// copies along X (spaced d_x) in n_y rows along Y (spaced d_y), each copy
// shifted from the one before by a G992 block. ENG programs are converted to
// G-code text first (into a hidden temporary file beside "临时.nc" in the
// program folder, which a crash leaves for the start-up clean-up; a file
// of the operator's under that name is never touched), G-code programs are
// used as they are. The array program is written whole under a temporary
// name and takes its own name only when complete, never over an existing
// file. The array dialog hands in its texts and shows the progress;
// everything else happens here, without a window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interp/engformat.h"
#include "platform/system/cfile.h"

class ConvertedLines;
struct MeantMove;

// The dialog's texts.
struct ArrayRequest {
  std::string sourceName;  // edit 1250: the chosen program in the program folder
  std::string countX;      // edit 1241: copies along X (n_x)
  std::string countY;      // edit 1243: rows along Y (n_y)
  std::string spacingX;    // edit 1245: X distance d_x in mm
  std::string spacingY;    // edit 1247: Y distance d_y in mm
};

class CArrayProgramGenerator {
 public:
  static constexpr size_t kBufferSize = 4194304;  // converter output buffer
  static constexpr size_t kFlushMargin = 500;     // written out when this little is free
  static constexpr size_t kTailSize = 400;        // end of the source searched for M30
  static constexpr size_t kPieceSize = 1048576;   // source read in pieces beyond this size
  static constexpr size_t kMaxTextSize = 500;     // longest converter text taken by AppendOutput
  static constexpr size_t kMaxSpacingText = 11;   // longest spacing text taken
  static constexpr int kMaxCount = 1000;          // most copies along X, and most rows along Y
  static constexpr const char* kTempName = "临时.nc";

  enum WriteResult { kWritten, kSourceUnreadable, kOutputUnwritable, kNoSpace, kOutputExists };

  CArrayProgramGenerator() = default;
  virtual ~CArrayProgramGenerator() = default;
  CArrayProgramGenerator(const CArrayProgramGenerator&) = delete;
  CArrayProgramGenerator& operator=(const CArrayProgramGenerator&) = delete;

  // The file-protection password, for protected ENG sources.
  void SetPassword(const EngPassword& password) { m_password = password; }
  // Progress 0..100 (the dialog's bar; shown during a generation, -1 hides it).
  std::function<void(int)> onProgress;
  // A program written to the program folder (the file page adds its name).
  std::function<void(const std::string& name)> onFileAdded;
  // Holds the output's path against the program's other writes, loads and
  // edits until the returned hold is dropped; an empty hold: another holds
  // it (the output is not made). Without it nothing is held.
  std::function<std::shared_ptr<void>(const std::string& cePath)> holdOutput;

  // The generate command. True when the array program was written; every
  // refusal and failure is told in a message box. Counts above kMaxCount,
  // spacing texts longer than kMaxSpacingText and a grid whose last copy
  // would lie beyond travel are refused.
  bool Generate(const ArrayRequest& request);
  const std::string& OutputName() const { return m_outputName; }

  // The array program of a G-code source for the current counts and
  // spacings. Nothing is written when the program would not fit the free
  // space of the output's storage (kNoSpace). The output appears whole or
  // not at all, and never in the place of an existing file (kOutputExists).
  WriteResult WriteArrayProgram(const std::string& sourcePath, const std::string& outputPath);
  void SetGrid(int countX, int countY, float spacingX, float spacingY);

  // Converters of the ENG variants into the temporary file (open); false
  // when the source cannot be read, holds a coordinate that is not a number
  // within travel, or the text cannot be written (told).
  bool ConvertEng518(const std::string& sourcePath);
  bool ConvertEng519(const std::string& sourcePath);
  bool ConvertEng520(const std::string& sourcePath);
  bool ConvertEng550(const std::string& sourcePath);

  // Buffered writing of converted text into the temporary file. With the
  // finished flag set, writes what the buffer holds. A text longer than
  // kMaxTextSize is refused whole, as a failed write. False once a write
  // has failed (told once); the buffer never holds more than its size.
  bool AppendOutput(std::string_view text);
  void SetFinished(bool finished) { m_finished = finished; }
  bool OpenTemp(const std::string& cePath);
  void CloseTemp() { m_temp.Close(); }

 private:
  void ResetOutput();
  // Bytes of the array program of a source of this size (an upper bound).
  uint64_t ArraySize(uint64_t sourceSize) const;
  bool FitsFreeSpace(const std::string& outputPath, uint64_t sourceSize) const;
  bool FlushBuffer();
  bool WriteFailed();
  bool ReadFailed();
  // Told with the line of the source where there is one (0: none).
  bool SourceFailed(int engError, int32_t line = 0);
  // A converted line (without its line end) that the G-code reader reads as
  // the source meant (ConvertedLines), appended with CR LF; otherwise the
  // source is refused as damaged at sourceLine.
  bool WriteLine(ConvertedLines& check, std::string_view line, const MeantMove& meant, int32_t sourceLine = 0);
  void Progress(int value) {
    if (onProgress) onProgress(value);
  }
  template <class Reader>
  bool OpenEng(Reader& reader, const std::string& sourcePath, bool needBlocks);
  template <class Reader, class Line>
  bool ConvertEng51x(Reader& reader, const std::string& sourcePath, Line line);

  EngPassword m_password{};
  int m_countX = 1, m_countY = 1;
  float m_spacingX = 0, m_spacingY = 0;
  std::vector<char> m_buffer;  // the filled part of the output buffer
  bool m_finished = false;
  bool m_writeFailed = false;
  plat::CFile m_temp;
  std::string m_outputName;
};

// The M30 words removed from the end of a source: "M30" in either case not
// followed by a further digit (M300..M309 are other codes); 0 bytes are
// dropped too. Returns the cleaned text; removed tells whether an M30 went.
std::string StripProgramEnd(std::string_view tail, bool* removed);
