#pragma once
// The read buffers of the program readers and the spacing of the pre-scan's
// records. A fuzzing tree configured with VANTREL_SMALL_BUFFERS shrinks them
// to tens of bytes: the same code with other constants, so that a line, a
// statement, a block or a record crosses a refill in nearly every input
// (a fuzzer's inputs stay a few kilobytes, far below the real sizes).

constexpr int ReaderSize([[maybe_unused]] int normal, [[maybe_unused]] int small) {
#if defined(VANTREL_SMALL_BUFFERS)
  return small;
#else
  return normal;
#endif
}
