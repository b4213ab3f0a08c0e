#pragma once
// A string that one thread owns and changes (the UI thread) and that other
// threads may copy at any time. The owner reads it directly, as a plain
// std::string; every change is made under a lock, and Copy() takes that
// lock, so a copy on another thread never reads a string being changed.

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

class SharedString {
 public:
  SharedString() = default;
  SharedString(const SharedString&) = delete;
  SharedString& operator=(const SharedString&) = delete;

  // The owning thread only.
  SharedString& operator=(std::string text) {
    std::lock_guard lock(m_mutex);
    m_text.swap(text);
    return *this;  // the old text is freed outside the lock
  }
  void clear() { *this = std::string(); }
  const std::string& str() const { return m_text; }
  operator const std::string&() const { return m_text; }
  bool empty() const { return m_text.empty(); }
  size_t size() const { return m_text.size(); }
  const char* c_str() const { return m_text.c_str(); }

  // Any thread.
  std::string Copy() const {
    std::lock_guard lock(m_mutex);
    return m_text;
  }

  friend bool operator==(const SharedString& a, std::string_view b) { return a.m_text == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedString& s) { return out << s.m_text; }

 private:
  mutable std::mutex m_mutex;
  std::string m_text;
};
