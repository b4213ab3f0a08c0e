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
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>

#include "platform/system/cefs.h"
#include "platform/system/usbsticks.h"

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
// or folder being written, ".~vn" for a folder copy that is new where it
// goes, ".~vo" for an old folder a replace set aside)
// and eight hex digits, 12 bytes in all. A name of that form is not enough:
// operators, sticks and hosts bring any name, so an entry counts as the
// program's own only while the journal names it (see RecordedNameBeside).
enum class TempKind { None, Temp, NewCopy, Aside };
constexpr size_t kTagBytes = 12;

TempKind TempKindOf(std::string_view name) {
  if (name.size() <= kTagBytes) return TempKind::None;
  for (size_t i = name.size() - 8; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return TempKind::None;
  }
  const std::string_view tag = name.substr(name.size() - kTagBytes, 4);
  if (tag == ".~vt") return TempKind::Temp;
  if (tag == ".~vn") return TempKind::NewCopy;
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

// The journal of temporaries under way: one small file an operation, named
// by a hex word, made and flushed to disk before the first temporary it
// names and removed after the last. Its first line is the host path of one
// temporary (a single write), or of a folder ending in "/" (a batch: every
// temporary directly in that folder that carries the word); on a stick,
// lines "volume", "mount" and "seen" follow (the volume's id, its mount
// point then, and when it was last seen). The start-up clean-up and the
// lists touch only the entries it names. It lives in the CE root, which no
// list shows.
constexpr const char* kJournalName = ".vantrel-temporaries";
std::string JournalFolder() { return CeRoot() + "/" + kJournalName; }

std::string JournalEntryOf(const std::string& tagged) {
  return JournalFolder() + "/" + tagged.substr(tagged.size() - 8);
}

struct JournalEntry {
  std::string path;  // a temporary, or a folder ending in "/"
  std::string volume;
  std::string mount;
  int64_t seen = 0;
};

std::string EntryText(const JournalEntry& e) {
  std::string text = e.path;
  if (!e.volume.empty())
    text +=
        "\nvolume " + e.volume + "\nmount " + e.mount + "\nseen " + std::to_string(static_cast<long long>(e.seen));
  return text;
}

// False for a text no write here makes (an entry cut short names nothing).
bool ParseEntry(std::string_view text, JournalEntry* e) {
  size_t at = text.find('\n');
  e->path = std::string(text.substr(0, at));
  while (at != std::string_view::npos) {
    const size_t next = text.find('\n', at + 1);
    const std::string_view line = text.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    const size_t space = line.find(' ');
    const std::string_view key = line.substr(0, space), value = space == line.npos ? "" : line.substr(space + 1);
    if (key == "volume") {
      e->volume = std::string(value);
    } else if (key == "mount") {
      e->mount = std::string(value);
    } else if (key == "seen") {
      e->seen = std::strtoll(std::string(value).c_str(), nullptr, 10);
    } else {
      return false;
    }
    at = next;
  }
  if (e->path.empty() || e->path.front() != '/') return false;
  return e->volume.empty() || (!e->mount.empty() && e->path.compare(0, e->mount.size() + 1, e->mount + "/") == 0);
}

// The text of a journal file (at most 64 KiB); false when it cannot be read.
bool ReadEntryAt(int dirFd, const char* name, std::string* text) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  text->clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text->size() > 65536) break;
    text->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteAll(int fd, const void* data, size_t size);
bool FsyncFolder(const std::string& dir);
bool FsyncFolderOf(const std::string& host);

std::function<void(JournalStep, const std::string&)> g_journalOrderHook;

void CallJournalOrderHook(JournalStep step, const std::string& host) {
  std::function<void(JournalStep, const std::string&)> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_journalOrderHook;
  }
  if (hook) hook(step, host);
}

// A temporary entry was made: the test hook sees it.
void Made(const std::string& tmp) { CallJournalOrderHook(JournalStep::TemporaryMade, tmp); }

// The journals set aside and not yet reported (CE paths), and who reports
// them: the program's log, once it is there. Reports run under the lock,
// so that none is still under way when its report is taken away (the log
// goes with the frame).
std::mutex g_asideMutex;
std::vector<std::string> g_asidesUntold;
std::function<void(const std::string&)> g_asideReport;

