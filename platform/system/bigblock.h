#pragma once
// Large long-lived buffers that are filled slowly, point after point.

#include <cstddef>

namespace plat {

// A block of at least `bytes` bytes, aligned to a huge page (2 MiB), which
// the kernel is asked to back with transparent huge pages as it is first
// written. Nothing is touched here: the memory costs nothing until it is
// used. Each first store into an ordinary page is a fault of its own, and a
// buffer of tens of megabytes filled for the first time spends much of its
// time in them; a huge page takes one fault for 512 of them. Null when the
// memory cannot be had. Free it with FreeBigBlock.
void* AllocateBigBlock(size_t bytes);
void FreeBigBlock(void* block);

}  // namespace plat
