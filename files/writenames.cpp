/*
 * Keeps three lists of path keys, for writes, loads and edits, behind one mutex in a single shared
 * instance. A Claim enters its key on construction and takes it out on destruction; loads and
 * edits do the same through their Begin and End calls. A write claims its target first and commits
 * through Gate, which checks again and renames under that same mutex, so no load or edit can begin
 * between the check and the rename.
 */
#include "files/writenames.h"

#include <algorithm>

#include "platform/system/cefs.h"

namespace {

// The path itself, or an entry below it when it is a folder.
bool Covers(const std::string& path, const std::string& entry) {
  // The slash test keeps siblings apart: "/a/b" covers "/a/b/c.nc" but not "/a/bc".
  return entry == path ||
         (entry.size() > path.size() && entry.compare(0, path.size(), path) == 0 && entry[path.size()] == '/');
}

// One of the two is the other, or holds it.
bool Overlap(const std::string& a, const std::string& b) { return Covers(a, b) || Covers(b, a); }

bool AnyOverlap(const std::vector<std::string>& keys, const std::string& key) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return Overlap(k, key); });
}

// Takes out a single entry, since two loads of one program enter its key twice and each end gives
// back one hold.
void RemoveOne(std::vector<std::string>& keys, const std::string& key) {
  auto it = std::find(keys.begin(), keys.end(), key);
  if (it != keys.end()) keys.erase(it);
}

}  // namespace

std::string CWriteNames::KeyOf(const std::string& cePath) {
  const auto host = plat::MapCePath(cePath);
  std::string key = host ? *host : cePath;
  // Trailing slashes go because Covers expects the separator right after the key; an unmapped
  // "\A\B\" becomes "/a/b".
  std::replace(key.begin(), key.end(), '\\', '/');
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

CWriteNames& CWriteNames::Instance() {
  static CWriteNames names;
  return names;
}

// m_key is declared before m_why, so it is ready when BeginWrite reads it.
CWriteNames::Claim::Claim(const std::string& path) : m_key(KeyOf(path)), m_why(Instance().BeginWrite(m_key)) {}

CWriteNames::Claim::~Claim() {
  // A refused claim entered nothing; removing its key could drop another write's equal one.
  if (Held()) Instance().EndWrite(m_key);
}

CWriteNames::Refusal CWriteNames::HeldBy(const std::string& key, bool byWrites) const {
  if (byWrites && AnyOverlap(m_writing, key)) return Refusal::Writing;
  if (AnyOverlap(m_loading, key)) return Refusal::Loading;
  if (AnyOverlap(m_editing, key)) return Refusal::Editing;
  return Refusal::None;
}

CWriteNames::Refusal CWriteNames::BeginWrite(const std::string& key) {
  std::lock_guard lock(m_mutex);
  const Refusal why = HeldBy(key, true);
  if (why == Refusal::None) m_writing.push_back(key);
  return why;
}

void CWriteNames::EndWrite(const std::string& key) {
  std::lock_guard lock(m_mutex);
  RemoveOne(m_writing, key);
}

bool CWriteNames::BeginLoad(const std::string& path) {
  const std::string key = KeyOf(path);
  std::lock_guard lock(m_mutex);
  if (AnyOverlap(m_writing, key)) return false;
  m_loading.push_back(key);
  return true;
}

void CWriteNames::EndLoad(const std::string& path) {
  const std::string key = KeyOf(path);
  std::lock_guard lock(m_mutex);
  RemoveOne(m_loading, key);
}

bool CWriteNames::BeginEdit(const std::string& path) {
  const std::string key = KeyOf(path);
  std::lock_guard lock(m_mutex);
  if (AnyOverlap(m_writing, key)) return false;
  m_editing.push_back(key);
  return true;
}

void CWriteNames::EndEdit(const std::string& path) {
  const std::string key = KeyOf(path);
  std::lock_guard lock(m_mutex);
  RemoveOne(m_editing, key);
}

plat::CommitGate CWriteNames::Gate(const std::string& target, std::function<std::string()> loaded,
                                   Refusal* refused) {
  return [this, key = KeyOf(target), loaded = std::move(loaded), refused](const std::function<bool()>& rename) {
    // Asked before the lock: a load of this name cannot complete meanwhile,
    // since the name is claimed, and the answer may need another thread.
    const std::string program = loaded ? loaded() : std::string();
    const std::string programKey = program.empty() ? std::string() : KeyOf(program);
    std::lock_guard lock(m_mutex);
    // Writes are left out here, or the caller's own claim would refuse its rename.
    const Refusal why = !programKey.empty() && Covers(key, programKey) ? Refusal::Loading : HeldBy(key, false);
    if (why != Refusal::None) {
      if (refused) *refused = why;
      return false;
    }
    // The mutex is not recursive: a rename that called back into this class would deadlock.
    return rename();
  };
}
