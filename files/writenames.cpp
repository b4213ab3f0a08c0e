#include "files/writenames.h"

#include <algorithm>

namespace {

// The path itself, or an entry below it when it is a folder.
bool Covers(const std::string& path, const std::string& entry) {
  return entry == path ||
         (entry.size() > path.size() && entry.compare(0, path.size(), path) == 0 && entry[path.size()] == '\\');
}

void RemoveOne(std::vector<std::string>& names, const std::string& name) {
  auto it = std::find(names.begin(), names.end(), name);
  if (it != names.end()) names.erase(it);
}

}  // namespace

CWriteNames& CWriteNames::Instance() {
  static CWriteNames names;
  return names;
}

CWriteNames::Claim::Claim(const std::string& path) : m_path(path), m_held(Instance().BeginWrite(path)) {}

CWriteNames::Claim::~Claim() {
  if (m_held) Instance().EndWrite(m_path);
}

bool CWriteNames::AnyLoadIn(const std::string& path) const {
  return std::any_of(m_loading.begin(), m_loading.end(), [&](const std::string& l) { return Covers(path, l); });
}

bool CWriteNames::BeginWrite(const std::string& path) {
  std::lock_guard lock(m_mutex);
  if (AnyLoadIn(path)) return false;
  m_writing.push_back(path);
  return true;
}

void CWriteNames::EndWrite(const std::string& path) {
  std::lock_guard lock(m_mutex);
  RemoveOne(m_writing, path);
}

bool CWriteNames::BeginLoad(const std::string& path) {
  std::lock_guard lock(m_mutex);
  if (std::any_of(m_writing.begin(), m_writing.end(), [&](const std::string& w) { return Covers(w, path); }))
    return false;
  m_loading.push_back(path);
  return true;
}

void CWriteNames::EndLoad(const std::string& path) {
  std::lock_guard lock(m_mutex);
  RemoveOne(m_loading, path);
}

plat::CommitGate CWriteNames::Gate(const std::string& target, std::function<std::string()> loaded, bool* refused) {
  return [this, target, loaded = std::move(loaded), refused](const std::function<bool()>& rename) {
    // Asked before the lock: a load of this name cannot complete meanwhile,
    // since the name is claimed, and the answer may need another thread.
    const std::string program = loaded ? loaded() : std::string();
    std::lock_guard lock(m_mutex);
    if ((!program.empty() && Covers(target, program)) || AnyLoadIn(target)) {
      if (refused) *refused = true;
      return false;
    }
    return rename();
  };
}
