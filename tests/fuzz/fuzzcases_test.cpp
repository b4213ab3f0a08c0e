// The plain test of a fuzz target: every seed case, and every truncation of
// it, through the target's entry point under the sanitizers. A target that
// finds its reader misbehaving traps, which fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "tests/fuzz/fuzzcase.h"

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
