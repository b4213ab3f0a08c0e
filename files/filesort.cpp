/*
 * Orders file list rows by name, type or time and returns new row vectors. Name and type order
 * work only on the rows given; time order takes its folders from the rows but reads its files from
 * the disk. Name order rests on a one-character key from the start of each name, and the key's
 * class travels beside it in a global that must be read before the next key is made.
 */
#include "files/filesort.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <strings.h>
#include <tuple>

#include "platform/system/files.h"

std::string g_pinyinInitials;
// Class of the last key made: 0 digit, 1 letter, 2 ideograph. A name without a key leaves the old
// value standing.
int g_nameKeyClass = -1;

namespace {

constexpr size_t kIdeographCount = kLastIdeograph - kFirstIdeograph + 1;

// The first code point of a UTF-8 text; 0 when it is empty or malformed.
char32_t FirstCodePoint(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || s.size() < static_cast<size_t>(extra) + 1) return 0;
  // Keeps the payload bits of the lead byte, and each continuation byte adds six more. E4 B8 AD:
  // 4, then 0x138, then 0x4E2D.
  char32_t cp = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  return cp;
}

// Rows of one part of a name sort, in list order, reduced to their keys.
struct KeyedRow {
  FileRow row;
  char key;
};

std::vector<FileRow> NameOrder(const std::vector<FileRow>& part) {
  std::array<std::vector<KeyedRow>, 3> groups;  // digits, letters, ideographs
  std::vector<FileRow> keyless;
  for (const FileRow& r : part) {
    const std::string key = MakeNameSortKey(r.name);
    // A 0 fits none of the ranges below, so a class left over from an earlier row cannot misplace
    // a keyless name.
    const char k = key.empty() ? 0 : key[0];
    if (g_nameKeyClass == 0 && k >= '0' && k <= '9') {
      groups[0].push_back({r, k});
    } else if (g_nameKeyClass == 1 && ((k >= 'a' && k <= 'z') || (k >= 'A' && k <= 'Z'))) {
      // Folded to lower case so that "B" and "b" share a key.
      groups[1].push_back({r, static_cast<char>(k >= 'A' && k <= 'Z' ? k - 'A' + 'a' : k)});
    } else if (g_nameKeyClass == 2 && k >= 'A' && k <= 'Z') {
      groups[2].push_back({r, k});
    } else {
      keyless.push_back(r);
    }
  }
  std::vector<FileRow> out;
  out.reserve(part.size());
  for (auto& g : groups) {
    // Ascending keys; rows with the same key in the reverse of the list order.
    std::reverse(g.begin(), g.end());
    // Must be stable, or the reversal is lost: a1, b1, a2 becomes a2, b1, a1 and then a2, a1, b1.
    std::stable_sort(g.begin(), g.end(), [](const KeyedRow& a, const KeyedRow& b) { return a.key < b.key; });
    for (KeyedRow& k : g) out.push_back(std::move(k.row));
  }
  // Names without a usable key go last, in their list order.
  out.insert(out.end(), keyless.begin(), keyless.end());
  return out;
}

}  // namespace

void BuildPinyinInitialTable() { g_pinyinInitials.assign(kPinyinInitialData, kIdeographCount); }

std::string MakeNameSortKey(std::string_view name) {
  const char32_t c = FirstCodePoint(name);
  if (c >= '0' && c <= '9') {
    g_nameKeyClass = 0;
    return std::string(1, static_cast<char>(c));
  }
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    g_nameKeyClass = 1;
    return std::string(1, static_cast<char>(c));
  }
  if (c >= kFirstIdeograph && c <= kLastIdeograph) {
    // Built on the first ideograph met; the size tells whether the table is there.
    if (g_pinyinInitials.size() != kIdeographCount) BuildPinyinInitialTable();
    g_nameKeyClass = 2;
    return std::string(1, g_pinyinInitials[c - kFirstIdeograph]);
  }
  return std::string();
}