void TellSetAside(const std::string& cePath) {
  std::lock_guard lock(g_asideMutex);
  if (g_asideReport)
    g_asideReport(cePath);
  else
    g_asidesUntold.push_back(cePath);
}

// A plain file (or anything but a folder) where the journal belongs would
// make every recorded write fail: it steps aside under a name of its own,
// reported once (SetJournalSetAsideReport), and the folder is made in its
// place.
void MakeJournalFolder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  // One thread at a time looks again and puts it right: another one that
  // found the plain file, or nothing between the set-aside and the new
  // folder, waits here for the folder.
  static std::mutex makeMutex;
  std::lock_guard lock(makeMutex);
  bool setAside = false;
  std::string aside;
  if (::lstat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    const std::string stem = folder + ".set-aside-" + std::to_string(static_cast<long long>(::time(nullptr)));
    setAside = RenameNoReplace(folder, aside = stem);
    for (int n = 2; !setAside && errno == EEXIST && n < 100; ++n)
      setAside = RenameNoReplace(folder, aside = stem + "-" + std::to_string(n));
  }
  if (::mkdir(folder.c_str(), 0700) == 0) FsyncFolderOf(folder);
  if (setAside) TellSetAside("\\" + aside.substr(aside.find_last_of('/') + 1));
}

