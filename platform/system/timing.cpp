/*
 * Wraps the steady clock, thread settings and two waitable objects. ManualClock and Event follow
 * one pattern: state changes under the mutex, the condition variable is notified after it is
 * released, and waiters recheck the state, so a wakeup without cause does no harm.
 */
#include "platform/system/timing.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace plat {

uint32_t GetTickCount() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days. Unsigned differences
  // stay right across the wrap: 5 - 0xFFFFFFFB is 10.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void SetThreadName(const char* name) {
  char shortName[16] = {};
  // Copies at most 15 bytes into a zeroed buffer, so the last byte stays the terminator; Linux
  // refuses names that need more than 16 bytes with it.
  std::strncpy(shortName, name, sizeof shortName - 1);
  pthread_setname_np(pthread_self(), shortName);
}

bool NeverPreemptOnWake() {
  sched_param param{};
  return pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0;
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

uint64_t SystemClock::NowMs() const {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

SystemClock& SystemClock::Instance() {
  static SystemClock c;
  return c;
}

void ManualClock::Advance(uint64_t ms) {
  {
    std::lock_guard lock(m_mutex);
    // m_now is atomic for NowMs, which takes no lock. It still changes under the mutex, or a
    // waiter between its check and its sleep could miss the notification.
    m_now += ms;
  }
  m_cv.notify_all();
}

void ManualClock::Set(uint64_t ms) {
  {
    std::lock_guard lock(m_mutex);
    m_now = ms;
  }
  m_cv.notify_all();
}

bool ManualClock::WaitUntil(uint64_t ms, uint32_t timeoutRealMs) {
  std::unique_lock lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutRealMs), [&] { return m_now.load() >= ms; });
}

void Event::Set() {
  {
    std::lock_guard lock(m_mutex);
    m_set = true;
  }
  if (m_manual)
    m_cv.notify_all();
  else
    m_cv.notify_one();
}

void Event::Reset() {
  std::lock_guard lock(m_mutex);
  m_set = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(m_mutex);
  return m_set;
}

bool Event::Wait(uint32_t timeoutMs) {
  std::unique_lock lock(m_mutex);
  auto ready = [&] { return m_set; };
  bool ok = timeoutMs == UINT32_MAX ? (m_cv.wait(lock, ready), true)
                                    : m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  // An automatic event is used up by the wait that succeeds, still under the lock, so one Set
  // releases one waiter. Several Sets before a Wait count as one.
  if (ok && !m_manual) m_set = false;
  return ok;
}

}  // namespace plat
