#pragma once
// The interface language and the string table.

#include <string>

// 0 Simplified Chinese, 1 English, 2 Vietnamese, 3 Traditional Chinese, 4 Russian.
extern int g_language;

inline constexpr int kLanguageCount = 5;

// The text of a base id (the Simplified Chinese entry's id) in a language:
// the entry base + 3000 x language. Empty for a language outside 0..4 and for
// an id without an entry. Safe from any thread.
std::string LoadLangString(int baseId, int language);

// Convenience for the common call with the current language.
inline std::string LangStr(int baseId) { return LoadLangString(baseId, g_language); }

// Joins two pieces of text as a language writes them: with one blank
// between them in the languages that part their words by blanks (English,
// Vietnamese, Russian), run together in Chinese. A piece that already ends
// or starts with a blank gets no second one.
std::string JoinWords(const std::string& first, const std::string& second, int language);
