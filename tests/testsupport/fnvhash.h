#pragma once
// FNV-1a over the bytes of values, for fingerprints of long results (every
// planned point of a program) that a test or a benchmark pins in one number.

#include <cstddef>
#include <cstdint>

struct Fnv1a {
  uint64_t h = 14695981039346656037ull;
  template <class T>
  void Add(const T& v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof v; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
};
