#pragma once
// File services over POSIX, addressed by CE paths (see cefs.h).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Attribute bits as the file lists know them.
enum : uint32_t {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_SYSTEM = 0x04,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_NORMAL = 0x80,
  FILE_ATTRIBUTE_REPARSE_POINT = 0x400,  // a symbolic link (found by a folder walk)
};
inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

struct FindData {
  std::string name;  // entry name, no folder
  uint32_t attributes = 0;
  uint64_t size = 0;
  int64_t writeTime = 0;   // seconds since the epoch
  int64_t createTime = 0;  // seconds since the epoch (status change time on hosts without birth time)
  int64_t accessTime = 0;  // seconds since the epoch
};

// How much a folder walk reads of each entry. Full: all of FindData.
// NoExtraAttributes: all but the hidden and system bits (which cost a
// read of their own an entry). Kind: the name and the directory and link
// bits only (size, times and the other bits stay 0), which the folder
// itself tells on most file systems (a link is still looked at), so that a long folder is listed
// without a look at every entry.
enum class FindDetail { Full, NoExtraAttributes, Kind };

// Find-first / find-next over a pattern "folder\*.*", "folder\*.nc" or a
// plain path. Wildcards '*' and '?' in the last component only, matched
// without regard to ASCII letter case, as the panel's file system does.
// The entries come in one stable order: by name in byte order, ASCII letters
// compared without case (names that differ only in case: in byte order).
class FileFind {
 public:
  FileFind();
  ~FileFind();
  FileFind(const FileFind&) = delete;
  FileFind& operator=(const FileFind&) = delete;
  // false when nothing matches
  bool FindFirst(std::string_view cePattern, FindDetail detail = FindDetail::Full);
  bool FindNext();  // false at the end
  const FindData& Data() const { return m_data; }
  void Close();

 private:
  bool Advance();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  FindData m_data;
};

// Whether a file or folder is there: true when FileFind::FindFirst finds
// something for the path, that is the file or folder a plain path names, or
// at least one entry that a pattern such as "folder\*.nc" matches.
bool FindFirstSucceeds(std::string_view cePath);

// Free space of the volume holding the path; false when the path cannot be
// queried. A test hook can make selected paths unreadable.
bool GetDiskFreeSpace(std::string_view cePath, uint64_t* freeBytes, uint64_t* totalBytes = nullptr);
void SetDiskFreeSpaceHook(std::function<bool(const std::string& cePath, uint64_t* freeBytes)> hook);

bool FileExists(std::string_view cePath);  // a file (not a folder)
bool FolderExists(std::string_view cePath);
uint32_t GetFileAttributes(std::string_view cePath);
bool SetFileAttributes(std::string_view cePath, uint32_t attributes);
int64_t GetFileSize(std::string_view cePath);  // -1 when missing

bool CreateDirectory(std::string_view cePath);  // one level; false when it exists or fails
bool CreateDirectories(std::string_view cePath);
bool RemoveDirectory(std::string_view cePath);  // empty folders only
bool DeleteFile(std::string_view cePath);
// What the last failed copy, move, rename or creation of an entry (CopyFile,
// MoveFile, CreateDirectory, CreateTempFolderBeside, CreateTempFileBeside,
// ReplaceFolder) met on this thread: the errno of the system call that
// failed, 0 when the failure had no such cause (a cancel, a refused path),
// and whether the entry it failed on is on a stick. Calls that succeed
// leave it as it was: clear it before an operation of several calls.
struct FileError {
  int code = 0;
  bool onStick = false;
};
FileError LastFileError();
void ClearLastFileError();

// Moves a file or a folder; never replaces: false when the target exists.
// Where the file system refuses the rename's no-replace flag, a file is
// hard-linked and its old name removed, or (without hard links) the
// target's absence is checked and the rename made under a lock every
// rename of this program takes. A file on another volume is copied the
// same way, then removed.
bool MoveFile(std::string_view ceFrom, std::string_view ceTo);
// Renames a file over another in one step (the old one stays whole until
// then) and flushes the folder; false when either fails. Same volume only.
bool ReplaceFile(std::string_view ceFrom, std::string_view ceTo);

// The caller's last word before a rename puts a written file or folder in
// place: it is handed the rename (which says whether it succeeded) and runs
// it, or refuses it by returning false without running it.
using CommitGate = std::function<bool(const std::function<bool()>& rename)>;

