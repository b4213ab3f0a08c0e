#pragma once
// Reader of PLT programs: plotter statements separated by ';' in plotter
// units (40.196 a millimetre). Each statement that parses gives one move to
// an absolute X, Y, Z in millimetres, cutting with the pen down or moving
// with it up. Statements IN, SP, PA, PR, PU and PD in either case; the
// number after PU or PD is the tool height Z, coordinates come only from PA
// and PR (X) and a number after ',' (Y).
//
// Open, Init, then ParseStatement until the end-of-file flag comes, then
// Close. The reader shows no message itself: after each statement its error
// number (100 none) and the statement it concerns are there for the caller
// to report.

#include <cstdint>
#include <string_view>

#include "interp/readersizes.h"
#include "platform/system/cfile.h"

struct HpglMove {
  int32_t kind = 0;           // 1 cut with the pen down, 0 move with the pen up or pen change
  float x = 0, y = 0, z = 0;  // mm
  int32_t pen = -1;
  int32_t statement = 0;  // counting from 1
};

class CHpglParser {
 public:
  static constexpr int kReadBufferSize = ReaderSize(10244, 29);
  static constexpr int kStatementSize = 100;  // the ';' included
  static constexpr int kMaxNumberLength = 49;
  static constexpr float kUnitsPerMm = 40.196f;
  static constexpr float kPenUpHeight = 400.0f;    // plotter units
  static constexpr float kPenDownHeight = -40.0f;  // plotter units

  CHpglParser();
  virtual ~CHpglParser();
  CHpglParser(const CHpglParser&) = delete;
  CHpglParser& operator=(const CHpglParser&) = delete;

  // Opens a program (CE path); no message on failure.
  bool Open(std::string_view cePath);
  // Start of a program: no pen, X = Y = 0, Z at the pen-up height, pen up,
  // absolute coordinates, empty buffer.
  void Init();
  // Reads the next statement up to and including its ';'. At the end of the
  // file a ';' completes what was read and the end-of-file flag is set. A
  // statement longer than the text holds keeps its first bytes and its ';'
  // and is refused by ParseStatement. False after a read failure (the file
  // is closed, error 302).
  bool ReadStatement();
  // Reads and parses the next statement into the move. False at the end of
  // the file, for a statement shorter than 3 bytes, after a read failure
  // and for a statement with a bad or missing number; of these, a PA or PR
  // without a usable number, a malformed number and an over-long statement
  // clear the number-valid flag and count the statement. A malformed
  // number ("1-2", "1.2.3", "nan", "inf", an exponent as in "1e30", more
  // than 49 characters) also undoes what the statement set before it. A
  // character no statement takes is passed over (error 253 is noted, the
  // statement still parses); line ends and blanks between statements are
  // passed silently.
  bool ParseStatement(HpglMove* move);
  bool Close();  // true when a file was open

  int EndOfFile() const { return m_endOfFile; }
  int NumberValid() const { return m_numberValid; }
  int StatementLength() const { return m_length; }
  std::string_view Statement() const { return {m_text, static_cast<size_t>(m_length)}; }
  int StatementCount() const { return m_count; }
  int PenNumber() const { return m_pen; }
  const HpglMove& LastMove() const { return m_move; }
  // Error of the last statement, 100 none, and the statement number it
  // concerns (the number the statement has or would have had).
  int LastError() const { return m_error; }
  int ErrorStatement() const { return m_errorStatement; }

 private:
  enum class Number { kNone, kOk, kBad };
  Number ScanNumber(double* value);
  bool Refuse(int error);
  bool RefuseGarbled();
  void Note(int error);

  plat::CFile m_file;
  int m_count = 0;
  char m_buffer[kReadBufferSize] = {};
  int m_readPos = 0;
  int m_readEnd = 0;
  char m_text[kStatementSize] = {};
  int m_length = 0;
  bool m_tooLong = false;
  int m_pos = 0;
  int m_numberValid = 1;
  int m_penCommand = 0;
  bool m_penUp = true;
  int m_endOfFile = 0;
  bool m_absolute = true;
  float m_x = 0, m_y = 0, m_z = kPenUpHeight;
  int32_t m_pen = -1;
  HpglMove m_move;
  // The state as the statement under way found it.
  struct Held {
    float x, y, z;
    bool absolute, penUp;
    int32_t pen;
  } m_held{};
  int m_error = 100;
  int m_errorStatement = 0;
};
