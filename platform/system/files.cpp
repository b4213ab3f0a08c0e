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
#include <ctime>
#include <filesystem>
#include <map>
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
std::atomic<bool> g_refusedHardLinks{false};

thread_local FileError t_lastError;

// Keeps the cause of a failure for LastFileError; returns false, the
// failure, so that a failing step reads `return Failed(errno, path)`.
bool Failed(int error, std::string_view cePath) {
  t_lastError = {error, IsBelowStickRoot(cePath)};
  return false;
}

uint32_t StoredExtraAttributes(const std::string& host) {
  char buf[16] = {};
  ssize_t n = ::getxattr(host.c_str(), kAttrName, buf, sizeof buf - 1);
  if (n <= 0) return 0;
  return static_cast<uint32_t>(std::strtoul(buf, nullptr, 10)) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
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
// followed by a tag that no date or hex word can hold (".~vt" for a file
// or folder being written, ".~vo" for an old folder a replace set aside)
// and eight hex digits, 12 bytes in all. A name of that form is not enough:
// operators, sticks and hosts bring any name, so an entry counts as the
// program's own only while the journal names it (see RecordedNameBeside).
enum class TempKind { None, Temp, Aside };
constexpr size_t kTagBytes = 12;

TempKind TempKindOf(std::string_view name) {
  if (name.size() <= kTagBytes) return TempKind::None;
  for (size_t i = name.size() - 8; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return TempKind::None;
  }
  const std::string_view tag = name.substr(name.size() - kTagBytes, 4);
  if (tag == ".~vt") return TempKind::Temp;
  if (tag == ".~vo") return TempKind::Aside;
  return TempKind::None;
}

// The real name of a temporary entry's host path.
std::string RealNameOf(const std::string& host) { return host.substr(0, host.size() - kTagBytes); }

// rename(2) with flags. A file system that does not know a flag answers
// EINVAL, and nothing is renamed.
bool RenameWithFlags(const std::string& from, const std::string& to, unsigned flags) {
  if (flags & g_refusedRenameFlags.load()) {
    errno = EINVAL;
    return false;
  }
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to);
bool RenameReplacing(const std::string& from, const std::string& to);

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

// Below a stick's root a link is looked at as itself, never through.
int StatOf(std::string_view cePath, const std::string& host, struct stat* st) {
  return IsBelowStickRoot(cePath) ? ::lstat(host.c_str(), st) : ::stat(host.c_str(), st);
}

int NoFollowOn(std::string_view cePath) { return IsBelowStickRoot(cePath) ? O_NOFOLLOW : 0; }

// The entries of a folder on a stick (its root included) are its own.
bool IsStickFolder(std::string_view ceFolder) { return IsBelowStickRoot(CeJoin(ceFolder, "x")); }

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The journal of temporaries under way: one small file a temporary entry,
// named by the entry's hex word and holding its host path, made before the
// entry and removed after it. The start-up clean-up and the lists touch
// only the entries it names. It lives in the CE root, which no list shows.
constexpr const char* kJournalName = ".vantrel-temporaries";
std::string JournalFolder() { return CeRoot() + "/" + kJournalName; }

std::string JournalEntryOf(const std::string& tagged) {
  return JournalFolder() + "/" + tagged.substr(tagged.size() - 8);
}

bool WriteAll(int fd, const void* data, size_t size);

// A new tagged name beside `host` (kind "t": being written, "o": set
// aside), entered in the journal; empty when no entry can be made.
// A plain file (or anything but a folder) where the journal belongs would
// make every recorded write fail: it steps aside under a name of its own,
// told once on the standard error (the system's log), and the folder is
// made in its place.
void MakeJournalFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0 || errno != EEXIST) return;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
  static std::mutex asideMutex;
  std::lock_guard lock(asideMutex);
  if (::lstat(folder.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
  const std::string aside = folder + ".set-aside-" + std::to_string(static_cast<long long>(::time(nullptr)));
  if (RenameNoReplace(folder, aside)) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      std::fprintf(stderr, "vantrel: the journal of temporaries was not a folder; set aside as %s\n", aside.c_str());
  }
  ::mkdir(folder.c_str(), 0700);
}

