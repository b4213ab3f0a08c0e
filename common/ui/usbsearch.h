#pragma once
// The stick search off the UI thread. Searching for a stick that is not
// there takes seconds (up to 201 passes, 40 ms apart); on the UI thread it
// would freeze the screen and the machine monitor with it. A CUsbSearch
// runs the search on a worker and hands the result to the UI thread, to the
// window that owns it:
//
//   m_usbSearch.Start(UsbSearchKind::Full, [this](bool found) {
//     if (found) FillList(GetUsbRoot());
//   });
//
// The owner keeps the CUsbSearch as a member. When the owner goes first,
// its destructor stops the worker and the result is dropped.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/msgtarget.h"

enum class UsbSearchKind {
  Full,    // the full search; "访问U盘异常或未发现U盘，请检查！" when none is found
  Silent,  // the full search, without the message: the caller shows the answer itself
  Quiet,   // the start-up search, shorter and silent
  Poll,    // one pass without pauses: is the stick still there
};

class CUsbSearch {
 public:
  // `owner`: the window whose UI thread gets the result.
  explicit CUsbSearch(plat::MsgTargetRef owner);
  ~CUsbSearch();
  CUsbSearch(const CUsbSearch&) = delete;
  CUsbSearch& operator=(const CUsbSearch&) = delete;

  // Starts a search; `done(found)` runs later on the UI thread (after the
  // not-found message of a full search), with the USB root set to the stick
  // found (GetUsbRoot) or emptied. False, and `done` never runs, while this
  // object's previous search still runs (a second press of a button is not
  // a second search) or when no thread can be made (the operator is told).
  bool Start(UsbSearchKind kind, std::function<void(bool found)> done);
  bool IsRunning() const;
  // The owner is going (the destructor does this): a search under way ends
  // at its next pass, and the owner waits (at most timeoutMs) until its
  // thread has ended, so that no search outlives the program's globals.
  // True when none is left.
  bool StopAndWait(uint32_t timeoutMs);

 private:
  struct State;
  plat::MsgTargetRef m_owner;
  std::shared_ptr<State> m_state;
};
