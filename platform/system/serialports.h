#pragma once
// The serial ports of this machine, in place of the panel's "COMn:" names.

#include <string>
#include <vector>

namespace plat {

// Device paths found under /dev (ttyS*, ttyUSB*, ttyACM*), sorted, plus
// `extraPath` first when it is given and exists (a port named in settings).
std::vector<std::string> ListSerialPorts(const std::string& extraPath = {});

}  // namespace plat
