/*
 * Turns a program error number into the message the operator sees. A constant table pairs each
 * number with a string id and a flag for whether the text carries the line, and one lookup serves
 * both the id query and the text builder. The report step builds the text in the current interface
 * language and hands it to the UI sink; an unknown number ends as an empty text.
 */
#include "interp/progerror.h"

#include "common/langstr.h"
#include "common/uisink.h"

namespace {

struct ErrorEntry {
  int number;
  int stringId;
  bool withLine;
};

// Sorted by number.
constexpr ErrorEntry kErrors[] = {
    {101, 40362, false}, {102, 40363, false}, {103, 40364, true},  {104, 40365, true},  {105, 40366, true},
    {106, 40367, true},  {107, 40368, true},  {108, 40369, true},  {109, 40370, true},  {110, 40371, true},
    {111, 40372, true},  {112, 40373, true},  {113, 40374, true},  {114, 40375, true},  {115, 40376, true},
    {116, 40377, true},  {117, 40378, true},  {118, 40379, true},  {119, 40380, true},  {120, 40381, true},
    {121, 40382, true},  {122, 40383, true},  {123, 40384, true},  {124, 40385, true},  {125, 40400, true},
    {126, 40401, true},  {127, 40402, true},  {201, 40386, false}, {251, 40387, true},  {252, 40403, true},
    {253, 40404, true},  {301, 40359, false}, {302, 40360, false}, {303, 40361, false}, {304, 40399, false},
    {305, 40877, false}, {306, 40901, false}, {307, 40918, false}, {308, 40278, false}, {309, 40279, false},
    {310, 40280, false}, {311, 40281, false}, {312, 40282, false}, {313, 40283, false},
};
// Catches a row lost or doubled in an edit; adding an error means raising the count too.
static_assert(sizeof(kErrors) / sizeof(kErrors[0]) == 44);

const ErrorEntry* Find(int error) {
  for (const auto& e : kErrors)
    if (e.number == error) return &e;
  return nullptr;
}

constexpr int kLinePrefixId = 40388;

}  // namespace

int ProgramErrorStringId(int error) {
  const ErrorEntry* e = Find(error);
  return e ? e->stringId : 0;
}

std::string ProgramErrorText(int error, int line, int language) {
  const ErrorEntry* e = Find(error);
  if (!e) return {};
  std::string message = LoadLangString(e->stringId, language);
  if (!e->withLine) return message;
  // The prefix is a translated text: its "%d" is replaced here rather than
  // handing the text to a printf-style formatter.
  std::string prefix = LoadLangString(kLinePrefixId, language);
  size_t at = prefix.find("%d");
  if (at == std::string::npos) return prefix + message;
  return prefix.substr(0, at) + std::to_string(line) + prefix.substr(at + 2) + message;
}

void ReportProgramError(int error, int line) {
  std::string text = ProgramErrorText(error, line, g_language);
  if (text.empty()) return;
  UiSink().ShowStatusMessage(text, 1, 1);
}