std::string RecordedNameBeside(const std::string& host, char kind) {
  static thread_local std::mt19937 rng{std::random_device{}()};
  const std::string folder = JournalFolder();
  MakeJournalFolder(folder);
  for (int attempt = 0; attempt < 8; ++attempt) {
    char word[16];
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(rng()));
    const std::string entry = folder + "/" + word;
    const int fd = ::open(entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::string();
    }
    // 12 bytes: AtomicFileWriter::kMaxNameBytes leaves room for them.
    const std::string tagged = host + ".~v" + kind + word;
    const bool ok = WriteAll(fd, tagged.data(), tagged.size());
    if (::close(fd) != 0 || !ok) {
      ::unlink(entry.c_str());
      return std::string();
    }
    return tagged;
  }
  return std::string();
}

std::string TempNameBeside(const std::string& host) { return RecordedNameBeside(host, 't'); }

// True when the journal names this host path as a temporary under way.
bool IsRecorded(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  if (TempKindOf(slash == std::string::npos ? host : std::string_view(host).substr(slash + 1)) == TempKind::None)
    return false;
  const int fd = ::open(JournalEntryOf(host).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string named(host.size() + 1, '\0');
  size_t got = 0;
  while (got < named.size()) {
    const ssize_t n = ::read(fd, named.data() + got, named.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return got == host.size() && named.compare(0, got, host) == 0;
}

// The entry is gone or has its real name: the journal forgets it.
void Unrecord(const std::string& tagged) {
  if (IsRecorded(tagged)) ::unlink(JournalEntryOf(tagged).c_str());
}

// How a file system puts an entry in place without replacing another: the
// rename's own flag; where it is refused (exFAT and NTFS through FUSE), a
// hard link then the old name's removal for a file; otherwise the target's
// absence checked and the plain rename made under a lock that every rename
// here takes, so that no writer of this program lands on the name between
// the two (the file system itself answers the check, with or without
// regard to case as it names its entries). Found out once a file system.
enum class NoReplaceWay { Flag, HardLink, Claim };

std::mutex g_renameMutex;  // every rename into place takes it
std::mutex g_waysMutex;
std::map<dev_t, NoReplaceWay> g_ways;

int HardLink(const std::string& from, const std::string& to) {
  if (g_refusedHardLinks.load()) {
    errno = EPERM;
    return -1;
  }
  return ::link(from.c_str(), to.c_str());
}

// Tries the flag and a hard link on two files of its own in `folder`;
// false (nothing known) when it cannot make them.
bool ProbeNoReplaceWay(const std::string& folder, NoReplaceWay* way) {
  const std::string a = TempNameBeside(folder + "/.probe"), b = TempNameBeside(folder + "/.probe");
  bool known = false;
  const int fd = a.empty() || b.empty() ? -1 : ::open(a.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    known = true;
    if (RenameWithFlags(a, b, RENAME_NOREPLACE)) {
      *way = NoReplaceWay::Flag;
      ::unlink(b.c_str());
    } else if (errno == EINVAL || errno == ENOSYS) {
      *way = HardLink(a, b) == 0 ? NoReplaceWay::HardLink : NoReplaceWay::Claim;
      ::unlink(b.c_str());
    } else {
      known = false;
    }
    ::unlink(a.c_str());
  }
  const int error = errno;
  if (!a.empty()) Unrecord(a);
  if (!b.empty()) Unrecord(b);
  errno = error;
  return known;
}

bool NoReplaceWayOf(const std::string& folder, NoReplaceWay* way) {
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
  {
    std::lock_guard lock(g_waysMutex);
    if (auto it = g_ways.find(st.st_dev); it != g_ways.end()) {
      *way = it->second;
      return true;
    }
  }
  if (!ProbeNoReplaceWay(folder, way)) return false;
  std::lock_guard lock(g_waysMutex);
  g_ways[st.st_dev] = *way;
  return true;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  {
    std::lock_guard lock(g_renameMutex);
    if (RenameWithFlags(from, to, RENAME_NOREPLACE)) return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  const int refused = errno;
  NoReplaceWay way = NoReplaceWay::Flag;
  const size_t slash = to.find_last_of('/');
  if (!NoReplaceWayOf(slash == std::string::npos ? std::string() : to.substr(0, slash), &way)) {
    // Nothing can be made in the folder (read-only, gone): that is the cause.
    if (errno == 0 || errno == EINVAL || errno == ENOSYS) errno = refused;
    return false;
  }
  if (way == NoReplaceWay::Flag) {
    // The flag is known here: the rename itself was refused (a folder
    // moved into itself, say).
    errno = refused;
    return false;
  }
  struct stat src {};
  if (::lstat(from.c_str(), &src) != 0) return false;
  if (way == NoReplaceWay::HardLink && S_ISREG(src.st_mode)) {
    // The link fails with EEXIST when the name is taken; the old name goes.
    if (HardLink(from, to) != 0) return false;
    ::unlink(from.c_str());
    return true;
  }
  std::lock_guard lock(g_renameMutex);
  struct stat dst {};
  if (::lstat(to.c_str(), &dst) == 0 && !(dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// A rename that replaces the target, under the same lock, so that it never
// falls between another writer's check and rename.
bool RenameReplacing(const std::string& from, const std::string& to) {
  std::lock_guard lock(g_renameMutex);
  return ::rename(from.c_str(), to.c_str()) == 0;
}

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
  bool stick = false;  // a stick's folder: links are reported as themselves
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
    if (!host || StatOf(pat, *host, &st) != 0) return false;
    std::string name = last.empty() ? std::string() : last;
    FillFindData(&m_data, name, detail == FindDetail::Full && !S_ISLNK(st.st_mode) ? *host : std::string(), st);
    if (S_ISLNK(st.st_mode)) m_data.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    impl->single = true;
    m_impl = std::move(impl);
    return true;
  }
  auto hostFolder = MapCePath(folder);
  if (!hostFolder) return false;
  impl->hostFolder = *hostFolder;
  impl->pattern = last == "*.*" ? "*" : last;
  impl->stick = IsStickFolder(folder);
  // A folder below a stick's root that is a link is not walked into.
  const int fd = ::open(hostFolder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | NoFollowOn(folder));
  impl->dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!impl->dir) {
    if (fd >= 0) ::close(fd);
    return false;
  }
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
    // A write under way; a name of the same form that the journal does not
    // name is the operator's and is listed.
    if (TempKindOf(name) != TempKind::None && IsRecorded(m_impl->hostFolder + "/" + name)) continue;
    if (name == kJournalName && m_impl->hostFolder == CeRoot()) continue;
    if (m_impl->detail == FindDetail::Kind && (e->d_type == DT_DIR || e->d_type == DT_REG)) {
      m_data = FindData{};
      m_data.name = std::move(name);
      m_data.attributes = e->d_type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
      return true;
    }
    struct stat st {};
    // Looked up beside the open folder: a long root costs one lookup, not one an entry.
    const int follow = m_impl->stick ? AT_SYMLINK_NOFOLLOW : 0;
    if (::fstatat(::dirfd(m_impl->dir), name.c_str(), &st, follow) != 0)
      continue;  // a dangling link is not an entry
    FillFindData(
        &m_data, name,
        m_impl->detail == FindDetail::Full && !S_ISLNK(st.st_mode) ? m_impl->hostFolder + "/" + name : std::string(),
        st);
    // A symbolic link is reported with the attributes of what it names and
    // the link bit, so that tree walks can leave it alone.
    struct stat lst {};
    if (e->d_type == DT_LNK || S_ISLNK(st.st_mode) ||
        (e->d_type == DT_UNKNOWN && ::fstatat(::dirfd(m_impl->dir), name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0 &&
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
  return host && StatOf(cePath, *host, &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(std::string_view cePath) {
  auto host = MapCePath(cePath);
  struct stat st {};
  return host && StatOf(cePath, *host, &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t GetFileAttributes(std::string_view cePath) {
  auto host = MapCePath(cePath);
  struct stat st {};
  if (!host || StatOf(cePath, *host, &st) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISLNK(st.st_mode)) return StatAttributes(st) | FILE_ATTRIBUTE_REPARSE_POINT;
  return AttributesOf(*host, st);
}

bool SetFileAttributes(std::string_view cePath, uint32_t attributes) {
  auto host = MapCePath(cePath);
  struct stat st {};
  if (!host || StatOf(cePath, *host, &st) != 0 || S_ISLNK(st.st_mode)) return false;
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
  if (!host || StatOf(cePath, *host, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool CreateDirectory(std::string_view cePath) {
  auto host = MapCePath(cePath);
  if (!host) return false;
  return ::mkdir(host->c_str(), 0755) == 0 || Failed(errno, cePath);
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
  if (!host || ::rmdir(host->c_str()) != 0) return false;
  Unrecord(*host);
  return true;
}

bool DeleteFile(std::string_view cePath) {
  auto host = MapCePath(cePath);
  struct stat st {};
  if (!host || ::lstat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (::unlink(host->c_str()) != 0) return false;
  Unrecord(*host);
  return true;
}

bool ReplaceFile(std::string_view ceFrom, std::string_view ceTo) {
  auto from = MapCePath(ceFrom);
  auto to = MapCePath(ceTo);
  if (!from || !to || !RenameReplacing(*from, *to)) return false;
  Unrecord(*from);  // a temporary put in place is no longer one
  return FsyncFolderOf(*to);
}

bool MoveFile(std::string_view ceFrom, std::string_view ceTo) {
  auto from = MapCePath(ceFrom);
  auto to = MapCePath(ceTo);
  if (!from || !to) return false;
  // The rename itself refuses an existing target: a test before it would
  // leave a moment in which a file written meanwhile is replaced.
  if (RenameNoReplace(*from, *to)) {
    Unrecord(*from);  // a temporary put in place is no longer one
    return true;
  }
  if (errno != EXDEV) return Failed(errno, ceTo);
  // Across volumes (a stick): copy, then remove the source.
  if (!CopyFile(ceFrom, ceTo, true)) return false;
  if (::unlink(from->c_str()) != 0) return Failed(errno, ceFrom);
  Unrecord(*from);
  return true;
}

bool CopyFile(std::string_view ceFrom, std::string_view ceTo, bool failIfExists, const CopyProgress& progress) {
  auto from = MapCePath(ceFrom);
  auto to = MapCePath(ceTo);
  if (!from || !to) return false;
  struct stat dst {};
  if (::lstat(to->c_str(), &dst) == 0) {
    // A link is replaced as a link: its own bits say nothing of the file.
    if (failIfExists || S_ISDIR(dst.st_mode)) return Failed(failIfExists ? EEXIST : EISDIR, ceTo);
    if (!S_ISLNK(dst.st_mode) && !(dst.st_mode & S_IWUSR)) return Failed(EACCES, ceTo);
  }
  int in =
      ::open(from->c_str(), O_RDONLY | O_CLOEXEC | (progress.readThroughLink ? NoFollowOn(ceFrom) : O_NOFOLLOW));
  if (in < 0) return Failed(errno, ceFrom);
  struct stat src {};
  if (::fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
    ::close(in);
    return false;
  }
  std::string tmp = TempNameBeside(*to);
  if (tmp.empty()) {
    Failed(errno, CeRoot());  // the journal of temporaries, in the controller's own storage
    ::close(in);
    return false;
  }
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    Failed(errno, ceTo);
    Unrecord(tmp);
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
      ok = Failed(errno, ceFrom);
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) {
      ok = Failed(errno, ceTo);
      break;
    }
    done += static_cast<uint64_t>(n);
    if (progress.onProgress) progress.onProgress(done, total);
  }
  ::close(in);
  if (ok && ::fsync(out) != 0) ok = Failed(errno, ceTo);
  ::close(out);
  if (ok) {
    CallBeforeRenameHook(*to);
    const std::function<bool()> rename = [&] {
      return (failIfExists ? RenameNoReplace(tmp, *to) : RenameReplacing(tmp, *to)) || Failed(errno, ceTo);
    };
    ok = progress.commit ? progress.commit(rename) : rename();
  }
  if (!ok) ::unlink(tmp.c_str());
  Unrecord(tmp);
  return ok && (FsyncFolderOf(*to) || Failed(errno, ceTo));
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
  int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | NoFollowOn(cePath));
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  data->reserve(
      static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)), limit)));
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

// The mode a rewrite of `host` must have: a secret's, or the file's own.
mode_t ModeFor(const std::string& host, FileAccess access) {
  if (access == FileAccess::Private) return 0600;
  struct stat st {};
  if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0644;
}

int CreateTemp(const std::string& tmp, mode_t mode) {
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0600);
  // Made unreadable to others first, then given the mode the target has.
  if (fd >= 0 && ::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return -1;
  }
  return fd;
}

// The end of every atomic write: flush and close the temporary file, rename
// it over the target (or, with `replace` false, only where the target is
// not there: *existed tells when it was), flush the folder. `ok` false (an
// earlier write failed) only cleans up. The temporary file never outlives
// this.
bool FinishAtomicWrite(int fd, const std::string& tmp, const std::string& host, bool ok, bool replace = true,
                       bool* existed = nullptr, const CommitGate& gate = {}) {
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    Unrecord(tmp);
    return false;
  }
  CallBeforeRenameHook(host);
  bool taken = false;
  const std::function<bool()> rename = [&] {
    if (replace ? RenameReplacing(tmp, host) : RenameNoReplace(tmp, host)) return true;
    taken = errno == EEXIST;
    return false;
  };
  const bool renamed = gate ? gate(rename) : rename();
  if (!renamed) {
    if (existed) *existed = taken;
    ::unlink(tmp.c_str());
  }
  Unrecord(tmp);
  return renamed && FsyncFolderOf(host);
}

}  // namespace

bool WriteHostFileAtomic(const std::string& host, const void* data, size_t size, FileAccess access) {
  std::string tmp = TempNameBeside(host);
  if (tmp.empty()) return false;
  int fd = CreateTemp(tmp, ModeFor(host, access));
  if (fd < 0) {
    Unrecord(tmp);
    return false;
  }
  return FinishAtomicWrite(fd, tmp, host, WriteAll(fd, data, size));
}

bool WriteFileAtomic(std::string_view cePath, const void* data, size_t size, FileAccess access) {
  auto host = WritableTarget(cePath);
  return host && WriteHostFileAtomic(*host, data, size, access);
}

bool MakeHostFilePrivate(const std::string& host) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & 077) == 0 || ::chmod(host.c_str(), st.st_mode & 07700) == 0;
}

bool MakeFilePrivate(std::string_view cePath) {
  auto host = MapCePath(cePath);
  return host && MakeHostFilePrivate(*host);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Open(std::string_view cePath) {
  Discard();
  auto host = WritableTarget(cePath);
  if (!host) return false;
  m_target = *host;
  m_temp = TempNameBeside(m_target);
  m_fd = m_temp.empty() ? -1 : CreateTemp(m_temp, ModeFor(m_target, FileAccess::Shared));
  m_failed = m_fd < 0;
  if (m_failed) {
    if (!m_temp.empty()) Unrecord(m_temp);
    m_temp.clear();
  }
  return !m_failed;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (m_fd < 0 || m_failed) return false;
  if (!WriteAll(m_fd, data, size)) m_failed = true;
  return !m_failed;
}

bool AtomicFileWriter::Commit(const CommitGate& gate) { return Finish(true, nullptr, gate); }

bool AtomicFileWriter::CommitNew(bool* existed, const CommitGate& gate) {
  if (existed) *existed = false;
  return Finish(false, existed, gate);
}

bool AtomicFileWriter::Finish(bool replace, bool* existed, const CommitGate& gate) {
  if (m_fd < 0) return false;
  const bool ok = FinishAtomicWrite(m_fd, m_temp, m_target, !m_failed, replace, existed, gate);
  m_fd = -1;
  m_temp.clear();
  m_target.clear();
  return ok;
}

void AtomicFileWriter::Discard() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_temp.empty()) {
    ::unlink(m_temp.c_str());
    Unrecord(m_temp);
  }
  m_temp.clear();
  m_target.clear();
  m_failed = false;
}

std::string CreateTempFileBeside(std::string_view ceTarget) {
  auto host = MapCePath(ceTarget);
  if (!host) return std::string();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string tmp = TempNameBeside(*host);
    if (tmp.empty()) break;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const int error = errno;
    if (fd >= 0) {
      ::close(fd);
      return std::string(ceTarget) + tmp.substr(host->size());
    }
    Unrecord(tmp);
    Failed(error, ceTarget);
    if (error != EEXIST) break;
  }
  return std::string();
}

std::string CreateTempFolderBeside(std::string_view ceTarget) {
  auto host = MapCePath(ceTarget);
  if (!host) return std::string();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string tmp = TempNameBeside(*host);
    if (tmp.empty()) break;
    if (::mkdir(tmp.c_str(), 0755) == 0) return std::string(ceTarget) + tmp.substr(host->size());
    const int error = errno;
    Unrecord(tmp);
    Failed(error, ceTarget);
    if (error != EEXIST) break;
  }
  return std::string();
}

bool HasTemporaryNameForm(std::string_view name) { return TempKindOf(name) != TempKind::None; }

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
    const std::string aside = RecordedNameBeside(target, 'o');
    if (aside.empty()) return false;
    if (!RenameNoReplace(target, aside)) {
      const int error = errno;
      Unrecord(aside);
      if (error == EEXIST) continue;
      errno = error;
      return false;
    }
    FsyncFolderOf(target);
    CallFolderReplaceHook(1);
    if (!RenameNoReplace(fresh, target)) {
      const int error = errno;
      if (RenameNoReplace(aside, target)) Unrecord(aside);
      errno = error;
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
    if (errno != EINVAL && errno != ENOSYS) return Failed(errno, ceTarget);
    return SwapThroughAside(*fresh, *target, &oldEntry) || Failed(errno, ceTarget);
  };
  if (!(gate ? gate(swap) : swap())) return false;
  FsyncFolderOf(*target);
  CallFolderReplaceHook(2);
  RemoveTree(oldEntry);
  Unrecord(oldEntry);
  Unrecord(*fresh);
  return true;
}

