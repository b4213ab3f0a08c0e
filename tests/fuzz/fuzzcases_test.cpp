// The plain test of a fuzz target: every seed case, and every truncation of
// it, through the target's entry point under the sanitizers. A target that
// finds its reader misbehaving traps, which fails the test.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "tests/fuzz/fuzzcase.h"
#include "tests/fuzz/fuzzfile.h"

namespace {

// The lengths a case is cut to: its first lengths, its last ones (where
// the records and trailers end) and evenly spaced cuts between, so that
// the whole run stays a matter of seconds.
std::set<size_t> Cuts(size_t size) {
  std::set<size_t> cuts;
  constexpr size_t kEvery = 16, kSpaced = 24;
  for (size_t n = 0; n <= std::min(size, kEvery); ++n) cuts.insert(n);
  for (size_t n = size > kEvery ? size - kEvery : 0; n <= size; ++n) cuts.insert(n);
  for (size_t k = 1; k < kSpaced; ++k) cuts.insert(size * k / kSpaced);
  return cuts;
}

}  // namespace

TEST(FuzzCases, SeedsAndTheirTruncationsRunClean) {
  const std::vector<FuzzCase> seeds = FuzzSeeds();
  ASSERT_FALSE(seeds.empty());
  for (const FuzzCase& c : seeds) {
    SCOPED_TRACE(c.name);
    for (size_t n : Cuts(c.bytes.size())) {
      // A buffer of exactly the input's length, so that a read past its end
      // is caught.
      std::unique_ptr<uint8_t[]> copy(new uint8_t[n ? n : 1]);
      std::copy_n(c.bytes.begin(), n, copy.get());
      EXPECT_EQ(LLVMFuzzerTestOneInput(copy.get(), n), 0) << n << " bytes";
    }
  }
}

// A target that died without its exit handlers left its root behind; the
// next target to start removes it, and only roots whose process is gone.
TEST(FuzzCases, RootsOfEndedTargetsAreRemovedByTheNext) {
  namespace fs = std::filesystem;
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  char base[] = "/tmp/vantrel-fuzzroots-XXXXXX";
  ASSERT_NE(::mkdtemp(base), nullptr);
  const fs::path folder = base;
  const std::string prefix = fuzzfile::kRootPrefix;
  const fs::path dead = folder / (prefix + std::to_string(ended) + "-a1b2c3");
  const fs::path alive = folder / (prefix + std::to_string(::getppid()) + "-d4e5f6");
  const fs::path own = folder / (prefix + std::to_string(::getpid()) + "-g7h8i9");
  const fs::path other = folder / "vantrel-fuzz-notes";
  for (const fs::path& p : {dead, alive, own, other}) fs::create_directories(p / "硬盘2");
  std::FILE* f = std::fopen((dead / "硬盘2" / "brkfile.ini").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);

  fuzzfile::RemoveStaleRoots(folder.string());
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(alive));
  EXPECT_TRUE(fs::exists(own));
  EXPECT_TRUE(fs::exists(other));
  fs::remove_all(folder);
}
