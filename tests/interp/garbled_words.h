#pragma once
// Text program lines whose numbers are garbled, and numbers written in
// every valid form, for the G-code and plotter readers' tests, the
// simulation's, the simulated machine's and the readers' fuzz seeds alike.

namespace garbled {

// A G-code line, taken after "G1X10Y10" (feed 600): were any of it
// applied, it would move, switch to relative coordinates or change the
// feed; the error the lexer raises for it.
struct GCodeCase {
  const char* line;
  int error;
};

inline constexpr GCodeCase kGCode[] = {
    {"G91G0X1e30Y7F50", 115},
    {"G91G0X1E3Y7", 115},
    {"g91g0x1e30y7f50", 115},
    {"G91G0X1.2.3Y7", 115},
    {"G91G0X5Y7F1e3", 115},
    {"G91G1X5Y7M3e1", 115},
    {"G91G0X5.Y7.e2", 115},
    {"G91G0XnanY7", 117},
    {"G91G0XNaNY7", 117},
    {"G91G0XinfY7", 117},
    {"G91G0X-infY7", 117},
    {"G91G0X1-2Y7", 117},
    {"G91G0X-Y7", 117},
    {"G91G0X.Y7", 117},
    {"G91G0X12345678901234567890123456Y7", 117},  // 26 characters
    {"G91G2X1000Y0InanJ0", 117},
    {"G91G2X1000Y0IinfJ0", 117},
    {"G91G2X0Y0I1e30J0", 115},
    {"G91G0X5Y7T1.5", 118},
    {"N1.5G91G0X5Y7", 118},
    {"G91.0G0X5Y7", 118},
    {"G91G0X5Y7T99999999999", 118},
};

// A valid number as the line gives it, taken after "G1X10Y10": where the
// tool goes. A ";" or a tab is an error of its own but no garbled number:
// without the syntax check the block still moves, with it the simulation
// and the run stop there.
struct ValidCase {
  const char* line;
  double x, y;
  bool passesTheCheck;
};

inline constexpr ValidCase kValid[] = {
    {"G1X1.", 1, 10, true},
    {"G1X.5", 0.5, 10, true},
    {"G1X-.5", -0.5, 10, true},
    {"G1X+1", 1, 10, true},
    {"G1X-0", 0, 10, true},
    {"G1X0001.5000", 1.5, 10, true},
    {"G1X1.23456789012345678901234", 1.2345679, 10, true},  // 25 characters
    {"G1X1(comment)Y2", 1, 2, true},
    {"g1x5y6", 5, 6, true},
    {"G1X5Y5;comment", 5, 5, false},
    {"G1X5Y5\t", 5, 5, false},
};

// A block with a garbled number sets nothing: after it, "X5" moves 5 from
// where the program stood, at X 0, in absolute coordinates (not 1 + 5).
// The first line puts a motion code in force, without which "X5" would
// move nothing.
inline constexpr const char* kRelativeThenX5 = "G1X0\nG91G1X1e30\nX5\n";

// A plotter statement with a garbled number (error 251), taken after
// "IN;PU;PA400,400;PD;": were any of it taken, the cut that follows would
// start elsewhere, in relative coordinates, with the pen up or another pen.
inline constexpr const char* kHpgl[] = {
    "PA1e30,5;",
    "PA5,1E3;",
    "pa1e30,5;",
    "PAnan,5;",
    "PA5,inf;",
    "PA1-2,5;",
    "PA1.2.3,5;",
    "PR100,1e2;",
    "PU1e2;",
    "PD2E2;",
    "SP1e2;",
    "PR100,100PA5e1;",
    "PA12345678901234567890123456789012345678901234567890,5;",  // 50 characters
};
inline constexpr const char* kHpglBefore = "IN;PU;PA400,400;PD;";
inline constexpr const char* kHpglAfter = "PA600,600;PU;PA800,800;";

}  // namespace garbled
