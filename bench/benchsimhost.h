#pragma once
// The frame's part of a simulation as the benchmarks need it: a simulation
// that runs to the program's end with no screen (QuietSimulationHost, to
// which a benchmark's host adds what it does with the points), and a sink
// for the messages.

#include <string>

#include "common/uisink.h"
#include "tests/testsupport/quietsimhost.h"

// Status lines and message boxes go nowhere.
class QuietSink final : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string&) override {}
};
