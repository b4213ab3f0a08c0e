#include "files/netrecv.h"

#include "common/datapaths.h"
#include "common/texthelpers.h"
#include "files/netclient.h"
#include "platform/system/cefs.h"
#include "platform/system/files.h"

namespace {

class RealTiming final : public NetTiming {
 public:
  void Pause(uint32_t ms) override { plat::Sleep(ms); }
  bool Wait(plat::Event& event, uint32_t ms) override { return event.Wait(ms); }
};

constexpr uint32_t kStepWaitMs = 5000;
constexpr uint32_t kPauseMs = 100;

std::string BaseName(const std::string& cePath) {
  size_t slash = cePath.find_last_of('\\');
  return slash == std::string::npos ? cePath : cePath.substr(slash + 1);
}

}  // namespace

NetTiming& RealNetTiming() {
  static RealTiming timing;
  return timing;
}

NetFileReception::NetFileReception(const NetFileHeader& header, NetRecvHooks hooks, NetTiming& timing,
                                   std::string folder)
    : m_header(header),
      m_hooks(std::move(hooks)),
      m_timing(timing),
      m_event(std::make_shared<plat::Event>(true, false)),
      m_folder(std::move(folder)) {
  m_size = m_header.size;
  std::lock_guard lock(g_netFileMutex);
  g_netRecvEvent = m_event;
}

NetFileReception::~NetFileReception() {
  m_writer.Discard();
  m_claim.reset();
  std::lock_guard lock(g_netFileMutex);
  if (g_netRecvEvent == m_event) g_netRecvEvent.reset();
}

bool NetFileReception::Begin() {
  auto name = NetFileHeaderName(m_header);
  bool ok = name && !name->empty() && CheckFileName(*name) == 0 && name->find('\\') == std::string::npos &&
            name->find('/') == std::string::npos;
  // The program folder's own work files are never taken from the host.
  if (ok && (EqualIgnoringAsciiCase(*name, BaseName(GetModifySavePath())) ||
             EqualIgnoringAsciiCase(*name, BaseName(GetTitleBitmapPath()))))
    ok = false;
  // A name the temporary file cannot carry could never be written, and a
  // file the disk cannot hold would leave no room for the state files:
  // refused before anything is answered.
  int why = 0;
  if (ok && name->size() > plat::AtomicFileWriter::kMaxNameBytes) {
    ok = false;
    why = kStrNetRecvNameTooLong;
  }
  uint64_t free = 0;
  if (ok && (!plat::GetDiskFreeSpace(m_folder, &free) || free < kNetRecvReserveBytes ||
             m_header.size > free - kNetRecvReserveBytes)) {
    ok = false;
    why = kStrNetRecvNoSpace;
  }
  if (!ok) {
    g_netStatusHold = 0;
    if (why) Status(why);
    return false;
  }
  m_name = *name;
  m_target = plat::CeJoin(m_folder, m_name);
  // Held before anything is looked at: what is found stays true until the
  // commit, as far as this program's own writes, loads and edits go.
  m_claim = std::make_unique<CWriteNames::Claim>(m_target);
  m_inUse = !m_claim->Held() || (m_hooks.inUse && m_hooks.inUse(m_target));
  m_existed = plat::FileExists(m_target);
  g_netRecvRunning = 1;
  if (m_inUse || m_existed) {
    SendNetReply(NET_SUB_EXISTS);
  } else {
    m_timing.Pause(kPauseMs);
    g_netStatusHold = 1;
    SendNetReply(NET_SUB_READY);
  }
  return true;
}

void NetFileReception::Cancel() {
  g_netRecvAbort = 1;
  SignalNetRecvEvent();
}

void NetFileReception::Status(int stringId) {
  if (m_hooks.status) m_hooks.status(stringId);
}

