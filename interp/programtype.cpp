/*
 * Maps a program file to the number that selects how it is handled. The extension gives a first
 * answer from a small table; for "eng" that is only a marker, and EngVariantOfFile reads the first
 * bytes of the file to tell the variant. The path helpers return views into the caller's text,
 * which must outlive them.
 */
#include "interp/programtype.h"

#include <cstring>

#include "interp/engformat.h"
#include "platform/system/cfile.h"

namespace {

// Only a is folded to lower case, so b must already be lower case.
bool SameText(std::string_view a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view ExtensionOf(std::string_view name) {
  size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

std::string_view FileNameOf(std::string_view path) {
  size_t slash = path.find_last_of('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int LoaderTypeOfExtension(std::string_view e) {
  static const struct {
    const char* ext;
    int type;
  } kMap[] = {{"iso", 0}, {"nc", 1},  {"cnc", 1}, {"u00", 0},  {"eng", kProgramTypeByHeader},
              {"plt", 3}, {"tap", 0}, {"fan", 0}, {"mmg", 13}, {"hpgl", 4}};
  for (const auto& m : kMap)
    if (SameText(e, m.ext)) return m.type;
  return kProgramTypeNone;
}

int EngVariantOfFile(const std::string& cePath) {
  using namespace eng;
  plat::CFile file;
  if (!file.Open(cePath, plat::CFile::modeRead | plat::CFile::shareDenyNone)) return kEngUnknown;
  // Holds a protection header plus the probe bytes behind it, so one read serves plain and
  // protected files.
  uint8_t head[kProtectHeaderSize + kVariantProbeSize] = {};
  uint32_t n = file.Read(head, sizeof head);
  const uint8_t* probe = head;
  size_t size = n;
  if (n >= kProtectMagicSize && std::memcmp(head, kProtectMagic, kProtectMagicSize) == 0) {
    // With the header cut short there is nothing to probe, and the subtraction below would wrap
    // around.
    if (n < kProtectHeaderSize) return kEngUnknown;
    probe += kProtectHeaderSize;
    size -= kProtectHeaderSize;
  }
  return TellVariant(probe, size);
}

bool IsEngType(int type) { return type == 2 || type == 6 || type == 7 || type == 8; }

const char* ProgramTypeName(int type) {
  switch (type) {
    case 0: return "Iso";
    case 1: return "Nc";
    case 2: return "Eng520";
    case 5: return "Tap";
    case 6: return "Eng550";
    case 7: return "Eng518";
    case 8: return "Eng519";
    case 9: return "Fan";
    case 13: return "mmg";
    default: return "";
  }
}
