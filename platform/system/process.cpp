/*
 * Starts programs with posix_spawn, handing on this process's environment, and later asks about
 * them by pid with a waitpid that does not block.
 */
#include "platform/system/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

extern char** environ;

namespace plat {

std::string ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().string();
}

bool StartProgram(const std::string& hostPath, int* pidOut) {
  if (::access(hostPath.c_str(), X_OK) != 0) return false;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: the new program outlives the one that started it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string arg0 = hostPath;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, hostPath.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawn returns its error code rather than setting errno, so the code is copied there
    // for the caller.
    errno = rc;
    return false;
  }
  if (pidOut) *pidOut = pid;
  return true;
}

bool StartProgramBeside(const std::string& name, int* pidOut) {
  return StartProgram(ExecutableFolder() + "/" + name, pidOut);
}

bool ProgramRunning(int pid) {
  if (pid <= 0) return false;
  int status = 0;
  // With WNOHANG, 0 means the child still runs. Its pid comes back when this call reaps it, and -1
  // when it was reaped earlier or is no child of this process.
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

}  // namespace plat
