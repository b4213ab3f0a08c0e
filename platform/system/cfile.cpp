/*
 * Turns a CE path into a host file descriptor and does the file's input and output on it. Open
 * maps the path, translates the flags and stores the descriptor in m_fd, which the other calls
 * use. While m_fd is -1 the object is closed, and reads, writes, seeks and length queries answer
 * 0, false or -1.
 */
#include "platform/system/cfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/cefs.h"

namespace plat {

CFile::~CFile() { Close(); }

bool CFile::Open(std::string_view cePath, uint32_t flags, int* errorOut) {
  Close();
  auto host = MapCePath(cePath);
  if (!host) {
    if (errorOut) *errorOut = EACCES;
    return false;
  }
  int oflags = O_CLOEXEC;
  if (flags & modeReadWrite)
    oflags |= O_RDWR;
  else if (flags & modeWrite)
    oflags |= O_WRONLY;
  else
    oflags |= O_RDONLY;
  // Write with create (0x1001) empties an existing file; adding modeNoTruncate (0x1801) keeps its
  // content.
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  if (flags & (modeWrite | modeReadWrite)) {
    // A read-only file refuses writers, as on the panel.
    struct stat st {};
    // Root may write despite the permission bits, so open alone would not refuse. A failed stat
    // passes, since the file may be about to be created.
    if (::stat(host->c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
      if (errorOut) *errorOut = EACCES;
      return false;
    }
  }
  // Below a stick's root a link is never read or written through.
  if (IsBelowStickRoot(cePath)) oflags |= O_NOFOLLOW;
  int fd = ::open(host->c_str(), oflags, 0644);
  if (fd < 0) {
    if (errorOut) *errorOut = errno;
    return false;
  }
  struct stat st {};
  // Opening a folder read-only succeeds on Linux, so folders are turned away here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    if (errorOut) *errorOut = EISDIR;
    return false;
  }
  m_fd = fd;
  m_host = *host;
  m_readError = false;
  return true;
}

void CFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_host.clear();
}

uint32_t CFile::Read(void* buffer, uint32_t count) {
  if (m_fd < 0) return 0;
  auto* p = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  // One read may return less than asked, so it repeats until count bytes, the end or an error.
  while (done < count) {
    ssize_t n = ::read(m_fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes read before the error are still counted; only ReadFailed tells this from the end of
      // the file.
      m_readError = true;
      break;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

bool CFile::Write(const void* buffer, uint32_t count) {
  if (m_fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    ssize_t n = ::write(m_fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= static_cast<uint32_t>(n);
  }
  return true;
}

int64_t CFile::Seek(int64_t offset, SeekPosition from) {
  if (m_fd < 0) return -1;
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  return ::lseek(m_fd, offset, whence);
}

int64_t CFile::GetPosition() const { return m_fd < 0 ? -1 : ::lseek(m_fd, 0, SEEK_CUR); }

int64_t CFile::GetLength() const {
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
  return st.st_size;
}

bool CFile::Flush() { return m_fd >= 0 && ::fsync(m_fd) == 0; }

}  // namespace plat
