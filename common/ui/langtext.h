#pragma once
// The string table's texts for the Qt screens.

#include <QString>

#include "common/langstr.h"

namespace lang {

// A text of the string table in the current language.
inline QString Text(int id) { return QString::fromStdString(LangStr(id)); }

}  // namespace lang
