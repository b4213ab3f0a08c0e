#include "platform/system/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <iterator>
#include <string>
#include <mutex>

namespace plat {
namespace {

std::mutex g_cpMutex;
std::string g_codePage = "GBK";

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The converters this thread has opened, kept for its next conversions (an
// iconv descriptor is not shared between threads): a few, by their two
// encodings, so that a change of the ANSI code page opens a new one. Each
// comes back in its initial state.
iconv_t KeptConverter(const char* to, const char* from) {
  struct Kept {
    std::string to, from;
    iconv_t cd = kNoConverter;
    ~Kept() {
      if (cd != kNoConverter) ::iconv_close(cd);
    }
  };
  thread_local Kept kept[4];
  thread_local size_t next = 0;
  for (Kept& k : kept)
    if (k.cd != kNoConverter && k.to == to && k.from == from) {
      ::iconv(k.cd, nullptr, nullptr, nullptr, nullptr);
      return k.cd;
    }
  const iconv_t cd = ::iconv_open(to, from);
  if (cd == kNoConverter) return cd;
  Kept& slot = kept[next];
  next = (next + 1) % std::size(kept);
  if (slot.cd != kNoConverter) ::iconv_close(slot.cd);
  slot.to = to;
  slot.from = from;
  slot.cd = cd;
  return cd;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Converts with iconv; an input sequence that cannot be converted is
// replaced by '?' (one input unit of `unit` bytes skipped) and the rest goes on.
// The conversion is made in room this thread keeps from call to call, so that
// a short text costs its result only, not a fresh worst-case buffer cleared
// for it; room grown by a large text is given back.
std::string Convert(const char* to, const char* from, std::string_view in, size_t unit,
                    std::string_view replacement) {
  iconv_t cd = KeptConverter(to, from);
  if (cd == kNoConverter) return std::string(in);
  constexpr size_t kKeptRoom = 64 * 1024;
  thread_local std::string room;
  std::string& out = room;
  if (out.size() < in.size() * 4 + 16) out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL (truncated sequence at the end): replace and skip.
    size_t skip = srcLeft < unit ? srcLeft : unit;
    src += skip;
    srcLeft -= skip;
    if (dstLeft < replacement.size() + 8) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2 + replacement.size());
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    for (char c : replacement) {
      *dst++ = c;
      --dstLeft;
    }
  }
  std::string result(out.data(), static_cast<size_t>(dst - out.data()));
  if (out.size() > kKeptRoom) std::string().swap(out);
  return result;
}

}  // namespace

void SetAnsiCodePage(const std::string& name) {
  std::lock_guard lock(g_cpMutex);
  g_codePage = name;
}

std::string AnsiCodePage() {
  std::lock_guard lock(g_cpMutex);
  return g_codePage;
}

// An ANSI code page keeps the ASCII characters as they are: most lines of
// a program are nothing else.
std::string AnsiToUtf8(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);
  return Convert("UTF-8", AnsiCodePage().c_str(), ansi, 1, "?");
}

std::string Utf8ToAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string cp = AnsiCodePage();
  return Convert(cp.c_str(), "UTF-8", utf8, 1, "?");
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::string bytes = Utf8ToUtf16LEBytes(utf8);
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] =
        static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return out;
}

// ASCII units are their own UTF-8 bytes.
std::string Utf16ToUtf8(std::u16string_view utf16) {
  if (std::all_of(utf16.begin(), utf16.end(), [](char16_t u) { return u < 0x80; }))
    return std::string(utf16.begin(), utf16.end());
  if constexpr (std::endian::native == std::endian::little) {
    // The units in memory are already the bytes to convert.
    return Utf16LEBytesToUtf8(std::string_view(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2));
  } else {
    std::string bytes(utf16.size() * 2, '\0');
    for (size_t i = 0; i < utf16.size(); ++i) {
      bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
    }
    return Utf16LEBytesToUtf8(bytes);
  }
}

std::string Utf8ToUtf16LEBytes(std::string_view utf8) {
  return Convert("UTF-16LE", "UTF-8", utf8, 1, std::string_view("?\0", 2));
}

std::string Utf16LEBytesToUtf8(std::string_view bytes) { return Convert("UTF-8", "UTF-16LE", bytes, 2, "?"); }

char32_t NextCodePoint(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t c = b(i);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return c;
  }
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    if ((b(i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (b(i + static_cast<size_t>(k)) & 0x3F);
  }
  i += static_cast<size_t>(len);
  return cp;
}

size_t CodePointCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) NextCodePoint(s, i);
  return n;
}

}  // namespace plat
