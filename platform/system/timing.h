#pragma once
// Ticks, sleeps, a clock object and a manual-reset event.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

// Milliseconds of a steady clock, wrapping like the panel's tick count.
uint32_t GetTickCount();
void Sleep(uint32_t ms);

// Names the calling thread (up to 15 characters are kept), so that its CPU
// time can be told apart in /proc and in a profiler.
void SetThreadName(const char* name);

// The cores this process may run on (at least 1).
int UsableCores();

// The calling thread takes its share of the cores like any other, but
// waking it never pushes another thread off its core (SCHED_BATCH): for a
// helper that wakes often beside a thread that should run undisturbed.
// False where the system refuses it; the thread then runs as before.
bool NeverPreemptOnWake();

// Time source of the machine model: real time in the programs, a manual
// clock in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t NowMs() const = 0;
};

class SystemClock final : public Clock {
 public:
  uint64_t NowMs() const override;
  static SystemClock& Instance();
};

// Stands still until a test advances it. Thread-safe; waiters can block
// until the clock reaches a time.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(uint64_t startMs = 0) : m_now(startMs) {}
  uint64_t NowMs() const override { return m_now.load(); }
  void Advance(uint64_t ms);
  void Set(uint64_t ms);
  // Blocks until NowMs() >= ms or timeoutRealMs of real time pass; true when reached.
  bool WaitUntil(uint64_t ms, uint32_t timeoutRealMs);

 private:
  std::atomic<uint64_t> m_now;
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

// Event with manual or automatic reset and timed waits.
class Event {
 public:
  explicit Event(bool manualReset = true, bool initialState = false) : m_manual(manualReset), m_set(initialState) {}
  void Set();
  void Reset();
  bool IsSet() const;
  // Waits up to timeoutMs (UINT32_MAX: forever); true when signalled.
  bool Wait(uint32_t timeoutMs = UINT32_MAX);

 private:
  const bool m_manual;
  bool m_set;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
};

}  // namespace plat
