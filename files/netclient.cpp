/*
 * Keeps one TCP link to a host, sends framed messages over it and sorts what arrives into shared
 * flags and a file buffer. Connect opens the socket and starts a thread in ReceiveLoop, which
 * feeds the bytes to a framer; Dispatch acts on the messages there. File data collects in
 * g_netFileBuffer under g_netFileMutex, and an event wakes the receiver of the file. An eventfd
 * cuts short each wait on the socket. m_life orders Connect and Close; m_send guards the
 * descriptor.
 */
#include "files/netclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::atomic<int> g_netClientOn{0};
std::atomic<int> g_netSocketOpen{0};
std::atomic<int> g_netLoggedIn{0};
std::atomic<int> g_netStatusHold{0};
std::atomic<int> g_netMachineNo{0};

std::mutex g_netFileMutex;
NetFileHeader g_netFileHeader;
std::vector<uint8_t> g_netFileBuffer(kNetFileBufferSize);
size_t g_netFileFill = 0;
std::atomic<int> g_netRecvAbort{0};
std::atomic<int> g_netRecvFlush{0};
std::atomic<int> g_netRecvEnded{0};
std::shared_ptr<plat::Event> g_netRecvEvent;
std::atomic<int> g_netRecvRunning{0};
std::atomic<int> g_netRecvAwaitingEnd{0};
std::atomic<int> g_netRecvEndMissing{0};

// Defined after the buffer and the event so that it is destroyed first: its destructor joins the
// receive thread, which still uses them.
CNetClient g_netClient;

namespace {
constexpr uint32_t kSendTimeoutMs = 5000;
}

// Takes g_netFileMutex itself, so a caller must not hold it. The local copy keeps the event alive
// if the global pointer is replaced before Set runs.
void SignalNetRecvEvent() {
  std::shared_ptr<plat::Event> ev;
  {
    std::lock_guard lock(g_netFileMutex);
    ev = g_netRecvEvent;
  }
  if (ev) ev->Set();
}

bool TakeNetFileHeader(NetFileHeader* out) {
  std::lock_guard lock(g_netFileMutex);
  if (g_netFileHeader.marker <= 0) return false;
  *out = g_netFileHeader;
  g_netFileHeader.marker = 0;
  return true;
}