// Copy with progress (bytes done, total) and cancel. The target is written
// to a temporary file and renamed, so a cancelled or failed copy leaves no
// half file. A read-only target is not overwritten unless failIfExists is
// false and the target's read-only bit is clear. With failIfExists the
// rename refuses a target that appeared meanwhile (as MoveFile does). A
// target that is a symbolic link is replaced as a link, never written
// through.
struct CopyProgress {
  std::function<void(uint64_t done, uint64_t total)> onProgress;
  const std::atomic<bool>* cancel = nullptr;
  CommitGate commit;            // empty: the rename runs unasked
  bool readThroughLink = true;  // false: a source that is a link is not read (the copy fails)
};
bool CopyFile(std::string_view ceFrom, std::string_view ceTo, bool failIfExists, const CopyProgress& progress = {});

// Reads a whole file; false when it cannot be read or holds more than
// `maxBytes` (then nothing of it is kept in memory: a huge or sparse file
// costs no more than the limit). The default is far above every file read
// whole here (the breakpoint index of the largest program included).
constexpr uint64_t kReadWholeFileLimit = 256ull << 20;
bool ReadWholeFile(std::string_view cePath, std::vector<uint8_t>* data, uint64_t maxBytes = kReadWholeFileLimit);
bool ReadWholeFile(std::string_view cePath, std::string* data, uint64_t maxBytes = kReadWholeFileLimit);
// Reads the first `count` bytes of a file, fewer when it is shorter; false
// when it cannot be read.
bool ReadFileHead(std::string_view cePath, size_t count, std::vector<uint8_t>* data);

// Who may read a file the atomic writes make: everyone (an existing file
// keeps its own mode), or only the controller's user (secrets: 0600, an
// existing file lowered to it).
enum class FileAccess { Shared, Private };

// Writes a whole file: a temporary file beside it, flushed, then renamed
// over the old one, so a power cut loses at most the write under way. The
// temporary file is made with the mode the file must have, so the rename
// never widens it.
bool WriteFileAtomic(std::string_view cePath, const void* data, size_t size, FileAccess access = FileAccess::Shared);
inline bool WriteFileAtomic(std::string_view cePath, const std::vector<uint8_t>& data,
                            FileAccess access = FileAccess::Shared) {
  return WriteFileAtomic(cePath, data.data(), data.size(), access);
}
inline bool WriteFileAtomic(std::string_view cePath, std::string_view data, FileAccess access = FileAccess::Shared) {
  return WriteFileAtomic(cePath, data.data(), data.size(), access);
}
// Same, for a host path (files kept beside the CE root).
bool WriteHostFileAtomic(const std::string& hostPath, const void* data, size_t size,
                         FileAccess access = FileAccess::Shared);
// Takes every access but the owner's from an existing file (one that an
// older run left readable); false when it cannot.
bool MakeFilePrivate(std::string_view cePath);
bool MakeHostFilePrivate(const std::string& hostPath);

// The same atomic write for a file written piece by piece: the pieces go to
// a temporary file beside the target (one the journal of temporaries names,
// so that the file lists hide it and RemoveLeftoverTempFiles removes it);
// Commit flushes it to disk, renames
// it over the target and flushes the folder. Until Commit the target stays
// as it was; a writer discarded or destroyed uncommitted removes its
// temporary file.
class AtomicFileWriter {
 public:
  // The longest target name (bytes, UTF-8) whose temporary file can exist:
  // the temporary adds 12 bytes to it, and a folder entry holds 255.
  static constexpr size_t kMaxNameBytes = 255 - 12;

  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // False when the target is a folder or read-only, or the temporary file
  // cannot be created.
  bool Open(std::string_view cePath);
  // False once any write has failed (later writes are dropped).
  bool Write(const void* data, size_t size);
  // False when a write, the flush, the rename or the folder's flush failed,
  // or the gate (when given) refused the rename; the temporary file is gone
  // either way.
  bool Commit(const CommitGate& gate = {});
  // The same, but never over an existing file (as MoveFile promises it):
  // when the target exists nothing is renamed, the temporary file goes and
  // *existed tells so.
  bool CommitNew(bool* existed = nullptr, const CommitGate& gate = {});
  void Discard();
  bool IsOpen() const { return m_fd >= 0; }

 private:
  bool Finish(bool replace, bool* existed, const CommitGate& gate);
  std::string m_target;  // host paths
  std::string m_temp;
  int m_fd = -1;
  bool m_failed = false;
};

// A new empty file / folder beside a CE path, under a temporary name that
// the journal of temporaries names (the file lists hide it and
// RemoveLeftoverTempFiles knows it until it is deleted, removed or put in
// place); its CE path, or empty when it cannot be made. Nothing existing is
// touched.
// `newCopy`: the folder is to take a name that is free (a copy of a folder
// whose source stays until it is in place), so that the start-up clean-up
// of the controller's storage removes it whole when it was left half-made.
std::string CreateTempFileBeside(std::string_view ceTarget);
std::string CreateTempFolderBeside(std::string_view ceTarget, bool newCopy = false);

