#pragma once
// A temporary CE root for one test: created empty, set as the process's
// root, removed at the end.

#include <filesystem>
#include <string>

#include "platform/system/cefs.h"

class TempCeRoot {
 public:
  TempCeRoot() {
    char tmpl[] = "/tmp/vantrel-test-XXXXXX";
    m_dir = ::mkdtemp(tmpl);
    plat::SetCeRoot(m_dir);
  }
  ~TempCeRoot() {
    std::error_code ec;
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_dir, ec);
  }
  TempCeRoot(const TempCeRoot&) = delete;
  TempCeRoot& operator=(const TempCeRoot&) = delete;
  const std::string& dir() const { return m_dir; }
  // Host path of a CE path below this root.
  std::string host(const std::string& cePath) const { return plat::HostPath(cePath); }

 private:
  std::string m_dir;
};
