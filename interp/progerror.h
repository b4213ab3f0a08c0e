#pragma once
// Program errors: one numbering for the program readers (lexer, interpreter,
// file reading, pre-scans, simulation) and for the errors the motion driver
// reports while it runs a program. The operator sees each as a text from the
// string table in the interface language, most of them with the line.

#include <string>

// Numbers the readers of this folder raise or record; the others of the
// table come from the driver or the ENG readers.
enum ProgramError : int {
  kProgErrNone = 100,  // no error: never reported
  kProgErrLineRead = 101,
  kProgErrNOrder = 103,
  kProgErrGOrder = 104,
  kProgErrSameGroup = 105,
  kProgErrUnsupportedG = 106,
  kProgErrNegativeP = 107,
  kProgErrToolRange = 108,
  kProgErrNegativeF = 109,
  kProgErrNegativeS = 110,
  kProgErrUnsupportedM = 112,
  kProgErrNegativeL = 113,
  kProgErrBadCharacter = 115,
  kProgErrCombination = 116,
  kProgErrBadDecimal = 117,
  kProgErrBadInteger = 118,
  kProgErrM5NotAlone = 119,
  kProgErrNoMirrorAxis = 120,
  kProgErrArcCentreMissing = 123,
  kProgErrRadiusAndCentre = 126,
  kProgErrUnrecognisedData = 201,
  kProgErrPltBadValue = 251,
  kProgErrPltUndefined = 252,
  kProgErrPltBadCharacter = 253,
  kProgErrOpen = 301,
  kProgErrRead = 302,
  kProgErrMemory = 303,
  kProgErrPassword = 305,
};

// String id (the Simplified Chinese entry) of an error's message; 0 for a
// number outside the table.
int ProgramErrorStringId(int error);

// The text the operator sees for an error on a (1-based) program line in a
// language: "Error: No.<line> Line" directly followed by the message for the
// numbers that carry a line, the message alone for the others. Empty for a
// number outside the table.
std::string ProgramErrorText(int error, int line, int language);

// Shows the text of the error in the interface language (g_language) in the
// status line, as an alarm (kind 1, level 1). A number outside the table shows
// nothing. Safe from any thread: it only builds a text and hands it to the UI
// sink.
void ReportProgramError(int error, int line);
