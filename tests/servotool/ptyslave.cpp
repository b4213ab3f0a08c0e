/*
 * Plays a Modbus RTU drive on the master end of a pseudo-terminal, with faults that a test can
 * arm. One thread cuts requests out of the byte stream, logs them, applies the armed faults, has
 * libmodbus build the reply and queues it with a due time; the same thread writes it once that
 * time has come. The queue belongs to that thread alone. Register map, log and fault settings are
 * shared with the test under m_mutex, and writes to the terminal go under m_writeMutex. A fault
 * must be armed before the request it is meant for.
 */
#include "tests/servotool/ptyslave.h"

#include <fcntl.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

// A failed step returns early and leaves the thread unstarted, which the destructor allows for.
// The slave end is kept open so that the master sees no hang-up while the program under test has
// its side closed. The thread starts last because it uses everything set up before it.
PtyModbusSlave::PtyModbusSlave(int slaveId) : m_slaveId(slaveId) {
  m_masterFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_masterFd < 0 || ::grantpt(m_masterFd) != 0 || ::unlockpt(m_masterFd) != 0) return;
  const char* name = ::ptsname(m_masterFd);
  if (!name) return;
  m_path = name;
  m_keepAliveFd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_keepAliveFd < 0 || ::pipe2(m_stopPipe, O_CLOEXEC) != 0) return;
  // Non-blocking, so that MakeReply's read loop ends when the pipe is empty.
  if (::pipe2(m_capture, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // The device name is only stored; the server speaks on the master fd.
  m_ctx = modbus_new_rtu(m_path.c_str(), 115200, 'N', 8, 1);
  // 64 coils, 64 input bits and 65536 holding registers, so each 16-bit address has a register;
  // there are no input registers.
  m_map = modbus_mapping_new(64, 64, 0x10000, 0);
  if (!m_ctx || !m_map) return;
  modbus_set_slave(m_ctx, slaveId);
  modbus_set_socket(m_ctx, m_masterFd);
  m_thread = std::thread([this] { Serve(); });
}

// The thread may sit in a poll without time limit, so a byte in the stop pipe wakes it. It must be
// joined before the context and the map it uses are freed; replies still queued are dropped.
PtyModbusSlave::~PtyModbusSlave() {
  if (m_thread.joinable()) {
    char c = 0;
    (void)!::write(m_stopPipe[1], &c, 1);
    m_thread.join();
  }
  if (m_ctx) {
    modbus_set_socket(m_ctx, -1);  // the fd is closed below, its settings left alone
    modbus_free(m_ctx);
  }
  if (m_map) modbus_mapping_free(m_map);
  for (int fd : {m_stopPipe[0], m_stopPipe[1], m_capture[0], m_capture[1], m_keepAliveFd, m_masterFd})
    if (fd >= 0) ::close(fd);
}

namespace {

// Modbus RTU's CRC, sent low byte first: the request 01 03 00 00 00 01 gives 0x0A84 and so ends in
// 84 0A.
uint16_t Crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

}  // namespace

// Frames are cut here rather than by libmodbus's server, which on a request
// for another station swallows the frame after it as that station's answer;
// a drive on its own line simply ignores the request. Every request the tool
// sends (functions 1, 2, 3, 6) is eight bytes long.
void PtyModbusSlave::Serve() {
  constexpr size_t kFrame = 8;
  std::vector<uint8_t> buf;
  for (;;) {
    SendDue();
    int waitMs = -1;
    if (!m_pending.empty()) {
      // The queue is sorted, so its first entry sets the wait. Rounding up matters: 0.4 ms cut to
      // 0 would make the loop spin until the reply is due.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_pending.front().due - Clock::now()).count();
      waitMs = static_cast<int>(std::max<int64_t>(left, 0));
    }
    pollfd fds[2] = {{m_masterFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    if (::poll(fds, 2, waitMs) < 0) continue;
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    uint8_t chunk[256];
    ssize_t got = ::read(m_masterFd, chunk, sizeof chunk);
    if (got <= 0) continue;
    buf.insert(buf.end(), chunk, chunk + got);
    while (buf.size() >= kFrame) {
      const uint8_t* req = buf.data();
      if (Crc16(req, kFrame - 2) != (req[kFrame - 2] | (req[kFrame - 1] << 8))) {
        buf.clear();  // out of step: wait for the next request
        break;
      }
      Handle(req, static_cast<int>(kFrame));
      SendDue();
      // req points into buf, so the frame may go only after it has been handled.
      buf.erase(buf.begin(), buf.begin() + kFrame);
    }
  }
}

void PtyModbusSlave::Handle(const uint8_t* req, int len) {
  if (req[0] != m_slaveId) return;
  Request r{req[1], (req[2] << 8) | req[3], (req[4] << 8) | req[5]};
  std::unique_lock lock(m_mutex);
  m_log.push_back(r);
  // A reply repeated at a later request comes as that request arrives.
  if (m_repeatCountdown > 0 && --m_repeatCountdown == 0) {
    // With m_lastDue no earlier than now, the repeat goes ahead of this request's own answer,
    // which is due no sooner and is queued behind equal times.
    m_lastDue = std::max(Clock::now(), m_lastDue);
    Queue(m_lastDue, std::move(m_repeatLater));
  }
  if (!m_held.empty()) m_releaseHeld = true;
  int lateMs = 0;
  if (m_delayedReplies > 0) {
    --m_delayedReplies;
    lateMs = m_delayMs;
  }
  for (auto it = m_delays.begin(); it != m_delays.end(); ++it) {
    if (it->function == r.function && it->address == r.address) {
      lateMs = it->ms;
      m_delays.erase(it);
      break;
    }
  }
  if (lateMs > 0) {
    // The sleep stalls the whole line, queued replies included, but without the lock, so a test
    // can go on reading the log and changing settings. What it changes now still counts for this
    // request, as the checks below come after.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
    lock.lock();
  }
  if (m_muteAll || (r.function == 0x03 && m_mutedReads.count(r.address))) {
    if (m_releaseHeld) Reply(r, {});  // what was held still comes
    return;
  }
  // Both refusals compare the request's first address only: a read that starts earlier and runs
  // across a refused address is answered.
  if ((r.function == 0x06 && m_readOnly.count(r.address)) ||
      (r.function == 0x03 && m_refusedReads.count(r.address))) {
    Reply(r, MakeReply(req, len, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS));
    return;
  }
  // erase returns 1 when the register was armed and disarms it in one go. The echo names the next
  // register and a value with its lowest bit flipped, under a valid CRC, and the write itself is
  // not stored.
  if (r.function == 0x06 && m_wrongEcho.erase(r.address)) {
    const int other = (r.address + 1) & 0xFFFF;
    std::vector<uint8_t> echo = {req[0],
                                 0x06,
                                 static_cast<uint8_t>(other >> 8),
                                 static_cast<uint8_t>(other & 0xFF),
                                 req[4],
                                 static_cast<uint8_t>(req[5] ^ 1),
                                 0,
                                 0};
    const uint16_t crc = Crc16(echo.data(), 6);
    echo[6] = static_cast<uint8_t>(crc & 0xFF);
    echo[7] = static_cast<uint8_t>(crc >> 8);
    Reply(r, std::move(echo));
    return;
  }
  if (r.function == 0x06) {
    auto it = m_failWrites.find(r.address);
    if (it != m_failWrites.end() && it->second > 0) {
      // With a count of 2 the first two writes are refused and not stored, and the third goes
      // through.
      --it->second;
      Reply(r, MakeReply(req, len, MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE));
      return;
    }
  }
  Reply(r, MakeReply(req, len, 0));
}

std::vector<uint8_t> PtyModbusSlave::MakeReply(const uint8_t* req, int len, int exception) {
  // libmodbus's server writes its reply to the socket it is given: here a
  // pipe, read back at once.
  modbus_set_socket(m_ctx, m_capture[1]);
  if (exception)
    modbus_reply_exception(m_ctx, req, static_cast<unsigned>(exception));
  else
    modbus_reply(m_ctx, req, len, m_map);
  modbus_set_socket(m_ctx, m_masterFd);
  std::vector<uint8_t> bytes;
  uint8_t chunk[512];
  for (ssize_t got; (got = ::read(m_capture[0], chunk, sizeof chunk)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + got);
  return bytes;
}

void PtyModbusSlave::Reply(const Request& r, std::vector<uint8_t> bytes) {
  // In the order of the requests, whatever each one's answer time.
  const Clock::time_point due = std::max(Clock::now() + std::chrono::milliseconds(m_answerMs), m_lastDue);
  m_lastDue = due;
  std::vector<uint8_t> noise;
  // The first entry that fits is used up, one for each reply. An empty reply, from a muted
  // request, leaves the entries armed.
  for (auto it = m_follows.begin(); it != m_follows.end() && !bytes.empty(); ++it) {
    if (it->function != r.function || it->address != r.address) continue;
    const Follow f = *it;
    m_follows.erase(it);
    if (f.kind == Follow::Swap) {
      // Held until a later request arrives: Handle then sets m_releaseHeld, and the block at the
      // end queues it after that request's answer.
      m_held = std::move(bytes);
      m_heldGapMs = f.gapMs;
      m_releaseHeld = false;
      return;
    }
    if (f.kind == Follow::Noise) noise = f.bytes;
    if (f.kind == Follow::Repeat && f.requestsLater > 0) {
      m_repeatLater = bytes;
      m_repeatCountdown = f.requestsLater;
    } else if (f.kind == Follow::Repeat && f.gapMs > 0) {
      Queue(due + std::chrono::milliseconds(f.gapMs), bytes);
    } else if (f.kind == Follow::Repeat) {
      noise = bytes;
    }
    break;
  }
  if (!bytes.empty()) {
    if (m_strayByte >= 0) bytes.push_back(static_cast<uint8_t>(m_strayByte));
    bytes.insert(bytes.end(), noise.begin(), noise.end());
    Queue(due, std::move(bytes));
  }
  if (m_releaseHeld) {
    Queue(due + std::chrono::milliseconds(m_heldGapMs), std::move(m_held));
    m_held.clear();
    m_releaseHeld = false;
  }
}

void PtyModbusSlave::Queue(Clock::time_point due, std::vector<uint8_t> bytes) {
  if (bytes.empty()) return;
  // upper_bound keeps equal times in the order they were queued: into 10, 20, 20 a new 20 goes
  // last and a 15 second.
  auto at = std::upper_bound(m_pending.begin(), m_pending.end(), due,
                             [](Clock::time_point t, const Pending& p) { return t < p.due; });
  m_pending.insert(at, Pending{due, std::move(bytes)});
}

// Stops at the first entry not yet due, which suffices because the queue is sorted. The lock keeps
// Inject from writing at the same time.
void PtyModbusSlave::SendDue() {
  const Clock::time_point now = Clock::now();
  size_t sent = 0;
  std::lock_guard lock(m_writeMutex);
  for (; sent < m_pending.size() && m_pending[sent].due <= now; ++sent) {
    const std::vector<uint8_t>& b = m_pending[sent].bytes;
    (void)!::write(m_masterFd, b.data(), b.size());
  }
  m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(sent));
}

// The address indexes the map directly and has to lie in 0..65535; for the input bits and coils
// below the range is 0..63.
void PtyModbusSlave::SetRegister(int addr, uint16_t v) {
  std::lock_guard lock(m_mutex);
  m_map->tab_registers[addr] = v;
}

uint16_t PtyModbusSlave::Register(int addr) const {
  std::lock_guard lock(m_mutex);
  return m_map->tab_registers[addr];
}

void PtyModbusSlave::SetInputBit(int i, bool on) {
  std::lock_guard lock(m_mutex);
  m_map->tab_input_bits[i] = on;
}

void PtyModbusSlave::SetCoil(int i, bool on) {
  std::lock_guard lock(m_mutex);
  m_map->tab_bits[i] = on;
}

void PtyModbusSlave::FailWrites(int reg, int times) {
  std::lock_guard lock(m_mutex);
  m_failWrites[reg] = times;
}

void PtyModbusSlave::SetReadOnly(int reg) {
  std::lock_guard lock(m_mutex);
  m_readOnly.insert(reg);
}

void PtyModbusSlave::RefuseReadsAt(int addr) {
  std::lock_guard lock(m_mutex);
  m_refusedReads.insert(addr);
}

void PtyModbusSlave::MuteReadsAt(int addr) {
  std::lock_guard lock(m_mutex);
  m_mutedReads.insert(addr);
}

void PtyModbusSlave::DelayReplies(int count, int ms) {
  std::lock_guard lock(m_mutex);
  m_delayedReplies = count;
  m_delayMs = ms;
}

void PtyModbusSlave::DelayNext(int function, int address, int ms) {
  std::lock_guard lock(m_mutex);
  m_delays.push_back({function, address, ms});
}

void PtyModbusSlave::EchoWrongly(int reg) {
  std::lock_guard lock(m_mutex);
  m_wrongEcho.insert(reg);
}

// Shifts only the due time, so unlike the delays above it does not keep the thread from taking
// requests.
void PtyModbusSlave::SetAnswerMs(int ms) {
  std::lock_guard lock(m_mutex);
  m_answerMs = ms;
}

void PtyModbusSlave::RepeatNext(int function, int address, int gapMs) {
  std::lock_guard lock(m_mutex);
  m_follows.push_back({function, address, gapMs, 0, {}, Follow::Repeat});
}

void PtyModbusSlave::RepeatNextAtRequest(int function, int address, int requestsLater) {
  std::lock_guard lock(m_mutex);
  m_follows.push_back({function, address, 0, requestsLater, {}, Follow::Repeat});
}

void PtyModbusSlave::SwapNext(int function, int address, int gapMs) {
  std::lock_guard lock(m_mutex);
  m_follows.push_back({function, address, gapMs, 0, {}, Follow::Swap});
}

void PtyModbusSlave::NoiseAfterNext(int function, int address, std::vector<uint8_t> bytes) {
  std::lock_guard lock(m_mutex);
  m_follows.push_back({function, address, 0, 0, std::move(bytes), Follow::Noise});
}

void PtyModbusSlave::Inject(const std::vector<uint8_t>& bytes) {
  {
    std::lock_guard lock(m_writeMutex);
    (void)!::write(m_masterFd, bytes.data(), bytes.size());
  }
  // The terminal layer hands written bytes on to the other side in its own
  // time: wait until they wait there, as bytes on a line would.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  // FIONREAD on the slave end counts the bytes not yet read there. If a reader takes them first,
  // the count stays low and the loop ends at the deadline.
  int waiting = 0;
  while (Clock::now() < deadline && ::ioctl(m_keepAliveFd, FIONREAD, &waiting) == 0 &&
         waiting < static_cast<int>(bytes.size()))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void PtyModbusSlave::SetStrayByte(int byte) {
  std::lock_guard lock(m_mutex);
  m_strayByte = byte;
}

void PtyModbusSlave::MuteAll(bool on) {
  std::lock_guard lock(m_mutex);
  m_muteAll = on;
}

std::vector<PtyModbusSlave::Request> PtyModbusSlave::Log() const {
  std::lock_guard lock(m_mutex);
  return m_log;
}

// Gives up after five seconds, so the result can hold fewer than n requests, or more. Log takes
// the lock only for each copy, which lets the thread add entries in between.
std::vector<PtyModbusSlave::Request> PtyModbusSlave::LogOf(size_t n) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<Request> log = Log();
  while (log.size() < n && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    log = Log();
  }
  return log;
}

void PtyModbusSlave::ClearLog() {
  std::lock_guard lock(m_mutex);
  m_log.clear();
}