// Flushes to disk everything written on the file system of a CE path (the
// files written inside a temporary folder before it takes its place);
// false when it cannot.
bool SyncFileSystemOf(std::string_view cePath);

// One journal entry for all the temporaries an operation (a paste, an
// import, an output) makes in one folder: made and flushed once, before the
// first of them, and removed when the operation ends. While it lives, the
// temporaries this thread makes directly in that folder carry its word and
// need no entry of their own, and the files it copies into the temporary
// folders it made go straight to their names (the folder is the
// temporary): they are flushed by one file-system sync before the folder
// takes its place. Without it (or when its entry cannot be made) every
// temporary gets an entry of its own.
class TempBatch {
 public:
  explicit TempBatch(std::string_view ceFolder);
  ~TempBatch();
  TempBatch(const TempBatch&) = delete;
  TempBatch& operator=(const TempBatch&) = delete;
  bool Active() const { return m_state != nullptr; }

 private:
  void* m_state = nullptr;
};

// Puts the folder ceFresh (made by CreateTempFolderBeside(ceTarget) and
// filled) in the place of the entry ceTarget, then removes the old entry
// (a link as a link). The two change places in one step where the file
// system can; elsewhere the old one first steps aside under a marked name
// that the start-up clean-up gives back its name should the program end
// before the new one has taken it. The gate sees the swap. False (both
// left as they were) when the swap fails or the gate refuses it.
bool ReplaceFolder(std::string_view ceFresh, std::string_view ceTarget, const CommitGate& gate = {});

// True when an entry name has the form the writes here give their
// temporary entries (a real name, ".~vt" or ".~vo" and eight hex digits).
// Such a name is still the operator's unless the journal of temporaries
// names it; the names the operator types are refused in that form all the
// same, so that none of his entries ever looks like one of them.
bool HasTemporaryNameForm(std::string_view name);

// True when the entry itself is a symbolic link.
bool IsSymbolicLink(std::string_view cePath);

// Cleans, below a CE folder, what a crash or a power cut left of the
// writes, as the journal of temporaries names it (an entry of the same
// name that the journal does not name is the operator's and stays): the
// temporary files of the atomic writes and copies, the temporary folders
// of folder copies whose real name is there, and the old folders a
// replace set aside (given back their name when it is missing, removed
// when the new folder took it). A temporary folder whose real name is
// missing stays and is listed from then on: it may be all there is of a
// folder. Returns how many entries were removed. Run once at start, before
// anything writes.
//
// Entries that name something on a stick (a removable file system) are
// kept until that stick's volume is mounted again, wherever: then its
// leftovers are cleaned as above, except that a folder copy whose real name
// is missing stays. They are dropped unacted when the volume has not been
// seen for 90 days, and beyond 1,000 of them the oldest go first. Entries
// of any other kind count only inside the folder, with no link on the way;
// the rest are dropped and nothing they name is touched.
int RemoveLeftoverTempFiles(std::string_view ceFolder);
// The same for the sticks alone: what the journal names on the volumes
// mounted now (run when a stick is looked for, imported from or written).
int RemoveStickLeftovers();

// A plain file (or anything but a folder) where the journal of temporaries
// belongs is set aside under a name of its own ("….set-aside-<time>"), by
// the start-up clean-up or the first write that needs the journal, and the
// folder is made anew. `report` is told the CE path of each one set aside,
// once: at once for those set aside before it was installed, else as it
// happens. An empty report keeps them for the next one. A report runs
// under a lock of its own: it must not wait for a write, and once this
// returns the report it replaced is not running.
void SetJournalSetAsideReport(std::function<void(const std::string& cePath)> report);

// Test hook: the journal's steps in their order (a journal file flushed
// to disk with its folder; a temporary entry made), with the host path.
enum class JournalStep { EntryFlushed, TemporaryMade };
void SetJournalOrderHook(std::function<void(JournalStep step, const std::string& hostPath)> hook);

// Test hook: called after the temporary file is written and flushed and
// before it is renamed (a crash there must leave the old file intact).
// Copies call it too.
void SetBeforeRenameHook(std::function<void(const std::string& hostTarget)> hook);
// Test hook: called at the seams of ReplaceFolder (0 before the swap, 1
// with the old folder set aside and the new one not yet in place, 2 with
// the new one in place and the old one not yet removed).
void SetFolderReplaceHook(std::function<void(int seam)> hook);
// Test hook: the rename flags (RENAME_NOREPLACE, RENAME_EXCHANGE) that the
// file systems answer as unknown, as some do; 0 for none.
void SetRefusedRenameFlags(unsigned flags);
// Test hook: file systems without hard links (as exFAT through FUSE).
void SetRefusedHardLinks(bool refused);

}  // namespace plat
