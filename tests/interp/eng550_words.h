#pragma once
// Eng550 lines whose coordinate or centre words have no digits, trailing
// letters or garbled numbers, for the reader's tests and the array
// converter's alike. Each is the second line of its program, after
// "G0X1Y1Z1", so that a word read as 0 shows as 0, not as unchanged.

#include "interp/engformat.h"

namespace eng550words {

inline constexpr const char* kFirstLine = "G0X1Y1Z1";

struct Case {
  const char* line;
  int error;      // what the reader makes of the line
  double x, y;    // where the reader has it go, when it takes it
  bool converts;  // the array converter writes it (the G-code reader reads it alike)
};

inline constexpr Case kCases[] = {
    {"G1XnanY5Z-1", kEngErrData, 0, 0, false},
    {"G1XinfY5Z-1", kEngErrData, 0, 0, false},
    {"G1X-infY5", kEngErrData, 0, 0, false},
    {"G1XNaNY5", kEngErrData, 0, 0, false},
    {"G1X1e30Y5", kEngErrData, 0, 0, false},
    {"G1X1E3Y5", kEngErrData, 0, 0, false},
    {"G1X5Y5Z-1e1", kEngErrData, 0, 0, false},
    {"G2X10Y1InanJ0", kEngErrData, 0, 0, false},
    {"G2X10Y1I5J1e3", kEngErrData, 0, 0, false},
    {"G1X1-2Y5", kEngErrData, 0, 0, false},
    {"G1X1.2.3Y5", kEngErrData, 0, 0, false},
    {"G1X-Y5", kEngErrData, 0, 0, false},
    {"G1X99999Y5", kEngErrData, 0, 0, false},
    // A word with no characters at all is 0, as ever; the G-code reader
    // refuses it, so the converter does too.
    {"G1XY5Z-1", kEngNoError, 0, 5, false},
    {"G1X Y5Z-1", kEngNoError, 0, 5, false},
    // Letters apart from the number are no part of it; the G-code reader
    // refuses them where they are no word.
    {"G1X5 e30Y5", kEngNoError, 5, 5, false},
    {"G1X5Y5Z-1(nan inf e30)", kEngNoError, 5, 5, true},
    {"g1x5y-5z-1f300", kEngNoError, 5, -5, true},
    {"G1X5.Y.5", kEngNoError, 5, 0.5, true},
    {"G1X+5Y5", kEngNoError, 5, 5, true},
    {"G2X10Y1I4.5J0", kEngNoError, 10, 1, true},
};

}  // namespace eng550words
