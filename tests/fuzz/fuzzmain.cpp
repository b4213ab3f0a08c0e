// Start-up of a libFuzzer target: an empty corpus folder named on the
// command line is first filled with the target's seed cases, so that a run
// starts from valid inputs of every kind:
//   build-fuzz/tests/fuzz_gcode corpus/gcode -max_total_time=600

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/fuzz/fuzzcase.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  namespace fs = std::filesystem;
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = (*argv)[i];
    std::error_code ec;
    if (arg.empty() || arg[0] == '-' || !fs::is_directory(arg, ec)) continue;
    if (!fs::is_empty(arg, ec)) break;
    int n = 0;
    for (const FuzzCase& c : FuzzSeeds()) {
      const std::string path = arg + "/seed-" + std::to_string(n++);
      if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (!c.bytes.empty()) std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
      }
    }
    std::fprintf(stderr, "%d seed cases written into %s\n", n, arg.c_str());
    break;
  }
  return 0;
}

// AddressSanitizer clears the shadow of a large block it gives back by
// mapping fresh pages over it. A reader that has and frees a large buffer
// for an input (as the G-code reader did with its read buffer, half a
// megabyte until it read 64 KB at a time, given back when a file is empty
// or cannot be read) then pays for two mappings, a TLB
// flush on every core and the page faults of the next poisoning. Cleared in
// place, the shadow costs a fraction of that and checks the same. (The
// pre-scan's program, whose every G-code scan does so, hands such blocks out
// again: prescan_fuzz_buffers.cpp.) Options given in the environment still
// win.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "clear_shadow_mmap_threshold=4194304";
}
