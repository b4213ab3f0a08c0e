/*
 * Passes whole messages between ends opened under one name, through a Shared block that the ends
 * hold by shared_ptr. Open finds or creates that block in a process-wide name table, Write and
 * Read move messages through its deque under its own mutex, and Close gives up this end's hold.
 * The table keeps weak pointers, so a block is freed once its last end closes.
 */
#include "platform/system/msgqueue.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace plat {

struct MsgQueue::Shared {
  std::mutex mutex;
  std::deque<std::string> messages;
  int readers = 0;
  uint32_t maxMessages = 0;
  uint32_t maxMessageSize = 0;
};

namespace {

std::mutex g_namesMutex;
std::map<std::string, std::weak_ptr<void>>& Names() {
  static std::map<std::string, std::weak_ptr<void>> names;
  return names;
}

}  // namespace

bool MsgQueue::Open(const std::string& name, const MsgQueueOptions& options) {
  Close();
  std::lock_guard names(g_namesMutex);
  // lock() gives null both for a new name and for one whose ends have all closed; in either case a
  // fresh queue is made, with the limits of this caller.
  std::shared_ptr<Shared> queue = std::static_pointer_cast<Shared>(Names()[name].lock());
  if (!queue) {
    queue = std::make_shared<Shared>();
    queue->maxMessages = options.maxMessages;
    queue->maxMessageSize = options.maxMessageSize;
    Names()[name] = queue;
  }
  m_read = options.readAccess;
  if (m_read) {
    std::lock_guard lock(queue->mutex);
    ++queue->readers;
  }
  m_queue = std::move(queue);
  return true;
}

void MsgQueue::Close() {
  if (!m_queue) return;
  if (m_read) {
    std::lock_guard lock(m_queue->mutex);
    if (--m_queue->readers == 0) m_queue->messages.clear();
  }
  m_queue.reset();
}

bool MsgQueue::Read(void* buffer, uint32_t size, uint32_t* bytesRead) {
  *bytesRead = 0;
  if (!m_queue || !m_read) return false;
  std::lock_guard lock(m_queue->mutex);
  if (m_queue->messages.empty()) return false;
  const std::string& m = m_queue->messages.front();
  *bytesRead = static_cast<uint32_t>(std::min<size_t>(m.size(), size));
  std::memcpy(buffer, m.data(), *bytesRead);
  // The whole message leaves the queue even when only part of it fitted: with size 4, a message of
  // 10 bytes yields 4 and the other 6 are dropped.
  m_queue->messages.pop_front();
  return true;
}

bool MsgQueue::Write(const void* data, uint32_t size) {
  if (!m_queue || m_read) return false;
  std::lock_guard lock(m_queue->mutex);
  if (m_queue->readers == 0) return false;
  if (m_queue->maxMessageSize && size > m_queue->maxMessageSize) return false;
  if (m_queue->maxMessages && m_queue->messages.size() >= m_queue->maxMessages) return false;
  m_queue->messages.emplace_back(static_cast<const char*>(data), size);
  return true;
}

}  // namespace plat
