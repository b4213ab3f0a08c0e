#pragma once
// The three orders of the file lists (by name with pinyin initials, by type,
// by time) and the pieces the U-disk list sorts with. Each order has one
// direction; rows with equal keys taken from the list come out in the
// reverse of their order before the sort, so sorting twice gives them back.

#include <string>
#include <string_view>
#include <vector>

#include "files/filelist.h"

// One row of a sort.
struct FileSortNode {
  std::string name;
  std::string extension;  // after the last "."; "directory" for a folder name (type order)
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;  // last write, local time (time order)
  char key = 0;                                            // the name key (name order)
};

// The pinyin initial (upper-case ASCII, A..Z without I and V) of each
// ideograph U+4E00..U+9FA5: the character at index c - U+4E00.
extern std::string g_pinyinInitials;
extern const char* const kPinyinInitialData;
inline constexpr char32_t kFirstIdeograph = 0x4E00, kLastIdeograph = 0x9FA5;
void BuildPinyinInitialTable();

// The class of the key MakeNameSortKey made last: 0 digit, 1 letter, 2 CJK
// ideograph; unchanged when it made no key. UI thread only.
extern int g_nameKeyClass;
// The key of a UTF-8 name's first character: a digit or an ASCII letter
// itself (case kept), an ideograph its pinyin initial; empty for an empty
// name and any other first character.
std::string MakeNameSortKey(std::string_view name);

// Stable sorts: mode 0 by last write time, oldest first; mode 2 by key,
// largest first; other modes leave the nodes as they are.
void SortFileNodes(std::vector<FileSortNode>& nodes, int mode);

// The orders, from the rows a list shows now. Folders (type 0 names) stand
// above the program files in every order.
//  - by type: folders, then iso, nc, eng, tap, hpgl, plt, u00, fan, cnc, mmg;
//  - by name: digit keys 0..9, letter keys a..z (case ignored), Chinese names
//    by pinyin initial A..Z; names whose first character makes no key follow
//    their part in the order they had;
//  - by time: the folders of the list, then the program files of the folder
//    on disk (not the list), newest first by the minute.
std::vector<FileRow> SortRowsByType(const std::vector<FileRow>& rows);
std::vector<FileRow> SortRowsByName(const std::vector<FileRow>& rows);
std::vector<FileRow> SortRowsByTime(const std::vector<FileRow>& rows, const std::string& folder);
