#pragma once
// Reception of one program file sent by the host. The dialog side calls
// Begin (name checks and the first reply), the worker thread calls Run. The
// file is received into a temporary name next to the target and renamed only
// when it is complete, so an existing file is replaced by a whole transfer or
// not at all. The worker never touches widgets: it reports through the hooks,
// which the dialog forwards to the UI thread.

#include <cstdint>
#include <functional>
#include <string>

#include "files/netproto.h"
#include "platform/system/timing.h"

// The pauses and waits of a reception; tests run them on a manual clock.
class NetTiming {
 public:
  virtual ~NetTiming() = default;
  virtual void Pause(uint32_t ms) = 0;
  // True when the event is set within ms.
  virtual bool Wait(plat::Event& event, uint32_t ms) = 0;
};
NetTiming& RealNetTiming();

struct NetRecvHooks {
  std::function<void(int percent)> progress;
  std::function<void(const std::string& text)> text;
  std::function<void(int stringId)> status;             // status-line message
  std::function<void(const std::string& name)> added;   // complete: list the file
  std::function<void()> close;                          // end the dialog
  // True for the loaded program and the program open in the editor (CE paths).
  std::function<bool(const std::string& cePath)> inUse;
};

inline constexpr int kStrNetRecvTimeout = 41059;  // "文件接收被取消"
inline constexpr int kStrNetRecvInUse = 42620;    // the program is in use: not received
inline constexpr int kStrNetRecvWriteFail = 42621;  // writing failed: not received

class NetFileReception {
 public:
  NetFileReception(const NetFileHeader& header, NetRecvHooks hooks, NetTiming& timing,
                   std::string folder);
  ~NetFileReception();

  // Checks the name and replies "file exists" or "ready". False when the
  // name is refused: no reply, nothing received, the status hold released.
  bool Begin();
  // The worker: receives until complete, abandoned or timed out.
  void Run();
  // Cancel button: abandon at the next wake-up.
  void Cancel();

  const std::string& TargetPath() const { return m_target; }
  uint64_t Received() const { return m_received; }

 private:
  bool WriteBuffered(bool* wrote);
  void Abandon();

  NetFileHeader m_header;
  NetRecvHooks m_hooks;
  NetTiming& m_timing;
  std::string m_folder;
  std::string m_name;
  std::string m_target;     // CE path
  std::string m_tempHost;   // host path of the temporary file
  std::FILE* m_file = nullptr;
  bool m_inUse = false;
  uint64_t m_size = 0;
  uint64_t m_received = 0;
};
