/*
 * Carries out DOS file and directory services on host files. Each path goes through Locate, which
 * splits it and resolves it to a host path, and the function then checks the entry's type and
 * existence before acting. Calls that change the disk run inside detail::WithCriticalRetry, whose
 * callback returns 0 or an errno and whose result is handed back as the DOS error code. Queries
 * call stat or lstat directly, the choice deciding whether a symbolic link or its target is meant.
 * The time functions at the end turn Unix seconds into local time, packed or in fields.
 */
#include "platform/dos_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/dos_find.h"
#include "platform/dos_internal.h"
#include "platform/dos_path.h"

namespace zepra::dos {
namespace {

// A DOS path after resolution. When exists is false, host is still filled in and names the place
// where the entry would be made, which MakeDirectory and the rename functions rely on.
struct Target {
  char drive = 0;
  std::string host;
  bool exists = false;
  std::string lastName;  // the DOS path's last component as given
};

// Gives nullopt only when the path cannot be split; a missing entry still yields a Target, so
// callers test both.
std::optional<Target> Locate(std::string_view dosPath) {
  auto parts = detail::SplitDosPath(dosPath);
  if (!parts) return std::nullopt;
  auto found = detail::ResolveHost(*parts);
  Target t{parts->drive, std::move(found.host), found.exists,
           parts->components.empty() ? std::string() : parts->components.back()};
  return t;
}

int ErrnoOr0(int result) { return result == 0 ? 0 : errno; }

// For an entry that does not exist: 2 when its directory does, else 3.
int MissingError(const Target& t) {
  std::size_t slash = t.host.rfind('/');
  // For "/FOO" the slash is at 0 and the substring would be empty, so the root is named outright.
  std::string parent = slash == 0 ? std::string("/") : t.host.substr(0, slash);
  struct stat st {};
  return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kErrFileNotFound : kErrPathNotFound;
}

}  // namespace

int MakeDirectory(std::string_view dosPath) {
  auto t = Locate(dosPath);
  if (!t) return kErrPathNotFound;
  if (t->exists) return kErrAccessDenied;  // DOS reports an existing entry so
  return detail::WithCriticalRetry([&] { return ErrnoOr0(::mkdir(t->host.c_str(), 0777)); }, t->drive, true);
}

int RemoveDirectory(std::string_view dosPath) {
  auto t = Locate(dosPath);
  if (!t || !t->exists) return kErrPathNotFound;
  struct stat st {};
  // lstat makes a link to a directory fail here, as it is not itself a directory.
  if (::lstat(t->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrPathNotFound;
  int r = detail::WithCriticalRetry([&] { return ErrnoOr0(::rmdir(t->host.c_str())); }, t->drive, true);
  // POSIX lets rmdir report a directory that is not empty as EEXIST; "file exists" would mislead
  // the caller of a removal, so it becomes access denied.
  return r == kErrFileExists ? kErrAccessDenied : r;
}

int DeleteFile(std::string_view dosPath) {
  auto t = Locate(dosPath);
  if (!t) return kErrPathNotFound;
  if (!t->exists) return MissingError(*t);
  struct stat st {};
  if (::lstat(t->host.c_str(), &st) != 0) return kErrFileNotFound;
  // Because of lstat, a link to a directory is not refused here and unlink removes just the link.
  if (S_ISDIR(st.st_mode)) return kErrAccessDenied;
  return detail::WithCriticalRetry([&] { return ErrnoOr0(::unlink(t->host.c_str())); }, t->drive, true);
}

int RenameFile(std::string_view fromDosPath, std::string_view toDosPath) {
  auto from = Locate(fromDosPath);
  auto to = Locate(toDosPath);
  if (!from || !to) return kErrPathNotFound;
  if (!from->exists) return MissingError(*from);
  // The drive letters are compared, not the host file systems, so two letters over one file system
  // still count as different devices.
  if (from->drive != to->drive) return kErrNotSameDevice;
  std::string dest = to->host;
  if (to->exists) {
    // Only a change of letter case of the same entry is allowed over an
    // existing name.
    if (to->host != from->host) return kErrAccessDenied;
    std::size_t slash = dest.rfind('/');
    // The resolved host path has the spelling on disk, so the last component is swapped for the
    // one asked for. If that changes nothing, the rename is already done.
    dest = dest.substr(0, slash + 1) + HostNameFor(to->lastName);
    if (dest == from->host) return kErrNone;
  }
  return detail::WithCriticalRetry(
      [&] {
        // RENAME_NOREPLACE lets the kernel test for the target and rename in one step, so a file
        // that appears after Locate is not overwritten.
        if (::renameat2(AT_FDCWD, from->host.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) return 0;
        // EINVAL comes from file systems without that flag and ENOSYS from kernels without the
        // call; only then does a separate lstat and plain rename take over.
        if (errno != EINVAL && errno != ENOSYS) return errno;
        struct stat st {};
        if (::lstat(dest.c_str(), &st) == 0) return EEXIST;
        return ErrnoOr0(::rename(from->host.c_str(), dest.c_str()));
      },
      from->drive, true);
}

int ReplaceFile(std::string_view fromDosPath, std::string_view toDosPath) {
  auto from = Locate(fromDosPath);
  auto to = Locate(toDosPath);
  if (!from || !to) return kErrPathNotFound;
  if (!from->exists) return MissingError(*from);
  if (from->drive != to->drive) return kErrNotSameDevice;
  struct stat st {};
  // rename() would let a source directory take the place of an empty one, so a directory at the
  // target is refused beforehand. A link to a directory passes and is itself replaced.
  if (to->exists && ::lstat(to->host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kErrAccessDenied;
  return detail::WithCriticalRetry([&] { return ErrnoOr0(::rename(from->host.c_str(), to->host.c_str())); },
                                   from->drive, true);
}

int MakeWritable(std::string_view dosPath) {
  auto t = Locate(dosPath);
  if (!t || !t->exists) return kErrFileNotFound;
  struct stat st {};
  if (::stat(t->host.c_str(), &st) != 0) return kErrFileNotFound;
  if (st.st_mode & S_IWUSR) return kErrNone;
  // The mask drops the file type bits that st_mode also holds: 0444 becomes 0644, with setuid,
  // setgid and sticky bits kept.
  return detail::WithCriticalRetry([&] { return ErrnoOr0(::chmod(t->host.c_str(), (st.st_mode & 07777) | S_IWUSR)); },
                                   t->drive, true);
}

std::optional<std::uint8_t> GetFileAttributes(std::string_view dosPath) {
  auto t = Locate(dosPath);
  if (!t || !t->exists) return std::nullopt;
  auto facts = detail::FactsOf(t->host, t->lastName);
  if (!facts.ok) return std::nullopt;
  return facts.attributes;
}

int SetFileAttributes(std::string_view dosPath, std::uint8_t attributes) {
  auto t = Locate(dosPath);
  if (!t || !t->exists) return kErrFileNotFound;
  struct stat st {};
  if (::stat(t->host.c_str(), &st) != 0) return kErrFileNotFound;
  mode_t mode = st.st_mode & 07777;
  // Setting and clearing are not mirror images: 0664 becomes 0444 when set read-only, and 0644
  // when cleared again, as only the owner gets write back. Other attribute bits are ignored
  // without an error.
  mode_t wanted = (attributes & kAttrReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  // Skipping a chmod that changes nothing lets the call succeed even where the mode could not be
  // changed.
  if (wanted == mode) return kErrNone;
  return detail::WithCriticalRetry([&] { return ErrnoOr0(::chmod(t->host.c_str(), wanted)); }, t->drive, true);
}

bool FileExists(std::string_view dosPath) {
  auto t = Locate(dosPath);
  struct stat st {};
  return t && t->exists && ::stat(t->host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view dosPath) {
  auto t = Locate(dosPath);
  struct stat st {};
  return t && t->exists && ::stat(t->host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(std::string_view dosPath) {
  auto t = Locate(dosPath);
  struct stat st {};
  return t && t->exists && ::lstat(t->host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Packs local time into the two DOS words; 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 28079. Times
// outside the range are clamped: before 1980, or when conversion fails, to the first day of 1980,
// and past 2107, the last year seven bits can hold, to that year's final two-second step.
DosStamp DosStampOf(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm {};
  if (!::localtime_r(&t, &tm) || tm.tm_year < 80) return DosStamp{0, (0 << 9) | (1 << 5) | 1};
  if (tm.tm_year > 207) return DosStamp{(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  DosStamp s;
  s.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  s.date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  return s;
}

LocalTime LocalTimeOf(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  // localtime_r need not look at TZ again, so a changed TZ is taken here;
  // but tzset stats the zone file at every call when TZ is unset (a stat
  // per listed member), so it runs only when TZ's value changed.
  static bool zoneRead = false;
  static std::optional<std::string> zoneTz;
  const char* tz = std::getenv("TZ");
  std::optional<std::string> nowTz = tz ? std::optional<std::string>(tz) : std::nullopt;
  // zoneRead is needed for the first call: with TZ unset both optionals are empty and compare
  // equal, and tzset would be skipped.
  if (!zoneRead || nowTz != zoneTz) {
    ::tzset();
    zoneTz = std::move(nowTz);
    zoneRead = true;
  }
  std::tm tm {};
  LocalTime out;
  // A time that cannot be converted gives the defaults of LocalTime, the start of 1970.
  if (!::localtime_r(&t, &tm)) return out;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  return out;
}

std::optional<DosStamp> GetFileStamp(std::string_view dosPath) {
  auto t = Locate(dosPath);
  struct stat st {};
  if (!t || !t->exists || ::stat(t->host.c_str(), &st) != 0) return std::nullopt;
  return DosStampOf(st.st_mtim.tv_sec);
}

std::optional<ChangeStamp> GetChangeStamp(std::string_view dosPath) {
  auto t = Locate(dosPath);
  struct stat st {};
  if (!t || !t->exists || ::stat(t->host.c_str(), &st) != 0) return std::nullopt;
  // stat follows links, so for a link it is the target's time and size that are compared.
  return ChangeStamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size};
}

}  // namespace zepra::dos
