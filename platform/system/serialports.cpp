/*
 * Collects the /dev entries whose names begin with a known serial prefix, sorts them by prefix and
 * number, and puts the caller's own path in front.
 */
#include "platform/system/serialports.h"

#include <algorithm>
#include <filesystem>

namespace plat {

std::vector<std::string> ListSerialPorts(const std::string& extraPath) {
  std::vector<std::string> ports;
  std::error_code ec;
  // With the error code given, a folder that can't be opened yields no entries instead of an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind("ttyS", 0) == 0 || name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0)
      ports.push_back(e.path().string());
  }
  // Natural order: ttyS2 before ttyS10.
  std::sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
    // Splits each path at its first digit: "/dev/ttyS10" gives "/dev/ttyS" and 10, so numbers are
    // compared only within one prefix.
    size_t da = a.find_first_of("0123456789"), db = b.find_first_of("0123456789");
    std::string pa = a.substr(0, da), pb = b.substr(0, db);
    if (pa != pb) return pa < pb;
    if (da == std::string::npos || db == std::string::npos) return a < b;
    return std::stol(a.substr(da)) < std::stol(b.substr(db));
  });
  if (!extraPath.empty() && std::filesystem::exists(extraPath, ec)) {
    // Taken out of the sorted part first, so that a port already found is not listed twice.
    ports.erase(std::remove(ports.begin(), ports.end(), extraPath), ports.end());
    ports.insert(ports.begin(), extraPath);
  }
  return ports;
}

}  // namespace plat
