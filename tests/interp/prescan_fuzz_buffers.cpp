// Only in the libFuzzer program of the pre-scan, which is linked with
//   -Wl,--wrap=_ZnamRKSt9nothrow_t -Wl,--wrap=_ZdaPv
// so that its calls of `new (std::nothrow) char[n]` and of `delete[]` come
// here first.
//
// A G-code scan has the reader's read buffer and gives it back
// (CGCodeParser::Reset and Close), once for every input. Under
// AddressSanitizer a block as large as the half megabyte it was (64 KB
// now) is a mapping of its own: each input
// mapped and unmapped one and faulted its shadow in anew, half of the
// target's time. Here a block of exactly that size that is given back rests,
// wholly poisoned, until kResting more have been given back after it, and is
// then handed out again. It stays a block of the sanitizer's heap with its
// own redzones, so what the sanitizer checks stays, but for this:
// - an access past either end is still a heap-buffer-overflow;
// - a use of a block after it was given back is caught while it rests,
//   that is in the next kResting inputs that scan G-code, and reported as a
//   use-after-poison, without the stack that gave it back (the sanitizer's
//   quarantine would call it a heap-use-after-free for many more inputs);
// - the allocation stack shown for a block is that of its first allocation
//   (also the reader's Reset, in an earlier input);
// - a block handed out again has its first 4,096 bytes (all of it, where
//   the tree's shrunk buffers make it smaller) filled with 0xbe, as the
//   sanitizer fills a new block's start; the rest still holds the bytes of
//   an earlier input instead of zeros;
// - deleting a resting block again is reported as a double delete (and
//   deleting it with free() or plain delete still as a mismatch);
// - a block in use that is lost is still a leak: a one-byte marker
//   allocation goes with it, so that the fuzzer's leak check of each input
//   still runs, and neither is referenced from here.

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "interp/gcodeparser.h"

extern "C" void* __real__ZnamRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag) noexcept;
extern "C" void __real__ZdaPv(void* p) noexcept;

namespace {

constexpr std::size_t kBlockSize = CGCodeParser::kReadChunkSize + CGCodeParser::kReadPadding;
// The sanitizer's max_malloc_fill_size, or the block where it is smaller.
constexpr std::size_t kFreshFill = std::min<std::size_t>(4096, kBlockSize);
constexpr int kResting = 4;
constexpr int kInUse = 8;  // blocks handed out that are kept track of; more come from the heap
// Blocks in use and their markers are kept as hidden addresses, so that
// LeakSanitizer does not take them as referenced from here.
constexpr uintptr_t kHide = 0x5a5a5a5a5a5a5a5aull;

struct Pool {
  std::mutex lock;
  void* resting[kResting + kInUse] = {};  // oldest first
  int restingCount = 0;
  uintptr_t inUse[kInUse] = {};  // 0 for a free slot
  uintptr_t marker[kInUse] = {};
};

uintptr_t Hidden(void* p) { return reinterpret_cast<uintptr_t>(p) ^ kHide; }
void* Shown(uintptr_t hidden) { return reinterpret_cast<void*>(hidden ^ kHide); }

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: deletes come after static destructors too
  return *pool;
}

int InUseSlot(const Pool& pool, uintptr_t hidden) {
  for (int i = 0; i < kInUse; ++i)
    if (pool.inUse[i] == hidden) return i;
  return -1;
}

}  // namespace

extern "C" void* __wrap__ZnamRKSt9nothrow_t(std::size_t size, const std::nothrow_t& tag) noexcept {
  if (size != kBlockSize) return __real__ZnamRKSt9nothrow_t(size, tag);
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  const int slot = InUseSlot(pool, 0);
  if (slot < 0) return __real__ZnamRKSt9nothrow_t(size, tag);
  void* block = nullptr;
  if (pool.restingCount > kResting) {
    block = pool.resting[0];
    --pool.restingCount;
    std::memmove(pool.resting, pool.resting + 1, sizeof(void*) * static_cast<std::size_t>(pool.restingCount));
    ASAN_UNPOISON_MEMORY_REGION(block, kBlockSize);
    std::memset(block, 0xbe, kFreshFill);
  } else {
    block = __real__ZnamRKSt9nothrow_t(size, tag);
    if (!block) return nullptr;
  }
  pool.inUse[slot] = Hidden(block);
  pool.marker[slot] = Hidden(std::malloc(1));
  return block;
}

extern "C" void __wrap__ZdaPv(void* p) noexcept {
  if (p) {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> hold(pool.lock);
    const int slot = InUseSlot(pool, Hidden(p));
    if (slot >= 0) {
      pool.inUse[slot] = 0;
      std::free(Shown(pool.marker[slot]));
      pool.marker[slot] = 0;
      ASAN_POISON_MEMORY_REGION(p, kBlockSize);
      pool.resting[pool.restingCount++] = p;  // at most kResting + kInUse
      return;
    }
    for (int i = 0; i < pool.restingCount; ++i)
      if (pool.resting[i] == p) {
        std::fprintf(stderr, "ERROR: double delete[] of the %zu-byte block at %p\n", kBlockSize, p);
        __builtin_trap();
      }
  }
  __real__ZdaPv(p);
}
