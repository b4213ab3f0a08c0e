#include "platform/ui/msgtarget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimerEvent>
#include <condition_variable>
#include <mutex>

namespace plat {

bool IsUiThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

namespace detail {

// Shared by a window and every copy of its handle. `receiver` is cleared
// under the mutex when the window closes, so a worker never posts to an
// object that is being destroyed.
class TargetCore {
 public:
  std::mutex mutex;
  Receiver* receiver = nullptr;
};

// Completion of one queued call, waited for by a sender.
struct Waiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool ran = false;
  LRESULT result = 0;

  void Finish(bool didRun, LRESULT value) {
    std::lock_guard<std::mutex> lock(mutex);
    if (done) return;
    done = true;
    ran = didRun;
    result = value;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [this] { return done; });
  }
};

// A queued call. Whatever happens to it (run, dropped with its receiver, or
// dropped with the application), its waiter is released when it is deleted.
class CallEvent final : public QEvent {
 public:
  static QEvent::Type Type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  CallEvent(std::function<LRESULT(MsgTarget&)> fn, std::shared_ptr<Waiter> waiter)
      : QEvent(Type()), m_fn(std::move(fn)), m_waiter(std::move(waiter)) {}
  ~CallEvent() override {
    if (m_waiter) m_waiter->Finish(false, 0);
  }
  void Run(MsgTarget& target) {
    LRESULT r = m_fn(target);
    if (m_waiter) m_waiter->Finish(true, r);
  }

 private:
  std::function<LRESULT(MsgTarget&)> m_fn;
  std::shared_ptr<Waiter> m_waiter;
};

// Every queued call is made here, and only here, so that a report of the
// thread checker on the event object itself names this function where the
// event was made (see tests/tsan.supp).
CallEvent* NewCallEvent(std::function<LRESULT(MsgTarget&)> fn, std::shared_ptr<Waiter> waiter) {
  return new CallEvent(std::move(fn), std::move(waiter));
}

// The Qt object that receives a window's queued calls and timer ticks.
class Receiver final : public QObject {
 public:
  Receiver(MsgTarget* target, std::shared_ptr<TargetCore> core) : m_target(target), m_core(std::move(core)) {}
  MsgTarget* m_target;  // null once the window has closed
  int m_depth = 0;      // > 0 while a call or tick is running

 protected:
  void customEvent(QEvent* e) override {
    if (e->type() != CallEvent::Type()) return;
    // A call is made and posted under the target's mutex. Qt hands the
    // event over under locks of its own, which the thread checker does not
    // see (Qt is not built with it); taking the same mutex here orders
    // everything the posting thread did before it posted (the call, what
    // it captured, what it wrote for the handler) before the call runs,
    // and before the event is deleted, in terms the checker sees too.
    { std::lock_guard<std::mutex> lock(m_core->mutex); }
    if (!m_target) return;
    ++m_depth;
    static_cast<CallEvent*>(e)->Run(*m_target);
    --m_depth;
  }
  void timerEvent(QTimerEvent* e) override {
    if (!m_target) return;
    ++m_depth;
    m_target->OnQtTimer(e->timerId());
    --m_depth;
  }

 private:
  std::shared_ptr<TargetCore> m_core;
};

}  // namespace detail

using detail::CallEvent;
using detail::Receiver;
using detail::TargetCore;
using detail::Waiter;

// ---- MsgTargetRef ----

bool MsgTargetRef::IsWindow() const {
  if (!m_core) return false;
  std::lock_guard<std::mutex> lock(m_core->mutex);
  return m_core->receiver != nullptr;
}

bool MsgTargetRef::Queue(std::function<LRESULT(MsgTarget&)> fn) const {
  if (!m_core) return false;
  std::lock_guard<std::mutex> lock(m_core->mutex);
  if (!m_core->receiver) return false;
  QCoreApplication::postEvent(m_core->receiver, detail::NewCallEvent(std::move(fn), nullptr));
  return true;
}

