#pragma once
// The machine Vantrel drives on this computer: the simulated machine,
// installed as "VRP1:" and fitted out like the machine its parameters
// describe.

#include <memory>
#include <string>

#include "platform/system/timing.h"
#include "simmachine/simmachine.h"

class CSysParam;

// Installs the simulated machine and places its limit switches at the
// travel ends (PlaceLimitSwitches) of the parameters in "SysPara.par", or of
// the defaults while there is no such file (none is written here). The
// machine keeps no command log.
std::shared_ptr<SimMachine> InstallSimulatedMachine(plat::Clock& clock, std::string stateFile);

// The limit switches of X, Y and the Z heads, on the frame: a little beyond
// the travel range the parameters give (21506..21511, counted from where
// homing leaves the axis: its origin switch and the back-off 41515), and on
// the origin switch's side a little beyond the switch too, so that homing
// reaches the switch but nothing runs on past it.
void PlaceLimitSwitches(SimMachine& machine, const CSysParam& params);
