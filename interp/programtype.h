#pragma once
// Program types (`ProgramType`): the number that a program file's extension,
// or for ".eng" files the header, gives it. It chooses the reader, the
// pre-scan and the name the statistics show.

#include <string>
#include <string_view>

inline constexpr int kProgramTypeNone = -1;
inline constexpr int kProgramTypeByHeader = 100;  // ".eng": the header decides

// The text after the last "." of a file name (the whole name without one).
std::string_view ExtensionOf(std::string_view name);
// The name after the last "\" of a path.
std::string_view FileNameOf(std::string_view path);

// The load map, by extension without regard to case: iso, u00, tap, fan 0;
// nc, cnc 1; plt 3; hpgl 4; mmg 13; eng kProgramTypeByHeader; any other
// kProgramTypeNone.
int LoaderTypeOfExtension(std::string_view extension);

// The ENG variant of a file (2, 6, 7 or 8) past a protection header; -1 when
// the file cannot be read or its header names no variant.
int EngVariantOfFile(const std::string& cePath);

bool IsEngType(int type);
// The name the statistics show for a type; empty for types without one.
const char* ProgramTypeName(int type);
