#include "cmdproc/host_files.h"

#include "cmdproc/host_exec.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zepra::cmd {

namespace fs = std::filesystem;

bool ReadHostFile(const std::string& hostPath, Bytes& out, std::string* why) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  // Not blocking: a FIFO under the name must not hang the open; it, a
  // directory or a device is refused before anything is read.
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno == ENOENT ? "not found" : errno == ENAMETOOLONG ? "the path is too long" : "cannot open");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(st.st_mode) ? "is a directory, not a file" : "is not a regular file");
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  while (have < out.size()) {
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (have != out.size()) return fail("cannot read");
  return true;
}

std::string NotAFileReason(const std::string& hostPath) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return S_ISDIR(st.st_mode) ? "is a directory, not a file" : "is not a regular file";
}

namespace {
int lastWriteError = 0;
bool Failed(int err) {
  lastWriteError = err;
  return false;
}
}  // namespace

int WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

bool WriteHostFileReplacing(const std::string& hostPath, const Bytes& bytes, bool throughLink) {
  lastWriteError = 0;
  fs::path target(hostPath);
  // An archive reached through a link is changed where it lies; the link
  // stays a link. A new file (throughLink false) replaces a link instead.
  std::error_code linkError;
  bool isLink = fs::is_symlink(fs::symlink_status(target, linkError));
  if (isLink && throughLink) {
    fs::path real = fs::canonical(target, linkError);
    if (!linkError) target = real;
  }
  // As zip does: a file the user may not write is not replaced (opening it
  // to append writes nothing).
  std::error_code existError;
  if (!isLink || throughLink) {
    if (!NotAFileReason(target.string()).empty()) return false;
  }
  if (!(isLink && !throughLink) && fs::exists(target, existError) && !std::ofstream(target, std::ios::binary | std::ios::app)) return Failed(EACCES);
  // A name of this run's own beside the target, made exclusively: never
  // one another run writes, never written through a link left there.
  fs::path temp;
  int fd = -1;
  std::random_device rd;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".zepracmd-%08x%08x", rd(), rd());
    temp = target.parent_path() / suffix;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return Failed(errno);
  }
  {
    if (fd < 0) return Failed(EEXIST);
    int err = WriteAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      std::error_code ec;
      fs::remove(temp, ec);
      return Failed(err);
    }
  }
  std::error_code ec;
  fs::file_status old = isLink && !throughLink ? fs::file_status() : fs::status(target, ec);
  if (!ec && fs::exists(old)) fs::permissions(temp, old.permissions(), ec);
  fs::rename(temp, target, ec);
  if (ec) {
    int err = ec.value();
    fs::remove(temp, ec);
    return Failed(err);
  }
  return true;
}

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

UniqueFd OpenDirectoryBelow(int base, const std::vector<std::string>& components, bool make) {
  UniqueFd dir(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  for (const std::string& c : components) {
    if (!dir.ok()) break;
    if (c.empty() || c == "." || c == ".." || c.find('/') != std::string::npos) {
      errno = EINVAL;
      return {};
    }
    // O_NOFOLLOW: a link put in a component's place, even after it was
    // made, ends the walk instead of leading elsewhere. A name removed
    // between the two steps is made again.
    UniqueFd next;
    for (int attempt = 0; attempt < 3 && !next.ok(); ++attempt) {
      if (make && ::mkdirat(dir.get(), c.c_str(), 0777) != 0 && errno != EEXIST) return {};
      next = UniqueFd(::openat(dir.get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.ok() && (errno != ENOENT || !make)) break;
    }
    if (!next.ok()) return {};
    dir = std::move(next);
  }
  return dir;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Waits for the lock; a termination asked for meanwhile ends the line.
bool LockWaiting(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
    ThrowIfInterrupted();
  }
  return true;
}

}  // namespace

ArchiveLock::ArchiveLock(const std::string& hostPath) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    UniqueFd fd(::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat held {}, now {};
    if (fd.ok()) {
      if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || !LockWaiting(fd.get())) return;
      if (::stat(hostPath.c_str(), &now) == 0 && SameFile(held, now)) {
        fd_ = std::move(fd);
        return;
      }
      continue;
    }
    if (errno != ENOENT) return;
    // No archive yet: its directory stands for it until one is made there.
    std::error_code ec;
    fs::path real = fs::weakly_canonical(hostPath, ec);
    if (ec) return;
    UniqueFd dir(::open(real.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok() || !LockWaiting(dir.get())) return;
    if (::stat(hostPath.c_str(), &now) != 0 && errno == ENOENT) {
      fd_ = std::move(dir);
      return;
    }
  }
}

fs::path RewriteTarget(const std::string& hostPath) {
  fs::path target(hostPath);
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    fs::path real = fs::canonical(target, ec);
    if (!ec) return real;
  }
  return target;
}

