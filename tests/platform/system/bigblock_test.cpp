#include "platform/system/bigblock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The VmFlags line of the mapping that holds `address` in /proc/self/smaps,
// empty when none is found.
std::string VmFlagsAt(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto a = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  std::string line;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      inside = from <= a && a < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return {};
}

TEST(BigBlockTest, IsAlignedToAHugePageAndWholeToItsEnd) {
  constexpr size_t kBytes = 60000000;
  auto* block = static_cast<unsigned char*>(plat::AllocateBigBlock(kBytes));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (size_t{2} << 20), 0u);
  // Every byte asked for is there (a sanitizer would report a store beyond it).
  std::memset(block, 0x5a, kBytes);
  EXPECT_EQ(block[0], 0x5a);
  EXPECT_EQ(block[kBytes - 1], 0x5a);
  plat::FreeBigBlock(block);
}

TEST(BigBlockTest, AsksTheKernelForHugePages) {
  // Without transparent huge pages the hint is refused and nothing shows it.
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "no transparent huge pages in this kernel";
  void* block = plat::AllocateBigBlock(size_t{8} << 20);
  ASSERT_NE(block, nullptr);
  const std::string flags = VmFlagsAt(block);
  plat::FreeBigBlock(block);
  // "hg": the mapping was advised to use huge pages.
  EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}

TEST(BigBlockTest, SmallAndEmptyRequestsGetABlockToo) {
  void* empty = plat::AllocateBigBlock(0);
  void* one = plat::AllocateBigBlock(1);
  EXPECT_NE(empty, nullptr);
  EXPECT_NE(one, nullptr);
  plat::FreeBigBlock(empty);
  plat::FreeBigBlock(one);
  plat::FreeBigBlock(nullptr);
}

TEST(BigBlockTest, AnImpossibleSizeIsRefused) {
  EXPECT_EQ(plat::AllocateBigBlock(static_cast<size_t>(-1)), nullptr);
}

}  // namespace
