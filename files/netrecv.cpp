#include "files/netrecv.h"

#include <cstdio>
#include <filesystem>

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

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

NetTiming& RealNetTiming() {
  static RealTiming timing;
  return timing;
}

NetFileReception::NetFileReception(const NetFileHeader& header, NetRecvHooks hooks, NetTiming& timing,
                                   std::string folder)
    : m_header(header), m_hooks(std::move(hooks)), m_timing(timing), m_folder(std::move(folder)) {
  m_size = m_header.size;
  auto ev = std::make_shared<plat::Event>(true, false);
  std::lock_guard lock(g_netFileMutex);
  g_netRecvEvent = ev;
}

NetFileReception::~NetFileReception() {
  if (m_file) std::fclose(m_file);
  std::lock_guard lock(g_netFileMutex);
  g_netRecvEvent.reset();
}

bool NetFileReception::Begin() {
  auto name = NetFileHeaderName(m_header);
  bool ok = name && !name->empty() && CheckFileName(*name) == 0 && name->find('\\') == std::string::npos &&
            name->find('/') == std::string::npos;
  // The program folder's own work files are never taken from the host.
  if (ok && (SameName(*name, BaseName(GetModifySavePath())) || SameName(*name, BaseName(GetTitleBitmapPath()))))
    ok = false;
  if (!ok) {
    g_netStatusHold = 0;
    return false;
  }
  m_name = *name;
  m_target = plat::CeJoin(m_folder, m_name);
  m_inUse = m_hooks.inUse && m_hooks.inUse(m_target);
  g_netRecvRunning = 1;
  if (m_inUse || plat::FileExists(m_target)) {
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

bool NetFileReception::WriteBuffered(bool* wrote) {
  *wrote = false;
  std::lock_guard lock(g_netFileMutex);
  if (!g_netRecvFlush || g_netFileFill == 0) return true;
  size_t n = g_netFileFill;
  g_netRecvFlush = 0;
  g_netFileFill = 0;
  if (std::fwrite(g_netFileBuffer.data(), 1, n, m_file) != n || std::fflush(m_file) != 0) return false;
  m_received += n;
  *wrote = true;
  return true;
}

void NetFileReception::Abandon() {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
    std::error_code ec;
    std::filesystem::remove(m_tempHost, ec);
  }
}

void NetFileReception::Run() {
  std::shared_ptr<plat::Event> event;
  {
    std::lock_guard lock(g_netFileMutex);
    event = g_netRecvEvent;
  }
  if (m_hooks.progress) m_hooks.progress(0);
  if (m_hooks.text) m_hooks.text("正在接收数据...");
  bool complete = false;
  bool first = true;
  m_timing.Pause(kPauseMs);
  bool woke = m_timing.Wait(*event, kStepWaitMs);
  while (woke) {
    if (g_netRecvAbort) break;
    if (first) {
      first = false;
      if (m_inUse) {
        // The loaded or edited program stays as it is: whatever came is dropped.
        std::lock_guard lock(g_netFileMutex);
        g_netFileFill = 0;
        g_netRecvFlush = 0;
        if (m_hooks.status) m_hooks.status(kStrNetRecvInUse);
        break;
      }
      m_tempHost = plat::HostPath(plat::CeJoin(m_folder, "~" + m_name + ".part"));
      m_file = std::fopen(m_tempHost.c_str(), "wb");
      if (!m_file) break;
    }
    bool wrote = false;
    if (!WriteBuffered(&wrote)) {
      if (m_hooks.status) m_hooks.status(kStrNetRecvWriteFail);
      break;
    }
    if (wrote && m_hooks.progress && m_size > 0) m_hooks.progress(int(m_received * 100 / m_size));
    if (m_received >= m_size) {
      bool closed = std::fclose(m_file) == 0;
      m_file = nullptr;
      std::error_code ec;
      if (closed) std::filesystem::rename(m_tempHost, plat::HostPath(m_target), ec);
      if (!closed || ec) {
        std::filesystem::remove(m_tempHost, ec);
        if (m_hooks.status) m_hooks.status(kStrNetRecvWriteFail);
      } else {
        complete = true;
      }
      break;
    }
    m_timing.Pause(kPauseMs);
    g_netStatusHold = 1;
    event->Reset();
    SendNetReply(NET_SUB_READY);
    woke = m_timing.Wait(*event, kStepWaitMs);
  }
  if (!woke && m_hooks.status) m_hooks.status(kStrNetRecvTimeout);
  if (!complete) Abandon();
  if (complete && m_hooks.added) m_hooks.added(m_name);
  g_netRecvAbort = 0;
  m_timing.Pause(kPauseMs);
  SendNetReply(NET_SUB_READY);
  if (m_hooks.close) m_hooks.close();
  g_netStatusHold = 0;
  g_netRecvRunning = 0;
}