// Mode 0 sorts oldest first, to the minute; mode 2 sorts by descending key. Other modes leave the
// order alone.
void SortFileNodes(std::vector<FileSortNode>& nodes, int mode) {
  if (mode == 0) {
    auto when = [](const FileSortNode& n) { return std::tie(n.year, n.month, n.day, n.hour, n.minute); };
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&](const FileSortNode& a, const FileSortNode& b) { return when(a) < when(b); });
  } else if (mode == 2) {
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const FileSortNode& a, const FileSortNode& b) { return a.key > b.key; });
  }
}

std::vector<FileRow> SortRowsByType(const std::vector<FileRow>& rows) {
  static constexpr const char* kKeys[] = {"directory", "iso", "nc",  "eng", "tap", "hpgl",
                                          "plt",       "u00", "fan", "cnc", "mmg"};
  constexpr int kKeyCount = static_cast<int>(std::size(kKeys));
  std::vector<std::vector<FileRow>> groups(kKeyCount + 1);  // the last: none of the keys
  for (const FileRow& r : rows) {
    const int type = GetFileType(r.name);
    std::string ext = "directory";
    if (type != 0) {
      const size_t dot = r.name.rfind('.');
      // Without a dot the whole name serves as the extension, so a file called "nc" would be
      // grouped with "a.NC".
      ext = dot == std::string::npos ? r.name : r.name.substr(dot + 1);
    }
    int t = 0;
    while (t < kKeyCount && ::strcasecmp(ext.c_str(), kKeys[t]) != 0) ++t;
    groups[static_cast<size_t>(t)].push_back({r.name, type});
  }
  std::vector<FileRow> out;
  out.reserve(rows.size());
  // Each group comes out in reverse list order, so sorting again flips the rows within it.
  for (auto& g : groups) out.insert(out.end(), g.rbegin(), g.rend());
  return out;
}

std::vector<FileRow> SortRowsByName(const std::vector<FileRow>& rows) {
  std::vector<FileRow> folders, files;
  for (const FileRow& r : rows) {
    // The type is worked out afresh from the name; the one stored in the row is not used.
    const int type = GetFileType(r.name);
    (type == 0 ? folders : files).push_back({r.name, type});
  }
  std::vector<FileRow> out = NameOrder(folders);
  std::vector<FileRow> fileOrder = NameOrder(files);
  out.insert(out.end(), fileOrder.begin(), fileOrder.end());
  return out;
}

std::vector<FileRow> SortRowsByTime(const std::vector<FileRow>& rows, const std::string& folder) {
  std::vector<FileRow> out;
  // Folder rows come first, in reverse list order, and take no part in the time comparison.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (IsUnknownFileType(it->name)) out.push_back({it->name, 0});
  std::vector<FileSortNode> files;
  plat::FileFind find;
  if (find.FindFirst(folder + "*.*", plat::FindDetail::NoExtraAttributes)) {
    do {
      const plat::FindData& d = find.Data();
      // Folders were already taken from the rows; listing them here would double them.
      if ((d.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) || IsUnknownFileType(d.name)) continue;
      const std::time_t t = static_cast<std::time_t>(d.writeTime);
      std::tm tm{};
      ::localtime_r(&t, &tm);
      FileSortNode n;
      n.name = d.name;
      // std::tm counts years from 1900 and months from 0.
      n.year = tm.tm_year + 1900;
      n.month = tm.tm_mon + 1;
      n.day = tm.tm_mday;
      n.hour = tm.tm_hour;
      n.minute = tm.tm_min;
      files.push_back(std::move(n));
    } while (find.FindNext());
  }
  SortFileNodes(files, 0);
  // Walking the ascending order backwards puts the newest file first.
  for (auto it = files.rbegin(); it != files.rend(); ++it) out.push_back({it->name, GetFileType(it->name)});
  return out;
}
