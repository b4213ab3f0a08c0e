#pragma once
// Program text for editing: the bytes of a program file (ANSI code page,
// GBK by default) as UTF-16 text and back, without losing a byte.
//
// The edit control knows only one kind of line break and cannot show a NUL
// or a byte that is no character of the code page, so those are carried in
// the text as private-use characters U+F700 + byte:
// - a byte that does not decode (and NUL) becomes U+F700 + byte;
// - the file's own line end (CR LF or LF, taken from its first line) is a
//   plain '\n'; a CR that is not part of such a line end becomes U+F70D;
//   in a CR LF file a bare LF is U+F70A followed by '\n'.
// Encoding turns every such character back into its byte, so text that was
// not touched is written back byte for byte.

#include <cstdint>
#include <string>
#include <string_view>

enum class LineEnd { CrLf, Lf };

// The line end of the first line; CR LF when the bytes hold no line feed.
LineEnd DetectLineEnd(std::string_view bytes);

std::u16string DecodeProgramText(std::string_view bytes, LineEnd eol);
// False when the text holds a character the code page cannot store
// (nothing is lost: the caller keeps the text); `out` is then unspecified.
bool EncodeProgramText(std::u16string_view text, LineEnd eol, std::string* out);

// True for a byte that starts a double-byte character of the ANSI code
// page (GBK and its family: 0x81..0xFE); false for single-byte code pages.
bool IsDoubleByteLead(uint8_t byte);
