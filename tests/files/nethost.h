#pragma once
// A host computer for the link tests: listens on a free loopback port,
// accepts the controller as its client and speaks the wire format.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "files/netproto.h"
#include "files/netrecv.h"
#include "platform/system/timing.h"

struct HostMessage {
  NetMessageHeader header;
  std::vector<uint8_t> body;
};

class TestHost {
 public:
  TestHost() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(m_listen, 4);
    socklen_t len = sizeof sa;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
  }
  ~TestHost() {
    Drop();
    ::close(m_listen);
  }
  uint16_t port() const { return m_port; }

  bool Accept() {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, kWaitMs) <= 0) return false;
    Drop();
    m_conn = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    m_framer.Reset();
    m_queue.clear();
    return m_conn >= 0;
  }
  // Closes the link from the host's side.
  void Drop() {
    if (m_conn >= 0) ::close(m_conn);
    m_conn = -1;
  }

  bool SendRaw(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(m_conn, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += size_t(n);
    }
    return true;
  }
  bool Send(uint32_t type, uint32_t subType, const std::vector<uint8_t>& body = {}, uint32_t value = 0) {
    std::vector<uint8_t> m = BuildNetMessage(type, subType, body);
    m[0] = uint8_t(value);
    return SendRaw(m);
  }
  bool SendFileHeader(const std::string& ansiName, uint32_t size, int32_t marker = 1) {
    NetFileHeader h;
    h.marker = marker;
    std::memcpy(h.name, ansiName.data(), std::min(ansiName.size(), sizeof h.name));
    h.size = size;
    return Send(NET_TYPE_FILE, NET_SUB_FILE_HEADER, EncodeNetFileHeader(h));
  }

  // A header that declares a body of `totalLength` - 20 bytes, and no body.
  bool SendHeaderOnly(uint32_t type, uint32_t subType, uint32_t totalLength) {
    std::vector<uint8_t> m(kNetHeaderSize);
    NetMessageHeader h;
    h.type = type;
    h.subType = subType;
    h.totalLength = totalLength;
    EncodeNetHeader(h, m.data());
    return SendRaw(m);
  }

  // The next message from the controller, or nothing within the wait.
  std::optional<HostMessage> Next() {
    while (m_queue.empty()) {
      pollfd p{m_conn, POLLIN, 0};
      if (m_conn < 0 || ::poll(&p, 1, kWaitMs) <= 0) return std::nullopt;
      uint8_t buf[4096];
      ssize_t n = ::recv(m_conn, buf, sizeof buf, 0);
      if (n <= 0) return std::nullopt;
      m_framer.Feed(buf, size_t(n), [this](const NetMessageHeader& h, const uint8_t* b, size_t len) {
        m_queue.push_back({h, std::vector<uint8_t>(b, b + len)});
      });
    }
    HostMessage m = m_queue.front();
    m_queue.pop_front();
    return m;
  }
  // True when a message from the controller is there to read (or the link
  // ended), without waiting: a test on the UI thread keeps serving the
  // worker's calls while it waits for the reply.
  bool Readable() {
    pollfd p{m_conn, POLLIN, 0};
    return !m_queue.empty() || m_conn < 0 || ::poll(&p, 1, 0) > 0;
  }
  // True when the controller closed the link.
  bool SeesClose() {
    pollfd p{m_conn, POLLIN, 0};
    if (::poll(&p, 1, kWaitMs) <= 0) return false;
    uint8_t b;
    return ::recv(m_conn, &b, 1, MSG_PEEK) == 0;
  }

 private:
  static constexpr int kWaitMs = 10000;  // a cap for a stuck test, never a timing
  int m_listen = -1;
  int m_conn = -1;
  uint16_t m_port = 0;
  NetFramer m_framer;
  std::deque<HostMessage> m_queue;
};

// Pauses advance the manual clock at once; a wait ends when its event is set
// or when the test moves the clock past its deadline.
class ManualTiming final : public NetTiming {
 public:
  explicit ManualTiming(plat::ManualClock& clock) : m_clock(clock) {}
  void Pause(uint32_t ms) override { m_clock.Advance(ms); }
  bool Wait(plat::Event& event, uint32_t ms) override {
    const uint64_t deadline = m_clock.NowMs() + ms;
    ++waiting;
    bool set = false;
    while (!(set = event.Wait(2)) && m_clock.NowMs() < deadline) {
    }
    --waiting;
    return set;
  }
  std::atomic<int> waiting{0};

 private:
  plat::ManualClock& m_clock;
};
