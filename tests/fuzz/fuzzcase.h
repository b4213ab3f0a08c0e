#pragma once
// What every fuzz target provides: its entry point, and its seed cases,
// written by the test code itself: valid inputs of each kind the reader
// takes and every input that ever crashed it. The plain test of the target
// (fuzzcases_test.cpp) runs each seed case and its truncations under the
// sanitizers; a fuzzing run starts from them (fuzzmain.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FuzzCase {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<FuzzCase> FuzzSeeds();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzcase {

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A case whose first byte is the selector a target reads (which file, which
// reader, which setting), followed by the file's bytes.
inline FuzzCase Selected(std::string name, uint8_t selector, const std::vector<uint8_t>& file) {
  // Made at its full size and then filled: GCC 12 takes an insert behind
  // the one-byte start for a write past it (-Warray-bounds).
  std::vector<uint8_t> bytes(file.size() + 1);
  bytes[0] = selector;
  std::copy(file.begin(), file.end(), bytes.begin() + 1);
  return FuzzCase{std::move(name), std::move(bytes)};
}

}  // namespace fuzzcase
