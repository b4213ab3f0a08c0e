#include "files/programtext.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/system/codepage.h"

namespace {

constexpr char16_t kEscapeBase = 0xF700;
constexpr char16_t kBareLf = kEscapeBase + 0x0A;

bool IsEscape(char16_t c) { return c >= kEscapeBase && c <= kEscapeBase + 0xFF; }

// One iconv conversion for the life of a call.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) ::iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  // Converts as much as it can; returns false on a sequence it cannot take
  // (in and inLeft then point at it).
  bool Run(char** in, size_t* inLeft, std::string* out) {
    char buffer[4096];
    while (*inLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = ::iconv(m_cd, in, inLeft, &dst, &dstLeft);
      out->append(buffer, static_cast<size_t>(dst - buffer));
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
      return false;
    }
    return true;
  }

 private:
  iconv_t m_cd;
};

void AppendUtf16Le(const std::string& le, std::u16string* out) {
  for (size_t i = 0; i + 1 < le.size(); i += 2)
    out->push_back(static_cast<char16_t>(static_cast<uint8_t>(le[i]) | (static_cast<uint8_t>(le[i + 1]) << 8)));
}

// Decodes a run of bytes holding no CR, LF or NUL.
void DecodeRun(Converter& cv, std::string_view run, std::u16string* out) {
  char* in = const_cast<char*>(run.data());
  size_t left = run.size();
  std::string le;
  while (left > 0) {
    if (cv.Ok() && cv.Run(&in, &left, &le)) break;
    AppendUtf16Le(le, out);
    le.clear();
    // A byte that starts no character here is kept as itself.
    out->push_back(static_cast<char16_t>(kEscapeBase + static_cast<uint8_t>(*in)));
    ++in;
    --left;
  }
  AppendUtf16Le(le, out);
}

}  // namespace

LineEnd DetectLineEnd(std::string_view bytes) {
  const size_t lf = bytes.find('\n');
  if (lf == std::string_view::npos) return LineEnd::CrLf;
  return lf > 0 && bytes[lf - 1] == '\r' ? LineEnd::CrLf : LineEnd::Lf;
}

bool IsDoubleByteLead(uint8_t byte) {
  std::string cp = plat::AnsiCodePage();
  std::transform(cp.begin(), cp.end(), cp.begin(), [](unsigned char c) { return std::toupper(c); });
  const bool doubleByte = cp == "GBK" || cp == "CP936" || cp == "GB2312" || cp == "GB18030";
  return doubleByte && byte >= 0x81 && byte <= 0xFE;
}

std::u16string DecodeProgramText(std::string_view bytes, LineEnd eol) {
  Converter cv("UTF-16LE", plat::AnsiCodePage().c_str());
  std::u16string out;
  out.reserve(bytes.size());
  size_t runStart = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    const char c = i < bytes.size() ? bytes[i] : '\0';
    if (i < bytes.size() && c != '\r' && c != '\n' && c != '\0') continue;
    if (i > runStart) DecodeRun(cv, bytes.substr(runStart, i - runStart), &out);
    runStart = i + 1;
    if (i == bytes.size()) break;
    if (c == '\0') {
      out.push_back(kEscapeBase);
    } else if (c == '\r') {
      if (eol == LineEnd::CrLf && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        out.push_back(u'\n');
        ++i;
        runStart = i + 1;
      } else {
        out.push_back(kEscapeBase + u'\r');
      }
    } else {  // a line feed
      if (eol == LineEnd::CrLf) out.push_back(kBareLf);
      out.push_back(u'\n');
    }
  }
  return out;
}

bool EncodeProgramText(std::u16string_view text, LineEnd eol, std::string* out) {
  out->clear();
  out->reserve(text.size() + text.size() / 4);
  Converter cv(plat::AnsiCodePage().c_str(), "UTF-16LE");
  if (!cv.Ok()) return false;
  std::string run;  // UTF-16LE bytes of characters still to convert
  auto flush = [&]() {
    char* in = run.data();
    size_t left = run.size();
    const bool ok = cv.Run(&in, &left, out);
    run.clear();
    return ok;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\n' && !IsEscape(c)) {
      run.push_back(static_cast<char>(c & 0xFF));
      run.push_back(static_cast<char>(c >> 8));
      continue;
    }
    if (!flush()) return false;
    if (c == kBareLf) {
      // The mark of a bare line feed: the line break after it is that byte
      // (a mark whose line break has been deleted stands for nothing).
      if (i + 1 < text.size() && text[i + 1] == u'\n') {
        ++i;
        out->push_back('\n');
      }
    } else if (IsEscape(c)) {
      out->push_back(static_cast<char>(c - kEscapeBase));
    } else if (eol == LineEnd::CrLf) {
      out->append("\r\n");
    } else {
      out->push_back('\n');
    }
  }
  return flush();
}
