#pragma once
// Worker threads of the machine control core (returns, tool change,
// simulation). A worker's global "thread object" is a flag that is set
// while the worker exists: the starter sets it before the thread runs, so a
// worker that ends at once cannot leave it set, and the worker clears it as
// it ends.

#include <atomic>
#include <cstdint>
#include <functional>

using WorkerSlot = std::atomic<bool>;

// Starts `body` on a new detached thread with `slot` set. False, with the
// slot clear, when no thread could be created.
bool StartWorkerThread(WorkerSlot& slot, std::function<void()> body);

// Starts `body` only when `slot` is free, taking the slot in one step so
// that two starters (a double click, a key and a button) cannot both pass a
// check of it. Busy: another worker holds the slot and nothing started;
// NoThread: no thread could be made, the slot is clear again.
enum class WorkerStart { Started, Busy, NoThread };
WorkerStart StartWorkerOnce(WorkerSlot& slot, std::function<void()> body);

// Waits until every worker started here has ended, at most timeoutMs;
// true when none is left. The window that ends the program calls it after
// it has asked the workers to stop and released their waits on it.
bool WaitForWorkersToEnd(uint32_t timeoutMs);

// Test hook: while set, every start fails as when the system has no thread
// left to give.
void FailWorkerStartsForTest(bool fail);
