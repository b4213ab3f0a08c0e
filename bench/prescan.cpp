// Throughput of the text pre-scan of program loading: scans one program,
// writes its breakpoint index "brkfile.ini" and tool list
// "ToolIndexNum.ini" into a folder and prints "lines N bytes B seconds S"
// (the time of the scan and both files).
//
//   prescan FILE OUTDIR
//
// A large program for it: gcode_read --generate FILE 3400000 (about 100 MB).
// Timed as a whole process beside `wc -l FILE`, with OUTDIR on a tmpfs
// (/dev/shm/...): the files are written as a load writes them, but their
// flushes to disk, no part of the scan, then cost nothing.
// Peak memory: /usr/bin/time -v prescan FILE OUTDIR (it does not grow with
// the program's size).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/uisink.h"
#include "interp/prescan.h"
#include "platform/system/cefs.h"

namespace {

// The host path as a CE path below the root "/".
std::string CePath(const std::filesystem::path& host) {
  std::string p = std::filesystem::absolute(host).lexically_normal().string();
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: prescan FILE OUTDIR\n");
    return 2;
  }
  plat::SetCeRoot("/");
  const std::string program = CePath(argv[1]);
  const std::string outDir = CePath(argv[2]);
  std::error_code ec;
  std::filesystem::create_directories(argv[2], ec);

  PrescanSettings settings;
  settings.defaultSpindle_rpm = 18000;
  settings.defaultFeed_mm_min = 3000;
  CProgramPrescan scan;
  scan.SetSettings(settings);

  const auto start = std::chrono::steady_clock::now();
  CBreakFileWriter index;
  index.Create(outDir + "\\brkfile.ini");
  PrescanResult result;
  if (!scan.ScanGCode(program, index, &result)) {
    std::fprintf(stderr, "cannot scan %s\n", argv[1]);
    return 1;
  }
  const int records = index.Count();
  const bool written = index.Commit() && WriteToolIndexFile(outDir + "\\ToolIndexNum.ini", result.tools);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!written) {
    std::fprintf(stderr, "cannot write into %s\n", argv[2]);
    return 1;
  }
  std::printf("lines %d bytes %lld seconds %.6f\n", result.lines,
              static_cast<long long>(std::filesystem::file_size(argv[1])), seconds);
  std::fprintf(stderr, "records %d tools %zu\n", records, result.tools.size());
  return 0;
}
