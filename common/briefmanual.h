#pragma once
// The brief operating manual the help screen shows ("BriefOptManual.txt" in
// the flash-disk folder). The controller brings its own: at start-up it is
// written when the folder has none, and a manual already there (the
// machine builder's own) is never replaced.

#include <string>

// The manual's text, UTF-8 with LF line ends: Chinese, then English.
const std::string& BriefManualText();

// Writes the manual in the code page in use with CR LF line ends, whole or
// not at all, only when no file of that name exists. True when written.
bool InstallBriefManual();
