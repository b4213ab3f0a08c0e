#include "platform/system/bigblock.h"

#include <sys/mman.h>

#include <cstdlib>

namespace plat {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

void* AllocateBigBlock(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<size_t>(-1) - kHugePage) return nullptr;
  const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* block = std::aligned_alloc(kHugePage, size);
  // Only a hint: a kernel without transparent huge pages, or with them
  // switched off, refuses it and the block works with ordinary pages.
  if (block) (void)madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void FreeBigBlock(void* block) { std::free(block); }

}  // namespace plat
