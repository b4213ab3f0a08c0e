#include "platform/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>

#include "platform/system/cefs.h"

namespace plat {
namespace {

// Hidden and system bits have no POSIX meaning; they travel in an extended
// attribute so that file lists can honour them. Hosts without extended
// attributes keep only the read-only bit (the write permission).
constexpr const char* kAttrName = "user.vantrel.attributes";

std::mutex g_hookMutex;
std::function<bool(const std::string&, uint64_t*)> g_freeSpaceHook;
std::function<void(const std::string&)> g_beforeRenameHook;
std::function<void(int)> g_folderReplaceHook;
std::atomic<unsigned> g_refusedRenameFlags{0};

uint32_t StoredExtraAttributes(const std::string& host) {
  char buf[16] = {};
  ssize_t n = ::getxattr(host.c_str(), kAttrName, buf, sizeof buf - 1);
  if (n <= 0) return 0;
  return static_cast<uint32_t>(std::strtoul(buf, nullptr, 10)) &
         (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

uint32_t StatAttributes(const struct stat& st) {
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (!S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_ARCHIVE;
  return a;
}

uint32_t AttributesOf(const std::string& host, const struct stat& st) {
  return StatAttributes(st) | StoredExtraAttributes(host);
}

// `host` empty: the hidden and system bits are not read.
void FillFindData(FindData* d, const std::string& name, const std::string& host, const struct stat& st) {
  d->name = name;
  d->attributes = host.empty() ? StatAttributes(st) : AttributesOf(host, st);
  d->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d->writeTime = st.st_mtim.tv_sec;
  d->createTime = st.st_ctim.tv_sec;
  d->accessTime = st.st_atim.tv_sec;
}

// The names the writes here give their temporary entries: the real name
// followed by ".tmp" and eight hex digits (a file or a folder being
// written), or ".old" and eight hex digits (an old folder set aside by a
// replace).
enum class TempKind { None, Temp, Aside };

TempKind TempKindOf(const std::string& name) {
  if (name.size() <= 12) return TempKind::None;
  for (size_t i = name.size() - 8; i < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return TempKind::None;
  if (name.compare(name.size() - 12, 4, ".tmp") == 0) return TempKind::Temp;
  if (name.compare(name.size() - 12, 4, ".old") == 0) return TempKind::Aside;
  return TempKind::None;
}

bool IsOwnTempName(const std::string& name) { return TempKindOf(name) != TempKind::None; }

// The real name of a temporary entry's host path.
std::string RealNameOf(const std::string& host) { return host.substr(0, host.size() - 12); }

// rename(2) with flags. A file system that does not know a flag answers
// EINVAL, and nothing is renamed.
bool RenameWithFlags(const std::string& from, const std::string& to, unsigned flags) {
  if (flags & g_refusedRenameFlags.load()) {
    errno = EINVAL;
    return false;
  }
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  return RenameWithFlags(from, to, RENAME_NOREPLACE);
}

void CallFolderReplaceHook(int seam) {
  std::function<void(int)> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_folderReplaceHook;
  }
  if (hook) hook(seam);
}

void CallBeforeRenameHook(const std::string& host) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_beforeRenameHook;
  }
  if (hook) hook(host);
}

bool Exists(const std::string& host) {
  struct stat st {};
  return ::lstat(host.c_str(), &st) == 0;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::string NameBeside(const std::string& host, const char* kind) {
  static thread_local std::mt19937 rng{std::random_device{}()};
  char suffix[24];
  // 12 bytes: AtomicFileWriter::kMaxNameBytes leaves room for them.
  std::snprintf(suffix, sizeof suffix, ".%s%08x", kind, static_cast<unsigned>(rng()));
  return host + suffix;
}

std::string TempNameBeside(const std::string& host) { return NameBeside(host, "tmp"); }

// Flushes the folder entry of a file that was just renamed into place;
// false when the folder cannot be opened or flushed (the rename may then
// not survive a power cut).
bool FsyncFolderOf(const std::string& host) {
  std::string dir = std::filesystem::path(host).parent_path().string();
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

struct FileFind::Impl {
  DIR* dir = nullptr;
  std::string hostFolder;
  std::string pattern;  // empty: a single plain path
  bool single = false;
  bool singleDone = false;
  FindDetail detail = FindDetail::Full;
};

FileFind::FileFind() = default;
FileFind::~FileFind() { Close(); }

void FileFind::Close() {
  if (m_impl && m_impl->dir) ::closedir(m_impl->dir);
  m_impl.reset();
}

bool FileFind::FindFirst(std::string_view cePattern, FindDetail detail) {
  Close();
  if (cePattern.empty()) return false;  // nothing is named, nothing is found
  // Split into folder and last component.
  std::string pat(cePattern);
  while (pat.size() > 1 && (pat.back() == '\\' || pat.back() == '/')) pat.pop_back();
  size_t cut = pat.find_last_of("\\/");
  std::string folder = cut == std::string::npos ? std::string() : pat.substr(0, cut);
  std::string last = cut == std::string::npos ? pat : pat.substr(cut + 1);
  auto impl = std::make_unique<Impl>();
  impl->detail = detail;
  if (!HasWildcard(last)) {
    auto host = MapCePath(pat);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return false;
    std::string name = last.empty() ? std::string() : last;
    FillFindData(&m_data, name, detail == FindDetail::Full ? *host : std::string(), st);
    impl->single = true;
    m_impl = std::move(impl);
    return true;
  }
  auto hostFolder = MapCePath(folder);
  if (!hostFolder) return false;
  impl->hostFolder = *hostFolder;
  impl->pattern = last == "*.*" ? "*" : last;
  impl->dir = ::opendir(hostFolder->c_str());
  if (!impl->dir) return false;
  m_impl = std::move(impl);
  if (!Advance()) {
    Close();
    return false;
  }
  return true;
}

bool FileFind::FindNext() {
  if (!m_impl || m_impl->single) return false;
  return Advance();
}

bool FileFind::Advance() {
  while (struct dirent* e = ::readdir(m_impl->dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (::fnmatch(m_impl->pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    if (IsOwnTempName(name)) continue;  // a write under way, or one a power cut broke off
    if (m_impl->detail == FindDetail::Kind && (e->d_type == DT_DIR || e->d_type == DT_REG)) {
      m_data = FindData{};
      m_data.name = std::move(name);
      m_data.attributes = e->d_type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
      return true;
    }
    struct stat st {};
    // Looked up beside the open folder: a long root costs one lookup, not one an entry.
    if (::fstatat(::dirfd(m_impl->dir), name.c_str(), &st, 0) != 0) continue;  // a dangling link is not an entry
    FillFindData(&m_data, name,
                 m_impl->detail == FindDetail::Full ? m_impl->hostFolder + "/" + name : std::string(), st);
    // A symbolic link is reported with the attributes of what it names and
    // the link bit, so that tree walks can leave it alone.
    struct stat lst {};
    if (e->d_type == DT_LNK || (e->d_type == DT_UNKNOWN && ::fstatat(::dirfd(m_impl->dir), name.c_str(), &lst,
                                                                      AT_SYMLINK_NOFOLLOW) == 0 &&
                                S_ISLNK(lst.st_mode)))
      m_data.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return true;
  }
  return false;
}

bool FindFirstSucceeds(std::string_view cePath) {
  FileFind f;
  return f.FindFirst(cePath);
}

void SetDiskFreeSpaceHook(std::function<bool(const std::string&, uint64_t*)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_freeSpaceHook = std::move(hook);
}

bool GetDiskFreeSpace(std::string_view cePath, uint64_t* freeBytes, uint64_t* totalBytes) {
  {
    std::lock_guard lock(g_hookMutex);
    if (g_freeSpaceHook) {
      uint64_t f = 0;
      if (!g_freeSpaceHook(std::string(cePath), &f)) return false;
      if (freeBytes) *freeBytes = f;
      if (totalBytes) *totalBytes = f;
      return true;
    }
  }
  auto host = MapCePath(cePath);
  struct statvfs vfs {};
  if (!host || ::statvfs(host->c_str(), &vfs) != 0) return false;
  if (freeBytes) *freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (totalBytes) *totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return true;
}

bool FileExists(std::string_view cePath) {
  auto host = MapCePath(cePath);
  struct stat st {};
  return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(std::string_view cePath) {
  auto host = MapCePath(cePath);
  struct stat st {};
  return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t GetFileAttributes(std::string_view cePath) {
  auto host = MapCePath(cePath);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(*host, st);
}

bool SetFileAttributes(std::string_view cePath, uint32_t attributes) {
  auto host = MapCePath(cePath);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (::chmod(host->c_str(), mode) != 0) return false;
  uint32_t extra = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  if (extra) {
    std::string v = std::to_string(extra);
    ::setxattr(host->c_str(), kAttrName, v.data(), v.size(), 0);
  } else {
    ::removexattr(host->c_str(), kAttrName);
  }
  return true;
}

int64_t GetFileSize(std::string_view cePath) {
  auto host = MapCePath(cePath);
  struct stat st {};
  if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool CreateDirectory(std::string_view cePath) {
  auto host = MapCePath(cePath);
  return host && ::mkdir(host->c_str(), 0755) == 0;
}

bool CreateDirectories(std::string_view cePath) {
  auto host = MapCePath(cePath);
  if (!host) return false;
  std::error_code ec;
  std::filesystem::create_directories(*host, ec);
  return std::filesystem::is_directory(*host, ec);
}

bool RemoveDirectory(std::string_view cePath) {
  auto host = MapCePath(cePath);
  return host && ::rmdir(host->c_str()) == 0;
}

bool DeleteFile(std::string_view cePath) {
  auto host = MapCePath(cePath);
  struct stat st {};
  if (!host || ::lstat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(host->c_str()) == 0;
}

bool ReplaceFile(std::string_view ceFrom, std::string_view ceTo) {
  auto from = MapCePath(ceFrom);
  auto to = MapCePath(ceTo);
  if (!from || !to || ::rename(from->c_str(), to->c_str()) != 0) return false;
  return FsyncFolderOf(*to);
}

bool MoveFile(std::string_view ceFrom, std::string_view ceTo) {
  auto from = MapCePath(ceFrom);
  auto to = MapCePath(ceTo);
  if (!from || !to) return false;
  // The rename itself refuses an existing target: a test before it would
  // leave a moment in which a file written meanwhile is replaced.
  if (RenameNoReplace(*from, *to)) return true;
  if (errno != EXDEV) return false;
  // Across volumes (a stick): copy, then remove the source.
  if (!CopyFile(ceFrom, ceTo, true)) return false;
  return ::unlink(from->c_str()) == 0;
}

bool CopyFile(std::string_view ceFrom, std::string_view ceTo, bool failIfExists, const CopyProgress& progress) {
  auto from = MapCePath(ceFrom);
  auto to = MapCePath(ceTo);
  if (!from || !to) return false;
  struct stat dst {};
  if (::lstat(to->c_str(), &dst) == 0) {
    // A link is replaced as a link: its own bits say nothing of the file.
    if (failIfExists || S_ISDIR(dst.st_mode) || (!S_ISLNK(dst.st_mode) && !(dst.st_mode & S_IWUSR))) return false;
  }
  int in = ::open(from->c_str(), O_RDONLY | O_CLOEXEC | (progress.readThroughLink ? 0 : O_NOFOLLOW));
  if (in < 0) return false;
  struct stat src {};
  if (::fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
    ::close(in);
    return false;
  }
  std::string tmp = TempNameBeside(*to);
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  const uint64_t total = static_cast<uint64_t>(src.st_size);
  uint64_t done = 0;
  std::vector<uint8_t> buf(256 * 1024);
  bool ok = true;
  if (progress.onProgress) progress.onProgress(0, total);
  for (;;) {
    if (progress.cancel && progress.cancel->load()) {
      ok = false;
      break;
    }
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
    done += static_cast<uint64_t>(n);
    if (progress.onProgress) progress.onProgress(done, total);
  }
  ::close(in);
  if (ok && ::fsync(out) != 0) ok = false;
  ::close(out);
  if (ok) {
    CallBeforeRenameHook(*to);
    const std::function<bool()> rename = [&] {
      return failIfExists ? RenameNoReplace(tmp, *to) : ::rename(tmp.c_str(), to->c_str()) == 0;
    };
    ok = progress.commit ? progress.commit(rename) : rename();
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  return FsyncFolderOf(*to);
}

namespace {

// Reads at most `limit` bytes from the start of a regular file into `data`;
// *more tells whether the file goes on after them. The size the file
// claims is only a hint: a file that grows or shrinks meanwhile is read as
// it is.
bool ReadUpTo(std::string_view cePath, uint64_t limit, std::vector<uint8_t>* data, bool* more) {
  data->clear();
  *more = false;
  auto host = MapCePath(cePath);
  if (!host) return false;
  int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  data->reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)), limit)));
  uint8_t buf[65536];
  for (;;) {
    const uint64_t room = limit - data->size();
    // One byte past the limit tells a file that is longer.
    const size_t want = room >= sizeof buf ? sizeof buf : static_cast<size_t>(room) + 1;
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      data->clear();
      return false;
    }
    if (n == 0) break;
    if (static_cast<uint64_t>(n) > room) {
      data->insert(data->end(), buf, buf + room);
      *more = true;
      break;
    }
    data->insert(data->end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

}  // namespace

bool ReadWholeFile(std::string_view cePath, std::vector<uint8_t>* data, uint64_t maxBytes) {
  bool more = false;
  if (ReadUpTo(cePath, maxBytes, data, &more) && !more) return true;
  data->clear();
  data->shrink_to_fit();
  if (more) errno = EFBIG;
  return false;
}

bool ReadWholeFile(std::string_view cePath, std::string* data, uint64_t maxBytes) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(cePath, &bytes, maxBytes)) return false;
  data->assign(bytes.begin(), bytes.end());
  return true;
}

bool ReadFileHead(std::string_view cePath, size_t count, std::vector<uint8_t>* data) {
  bool more = false;
  return ReadUpTo(cePath, count, data, &more);
}

void SetBeforeRenameHook(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_beforeRenameHook = std::move(hook);
}

namespace {

// The host path of a file an atomic write may replace: not a folder, not
// read-only.
std::optional<std::string> WritableTarget(std::string_view cePath) {
  auto host = MapCePath(cePath);
  if (!host) return std::nullopt;
  struct stat st {};
  if (::stat(host->c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))) return std::nullopt;
  return host;
}

int CreateTemp(const std::string& tmp) { return ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }

// The end of every atomic write: flush and close the temporary file, rename
// it over the target (or, with `replace` false, only where the target is
// not there: *existed tells when it was), flush the folder. `ok` false (an
// earlier write failed) only cleans up. The temporary file never outlives
// this.
bool FinishAtomicWrite(int fd, const std::string& tmp, const std::string& host, bool ok, bool replace = true,
                       bool* existed = nullptr) {
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  CallBeforeRenameHook(host);
  const bool renamed = replace ? ::rename(tmp.c_str(), host.c_str()) == 0 : RenameNoReplace(tmp, host);
  if (!renamed) {
    if (existed) *existed = errno == EEXIST;
    ::unlink(tmp.c_str());
    return false;
  }
  return FsyncFolderOf(host);
}

}  // namespace

bool WriteHostFileAtomic(const std::string& host, const void* data, size_t size) {
  std::string tmp = TempNameBeside(host);
  int fd = CreateTemp(tmp);
  if (fd < 0) return false;
  return FinishAtomicWrite(fd, tmp, host, WriteAll(fd, data, size));
}

bool WriteFileAtomic(std::string_view cePath, const void* data, size_t size) {
  auto host = WritableTarget(cePath);
  return host && WriteHostFileAtomic(*host, data, size);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Open(std::string_view cePath) {
  Discard();
  auto host = WritableTarget(cePath);
  if (!host) return false;
  m_target = *host;
  m_temp = TempNameBeside(m_target);
  m_fd = CreateTemp(m_temp);
  m_failed = m_fd < 0;
  if (m_failed) m_temp.clear();
  return !m_failed;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (m_fd < 0 || m_failed) return false;
  if (!WriteAll(m_fd, data, size)) m_failed = true;
  return !m_failed;
}

bool AtomicFileWriter::Commit() { return Finish(true, nullptr); }

bool AtomicFileWriter::CommitNew(bool* existed) {
  if (existed) *existed = false;
  return Finish(false, existed);
}

bool AtomicFileWriter::Finish(bool replace, bool* existed) {
  if (m_fd < 0) return false;
  const bool ok = FinishAtomicWrite(m_fd, m_temp, m_target, !m_failed, replace, existed);
  m_fd = -1;
  m_temp.clear();
  m_target.clear();
  return ok;
}

void AtomicFileWriter::Discard() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
  m_target.clear();
  m_failed = false;
}

std::string CreateTempFileBeside(std::string_view ceTarget) {
  auto host = MapCePath(ceTarget);
  if (!host) return std::string();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string tmp = TempNameBeside(*host);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return std::string(ceTarget) + tmp.substr(host->size());
    }
    if (errno != EEXIST) break;
  }
  return std::string();
}

std::string CreateTempFolderBeside(std::string_view ceTarget) {
  auto host = MapCePath(ceTarget);
  if (!host) return std::string();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string tmp = TempNameBeside(*host);
    if (::mkdir(tmp.c_str(), 0755) == 0) return std::string(ceTarget) + tmp.substr(host->size());
    if (errno != EEXIST) break;
  }
  return std::string();
}

bool IsSymbolicLink(std::string_view cePath) {
  auto host = MapCePath(cePath);
  struct stat st {};
  return host && ::lstat(host->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// Removes an entry with everything below it; links go as links.
void RemoveTree(const std::string& host) {
  std::error_code ec;
  std::filesystem::remove_all(host, ec);
}

// Without an exchange the old entry steps aside under a marked name first.
bool SwapThroughAside(const std::string& fresh, const std::string& target, std::string* oldEntry) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string aside = NameBeside(target, "old");
    if (!RenameNoReplace(target, aside)) {
      if (errno == EEXIST) continue;
      return false;
    }
    FsyncFolderOf(target);
    CallFolderReplaceHook(1);
    if (!RenameNoReplace(fresh, target)) {
      RenameNoReplace(aside, target);
      return false;
    }
    *oldEntry = aside;
    return true;
  }
  return false;
}

}  // namespace

bool ReplaceFolder(std::string_view ceFresh, std::string_view ceTarget, const CommitGate& gate) {
  auto fresh = MapCePath(ceFresh);
  auto target = MapCePath(ceTarget);
  if (!fresh || !target) return false;
  CallFolderReplaceHook(0);
  std::string oldEntry;
  const std::function<bool()> swap = [&] {
    if (RenameWithFlags(*fresh, *target, RENAME_EXCHANGE)) {
      oldEntry = *fresh;  // the old entry now has the temporary name
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    return SwapThroughAside(*fresh, *target, &oldEntry);
  };
  if (!(gate ? gate(swap) : swap())) return false;
  FsyncFolderOf(*target);
  CallFolderReplaceHook(2);
  RemoveTree(oldEntry);
  return true;
}

namespace {

struct HostEntry {
  std::string name;
  struct stat st;
};

std::vector<HostEntry> HostEntriesOf(const std::string& dir) {
  std::vector<HostEntry> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    HostEntry h{std::move(name), {}};
    if (::fstatat(::dirfd(d), h.name.c_str(), &h.st, AT_SYMLINK_NOFOLLOW) == 0) out.push_back(std::move(h));
  }
  ::closedir(d);
  return out;
}

int CleanFolder(const std::string& dir) {
  int removed = 0;
  // First the old folders a replace set aside: back to their name when the
  // new one never took it, gone when it did.
  for (const HostEntry& e : HostEntriesOf(dir)) {
    if (!S_ISDIR(e.st.st_mode) || TempKindOf(e.name) != TempKind::Aside) continue;
    const std::string path = dir + "/" + e.name, real = RealNameOf(path);
    if (Exists(real)) {
      RemoveTree(path);
      ++removed;
    } else {
      RenameNoReplace(path, real);
    }
  }
  for (const HostEntry& e : HostEntriesOf(dir)) {
    const std::string path = dir + "/" + e.name;
    if (S_ISLNK(e.st.st_mode)) continue;  // never followed, never removed
    const bool temp = TempKindOf(e.name) == TempKind::Temp;
    if (temp && S_ISREG(e.st.st_mode)) {
      removed += ::unlink(path.c_str()) == 0 ? 1 : 0;
    } else if (temp && S_ISDIR(e.st.st_mode) && Exists(RealNameOf(path))) {
      // A copy that never took the real name's place, or the old folder an
      // exchange left under the temporary name.
      RemoveTree(path);
      ++removed;
    } else if (S_ISDIR(e.st.st_mode)) {
      removed += CleanFolder(path);
    }
  }
  return removed;
}

}  // namespace

int RemoveLeftoverTempFiles(std::string_view ceFolder) {
  auto host = MapCePath(ceFolder);
  if (!host) return 0;
  return CleanFolder(*host);
}

void SetFolderReplaceHook(std::function<void(int)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_folderReplaceHook = std::move(hook);
}

void SetRefusedRenameFlags(unsigned flags) { g_refusedRenameFlags = flags; }

}  // namespace plat
