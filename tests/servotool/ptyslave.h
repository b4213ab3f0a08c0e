#pragma once
// A Modbus RTU drive for the tests: libmodbus in server mode on the master
// side of a pseudo-terminal pair, served by a thread of the test. The tool
// under test opens the slave side (DevicePath()) like any serial port.
// Holding registers 0..0xFFFF, 64 discrete inputs and 64 coils; every
// request is logged, and selected requests can fail.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

typedef struct _modbus modbus_t;
typedef struct _modbus_mapping_t modbus_mapping_t;

class PtyModbusSlave {
 public:
  struct Request {
    int function;
    int address;
    int value;  // register value of a write, count of a read
    bool operator==(const Request&) const = default;
  };

  explicit PtyModbusSlave(int slaveId = 1);
  ~PtyModbusSlave();
  PtyModbusSlave(const PtyModbusSlave&) = delete;
  PtyModbusSlave& operator=(const PtyModbusSlave&) = delete;

  bool Ok() const { return m_thread.joinable(); }
  const std::string& DevicePath() const { return m_path; }

  void SetRegister(int addr, uint16_t v);
  uint16_t Register(int addr) const;
  void SetInputBit(int i, bool on);
  void SetCoil(int i, bool on);

  // The next `times` writes to `reg` are answered with an exception.
  void FailWrites(int reg, int times);
  // Every write to `reg` is refused with an "illegal data address"
  // exception, as a drive refuses writes to its read-only registers.
  void SetReadOnly(int reg);
  // Reads that start at `addr` are refused with an exception reply.
  void RefuseReadsAt(int addr);
  // Reads that start at `addr` (function 0x03) get no answer at all.
  void MuteReadsAt(int addr);
  // No request gets an answer (a drive that is off).
  void MuteAll(bool on);
  // The next request of this function at this address is answered `ms`
  // milliseconds late; the requests that come meanwhile wait their turn.
  void DelayNext(int function, int address, int ms);
  // The next write to `reg` is not made, and is answered with the echo of
  // a write to the register after it, of another value.
  void EchoWrongly(int reg);
  // The next `count` requests are answered `ms` milliseconds late (a drive
  // that pauses); the requests that come meanwhile wait their turn.
  void DelayReplies(int count, int ms);

  // Every reply leaves `ms` milliseconds after its request, in the order of
  // the requests; the drive takes the requests that come meanwhile.
  void SetAnswerMs(int ms);
  // The next reply to this request is sent twice: again `gapMs` after the
  // first (0: at once, in the same write).
  void RepeatNext(int function, int address, int gapMs);
  // The next reply to this request is sent again when the `requestsLater`th
  // request after it comes in, before that one's own reply (1: the next).
  void RepeatNextAtRequest(int function, int address, int requestsLater);
  // The next reply to this request is held back and sent `gapMs` after the
  // reply to the request that follows it: the two come swapped.
  void SwapNext(int function, int address, int gapMs);
  // These bytes follow the next reply to this request, at once.
  void NoiseAfterNext(int function, int address, std::vector<uint8_t> bytes);
  // Bytes on the line now, between replies; returns once they wait on the
  // tool's side.
  void Inject(const std::vector<uint8_t>& bytes);
  // Every reply is followed by this one byte, in the same write, as an
  // RS-485 line without fail-safe bias leaves one; -1: none.
  void SetStrayByte(int byte);

  std::vector<Request> Log() const;
  // The log once it holds at least n requests, or after five seconds: a
  // request the tool gave up on may reach a busy test machine's drive
  // thread after the tool's time limit.
  std::vector<Request> LogOf(size_t n) const;
  void ClearLog();

 private:
  using Clock = std::chrono::steady_clock;
  void Serve();
  void Handle(const uint8_t* req, int len);
  // The reply libmodbus's server makes to a request (or an exception),
  // as bytes, without sending it.
  std::vector<uint8_t> MakeReply(const uint8_t* req, int len, int exception);
  // Sends the reply to request r: at its answer time, with what the test
  // set for that request.
  void Reply(const Request& r, std::vector<uint8_t> bytes);
  void Queue(Clock::time_point due, std::vector<uint8_t> bytes);
  void SendDue();

  int m_slaveId;
  int m_masterFd = -1;
  int m_keepAliveFd = -1;  // holds the slave side open between connects
  int m_stopPipe[2] = {-1, -1};
  std::string m_path;
  modbus_t* m_ctx = nullptr;
  modbus_mapping_t* m_map = nullptr;
  mutable std::mutex m_mutex;
  std::mutex m_writeMutex;  // the drive's replies and a test's injected bytes
  std::map<int, int> m_failWrites;
  std::set<int> m_mutedReads;
  std::set<int> m_readOnly;
  std::set<int> m_refusedReads;
  bool m_muteAll = false;
  struct Delay {
    int function, address, ms;
  };
  std::vector<Delay> m_delays;
  std::set<int> m_wrongEcho;
  int m_delayedReplies = 0;
  int m_delayMs = 0;
  int m_answerMs = 0;
  int m_strayByte = -1;
  struct Follow {
    int function, address;
    int gapMs;                   // repeat or swap: after the first, or after the next reply
    int requestsLater;           // repeat: at a later request instead
    std::vector<uint8_t> bytes;  // noise
    enum Kind { Repeat, Swap, Noise } kind;
  };
  std::vector<Follow> m_follows;
  // Serving thread only: replies waiting for their time, in time order;
  // a repeat waiting for a later request; a reply held for a swap.
  struct Pending {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
  };
  std::vector<Pending> m_pending;
  Clock::time_point m_lastDue{};
  std::vector<uint8_t> m_repeatLater;
  int m_repeatCountdown = 0;
  std::vector<uint8_t> m_held;
  int m_heldGapMs = 0;
  bool m_releaseHeld = false;
  int m_capture[2] = {-1, -1};  // where libmodbus's server writes a reply
  std::vector<Request> m_log;
  std::thread m_thread;
};
