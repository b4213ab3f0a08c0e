// libFuzzer target: any bytes as a PLT program, parsed statement by
// statement to the end. Nothing may overrun, hang or trip a sanitizer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "interp/hpglparser.h"
#include "platform/system/cefs.h"

namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

const std::string& ProgramHostPath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/vantrel-fuzz-XXXXXX";
    g_root = ::mkdtemp(tmpl);
    std::atexit(RemoveRoot);
    plat::SetCeRoot(g_root);
    return plat::HostPath("\\fuzz.plt");
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& host = ProgramHostPath();
  std::FILE* f = std::fopen(host.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  CHpglParser p;
  if (!p.Open("\\fuzz.plt")) return 0;
  p.Init();
  // Every call takes at least one byte or ends the program.
  for (size_t calls = 0;; ++calls) {
    if (calls > size + 2) __builtin_trap();
    HpglMove move;
    const bool ok = p.ParseStatement(&move);
    if (p.StatementLength() > CHpglParser::kStatementSize) __builtin_trap();
    if (!ok && (p.EndOfFile() || p.LastError() == 302)) break;
  }
  p.Close();
  return 0;
}
