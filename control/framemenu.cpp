/*
 * Holds the menu as constant tables and turns one entry into the text it shows. A page or sub-menu
 * is a title id with a span over a static array, so what the accessors return stays valid for the
 * whole run and is not freed. A page refers to a sub-menu only by its index in the sub-menu table.
 * Texts are built on request for a language, and some command ids make theirs from the id instead
 * of the string table.
 */
#include "control/framemenu.h"

#include <cstdio>

#include "common/langstr.h"

namespace {

using E = FrameMenuEntry;
constexpr E Cmd(int id, int textId, const char* keys = nullptr) { return {E::Command, id, textId, keys}; }
constexpr E Sep() { return {E::Separator, 0, 0, nullptr}; }
// The id field holds an index into kSubMenus here, so a reader must check the kind before taking
// an id for a command.
constexpr E Sub(int index, int textId) { return {E::SubMenu, index, textId, nullptr}; }

// These follow the order of kSubMenus: 2 must land on the language list. Reordering that table
// alone would open the wrong list under a correct title.
constexpr int kSaveOriginMenu = 0, kReadOriginMenu = 1, kLanguageMenu = 2;
// Not 0, because 0 already marks the origin slots and the logo, whose texts come from other
// branches.
constexpr int kLanguageNames = -1;  // the language entries carry their own names

// The key strings are only text added to the entry; changing one here changes what the menu shows
// and binds no key.
constexpr E kAuto[] = {Cmd(32834, 41406, "F6"),
                       Cmd(32835, 41407, "F9"),
                       Cmd(32836, 41408, "F10"),
                       Cmd(32839, 41409, "F11"),
                       Cmd(32833, 41410, "F8"),
                       Sep(),
                       Cmd(32797, 41411, "Ctrl+F9"),
                       Cmd(32798, 41412, "Ctrl+Shift+F9"),
                       Cmd(32800, 41413),
                       Cmd(32918, 41414),
                       Cmd(205, 41415),
                       Cmd(32816, 41416),
                       Sep()};
constexpr E kManual[] = {Cmd(32802, 41417),
                         Cmd(32803, 41418, "Ctrl+Home"),
                         Cmd(32830, 41419, "F7"),
                         Sep(),
                         Sub(kSaveOriginMenu, 41420),
                         Sub(kReadOriginMenu, 41421),
                         Sep(),
                         Cmd(32805, 41422),
                         Cmd(32820, 41423),
                         Cmd(32814, 41424, "Ctrl+D"),
                         Cmd(32815, 41425),
                         Sep(),
                         Cmd(32813, 41426)};
constexpr E kParameters[] = {Cmd(32792, 41427),
                             Cmd(32793, 41428),
                             Cmd(32794, 41429),
                             Cmd(32819, 41430),
                             Cmd(32795, 41431),
                             Cmd(32829, 41432),
                             Sep(),
                             Cmd(32796, 41433)};
constexpr E kWindows[] = {Cmd(32852, 41400, "Alt+F1"),
                          Cmd(32853, 41401, "Alt+F2"),
                          Cmd(32854, 41435, "Alt+F3"),
                          Cmd(32858, 41436, "Alt+F4"),
                          Sep(),
                          Cmd(32908, 41437, "Alt+1"),
                          Cmd(32856, 41438, "Alt+2"),
                          Cmd(32857, 41439, "Alt+3"),
                          Cmd(32855, 41440, "Alt+4"),
                          Cmd(32889, 41441, "Alt+5")};
// All seven share one string and differ by id alone. The ids must stay consecutive, since the
// distance from 32901 picks the rate.
constexpr E kFeedSpeed[] = {Cmd(32901, 41442), Cmd(32902, 41442), Cmd(32903, 41442), Cmd(32904, 41442),
                            Cmd(32905, 41442), Cmd(32906, 41442), Cmd(32907, 41442)};
constexpr E kHelp[] = {
    Cmd(32806, 41443), Cmd(32811, 41444), Sep(), Sub(kLanguageMenu, 41445), Sep(), Cmd(32818, 0), Cmd(32874, 41446),
    Cmd(32899, 41447), Cmd(32922, 40824), Sep(), Cmd(32941, 41449)};
// Repeats kHelp and adds a separator and 32944, so a change to the common entries has to be made
// in both arrays.
constexpr E kHelpChinese[] = {Cmd(32806, 41443),
                              Cmd(32811, 41444),
                              Sep(),
                              Sub(kLanguageMenu, 41445),
                              Sep(),
                              Cmd(32818, 0),
                              Cmd(32874, 41446),
                              Cmd(32899, 41447),
                              Cmd(32922, 40824),
                              Sep(),
                              Cmd(32941, 41449),
                              Sep(),
                              Cmd(32944, 41450)};

constexpr E kSaveOrigin[] = {Cmd(32772, 0), Cmd(32773, 0), Cmd(32774, 0), Cmd(32775, 0), Cmd(32776, 0),
                             Cmd(32777, 0), Cmd(32778, 0), Cmd(32779, 0), Cmd(32780, 0), Cmd(32781, 0)};
// These ids follow straight on from the save ids, ten to a list, so the same modulo gives both
// lists the digits 0 to 9.
constexpr E kReadOrigin[] = {Cmd(32782, 0), Cmd(32783, 0), Cmd(32784, 0), Cmd(32785, 0), Cmd(32786, 0),
                             Cmd(32787, 0), Cmd(32788, 0), Cmd(32789, 0), Cmd(32790, 0), Cmd(32791, 0)};
constexpr E kLanguages[] = {Cmd(32808, kLanguageNames), Cmd(32809, kLanguageNames), Cmd(32810, kLanguageNames),
                            Cmd(32942, kLanguageNames), Cmd(32943, kLanguageNames)};

constexpr FrameMenuPopup kPages[] = {{41400, kAuto},    {41401, kManual},    {41402, kParameters},
                                     {41403, kWindows}, {41404, kFeedSpeed}, {41405, kHelp}};
constexpr FrameMenuPopup kPagesChinese[] = {{41400, kAuto},    {41401, kManual},    {41402, kParameters},
                                            {41403, kWindows}, {41404, kFeedSpeed}, {41405, kHelpChinese}};
// Looked up by position with the k...Menu indexes; each title id repeats the one in the page's Sub
// entry.
constexpr FrameMenuPopup kSubMenus[] = {{41420, kSaveOrigin}, {41421, kReadOrigin}, {41445, kLanguages}};

// Each language's entry shows the language's own name.
const char* LanguageName(int id) {
  // 32943 has no case of its own and takes the default, so a new language needs a case or it would
  // show the Russian name.
  switch (id) {
    case 32808: return "中文";
    case 32809: return "English";
    case 32810: return "Tiếng Việt";
    case 32942: return "繁体";
    default: return "русский";
  }
}

}  // namespace

