#include "app/simsetup.h"

#include <algorithm>

#include "common/datapaths.h"
#include "params/sysparam.h"
#include "platform/system/files.h"

namespace {

// How far beyond the travel end (or the origin switch) a limit switch sits, mm.
constexpr double kBeyond = 3.0;

}  // namespace

void PlaceLimitSwitches(SimMachine& machine, const CSysParam& params) {
  for (int axis = 1; axis <= SimAxes::kAxes; ++axis) {
    const int p = std::min(axis, 3) - 1;  // the Z heads share the Z values
    const SimAxes::Switches sw = machine.Switches(axis);
    // Homing ends on the switch's edge and backs off away from it; there
    // the machine coordinate becomes 0.
    const double zero = sw.origin - sw.originSide * params.GetFloat(41515, p);
    double minus = zero + params.GetFloat(21506, p);
    double plus = zero + params.GetFloat(21509, p);
    if (sw.originSide < 0)
      minus = std::min(minus, sw.origin);
    else
      plus = std::max(plus, sw.origin);
    machine.SetLimitSwitches(axis, minus - kBeyond, plus + kBeyond);
  }
}

std::shared_ptr<SimMachine> InstallSimulatedMachine(plat::Clock& clock, std::string stateFile) {
  auto machine = SimMachine::Install(clock, std::move(stateFile));
  // Only tests read what the machine was sent.
  machine->SetCommandLogging(false);
  CSysParam params;
  params.SetLogHook([](const std::string&) {});  // the frame reports the file's faults when it loads it
  if (plat::FileExists(GetSysParaPath()))
    params.LoadFromFile();
  else
    params.SetDefaults();
  PlaceLimitSwitches(*machine, params);
  return machine;
}