// True when a folder between `top` (excluded) and the entry `path` below it
// is a symbolic link, or one cannot be looked at.
bool LinkOnTheWay(const std::string& top, const std::string& path) {
  for (size_t at = path.find('/', top.size() + 1); at != std::string::npos; at = path.find('/', at + 1)) {
    struct stat st {};
    if (::lstat(path.substr(0, at).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

bool IsInside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

std::string CanonicalFolder(const std::string& folder) {
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return std::string();
  std::string out = real;
  ::free(real);
  return out;
}

// The entry for temporaries in `folder` (a host path): on a stick (a folder
// not inside the CE root by folders alone) it names the stick's volume and
// its mount point, and the path without links, so that it is acted on only
// where that volume is.
JournalEntry EntryFor(const std::string& folder, const std::string& nameOrSlash) {
  JournalEntry e;
  e.path = folder + "/" + nameOrSlash;
  if (IsInside(folder + "/x", CeRoot()) && !LinkOnTheWay(CeRoot(), folder + "/x")) return e;
  const std::string real = CanonicalFolder(folder);
  if (real.empty()) return e;
  const StickVolume* best = nullptr;
  const std::vector<StickVolume> volumes = MountedStickVolumes();
  for (const StickVolume& v : volumes)
    if ((real == v.mountPoint || IsInside(real, v.mountPoint)) &&
        (!best || v.mountPoint.size() > best->mountPoint.size()))
      best = &v;
  if (!best) return e;
  e.path = real + "/" + nameOrSlash;
  e.volume = best->id;
  e.mount = best->mountPoint;
  e.seen = static_cast<int64_t>(::time(nullptr));
  return e;
}

constexpr int64_t kStickEntrySeconds = 90 * 24 * 3600;
constexpr size_t kStickEntriesKept = 1000;

// The journal files this process made and still uses: a clean-up that runs
// while the program writes (a stick's, at a search) leaves them alone.
std::mutex g_ownMutex;
std::set<std::string> g_ownEntries;

void Own(const std::string& word) {
  std::lock_guard lock(g_ownMutex);
  g_ownEntries.insert(word);
}
void Disown(const std::string& word) {
  std::lock_guard lock(g_ownMutex);
  g_ownEntries.erase(word);
}
bool IsOwn(const std::string& word) {
  std::lock_guard lock(g_ownMutex);
  return g_ownEntries.count(word) != 0;
}

// Makes a journal file under a new word holding `e` (the word in the text
// is filled in by `text`), flushed with its folder before anything it names
// exists. Empty when it cannot be made.
std::string WriteEntry(const std::function<std::string(const std::string& word)>& text, std::string* word) {
  static thread_local std::mt19937 rng{std::random_device{}()};
  const std::string folder = JournalFolder();
  MakeJournalFolder(folder);
  for (int attempt = 0; attempt < 8; ++attempt) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(rng()));
    const std::string entry = folder + "/" + buf;
    const int fd = ::open(entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::string();
    }
    const std::string t = text(buf);
    bool ok = WriteAll(fd, t.data(), t.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok && FsyncFolder(folder);
    if (!ok) {
      ::unlink(entry.c_str());
      return std::string();
    }
    CallJournalOrderHook(JournalStep::EntryFlushed, entry);
    *word = buf;
    Own(*word);
    return entry;
  }
  return std::string();
}

// The batch of this thread's operation (TempBatch), innermost first.
struct BatchState {
  std::string folder;  // host path
  std::string word;
  std::string entry;  // the journal file
  std::vector<std::string> tempFolders;
  BatchState* outer = nullptr;
};
thread_local BatchState* t_batch = nullptr;

std::string FolderOfPath(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? std::string() : host.substr(0, slash);
}

// A new tagged name beside `host` (kind "t": being written, "n": a folder
// copy that is new where it goes, "o": set aside), named in the journal
// (flushed) before it is returned; empty when no entry can be made.
std::string RecordedNameBeside(const std::string& host, char kind) {
  const std::string folder = FolderOfPath(host);
  for (BatchState* b = t_batch; b; b = b->outer) {
    if (b->folder != folder || kind == 'o') continue;
    const std::string tagged = host + ".~v" + kind + b->word;
    if (!Exists(tagged)) return tagged;  // else (one of the operator's) a word of its own
  }
  std::string tagged, word;
  const std::string name = host.substr(folder.size() + 1);
  const std::string entry = WriteEntry(
      [&](const std::string& w) {
        // 12 bytes: AtomicFileWriter::kMaxNameBytes leaves room for them.
        return EntryText(EntryFor(folder, name + ".~v" + kind + w));
      },
      &word);
  return entry.empty() ? std::string() : host + ".~v" + kind + word;
}

std::string TempNameBeside(const std::string& host) { return RecordedNameBeside(host, 't'); }

// True when `host` is a temporary the journal entry `e` names.
bool Names(const JournalEntry& e, const std::string& host) {
  if (e.path.back() != '/') {
    if (e.path == host) return true;
  } else if (host.size() > e.path.size() && host.compare(0, e.path.size(), e.path) == 0 &&
             host.find('/', e.path.size()) == std::string::npos) {
    return true;
  }
  if (e.volume.empty()) return false;
  // A stick's entry names the path without links; the lists may reach the
  // stick through its slot's link.
  const std::string folder = FolderOfPath(host), real = CanonicalFolder(folder);
  if (real.empty() || real == folder) return false;
  return Names(JournalEntry{e.path, {}, {}, 0}, real + host.substr(folder.size()));
}

// The journal's entry for this temporary; false when none names it.
bool RecordOf(const std::string& host, JournalEntry* e, std::string* file) {
  const size_t slash = host.find_last_of('/');
  if (TempKindOf(slash == std::string::npos ? host : std::string_view(host).substr(slash + 1)) == TempKind::None)
    return false;
  *file = JournalEntryOf(host);
  std::string text;
  return ReadEntryAt(AT_FDCWD, file->c_str(), &text) && ParseEntry(text, e) && Names(*e, host);
}

// True when the journal names this host path as a temporary under way.
bool IsRecorded(const std::string& host) {
  JournalEntry e;
  std::string file;
  return RecordOf(host, &e, &file);
}

// The entry is gone or has its real name: the journal forgets it (a
// batch's entry stays until its operation ends).
void Unrecord(const std::string& tagged) {
  JournalEntry e;
  std::string file;
  if (RecordOf(tagged, &e, &file) && e.path.back() != '/') {
    ::unlink(file.c_str());
    Disown(tagged.substr(tagged.size() - 8));
  }
}

// True when `host` lies inside a temporary folder this thread's batch made:
// its files go straight to their names, the folder being the temporary.
bool InsideBatchFolder(const std::string& host) {
  for (BatchState* b = t_batch; b; b = b->outer)
    for (const std::string& f : b->tempFolders)
      if (IsInside(host, f)) return true;
  return false;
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
  return FsyncFolder(std::filesystem::path(host).parent_path().string());
}

bool FsyncFolder(const std::string& dir) {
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
  struct Entry {
    std::string name;
    unsigned char type;  // the folder's d_type
  };
  DIR* dir = nullptr;
  bool stick = false;  // a stick's folder: links are reported as themselves
  std::string hostFolder;
  std::string pattern;  // empty: a single plain path
  bool single = false;
  bool singleDone = false;
  FindDetail detail = FindDetail::Full;
  std::vector<Entry> entries;  // the folder's matching names, in the find's order
  size_t next = 0;
};

namespace {

// The order a find hands the entries out in: by name in byte order, ASCII
// letters compared without case; names that differ only in the case of
// letters, in byte order. A folder read as it stands comes in the order of
// its file system (on Linux a hash order that changes with every change to
// the folder), and the lists shown in find order would reorder their rows.
bool FindsBefore(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    const unsigned char la = ca >= 'A' && ca <= 'Z' ? ca + ('a' - 'A') : ca;
    const unsigned char lb = cb >= 'A' && cb <= 'Z' ? cb + ('a' - 'A') : cb;
    if (la != lb) return la < lb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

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
  while (struct dirent* e = ::readdir(impl->dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (::fnmatch(impl->pattern.c_str(), name, FNM_CASEFOLD) != 0) continue;
    impl->entries.push_back({name, e->d_type});
  }
  std::sort(impl->entries.begin(), impl->entries.end(),
            [](const Impl::Entry& a, const Impl::Entry& b) { return FindsBefore(a.name, b.name); });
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
  while (m_impl->next < m_impl->entries.size()) {
    Impl::Entry& entry = m_impl->entries[m_impl->next++];
    std::string name = std::move(entry.name);
    const unsigned char type = entry.type;
    // A write under way; a name of the same form that the journal does not
    // name is the operator's and is listed.
    if (TempKindOf(name) != TempKind::None && IsRecorded(m_impl->hostFolder + "/" + name)) continue;
    if (name == kJournalName && m_impl->hostFolder == CeRoot()) continue;
    if (m_impl->detail == FindDetail::Kind && (type == DT_DIR || type == DT_REG)) {
      m_data = FindData{};
      m_data.name = std::move(name);
      m_data.attributes = type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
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
    if (type == DT_LNK || S_ISLNK(st.st_mode) ||
        (type == DT_UNKNOWN && ::fstatat(::dirfd(m_impl->dir), name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0 &&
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
  // Inside a folder that is itself a temporary the file is written under
  // its own name: the folder is flushed and put in place whole.
  const bool direct = failIfExists && InsideBatchFolder(*to);
  std::string tmp = direct ? *to : TempNameBeside(*to);
  if (tmp.empty()) {
    Failed(errno, CeRoot());  // the journal of temporaries, in the controller's own storage
    ::close(in);
    return false;
  }
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out >= 0 && !direct) Made(tmp);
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
  if (direct) {
    if (::close(out) != 0 && ok) ok = Failed(errno, ceTo);
    if (ok) CallBeforeRenameHook(*to);
    if (!ok) ::unlink(tmp.c_str());
    return ok;
  }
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
  if (fd >= 0) Made(tmp);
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
      Made(tmp);
      return std::string(ceTarget) + tmp.substr(host->size());
    }
    Unrecord(tmp);
    Failed(error, ceTarget);
    if (error != EEXIST) break;
  }
  return std::string();
}

std::string CreateTempFolderBeside(std::string_view ceTarget, bool newCopy) {
  auto host = MapCePath(ceTarget);
  if (!host) return std::string();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string tmp = RecordedNameBeside(*host, newCopy ? 'n' : 't');
    if (tmp.empty()) break;
    if (::mkdir(tmp.c_str(), 0755) == 0) {
      Made(tmp);
      for (BatchState* b = t_batch; b; b = b->outer)
        if (b->folder == FolderOfPath(tmp)) b->tempFolders.push_back(tmp);
      return std::string(ceTarget) + tmp.substr(host->size());
    }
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
    Made(aside);  // its name, at least, is about to be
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
  // What was written inside the new folder is on disk before it counts.
  if (!SyncFileSystemOf(ceFresh)) return Failed(errno, ceTarget);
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

// What an entry names, to be cleaned.
struct Leftover {
  std::string path;
  TempKind kind;
  bool onStick;
};

// True when an entry's path is one the writes here make: no component
// climbs out, repeats or is empty, and it names either a folder (a batch)
// or a temporary in the program's form carrying the entry's own word.
bool WellFormed(const std::string& path, const std::string& word) {
  if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos ||
      path.find("//") != std::string::npos || path.size() < 2)
    return false;
  if (path.back() == '/') return true;
  const std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
  return name != ".." && name != "." && TempKindOf(name) != TempKind::None && name.size() > kTagBytes &&
         name.substr(name.size() - 8) == word;
}

// The temporaries an entry names that are there now.
void Expand(const std::string& path, const std::string& word, bool onStick, std::vector<Leftover>* out) {
  if (path.back() != '/') {
    out->push_back({path, TempKindOf(std::string_view(path).substr(path.find_last_of('/') + 1)), onStick});
    return;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!d) {
    if (fd >= 0) ::close(fd);
    return;
  }
  while (struct dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    const TempKind kind = TempKindOf(name);
    if (kind != TempKind::None && name.size() > kTagBytes && name.substr(name.size() - 8) == word)
      out->push_back({path + std::string(name), kind, onStick});
  }
  ::closedir(d);
}

// Cleans what the entries named; returns how many entries were removed.
int Clean(std::vector<Leftover>* leftovers) {
  // The old folders a replace set aside first: back to their name when the
  // new one never took it, gone when it did.
  std::stable_partition(leftovers->begin(), leftovers->end(),
                        [](const Leftover& l) { return l.kind == TempKind::Aside; });
  int removed = 0;
  for (const Leftover& l : *leftovers) {
    struct stat st {};
    if (::lstat(l.path.c_str(), &st) != 0) continue;  // nothing left of it
    const std::string real = RealNameOf(l.path);
    if (l.kind == TempKind::Aside) {
      if (Exists(real)) {
        RemoveTree(l.path);
        ++removed;
      } else {
        RenameNoReplace(l.path, real);
      }
    } else if (!S_ISDIR(st.st_mode) || Exists(real) || (l.kind == TempKind::NewCopy && !l.onStick)) {
      // A file never renamed into place; a copy that never took the real
      // name's place, or the old folder an exchange left under this name;
      // half a copy of a folder whose source is still there.
      RemoveTree(l.path);
      ++removed;
    }
    // Elsewhere a folder copy whose real name is missing stays, and shows
    // from now on under its temporary name: it may be all there is of a
    // folder (on a stick, after a swap).
  }
  return removed;
}

struct StickEntry {
  std::string file, word;
  JournalEntry entry;
};

// Acts on the entries of the sticks mounted now and drops them; keeps the
// others for a while.
int CleanSticks(std::vector<StickEntry> entries) {
  const std::vector<StickVolume> volumes = entries.empty() ? std::vector<StickVolume>() : MountedStickVolumes();
  const int64_t now = static_cast<int64_t>(::time(nullptr));
  std::vector<Leftover> leftovers;
  std::vector<std::string> done;
  std::vector<StickEntry> kept;
  for (StickEntry& s : entries) {
    auto v =
        std::find_if(volumes.begin(), volumes.end(), [&](const StickVolume& x) { return x.id == s.entry.volume; });
    if (v == volumes.end()) {
      if (now - s.entry.seen > kStickEntrySeconds)
        ::unlink(s.file.c_str());
      else
        kept.push_back(std::move(s));
      continue;
    }
    // Where the volume is mounted now, which may not be where it was.
    const std::string path = v->mountPoint + s.entry.path.substr(s.entry.mount.size());
    if (WellFormed(path, s.word) && !LinkOnTheWay(v->mountPoint, path)) Expand(path, s.word, true, &leftovers);
    done.push_back(s.file);
  }
  const int removed = Clean(&leftovers);
  for (const std::string& f : done) ::unlink(f.c_str());
  if (kept.size() > kStickEntriesKept) {
    std::sort(kept.begin(), kept.end(),
              [](const StickEntry& a, const StickEntry& b) { return a.entry.seen < b.entry.seen; });
    for (size_t i = 0; i < kept.size() - kStickEntriesKept; ++i) ::unlink(kept[i].file.c_str());
  }
  return removed;
}

// Reads the journal: the entries of sticks go to `sticks`, the others to
// `each`. Entries that are not one the writes make are dropped. With
// `skipOwn` the entries of this process's writes under way are left out
// (a clean-up while the program writes).
void ReadJournal(const std::function<void(const std::string& file, const std::string& word, JournalEntry&)>& each,
                 std::vector<StickEntry>* sticks, bool skipOwn) {
  const std::string journal = JournalFolder();
  DIR* d = ::opendir(journal.c_str());
  if (!d) return;
  std::string text;
  while (struct dirent* e = ::readdir(d)) {
    const std::string word = e->d_name;
    if (word == "." || word == ".." || (skipOwn && IsOwn(word))) continue;
    const std::string file = journal + "/" + word;
    JournalEntry entry;
    if (!ReadEntryAt(::dirfd(d), e->d_name, &text)) continue;
    if (word.size() != 8 || !ParseEntry(text, &entry)) {
      ::unlink(file.c_str());
      continue;
    }
    if (!entry.volume.empty()) {
      if (sticks) sticks->push_back({file, word, std::move(entry)});
      continue;
    }
    if (each) each(file, word, entry);
  }
  ::closedir(d);
}

}  // namespace

TempBatch::TempBatch(std::string_view ceFolder) {
  auto host = MapCePath(ceFolder);
  if (!host) return;
  std::string word;
  const std::string entry = WriteEntry([&](const std::string&) { return EntryText(EntryFor(*host, "")); }, &word);
  if (entry.empty()) return;
  Own(word);
  auto* b = new BatchState{*host, word, entry, {}, t_batch};
  t_batch = b;
  m_state = b;
}

TempBatch::~TempBatch() {
  auto* b = static_cast<BatchState*>(m_state);
  if (!b) return;
  if (t_batch == b) t_batch = b->outer;
  ::unlink(b->entry.c_str());
  Disown(b->word);
  delete b;
}

bool SyncFileSystemOf(std::string_view cePath) {
  auto host = MapCePath(cePath);
  if (!host) return false;
  const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

int RemoveLeftoverTempFiles(std::string_view ceFolder) {
  auto host = MapCePath(ceFolder);
  if (!host) return 0;
  // The start puts a journal that is not a folder right, before anything
  // writes, so that it is set aside and reported now.
  MakeJournalFolder(JournalFolder());
  std::vector<Leftover> leftovers;
  std::vector<std::string> done;
  std::vector<StickEntry> sticks;
  const std::string& root = CeRoot();
  ReadJournal(
      [&](const std::string& file, const std::string& word, JournalEntry& e) {
        if (!WellFormed(e.path, word) || !IsInside(e.path, root)) {
          ::unlink(file.c_str());  // never acted on
          return;
        }
        if (!IsInside(e.path, *host)) return;  // the root's, elsewhere: another clean-up's
        struct stat st {};
        // Nothing left of it (the most common by far): dropped at once.
        if (::lstat(e.path.c_str(), &st) != 0 && errno == ENOENT) {
          ::unlink(file.c_str());
          return;
        }
        if (!LinkOnTheWay(root, e.path)) Expand(e.path, word, false, &leftovers);
        done.push_back(file);
      },
      &sticks, false);
  int removed = Clean(&leftovers);
  for (const std::string& f : done) ::unlink(f.c_str());
  return removed + CleanSticks(std::move(sticks));
}

int RemoveStickLeftovers() {
  std::vector<StickEntry> sticks;
  ReadJournal({}, &sticks, true);
  return CleanSticks(std::move(sticks));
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

void SetJournalSetAsideReport(std::function<void(const std::string& cePath)> report) {
  std::lock_guard lock(g_asideMutex);
  g_asideReport = std::move(report);
  if (!g_asideReport) return;
  for (const std::string& p : g_asidesUntold) g_asideReport(p);
  g_asidesUntold.clear();
}

void SetJournalOrderHook(std::function<void(JournalStep, const std::string&)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_journalOrderHook = std::move(hook);
}

void SetRefusedHardLinks(bool refused) {
  g_refusedHardLinks = refused;
  std::lock_guard lock(g_waysMutex);
  g_ways.clear();
}

}  // namespace plat
