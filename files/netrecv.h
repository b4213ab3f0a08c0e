#pragma once
// Reception of one program file sent by the host. The dialog side calls
// Begin (name checks and the first reply), the worker thread calls Run. The
// file is received into a temporary file beside the target (the platform's
// atomic writer: hidden from the lists, removed at the next start when a
// crash left it) and committed only when it is whole: the host's end message
// came and exactly the declared bytes were written. A file that existed at
// the offer is replaced by a whole transfer or not at all; a new name is
// never put over a file that appeared meanwhile, which is kept. The worker never touches
// widgets: it reports through the hooks, which the dialog forwards to the UI
// thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "files/netproto.h"
#include "files/writenames.h"
#include "platform/system/files.h"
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
  std::function<void(int stringId)> status;            // status-line message
  std::function<void(const std::string& name)> added;  // complete: list the file
  std::function<void()> close;                         // end the dialog
  // True for the loaded program, the program open in the editor and the
  // editor's work copy (CE paths). Asked at the start and again just before
  // the received file replaces anything.
  std::function<bool(const std::string& cePath)> inUse;
};

inline constexpr int kStrNetRecvTimeout = 41059;       // "文件接收被取消"
inline constexpr int kStrNetRecvInUse = 42620;         // the program is in use: not received
inline constexpr int kStrNetRecvWriteFail = 42621;     // writing failed: not received
inline constexpr int kStrNetRecvSizeMismatch = 42626;  // more or less data than announced: not received
inline constexpr int kStrNetRecvNoSpace = 40247;       // "磁盘空间不足!..."
inline constexpr int kStrNetRecvNameTooLong = 42627;   // the name is too long: not received
inline constexpr int kStrNetRecvNoEnd = 42628;         // the host did not end the file: not received
inline constexpr int kStrNetRecvNameTaken = 42941;     // a file of the name appeared meanwhile: kept, not received
// Room kept free on the program folder's volume: the state files must
// still be written after a reception.
inline constexpr uint64_t kNetRecvReserveBytes = 16ull << 20;

class NetFileReception {
 public:
  NetFileReception(const NetFileHeader& header, NetRecvHooks hooks, NetTiming& timing, std::string folder);
  ~NetFileReception();

  // Checks the name and replies "file exists" or "ready". False when the
  // offer is refused (a name that is not a plain file name, a work file of
  // the program folder, or too long for its temporary file to exist; a
  // size beyond the program folder's free space less a reserve): no reply,
  // nothing received, the status hold released, and for a long name or a
  // lack of room the status line says why.
  bool Begin();
  // The worker: receives until complete, abandoned or timed out. The
  // status hold is released and the running mark cleared before the last
  // ready goes out, so that an offer the host sends right after it is kept.
  void Run();
  // Cancel button: abandon at the next wake-up.
  void Cancel();
  // True once Run has ended the reception (its last reply may still follow).
  bool Finished() const { return m_finished; }

  const std::string& TargetPath() const { return m_target; }
  uint64_t Received() const { return m_received; }

 private:
  enum class Step { Wait, Complete, Declined, Failed };
  Step TakeStep();
  void Status(int stringId);

  NetFileHeader m_header;
  NetRecvHooks m_hooks;
  NetTiming& m_timing;
  std::shared_ptr<plat::Event> m_event;
  std::string m_folder;
  std::string m_name;
  std::string m_target;  // CE path
  plat::AtomicFileWriter m_writer;
  // The target's name, held from the offer to the end: no other write
  // takes it, no load or edit opens it meanwhile.
  std::unique_ptr<CWriteNames::Claim> m_claim;
  bool m_inUse = false;
  bool m_existed = false;  // the target existed when the offer was answered
  uint64_t m_size = 0;
  uint64_t m_received = 0;
  std::atomic<bool> m_finished{false};
};
