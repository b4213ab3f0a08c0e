#pragma once
// Text encodings at the edges: program text and network names are in the
// panel's ANSI code page (GBK by default); stored records may hold UTF-16LE.
// Everything inside the programs is UTF-8.

#include <string>
#include <string_view>

namespace plat {

// Code page name as iconv knows it ("GBK", "CP1252", ...). Default "GBK".
void SetAnsiCodePage(const std::string& name);
std::string AnsiCodePage();

// Bytes that cannot be converted become '?'.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// UTF-16LE as bytes (records hold it so).
std::string Utf8ToUtf16LEBytes(std::string_view utf8);
std::string Utf16LEBytesToUtf8(std::string_view bytes);

// Decodes one UTF-8 code point at s[i], advancing i; invalid bytes decode as
// themselves (0x80..0xFF) so that no text is ever lost.
char32_t NextCodePoint(std::string_view s, size_t& i);
size_t CodePointCount(std::string_view s);

}  // namespace plat