NetFileReception::Step NetFileReception::TakeStep() {
  bool ended = false, over = false, wrote = false, writeFailed = false;
  {
    std::lock_guard lock(g_netFileMutex);
    ended = g_netRecvEnded != 0;
    const size_t n = g_netFileFill;
    over = m_received + n > m_size;
    if (over || (n != 0 && (g_netRecvFlush || ended))) {
      g_netFileFill = 0;
      g_netRecvFlush = 0;
      if (!over) {
        writeFailed = !m_writer.Write(g_netFileBuffer.data(), n);
        m_received += n;
        wrote = true;
      }
    }
  }
  if (over) {
    // More data than the header declared: whatever the file is, it is not
    // the one announced.
    Status(kStrNetRecvSizeMismatch);
    return Step::Failed;
  }
  if (writeFailed) {
    Status(kStrNetRecvWriteFail);
    return Step::Failed;
  }
  if (wrote && m_hooks.progress && m_size > 0) m_hooks.progress(int(m_received * 100 / m_size));
  {
    // Every declared byte is here: only the host's end is missing.
    std::lock_guard lock(g_netFileMutex);
    g_netRecvAwaitingEnd = m_size > 0 && m_received + g_netFileFill == m_size && !ended ? 1 : 0;
  }
  // The declared size alone does not finish the file: the host always ends
  // it, and anything it sends before that end is part of it.
  if (!ended) return Step::Wait;
  // The host ended without sending anything for a file that is there: it
  // took the "file exists" answer, or announced an empty file that would
  // only empty it. The file stays as it is.
  if (m_received == 0 && (m_existed || plat::FileExists(m_target))) return Step::Declined;
  if (m_received != m_size) {
    Status(kStrNetRecvSizeMismatch);
    return Step::Failed;
  }
  return Step::Complete;
}

void NetFileReception::Run() {
  if (m_hooks.progress) m_hooks.progress(0);
  if (m_hooks.text) m_hooks.text("正在接收数据...");
  bool complete = false;
  bool first = true;
  m_timing.Pause(kPauseMs);
  bool woke = m_timing.Wait(*m_event, kStepWaitMs);
  bool endMissing = false;
  while (woke) {
    if (g_netRecvAbort) break;
    if (g_netRecvEndMissing) {
      // The host offered its next file instead of ending this one.
      endMissing = true;
      break;
    }
    if (first) {
      first = false;
      if (m_inUse) {
        // The loaded or edited program stays as it is: whatever came is dropped.
        std::lock_guard lock(g_netFileMutex);
        g_netFileFill = 0;
        g_netRecvFlush = 0;
        Status(kStrNetRecvInUse);
        break;
      }
      if (!m_writer.Open(m_target)) {
        Status(kStrNetRecvWriteFail);
        break;
      }
    }
    const Step step = TakeStep();
    if (step == Step::Complete) {
      // The name is held, so no load or edit of it began meanwhile; the
      // gate still has the last word under the holds' lock.
      CWriteNames::Refusal refused = CWriteNames::Refusal::None;
      const plat::CommitGate gate = CWriteNames::Instance().Gate(m_target, nullptr, &refused);
      bool taken = false;
      // Only a file that was there at the offer is replaced; a new name
      // never lands on one that appeared since (the operator's, made by
      // means this program does not hold back).
      if (m_hooks.inUse && m_hooks.inUse(m_target))
        Status(kStrNetRecvInUse);
      else if (m_existed ? m_writer.Commit(gate) : m_writer.CommitNew(&taken, gate))
        complete = true;
      else
        Status(refused != CWriteNames::Refusal::None ? kStrNetRecvInUse
               : taken                               ? kStrNetRecvNameTaken
                                                     : kStrNetRecvWriteFail);
    }
    if (step != Step::Wait) break;
    m_timing.Pause(kPauseMs);
    g_netStatusHold = 1;
    m_event->Reset();
    SendNetReply(NET_SUB_READY);
    woke = m_timing.Wait(*m_event, kStepWaitMs);
  }
  // A host that took the file as done at its size and never ended it is
  // told apart from one that stopped sending.
  if (endMissing || (!woke && g_netRecvAwaitingEnd))
    Status(kStrNetRecvNoEnd);
  else if (!woke)
    Status(kStrNetRecvTimeout);
  if (!complete) m_writer.Discard();
  m_claim.reset();
  if (complete && m_hooks.added) m_hooks.added(m_name);
  g_netRecvAbort = 0;
  m_timing.Pause(kPauseMs);
  // Released before the last ready: the host may offer its next file as
  // soon as it has it, and the dispatcher keeps an offer only while no
  // reception runs.
  // Ended by the host's next offer: that offer is answered next, by its
  // own reception, and no last ready may be taken for its answer.
  if (!endMissing) g_netStatusHold = 0;
  g_netRecvAwaitingEnd = 0;
  g_netRecvEndMissing = 0;
  g_netRecvRunning = 0;
  m_finished = true;
  if (!endMissing) SendNetReply(NET_SUB_READY);
  if (m_hooks.close) m_hooks.close();
}
