// Launchwick: the second half of the controller's restart. The controller
// starts it and ends itself; this starts the controller again from the same
// folder and ends.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/process.h"

int LaunchMainProgram() {
  if (plat::StartProgramBeside("Vantrel")) return 0;
  // Left silent, the panel would be without its controller and nobody would
  // know why: say so and fail.
  std::fprintf(stderr, "Launchwick: cannot start %s/Vantrel: %s\n", plat::ExecutableFolder().c_str(),
               std::strerror(errno));
  return 1;
}

int main() { return LaunchMainProgram(); }
