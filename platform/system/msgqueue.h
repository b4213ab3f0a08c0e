#pragma once
// Stand-in for the named point-to-point message queues: ends opened under
// one name in the process share one queue of messages. The write end
// appends whole messages, the read end takes them in order; reads never
// wait. A message written while no read end is open is refused (nobody
// would take it); the messages left when the last read end closes are
// dropped. Thread-safe.

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

struct MsgQueueOptions {
  bool readAccess = true;       // the read end; false: the write end
  uint32_t maxMessages = 0;     // messages the queue holds at most; 0 no limit
  uint32_t maxMessageSize = 0;  // bytes a message holds at most
};

class MsgQueue {
 public:
  MsgQueue() = default;
  ~MsgQueue() { Close(); }
  MsgQueue(const MsgQueue&) = delete;
  MsgQueue& operator=(const MsgQueue&) = delete;

  // Opens an end; the limits are those of whoever made the queue first.
  bool Open(const std::string& name, const MsgQueueOptions& options);
  void Close();
  bool IsOpen() const { return m_queue != nullptr; }

  // Read end: the next message (at most `size` bytes of it) at once; false
  // when the queue is empty.
  bool Read(void* buffer, uint32_t size, uint32_t* bytesRead);
  // Write end: false when no read end is open, the message is longer than
  // the queue's message size or the queue is full.
  bool Write(const void* data, uint32_t size);

 private:
  struct Shared;
  std::shared_ptr<Shared> m_queue;
  bool m_read = false;
};

}  // namespace plat
