#pragma once
// Messages between windows and from worker threads to windows.
//
// A window keeps one MsgTarget (as a member). It registers a handler for each
// message number it handles, the way a message map does:
//
//   m_msg.OnMessage(WM_USER + 159, [this](WPARAM, LPARAM) { OnStartupDone(); return 0; });
//   m_msg.OnMessage(WM_TIMER, [this](WPARAM id, LPARAM) { OnTimer(id); return 0; });
//   m_msg.SetTimer(1, 1);                     // WM_TIMER with wParam 1 every 1 ms
//
// Others reach the window through its handle, a MsgTargetRef (m_msg.Ref()),
// which may be copied to any thread and kept as long as wanted:
//
//   ref.PostMessage(WM_USER + 162);           // queued; returns at once
//   LRESULT r = ref.SendMessage(WM_USER + 1); // runs on the UI thread, waits
//
// The worker rule. Worker threads never touch a widget. A worker that wants a
// window to show something (a message box, a text, a control state) posts or
// sends a message to the window's handle, or hands it a function:
//
//   ref.Post([=] { m_label->setText(text); });   // later, on the UI thread
//   ref.Call([&] { answer = box.DoModal(); });    // on the UI thread; waits
//
// When the window has been closed, a post does nothing and returns false, a
// send returns 0 and a call returns false at once; a send or call that is
// still waiting when the window closes is released the same way. So a worker
// may go on reporting to a dialog the operator has already closed. Posts to
// one window arrive in the order they were made. A send from the UI thread
// runs the handler directly. The UI thread must never block waiting for a
// worker that may send or call (it would wait for itself): it sets the
// worker's stop flag and lets the worker end on its own.
//
// Code that has no window of its own (Qt-free services) reaches the UI thread
// through plat::AppTarget() (uiapp.h).

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/ui/wintypes.h"

namespace plat {

namespace detail {
class TargetCore;
class Receiver;
}  // namespace detail

class MsgTarget;

// True on the thread that runs the application's event loop.
bool IsUiThread();

// The handle of a window: copyable, safe from any thread, harmless once the
// window has gone. A default-constructed handle is never a window.
class MsgTargetRef {
 public:
  MsgTargetRef() = default;

  // True while the window exists.
  bool IsWindow() const;
  // Queues the message; false when the window has gone.
  bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Runs the message's handler on the UI thread and returns its result; 0
  // when the window has gone or has no handler for the message.
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Queues a function to run on the UI thread; dropped when the window goes
  // first. False when the window has already gone.
  bool Post(std::function<void()> fn) const;
  // Runs a function on the UI thread and waits for it (directly on the UI
  // thread). False when it did not run because the window had gone.
  bool Call(const std::function<void()>& fn) const;

  bool operator==(const MsgTargetRef& other) const { return m_core == other.m_core; }

 private:
  friend class MsgTarget;
  explicit MsgTargetRef(std::shared_ptr<detail::TargetCore> core) : m_core(std::move(core)) {}
  bool Queue(std::function<LRESULT(MsgTarget&)> fn) const;
  bool Run(const std::function<LRESULT(MsgTarget&)>& fn, LRESULT* result) const;
  std::shared_ptr<detail::TargetCore> m_core;
};

// The message side of a window: handlers by message number and window
// timers by id. Create it and use it on the UI thread.
class MsgTarget {
 public:
  using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

  MsgTarget();
  ~MsgTarget();
  MsgTarget(const MsgTarget&) = delete;
  MsgTarget& operator=(const MsgTarget&) = delete;

  // Registers (or replaces) the handler of a message number.
  void OnMessage(UINT msg, Handler handler);
  // Runs the handler now; 0 when there is none.
  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

  MsgTargetRef Ref() const { return MsgTargetRef(m_core); }
  bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return Ref().PostMessage(msg, wParam, lParam);
  }
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return Ref().SendMessage(msg, wParam, lParam);
  }

  // Starts (or restarts with the new period) window timer `id`: every `ms`
  // milliseconds the WM_TIMER handler runs with wParam = id. Ticks do not
  // pile up while the UI thread is busy. False when the window has closed.
  bool SetTimer(UINT id, UINT ms);
  // Stops a timer; unknown ids are ignored.
  void KillTimer(UINT id);
  bool HasTimer(UINT id) const { return m_timers.count(id) != 0; }
  // The period of a running timer in milliseconds; 0 when it does not run.
  UINT TimerPeriod(UINT id) const {
    auto it = m_timers.find(id);
    return it == m_timers.end() ? 0 : it->second.ms;
  }

  // Closes the handle before the window's own members go away: from here on
  // posts are refused and waiting senders released. The destructor does it
  // too; a window whose handlers use its members calls it first thing in its
  // own destructor.
  void Close();

 private:
  friend class detail::Receiver;
  void OnQtTimer(int qtTimerId);

  std::shared_ptr<detail::TargetCore> m_core;
  detail::Receiver* m_receiver = nullptr;
  std::unordered_map<UINT, Handler> m_handlers;
  struct Timer {
    int qtId;
    UINT ms;
  };
  std::map<UINT, Timer> m_timers;  // by window timer id
};

}  // namespace plat
