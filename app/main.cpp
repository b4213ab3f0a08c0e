// Vantrel: the controller program.

#include <cstring>

#include "app/simsetup.h"
#include "app/vantrelapp.h"
#include "platform/system/cefs.h"
#include "platform/system/timing.h"

int main(int argc, char** argv) {
  plat::InitCeRootFromArgs(argc, argv);
  plat::EnsureFlashDisk();
  bool splash = true;
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "-nologo") || !std::strcmp(argv[i], "/nologo") || !std::strcmp(argv[i], "--nosplash"))
      splash = false;
  // The machine this program drives: on this computer, the simulated one.
  auto machine = InstallSimulatedMachine(plat::SystemClock::Instance(), SimMachine::DefaultStateFile());
  CVantrelApp app(argc, argv);
  if (!app.InitInstance(splash)) return 1;
  return app.exec();
}
