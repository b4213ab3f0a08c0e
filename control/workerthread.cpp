/*
 * Runs worker bodies on detached threads and counts them, so that shutdown can wait without a
 * handle to join. The two starters differ only in how they take the slot; after a successful
 * start, clearing it is left to the body.
 */
#include "control/workerthread.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace {
std::atomic<bool> g_failStarts{false};
std::atomic<int> g_runningWorkers{0};

// Runs `body` on a detached thread; the slot is already taken.
bool Launch(WorkerSlot& slot, std::function<void()> body) {
  if (!g_failStarts) {
    // Counted before the thread exists, so that a wait beginning right after a start cannot miss
    // it.
    ++g_runningWorkers;
    try {
      std::thread([body = std::move(body)] {
        body();
        --g_runningWorkers;
      }).detach();
      return true;
    } catch (const std::system_error&) {
      --g_runningWorkers;
    }
  }
  slot = false;
  return false;
}

}  // namespace

bool StartWorkerThread(WorkerSlot& slot, std::function<void()> body) {
  slot = true;
  return Launch(slot, std::move(body));
}

WorkerStart StartWorkerOnce(WorkerSlot& slot, std::function<void()> body) {
  bool expected = false;
  if (!slot.compare_exchange_strong(expected, true)) return WorkerStart::Busy;
  return Launch(slot, std::move(body)) ? WorkerStart::Started : WorkerStart::NoThread;
}

bool WaitForWorkersToEnd(uint32_t timeoutMs) {
  // The limit is checked in steps of 5: a timeout of 12 gives up when the count reaches 15, after
  // three sleeps.
  for (uint32_t waited = 0; g_runningWorkers > 0; waited += 5) {
    if (waited >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void FailWorkerStartsForTest(bool fail) { g_failStarts = fail; }
