#pragma once
// The planner's arithmetic is plain SSE code. On x86 processors with AVX such
// code runs far slower (every SSE operation waits to merge the register's
// upper half) while the upper halves of the vector registers are marked in
// use: a state a thread takes over from the thread that started it, and that
// drawing code leaves behind. Clearing it costs a cycle; the simulation does
// it when it starts, after every batch and after every call that draws.

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx"))) inline void ZeroUpperHalves() { __builtin_ia32_vzeroupper(); }
inline void ClearVectorState() {
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) ZeroUpperHalves();
}
#else
inline void ClearVectorState() {}
#endif
