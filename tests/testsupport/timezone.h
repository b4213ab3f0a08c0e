#pragma once
// The machine's time zone set for one test and put back afterwards.

#include <cstdlib>
#include <ctime>
#include <string>

class ScopedTimeZone {
 public:
  // `zone` in the TZ form, e.g. "<+0530>-5:30" for 5 h 30 min east of UTC.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      m_old = old;
      m_had = true;
    }
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (m_had)
      ::setenv("TZ", m_old.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string m_old;
  bool m_had = false;
};