namespace {

// What the journal names below a host folder, read before anything changes.
struct Leftover {
  std::string path;
  std::string entry;  // the journal's file
  TempKind kind;
};

// True when a folder between `top` (excluded) and the entry `path` below it
// is a symbolic link, or one cannot be looked at.
bool LinkOnTheWay(const std::string& top, const std::string& path) {
  for (size_t at = path.find('/', top.size() + 1); at != std::string::npos; at = path.find('/', at + 1)) {
    struct stat st {};
    if (::lstat(path.substr(0, at).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

std::vector<Leftover> LeftoversBelow(const std::string& hostFolder) {
  std::vector<Leftover> out;
  const std::string journal = JournalFolder();
  DIR* d = ::opendir(journal.c_str());
  if (!d) return out;
  const std::string below = hostFolder + "/";
  while (struct dirent* e = ::readdir(d)) {
    const std::string word = e->d_name;
    if (word == "." || word == "..") continue;
    const std::string entry = journal + "/" + word;
    std::string path;
    const int fd = ::openat(::dirfd(d), word.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || path.size() > 65536) break;
      path.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t slash = path.find_last_of('/');
    const TempKind kind =
        slash == std::string::npos ? TempKind::None : TempKindOf(std::string_view(path).substr(slash + 1));
    // Not an entry the writes make: nothing is done with what it names.
    if (kind == TempKind::None || path.compare(path.size() - 8, 8, word) != 0) {
      ::unlink(entry.c_str());
      continue;
    }
    // Never acted on: a path that climbs out (".."), doubles or empties a
    // component, or holds no real name before its tag.
    if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos ||
        path.find("//") != std::string::npos || path.size() <= slash + 1 + kTagBytes) {
      ::unlink(entry.c_str());
      continue;
    }
    if (path.compare(0, below.size(), below) != 0) {
      // Elsewhere (a stick mounted outside the root): forgotten once it is
      // gone, so that the journal does not grow with crashes.
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) ::unlink(entry.c_str());
      continue;
    }
    // Inside the folder, no link on the way: a link could lead anywhere.
    if (LinkOnTheWay(hostFolder, path)) {
      ::unlink(entry.c_str());
      continue;
    }
    out.push_back({std::move(path), entry, kind});
  }
  ::closedir(d);
  return out;
}

}  // namespace

int RemoveLeftoverTempFiles(std::string_view ceFolder) {
  auto host = MapCePath(ceFolder);
  if (!host) return 0;
  std::vector<Leftover> leftovers = LeftoversBelow(*host);
  // The old folders a replace set aside first: back to their name when the
  // new one never took it, gone when it did.
  std::stable_partition(leftovers.begin(), leftovers.end(),
                        [](const Leftover& l) { return l.kind == TempKind::Aside; });
  int removed = 0;
  for (const Leftover& l : leftovers) {
    struct stat st {};
    if (::lstat(l.path.c_str(), &st) != 0) {
      ::unlink(l.entry.c_str());  // nothing left of it
      continue;
    }
    const std::string real = RealNameOf(l.path);
    if (l.kind == TempKind::Aside) {
      if (Exists(real)) {
        RemoveTree(l.path);
        ++removed;
      } else {
        RenameNoReplace(l.path, real);
      }
    } else if (!S_ISDIR(st.st_mode) || Exists(real)) {
      // A file never renamed into place; a copy that never took the real
      // name's place, or the old folder an exchange left under this name.
      RemoveTree(l.path);
      ++removed;
    }
    // A folder copy whose real name is missing stays, and shows from now
    // on under its temporary name: it may be all there is of a folder.
    ::unlink(l.entry.c_str());
  }
  return removed;
}

FileError LastFileError() { return t_lastError; }

void ClearLastFileError() { t_lastError = {}; }

void SetFolderReplaceHook(std::function<void(int)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_folderReplaceHook = std::move(hook);
}

void SetRefusedRenameFlags(unsigned flags) {
  g_refusedRenameFlags = flags;
  std::lock_guard lock(g_waysMutex);
  g_ways.clear();  // found out again under the new refusals
}

void SetRefusedHardLinks(bool refused) {
  g_refusedHardLinks = refused;
  std::lock_guard lock(g_waysMutex);
  g_ways.clear();
}

}  // namespace plat
