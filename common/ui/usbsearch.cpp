#include "common/ui/usbsearch.h"

#include <atomic>
#include <system_error>
#include <thread>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/uisink.h"

namespace {
constexpr int kMsgNoStick = 40254;  // "访问U盘异常或未发现U盘，请检查！"
constexpr int kMsgNoThread = 40246;  // "无法建立辅助线程！"
}  // namespace

struct CUsbSearch::State {
  std::atomic<bool> running{false};
  std::atomic<bool> stop{false};  // the owner has gone
};

CUsbSearch::CUsbSearch(plat::MsgTargetRef owner) : m_owner(std::move(owner)), m_state(std::make_shared<State>()) {}

CUsbSearch::~CUsbSearch() { m_state->stop = true; }

bool CUsbSearch::IsRunning() const { return m_state->running; }

bool CUsbSearch::Start(UsbSearchKind kind, std::function<void(bool)> done) {
  if (m_state->running.exchange(true)) return false;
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
      if (state->stop) return;
      state->running = false;
      if (kind == UsbSearchKind::Full && !found) UiSink().MessageBox(LangStr(kMsgNoStick));
      if (done) done(found);
    });
    if (!posted) state->running = false;
  };
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    m_state->running = false;
    UiSink().MessageBox(LangStr(kMsgNoThread));
    return false;
  }
  return true;
}
