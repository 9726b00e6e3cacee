/*
 * Each opening function chooses its open(2) flags and goes through OpenHost, which splits the DOS
 * path, resolves it to a host path and opens it under the critical-error retry. The descriptor and
 * its drive letter then live in a move-only File that closes the descriptor when destroyed. Read
 * and Write pass that drive to the critical-error hook, and their failures leave lastError alone,
 * since OpenHost alone sets it.
 */
#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos_internal.h"
#include "platform/dos_path.h"

namespace zepra::dos {
namespace {

// OpenHost overwrites this on success as well, so read it before the next opening on the same
// thread.
thread_local int lastError = 0;


int OpenHost(std::string_view dosPath, int flags, char& drive, bool regularOnly = false) {
  auto parts = detail::SplitDosPath(dosPath);
  if (!parts) {
    lastError = kErrPathNotFound;
    return -1;
  }
  drive = parts->drive;
  auto found = detail::ResolveHost(*parts);
  int fd = -1;
  // A retry runs the lambda again, so it leaves fd at -1 whenever it returns an errno value. The
  // last argument tells whether the access was for writing.
  lastError = detail::WithCriticalRetry(
      [&] {
        struct stat st {};
        // Looked at before the opening, which could block (a FIFO) or act (a
        // device), and again after it, for a name changed in between.
        if (regularOnly && ::stat(found.host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return EACCES;
        // Should the name have become a FIFO since the check above, O_NONBLOCK keeps the open from
        // waiting for a writer; O_NOCTTY keeps a terminal from becoming the controlling one.
        fd = ::open(found.host.c_str(), flags | O_CLOEXEC | (regularOnly ? O_NONBLOCK | O_NOCTTY : 0), 0666);
        if (fd < 0) return errno;
        // The host opens a directory read-only without complaint, so it has to be refused here.
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (regularOnly && !S_ISREG(st.st_mode))) {
          ::close(fd);
          fd = -1;
          return EACCES;
        }
        if (regularOnly) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return 0;
      },
      drive, (flags & O_ACCMODE) != O_RDONLY);
  return fd;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), drive_(other.drive_) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the file it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    drive_ = other.drive_;
  }
  return *this;
}

File File::Open(std::string_view dosPath, OpenMode mode) {
  int flags = mode == OpenMode::Read ? O_RDONLY : mode == OpenMode::Write ? O_WRONLY : O_RDWR;
  char drive = 0;
  int fd = OpenHost(dosPath, flags, drive);
  return File(fd, drive);
}

File File::OpenRegular(std::string_view dosPath) {
  char drive = 0;
  int fd = OpenHost(dosPath, O_RDONLY, drive, true);
  return File(fd, drive);
}

File File::Create(std::string_view dosPath) {
  char drive = 0;
  int fd = OpenHost(dosPath, O_WRONLY | O_CREAT | O_TRUNC, drive);
  return File(fd, drive);
}

File File::CreateNew(std::string_view dosPath) {
  char drive = 0;
  int fd = OpenHost(dosPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, drive);
  return File(fd, drive);
}

bool File::Sync() {
  if (fd_ < 0) return false;
  int r;
  while ((r = ::fsync(fd_)) != 0 && errno == EINTR) {
  }
  return r == 0;
}

int File::LastError() { return lastError; }

// Loops because read(2) may return less than asked: with count 100, reads of 60 and then 0 give
// 60. An error after some bytes returns those bytes, not -1.
std::int64_t File::Read(void* buffer, std::size_t count) {
  if (fd_ < 0) return -1;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = CriticalCodeOf(errno);
      // Done is unchanged, so a retry asks for the same remaining bytes.
      if (code >= 0 && RaiseCriticalError(code, drive_, false) == CriticalAnswer::Retry) continue;
      return done ? static_cast<std::int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

// A disk that fills midway gives a short count, so callers must compare the result with count, not
// just with -1.
std::int64_t File::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) return -1;
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = CriticalCodeOf(errno);
      if (code >= 0 && RaiseCriticalError(code, drive_, true) == CriticalAnswer::Retry) continue;
      return done ? static_cast<std::int64_t>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t File::Seek(std::int64_t offset, SeekFrom from) {
  if (fd_ < 0) return -1;
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  return ::lseek(fd_, static_cast<off_t>(offset), whence);
}

std::int64_t File::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::TryLockExclusive() {
  if (fd_ < 0) return false;
  int r;
  while ((r = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  // A file system without locks cannot tell: nobody holds it then.
  return r == 0 || errno != EWOULDBLOCK;
}

void File::Close() {
  // The member becomes -1 before the close, so a second Close or the destructor cannot close a
  // number since reused.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace zepra::dos