bool MsgTargetRef::Run(const std::function<LRESULT(MsgTarget&)>& fn, LRESULT* result) const {
  *result = 0;
  if (!m_core) return false;
  if (IsUiThread()) {
    // Windows are closed on the UI thread only, so no lock is needed to keep
    // the receiver alive while the handler runs here.
    Receiver* receiver;
    {
      std::lock_guard<std::mutex> lock(m_core->mutex);
      receiver = m_core->receiver;
    }
    if (!receiver || !receiver->m_target) return false;
    ++receiver->m_depth;
    *result = fn(*receiver->m_target);
    --receiver->m_depth;
    return true;
  }
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->receiver) return false;
    QCoreApplication::postEvent(m_core->receiver, detail::NewCallEvent(fn, waiter));
  }
  waiter->Wait();
  *result = waiter->result;
  return waiter->ran;
}

bool MsgTargetRef::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return Queue([msg, wParam, lParam](MsgTarget& t) { return t.Dispatch(msg, wParam, lParam); });
}

LRESULT MsgTargetRef::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) const {
  LRESULT result = 0;
  Run([msg, wParam, lParam](MsgTarget& t) { return t.Dispatch(msg, wParam, lParam); }, &result);
  return result;
}

bool MsgTargetRef::Post(std::function<void()> fn) const {
  return Queue([fn = std::move(fn)](MsgTarget&) {
    fn();
    return LRESULT(0);
  });
}

bool MsgTargetRef::Call(const std::function<void()>& fn) const {
  LRESULT ignored;
  return Run(
      [&fn](MsgTarget&) {
        fn();
        return LRESULT(0);
      },
      &ignored);
}

// ---- MsgTarget ----

MsgTarget::MsgTarget() : m_core(std::make_shared<TargetCore>()), m_receiver(new Receiver(this, m_core)) {
  m_core->receiver = m_receiver;
}

MsgTarget::~MsgTarget() { Close(); }

void MsgTarget::Close() {
  if (!m_receiver) return;
  {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->receiver = nullptr;
  }
  Receiver* receiver = m_receiver;
  m_receiver = nullptr;
  receiver->m_target = nullptr;
  for (const auto& [id, timer] : m_timers) receiver->killTimer(timer.qtId);
  m_timers.clear();
  // Deleting the receiver drops its queued calls, which releases their
  // waiters. A window closed from inside one of its own handlers is still
  // on the call stack: let the event loop delete it afterwards.
  if (receiver->m_depth > 0)
    receiver->deleteLater();
  else
    delete receiver;
}

void MsgTarget::OnMessage(UINT msg, Handler handler) { m_handlers[msg] = std::move(handler); }

LRESULT MsgTarget::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = m_handlers.find(msg);
  if (it == m_handlers.end() || !it->second) return 0;
  // A copy: the handler may close and destroy this window while it runs.
  Handler handler = it->second;
  return handler(wParam, lParam);
}

bool MsgTarget::SetTimer(UINT id, UINT ms) {
  if (!m_receiver) return false;
  if (!IsUiThread()) {
    return Ref().Post([this, id, ms] { SetTimer(id, ms); });
  }
  KillTimer(id);
  // Short periods (the machine monitor's 1 ms tick) need the precise timer;
  // the coarse one may stretch a period by up to 5 %.
  int qtId = m_receiver->startTimer(static_cast<int>(ms), ms <= 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
  if (qtId == 0) return false;
  m_timers[id] = {qtId, ms};
  return true;
}

void MsgTarget::KillTimer(UINT id) {
  if (!IsUiThread()) {
    Ref().Post([this, id] { KillTimer(id); });
    return;
  }
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  if (m_receiver) m_receiver->killTimer(it->second.qtId);
  m_timers.erase(it);
}

void MsgTarget::OnQtTimer(int qtTimerId) {
  for (const auto& [id, timer] : m_timers) {
    if (timer.qtId == qtTimerId) {
      UINT timerId = id;  // the map may change inside the handler
      Dispatch(WM_TIMER, timerId, 0);
      return;
    }
  }
}

}  // namespace plat