CNetClient::CNetClient() { m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

CNetClient::~CNetClient() {
  Close();
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// The counter stays readable until DrainWake, so one call stops the receive thread and a waiting
// Send alike.
void CNetClient::Wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t r = ::write(m_wakeFd, &one, sizeof one);
}

void CNetClient::DrainWake() {
  uint64_t v;
  [[maybe_unused]] ssize_t r = ::read(m_wakeFd, &v, sizeof v);
}

void CNetClient::SetLinkLostHook(std::function<void()> hook) {
  std::lock_guard lock(m_hookMutex);
  m_linkLost = std::move(hook);
}

bool CNetClient::Connect(const std::string& address, uint32_t port, uint32_t timeoutMs) {
  const uint64_t gen = m_closeGen.load();
  std::lock_guard life(m_life);
  CloseLocked();
  DrainWake();
  g_netClientOn = 0;
  // Close counts up before it wakes. If the drain above swallowed its wake, the count shows it
  // here; if the wake comes later, it is still pending for the poll below.
  if (m_closeGen.load() != gen) return false;  // closed while we waited
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  if (port < 1 || port > 65535 || !IsDottedIPv4(address)) return false;
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  sa.sin_port = htons(uint16_t(port));

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
    int r;
    do r = ::poll(p, 2, int(timeoutMs));
    while (r < 0 && errno == EINTR);
    // A failed connect can also make the socket writable, so only SO_ERROR tells success.
    if (r > 0 && !(p[1].revents & POLLIN) && (p[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      int err = 0;
      socklen_t len = sizeof err;
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  if (!ok) {
    ::close(fd);
    return false;
  }
  {
    std::lock_guard send(m_send);
    m_fd = fd;
  }
  // Set before the thread starts: ReceiveLoop clears these flags when the link ends and Dispatch
  // sets the login, and setting them later could overwrite either.
  g_netLoggedIn = 0;
  g_netSocketOpen = 1;
  g_netClientOn = 1;
  m_thread = std::thread([this, fd] { ReceiveLoop(fd); });
  return true;
}

bool CNetClient::Close() {
  ++m_closeGen;
  Wake();
  std::lock_guard life(m_life);
  CloseLocked();
  DrainWake();
  return true;
}

// Needs m_life held. The thread is joined before the descriptor is closed because it polls its own
// copy of the number; m_send then keeps out a Send still using it.
void CNetClient::CloseLocked() {
  if (m_thread.joinable()) {
    Wake();
    m_thread.join();
  }
  std::lock_guard send(m_send);
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  g_netSocketOpen = 0;
  g_netClientOn = 0;
  g_netLoggedIn = 0;
}

void CNetClient::LinkDown(int fd) {
  // Ends the link without releasing the descriptor: only the owner closes it.
  ::shutdown(fd, SHUT_RDWR);
  g_netSocketOpen = 0;
}

void CNetClient::ReceiveLoop(int fd) {
  NetFramer framer;
  std::vector<uint8_t> chunk(30720);
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    int r = ::poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents & POLLIN) break;  // stop asked
    if (!(p[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;
    ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;                                           // host closed or socket error
    if (!framer.Feed(chunk.data(), size_t(n), Dispatch)) break;  // stream cannot be framed
  }
  LinkDown(fd);
  // The abort is set before the event so that a woken receiver finds it.
  g_netRecvAbort = 1;
  g_netClientOn = 0;
  g_netLoggedIn = 0;
  {
    std::lock_guard lock(m_hookMutex);
    // Runs on the receive thread, when Close stops the link as well as when the link is lost. The
    // hook must not call Connect or Close, which would join this very thread, nor SetLinkLostHook,
    // whose mutex is held.
    if (m_linkLost) m_linkLost();
  }
  SignalNetRecvEvent();
}

// m_send is held for the whole message so that two senders never mix their bytes. True means the
// system took every byte, not that the host has read them.
bool CNetClient::Send(const NetMessageHeader& header, const uint8_t* payload, size_t length) {
  std::vector<uint8_t> msg(kNetHeaderSize + length);
  EncodeNetHeader(header, msg.data());
  if (length) std::memcpy(msg.data() + kNetHeaderSize, payload, length);
  std::lock_guard lock(m_send);
  if (!g_netSocketOpen || m_fd < 0) return false;
  size_t sent = 0;
  while (sent < msg.size()) {
    ssize_t n = ::send(m_fd, msg.data() + sent, msg.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p[2] = {{m_fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
      if (::poll(p, 2, int(kSendTimeoutMs)) > 0 && !(p[1].revents & POLLIN) && (p[0].revents & POLLOUT)) continue;
    }
    // Part of the message may be out already, which leaves the stream in the middle of a message,
    // so the link ends here.
    LinkDown(m_fd);  // the receive thread sees the end and cleans up
    return false;
  }
  return true;
}

bool CNetClient::SendMessage(uint32_t type, uint32_t subType, const std::vector<uint8_t>& body) {
  NetMessageHeader h;
  h.type = type;
  h.subType = subType;
  // Send encodes the length as given, so it is counted here: header plus body, just the header
  // when the body is empty.
  h.totalLength = uint32_t(kNetHeaderSize + body.size());
  return Send(h, body.data(), body.size());
}

void CNetClient::Dispatch(const NetMessageHeader& h, const uint8_t* body, size_t length) {
  if (h.type == NET_TYPE_LOGIN_ACK) {
    g_netMachineNo = int(h.value);
    g_netLoggedIn = 1;
    g_netStatusHold = 0;
    return;
  }
  if (h.type == NET_TYPE_LOGOUT) {
    g_netLoggedIn = 0;
    g_netStatusHold = 1;
    return;
  }
  if (h.type != NET_TYPE_FILE) return;
  switch (h.subType) {
    case NET_SUB_FILE_HEADER: {
      // A short header cannot name a file; a new offer during a running
      // reception leaves that reception alone, unless it has all its bytes
      // and only waits for an end this host never sends: then it ends as a
      // missing end does and the offer is taken. Only an offer that is kept
      // (marker > 0) holds the reports: its reception releases them again.
      if (length < kNetFileHeaderSize) return;
      const NetFileHeader offer = DecodeNetFileHeader(body);
      if (offer.marker <= 0) return;
      bool endsWaiting = false;
      {
        std::lock_guard lock(g_netFileMutex);
        if (g_netRecvRunning) {
          if (!g_netRecvAwaitingEnd) return;
          g_netRecvEndMissing = 1;
          endsWaiting = true;
        }
        g_netFileHeader = offer;
        g_netFileFill = 0;
        g_netRecvFlush = 0;
        g_netRecvEnded = 0;
        g_netRecvAbort = 0;
        g_netStatusHold = 1;
      }
      if (endsWaiting) SignalNetRecvEvent();
      return;
    }
    case NET_SUB_FILE_DATA: {
      std::lock_guard lock(g_netFileMutex);
      if (!g_netRecvRunning || !g_netRecvEvent) return;  // nobody receives: dropped
      if (g_netFileFill + length > g_netFileBuffer.size()) {
        g_netRecvAbort = 1;  // the host did not wait for "ready"
      } else {
        // A packet may come with no body at all, and then with no bytes to copy from.
        if (length > 0) std::memcpy(g_netFileBuffer.data() + g_netFileFill, body, length);
        g_netFileFill += length;
        // Asks for a flush once the block has no space for more than another packet of this size:
        // with 1,000-byte packets, when 1,000 bytes or fewer remain.
        size_t room = g_netFileFill >= kNetFileBlockSize ? 0 : kNetFileBlockSize - g_netFileFill;
        if (room <= length) g_netRecvFlush = 1;
      }
      // Set directly, since SignalNetRecvEvent would lock the mutex already held here. This also
      // runs after an abort, so the receiver wakes for it too.
      g_netRecvEvent->Set();
      return;
    }
    case NET_SUB_FILE_END: {
      {
        std::lock_guard lock(g_netFileMutex);
        if (length != 0) {
          g_netRecvAbort = 1;
        } else {
          // The worker needs to know the end came, not only that data waits:
          // a file is whole only with its end and exactly its declared size.
          g_netRecvEnded = 1;
          // The last bytes may not fill a block, so the end itself asks for them to be taken.
          if (g_netFileFill != 0) g_netRecvFlush = 1;
        }
      }
      SignalNetRecvEvent();
      return;
    }
    case NET_SUB_FILE_SIGNAL: SignalNetRecvEvent(); return;
    default: return;
  }
}

bool SendNetMessage(const NetMessageHeader& header, const uint8_t* payload, size_t length) {
  return g_netClient.Send(header, payload, length);
}

bool SendNetReply(uint32_t subType) { return g_netClient.SendMessage(NET_TYPE_RECEIVE, subType); }
