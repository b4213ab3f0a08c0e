#pragma once
// Starting the programs that lie beside the running one.

#include <string>

namespace plat {

// Folder of the running executable (no trailing slash).
std::string ExecutableFolder();

// Starts "<folder of this program>/<name>" with no arguments, in a session
// of its own, without waiting for it. False (and errno kept) when it could
// not be started (missing, not executable).
bool StartProgramBeside(const std::string& name, int* pidOut = nullptr);

// Starts a program by host path, no arguments; same rules.
bool StartProgram(const std::string& hostPath, int* pidOut = nullptr);

// True while a program this process started (by its id) still runs; one
// that has ended is reaped.
bool ProgramRunning(int pid);

}  // namespace plat