namespace {

// The directories beside one file share a prefix made from its name, so a
// rewrite looks only at its own file's leftovers.
std::string RewritePrefix(const fs::path& target) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : target.filename().string()) h = (h ^ c) * 1099511628211ULL;
  char text[40];
  std::snprintf(text, sizeof text, ".zepracmd-w%016llx-", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace

RewriteDir::RewriteDir(const std::string& hostPath) {
  const fs::path target = RewriteTarget(hostPath);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = RewritePrefix(target);
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (!e.path().filename().string().starts_with(prefix)) continue;
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    UniqueFd left(::open(e.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!left.ok() || ::flock(left.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code gone;
    fs::remove_all(e.path(), gone);
  }
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
    fs::path candidate = dir / (prefix + suffix);
    if (::mkdir(candidate.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return;
    }
    // Between the two steps only a rewrite of the same file could sweep
    // it, and that one waits for the archive's lock.
    lock_ = UniqueFd(::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock_.ok() || ::flock(lock_.get(), LOCK_EX) != 0) {
      ::rmdir(candidate.c_str());
      return;
    }
    path_ = candidate;
    return;
  }
}

RewriteDir::~RewriteDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

bool RenameReplacing(const fs::path& made, const std::string& hostPath) {
  lastWriteError = 0;
  const fs::path target = RewriteTarget(hostPath);
  if (!NotAFileReason(target.string()).empty()) return false;
  std::error_code ec;
  if (fs::exists(target, ec) && !std::ofstream(target, std::ios::binary | std::ios::app)) return Failed(EACCES);
  fs::file_status old = fs::status(target, ec);
  if (!ec && fs::exists(old)) fs::permissions(made, old.permissions(), ec);
  // Exchanged where the file system can: a rename over a file makes ext4
  // write the new one out first, most of a big rewrite's time. The old file
  // is then under made's name, for its directory to remove.
  if (fs::is_regular_file(old) &&
      ::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    return true;
  }
  fs::rename(made, target, ec);
  if (ec) return Failed(ec.value());
  return true;
}

std::string LastWriteFailure() {
  if (lastWriteError == ENOSPC || lastWriteError == EDQUOT) return "disk full";
  if (lastWriteError == EFBIG) return "the file is too large for the destination";
  return lastWriteError ? std::strerror(lastWriteError) : "cannot write";
}

namespace {

constexpr const char* kOwnerMarker = ".owner";

fs::path TempBase() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : base;
}

}  // namespace

void SweepDeadTempDirs() {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(TempBase(), ec)) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with("zepracmd-") || name.size() == 9 ||
        name.find_first_not_of("0123456789", 9) != std::string::npos) {
      continue;
    }
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    UniqueFd marker(::open((e.path() / kOwnerMarker).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!marker.ok() || ::flock(marker.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // The owner writes its marker only once it holds the lock: an empty one
    // may belong to a run that is just starting.
    char pid[32];
    if (::read(marker.get(), pid, sizeof pid) <= 0) continue;
    std::error_code gone;
    fs::remove_all(e.path(), gone);
  }
}

TempDir::TempDir() {
  std::error_code ec;
  fs::path base = TempBase();
  std::random_device rd;
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = base / ("zepracmd-" + std::to_string(gen() % 100000000000ULL));
    if (fs::create_directory(candidate, ec) && !ec) {
      fs::permissions(candidate, fs::perms::owner_all, ec);
      path_ = candidate;
      owner_ = UniqueFd(::open((candidate / kOwnerMarker).c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (owner_.ok() && ::flock(owner_.get(), LOCK_EX) == 0) {
        const std::string pid = std::to_string(::getpid()) + "\n";
        WriteAll(owner_.get(), pid.data(), pid.size());
      }
      return;
    }
  }
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::int64_t HostMtime(const std::string& hostPath) {
  std::error_code ec;
  fs::file_time_type t = fs::last_write_time(hostPath, ec);
  if (ec) return -1;
  auto sys = fs::file_time_type::clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

void SetHostMtime(const std::string& hostPath, std::int64_t unixSeconds) {
  std::error_code ec;
  auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
  fs::last_write_time(hostPath, fs::file_time_type::clock::from_sys(sys), ec);
}

std::int64_t UnixFromDos(std::uint16_t date, std::uint16_t time) {
  std::tm tm{};
  tm.tm_year = ((date >> 9) & 0x7F) + 80;
  tm.tm_mon = ((date >> 5) & 0x0F) - 1;
  tm.tm_mday = date & 0x1F;
  tm.tm_hour = (time >> 11) & 0x1F;
  tm.tm_min = (time >> 5) & 0x3F;
  tm.tm_sec = (time & 0x1F) * 2;
  tm.tm_isdst = -1;
  if (tm.tm_mday == 0) tm.tm_mday = 1;
  if (tm.tm_mon < 0) tm.tm_mon = 0;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

void DosFromUnix(std::int64_t unixSeconds, std::uint16_t& date, std::uint16_t& time) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  int year = tm.tm_year - 80;
  if (year < 0) year = 0;
  date = static_cast<std::uint16_t>((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

}  // namespace zepra::cmd