std::span<const FrameMenuPopup> FrameMenuPages(int language) {
  // Any language number other than 0, even an unknown one, gets the common pages.
  if (language == 0) return kPagesChinese;
  return kPages;
}

std::span<const FrameMenuPopup> FrameMenuSubMenus() { return kSubMenus; }

std::string FrameMenuText(const FrameMenuEntry& e, int language) {
  std::string text;
  if (e.kind == FrameMenuEntry::Command && e.id >= 32901 && e.id <= 32907) {
    // Indexed by the id: 32904 gives entry 3, so its text ends in "50%". The id range tested above
    // must match the table's seven entries.
    static constexpr int kRates[] = {0, 10, 20, 50, 90, 100, 120};
    text = LoadLangString(e.textId, language) + " " + std::to_string(kRates[e.id - 32901]) + "%";
  } else if (e.kind == FrameMenuEntry::Command && e.id >= 32772 && e.id <= 32791) {
    // Save and read slots share this: 32775 and 32785 both give slot 3. The coordinates are fixed
    // text; no stored origin is read here.
    text = std::to_string((e.id - 32772) % 10) + " (0.000,0.000,0.000)";
  } else if (e.textId == kLanguageNames) {
    text = LanguageName(e.id);
  } else if (e.id == 32818) {
    text = "LOGO";
  } else {
    text = LoadLangString(e.textId, language);
  }
  // Menus set what follows a tab in a column of its own. Entries without a key get no tab.
  if (e.keys) text += std::string("\t") + e.keys;
  return text;
}
