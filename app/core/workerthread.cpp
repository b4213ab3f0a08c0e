/*
 * Starts a body on a detached thread and reports whether it started.
 */
#include "app/core/workerthread.h"

#include <system_error>
#include <thread>

namespace {
std::atomic<bool> g_failStarts{false};
}

bool StartWorkerThread(WorkerSlot& slot, std::function<void()> body) {
  // Raised before the thread exists, so that a body that clears the slot at once is not
  // overwritten.
  slot = true;
  if (!g_failStarts) {
    try {
      std::thread(std::move(body)).detach();
      return true;
    } catch (const std::system_error&) {
    }
  }
  slot = false;
  return false;
}

void FailWorkerStartsForTest(bool fail) { g_failStarts = fail; }
