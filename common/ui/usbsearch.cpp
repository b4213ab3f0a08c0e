/*
 * Runs a stick search on a detached thread and posts its result to the owner's UI thread. Worker,
 * posted result and CUsbSearch share one State through a shared_ptr, so it lives as long as the
 * last of them. The running flag bars a second start until the result is delivered, while
 * StopAndWait polls threadLive.
 */
#include "common/ui/usbsearch.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/uisink.h"

namespace {
constexpr int kMsgNoStick = 40254;   // "访问U盘异常或未发现U盘，请检查！"
constexpr int kMsgNoThread = 40246;  // "无法建立辅助线程！"
}  // namespace

struct CUsbSearch::State {
  std::atomic<bool> running{false};
  std::atomic<bool> stop{false};        // the owner has gone
  std::atomic<bool> threadLive{false};  // the search's thread has not yet ended
};

CUsbSearch::CUsbSearch(plat::MsgTargetRef owner) : m_owner(std::move(owner)), m_state(std::make_shared<State>()) {}

// A search ends within a pass once told; a stick that hangs in a pass
// costs its owner at most a second here.
CUsbSearch::~CUsbSearch() { StopAndWait(1000); }

bool CUsbSearch::IsRunning() const { return m_state->running; }

bool CUsbSearch::StopAndWait(uint32_t timeoutMs) {
  m_state->stop = true;
  for (uint32_t waited = 0; m_state->threadLive; waited += 5) {
    if (waited >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool CUsbSearch::Start(UsbSearchKind kind, std::function<void(bool)> done) {
  if (m_state->running.exchange(true)) return false;
  // The worker gets copies and not this, since it may outlast the destructor's one-second wait.
  auto state = m_state;
  auto owner = m_owner;
  auto body = [state, owner, kind, done = std::move(done)]() mutable {
    bool found = false;
    switch (kind) {
      case UsbSearchKind::Full:
      case UsbSearchKind::Silent: found = SearchUsbStorage(kFullSearchPasses, &state->stop); break;
      case UsbSearchKind::Quiet: found = SearchUsbStorage(kQuietSearchPasses, &state->stop); break;
      case UsbSearchKind::Poll: found = IsUsbStoragePresent(); break;
    }
    const bool posted = owner.Post([state, kind, found, done = std::move(done)] {
      // Tested at delivery, before done can touch an owner that has gone.
      if (state->stop) return;
      // Cleared ahead of done, so that done may itself call Start.
      state->running = false;
      if (kind == UsbSearchKind::Full && !found) UiSink().MessageBox(LangStr(kMsgNoStick));
      if (done) done(found);
    });
    // With nothing queued, no callback will clear the flag.
    if (!posted) state->running = false;
    state->threadLive = false;
  };
  // Set before the thread exists: set later, it could overwrite the worker's own false.
  m_state->threadLive = true;
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    m_state->threadLive = false;
    m_state->running = false;
    UiSink().MessageBox(LangStr(kMsgNoThread));
    return false;
  }
  return true;
}
