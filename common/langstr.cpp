/*
 * Looks up interface texts by id and language. At the first lookup StringTable parses the five
 * compiled-in tables into one map, which is not changed afterwards, so later lookups only read it.
 * LoadLangString turns a base id and a language into the map key and returns a copy of the text.
 */
#include "common/langstr.h"

#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

extern const unsigned char vantrel_strings_zh_CN[];
extern const std::size_t vantrel_strings_zh_CN_size;
extern const unsigned char vantrel_strings_en[];
extern const std::size_t vantrel_strings_en_size;
extern const unsigned char vantrel_strings_vi[];
extern const std::size_t vantrel_strings_vi_size;
extern const unsigned char vantrel_strings_zh_TW[];
extern const std::size_t vantrel_strings_zh_TW_size;
extern const unsigned char vantrel_strings_ru[];
extern const std::size_t vantrel_strings_ru_size;

int g_language = 0;

namespace {

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept. Before a character other than
    // n, t or r it is dropped, so a doubled backslash gives one.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// One table keyed by resource id (base + 3000 x language), built once from
// the tables compiled into the program.
class StringTable {
 public:
  StringTable() {
    // The numbers must match the values of g_language, since both go into the key.
    Add(0, vantrel_strings_zh_CN, vantrel_strings_zh_CN_size);
    Add(1, vantrel_strings_en, vantrel_strings_en_size);
    Add(2, vantrel_strings_vi, vantrel_strings_vi_size);
    Add(3, vantrel_strings_zh_TW, vantrel_strings_zh_TW_size);
    Add(4, vantrel_strings_ru, vantrel_strings_ru_size);
  }
  const std::string* Find(int id) const {
    auto it = m_texts.find(id);
    return it == m_texts.end() ? nullptr : &it->second;
  }

 private:
  void Add(int language, const unsigned char* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    while (pos < all.size()) {
      size_t eol = all.find('\n', pos);
      std::string_view line = all.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
      pos = eol == std::string_view::npos ? all.size() : eol + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty() || line.front() == '#') continue;
      size_t tab = line.find('\t');
      // An entry is an id, a tab and the text. Lines without a tab are skipped, as are those whose
      // id atoi reads as 0 or less.
      if (tab == std::string_view::npos) continue;
      int base = std::atoi(std::string(line.substr(0, tab)).c_str());
      if (base <= 0) continue;
      // Base 40254 in Russian gets key 40254 + 3000 x 4 = 52254. Base ids that lie 3000 apart
      // would share keys across languages, and the entry added later would win.
      m_texts[base + 3000 * language] = Unescape(line.substr(tab + 1));
    }
  }
  std::unordered_map<int, std::string> m_texts;
};

const StringTable& Table() {
  static const StringTable table;
  return table;
}

}  // namespace

std::string LoadLangString(int baseId, int language) {
  // Without this check a language of -1 would reach the key of another base id.
  if (language < 0 || language >= kLanguageCount) return {};
  const std::string* s = Table().Find(baseId + 3000 * language);
  return s ? *s : std::string();
}

std::string JoinWords(const std::string& first, const std::string& second, int language) {
  const bool blanks = language == 1 || language == 2 || language == 4;
  // The tests for empty come first because front and back are undefined on an empty string.
  const bool gap = blanks && !first.empty() && !second.empty() && first.back() != ' ' && second.front() != ' ';
  return gap ? first + ' ' + second : first + second;
}
