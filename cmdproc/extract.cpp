#include "cmdproc/extract.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "cmdproc/archive_file.h"
#include "cmdproc/command_line.h"
#include "cmdproc/host_exec.h"
#include "cmdproc/host_files.h"
#include "cmdproc/member_path.h"
#include "cmdproc/progress.h"
#include "cmdproc/selection.h"
#include "formats/little_endian.h"
#include "formats/zip_records.h"
#include "platform/dos_path.h"

namespace zepra::cmd {

namespace fs = std::filesystem;

namespace {

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

std::string WriteFailure(int err) {
  if (err == ENOSPC || err == EDQUOT) return "cannot write: disk full";
  if (err == EFBIG) return "cannot write: the file is too large for the destination";
  return std::string("cannot write: ") + std::strerror(err);
}

// A decoder run as a child wrote less than the member's size: a full disk
// when the destination has no room left, else the decoder's failure.
std::string ShortOutputReason(int dirFd) {
  struct statvfs st {};
  if (::fstatvfs(dirFd, &st) == 0 && st.f_bavail == 0) return "cannot write: disk full";
  return "the decoder failed (damaged member?)";
}

// The file a decoder writes, made exclusively relative to the handle of
// its directory (never through a link left under its name), with the errno
// of the first failing write kept. A new name is written in place; an
// existing file is replaced only at the end, through a fresh name beside
// it, so a failure leaves it as it was.
class OutFile {
 public:
  bool Create(const Target& target, std::string& error) {
    dir_ = target.dest->OpenDirectory(target.dir, true, error);
    if (!dir_.ok()) return false;
    name_ = target.name;
    path_ = name_;
    fd_ = UniqueFd(::openat(dir_.get(), path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd_.ok() && errno == EEXIST) {
      std::random_device rd;
      for (int attempt = 0; attempt < 100 && !fd_.ok(); ++attempt) {
        char temp[32];
        std::snprintf(temp, sizeof temp, ".zepracmd-%08x%08x", rd(), rd());
        path_ = temp;
        fd_ = UniqueFd(::openat(dir_.get(), temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd_.ok() || errno != EEXIST) break;
      }
    }
    if (!fd_.ok()) {
      error = std::string("cannot create file: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  // Small members go out in one write.
  bool Write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    size_ += size;
    if (buffer_.size() + size <= kBuffer) {
      buffer_.insert(buffer_.end(), p, p + size);
      return error_ == 0;
    }
    return Flush() && WriteNow(p, size);
  }
  // Everything written out; the file stays open for its stamp.
  bool Flush() {
    std::vector<char> pending;
    pending.swap(buffer_);
    return WriteNow(pending.data(), pending.size());
  }
  // The member's time and, when asked, no write permission, set on the open
  // file; then it takes the target's name. False with error set.
  bool Finish(std::int64_t mtime, bool readOnly, std::string& error) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
    ::futimens(fd_.get(), times);
    struct stat st {};
    if (readOnly && ::fstat(fd_.get(), &st) == 0) ::fchmod(fd_.get(), st.st_mode & 0555);
    if (::close(fd_.Release()) != 0) {
      error = WriteFailure(errno);
      return false;
    }
    if (path_ != name_ && ::renameat(dir_.get(), path_.c_str(), dir_.get(), name_.c_str()) != 0) {
      error = errno == EISDIR ? "a directory of that name exists" : std::string("cannot write: ") + std::strerror(errno);
      return false;
    }
    path_ = name_;
    return true;
  }
  // What was written goes (the name it was written under only).
  void Discard() {
    fd_.Reset();
    if (dir_.ok() && !path_.empty()) ::unlinkat(dir_.get(), path_.c_str(), 0);
    path_.clear();
  }
  bool open() const { return fd_.ok(); }
  int error() const { return error_; }
  int dirFd() const { return dir_.get(); }
  std::uintmax_t size() const { return size_; }

 private:
  static constexpr std::size_t kBuffer = 256 * 1024;
  // The size counts what was handed over; it is looked at only when no
  // write failed. The percentage counts what reached the file.
  bool WriteNow(const char* p, std::size_t size) {
    if (error_ == 0 && size > 0) {
      error_ = WriteAll(fd_.get(), p, size);
      if (error_ == 0) AdvanceProgress(size);
    }
    return error_ == 0;
  }
  std::vector<char> buffer_;
  UniqueFd dir_, fd_;
  std::string name_, path_;
  int error_ = 0;
  std::uintmax_t size_ = 0;
};

constexpr const char* kSizeWrong = "the decoded size is wrong (damaged member)";

// The check every member passes before it takes its name: its full size and
// its CRC.
struct Expected {
  std::uintmax_t size = 0;
  bool crc32 = false;  // ZIP; else the CRC-16 of LZH and ARC
  std::uint32_t crc = 0;
};

struct RunningCrc {
  bool crc32 = false;
  std::uint32_t value = 0;
  void Add(const void* data, std::size_t size) {
    auto p = static_cast<const unsigned char*>(data);
    value = crc32 ? Crc32(p, size, value) : Crc16(p, size, static_cast<std::uint16_t>(value));
  }
};

// The written file takes the target's name when it holds the member;
// otherwise it is removed.
bool FinishFile(OutFile& out, std::int64_t mtime, const Expected& expected, std::uint32_t crc, bool readOnly,
                std::string& error) {
  bool ok = false;
  if (!out.Flush() || out.error() != 0) {
    error = WriteFailure(out.error());
  } else if (out.size() != expected.size) {
    error = out.size() < expected.size ? ShortOutputReason(out.dirFd()) : kSizeWrong;
  } else if (crc != expected.crc) {
    error = "CRC error (damaged member)";
  } else {
    ok = out.Finish(mtime, readOnly, error);
  }
  if (!ok) out.Discard();
  return ok;
}

// Copies the current entry's data to out; false with error on a decoding
// failure (bad CRC, unsupported method), a write failure, or data beyond
// the size the member declares: a member that lies about its size is
// stopped there, not left to fill the disk. Interrupted when the line is.
bool CopyData(archive* a, OutFile& out, RunningCrc& crc, std::uintmax_t declared, std::string& error) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  la_int64_t written = 0;
  while (true) {
    // A long member stops where it is when the line is interrupted.
    ThrowIfInterrupted();
    int rc = archive_read_data_block(a, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return true;
    if (rc != ARCHIVE_OK) {
      const char* why = archive_error_string(a);
      error = why ? why : "cannot decode";
      return false;
    }
    if (static_cast<std::uintmax_t>(offset) + size > declared) {
      error = kSizeWrong;
      return false;
    }
    if (offset > written) {
      // A hole in sparse data: zeros.
      std::string zeros(static_cast<std::size_t>(offset - written), '\0');
      crc.Add(zeros.data(), zeros.size());
      if (!out.Write(zeros.data(), zeros.size())) break;
      written = offset;
    }
    crc.Add(block, size);
    if (!out.Write(block, size)) break;
    written += static_cast<la_int64_t>(size);
  }
  error = WriteFailure(out.error());
  return false;
}

// Decodes the first entry of a one-member archive into target.
bool DecodeWithLibarchive(ByteSource& one, bool zip, OutFile& out, const Target& target, RunningCrc& crc,
                          std::uintmax_t declared, std::string& error) {
  ReaderFeed feed(one);
  ArchiveReader a(archive_read_new());
  if (zip) {
    archive_read_support_format_zip_seekable(a.get());
  } else {
    archive_read_support_format_lha(a.get());
  }
  archive_entry* entry = nullptr;
  if (feed.Open(a.get()) != ARCHIVE_OK || archive_read_next_header(a.get(), &entry) < ARCHIVE_WARN) {
    const char* why = archive_error_string(a.get());
    error = why && *why ? why : "Unrecognized archive format";
    return false;
  }
  if (zip && archive_entry_filetype(entry) == AE_IFLNK) {
    error = "refused (link)";
    return false;
  }
  if (!out.Create(target, error)) return false;
  bool copied = false;
  try {
    copied = CopyData(a.get(), out, crc, declared, error);
  } catch (const Interrupted&) {
    out.Discard();
    throw;
  }
  if (!copied) {
    out.Discard();
    return false;
  }
  return true;
}

// The methods lhasa decodes that libarchive does not.
bool LhasaKnows(const std::string& method) {
  for (const char* m : {"-lh1-", "-lh4-", "-lhx-", "-lz4-", "-lz5-", "-lzs-", "-pm0-", "-pm1-", "-pm2-"}) {
    if (method == m) return true;
  }
  return false;
}

bool DecodeWithLhasa(const Splice& one, OutFile& out, const Target& target, RunningCrc& crc, std::string& error) {
  if (FindHostProgram("lhasa").empty()) {
    error = "this method needs lhasa (Debian package lhasa)";
    return false;
  }
  TempDir work;
  std::string single = (work.path() / "ONE.LZH").string();
  if (!work.ok() || !one.WriteTo(single)) {
    error = "cannot write a temporary file";
    return false;
  }
  if (!out.Create(target, error)) return false;
  // The data comes through a pipe into the file made here, so lhasa never
  // opens a name under the destination.
  SpawnOptions options;
  options.readStdout = [&](const unsigned char* data, std::size_t size) {
    crc.Add(data, size);
    out.Write(data, size);
  };
  options.cwd = work.path().string();
  options.quiet = true;
  options.stderrPath = (work.path() / "ERR").string();
  SpawnResult r;
  try {
    r = SpawnTool({"lhasa", "pq", single}, options);
  } catch (const Interrupted&) {
    out.Discard();
    throw;
  }
  if (r.status != 0) {
    out.Discard();
    error = "the decoder failed (damaged member?)" + ToolFailure(r, options.stderrPath);
    return false;
  }
  return true;
}

// The entry's ZIP64 field with the local offset in it: the marked sizes
// first, as the field orders them, then the offset.
void SetZip64LocalOffset(Bytes& extra, const unsigned char* centralFixed, std::uint64_t local) {
  std::uint64_t original = Get32(centralFixed + zip::kCenOffOriginalSize);
  std::uint64_t packed = Get32(centralFixed + zip::kCenOffPackedSize);
  std::uint64_t offset = zip::kMarker32;
  const std::string_view view(reinterpret_cast<const char*>(extra.data()), extra.size());
  zip::ApplyCentralZip64(view, original, packed, offset);
  Bytes kept;
  for (std::size_t p = 0; p + 4 <= extra.size();) {
    const std::size_t length = Get16(&extra[p + 2]);
    if (p + 4 + length > extra.size()) break;
    if (Get16(&extra[p]) != zip::kExtraZip64)
      kept.insert(kept.end(), extra.begin() + static_cast<std::ptrdiff_t>(p),
                  extra.begin() + static_cast<std::ptrdiff_t>(p + 4 + length));
    p += 4 + length;
  }
  Bytes field(4, 0);
  Put16(&field[0], zip::kExtraZip64);
  auto add = [&field](std::uint64_t v) {
    unsigned char b[8];
    PutLe64(b, v);
    field.insert(field.end(), b, b + 8);
  };
  if (Get32(centralFixed + zip::kCenOffOriginalSize) == zip::kMarker32) add(original);
  if (Get32(centralFixed + zip::kCenOffPackedSize) == zip::kMarker32) add(packed);
  add(local);
  Put16(&field[2], static_cast<std::uint32_t>(field.size() - 4));
  kept.insert(kept.end(), field.begin(), field.end());
  extra = std::move(kept);
}

// The entries of the jobs, each under the neutral name "M<job>", in one
// archive of their own: no name decoding plays a part, and each job's data
// is the one its central entry points at. Jobs whose entries cannot be
// copied are failed here.
Splice NeutralZip(ByteSource& in, const ZipArchive& zip, const std::vector<ExtractJob>& jobs,
                  const std::vector<std::size_t>& which, Failures& failed) {
  Splice out;
  Bytes central;
  std::uint64_t written = 0;
  std::size_t count = 0;
  for (std::size_t j : which) {
    const ZipEntry& e = zip.entries[jobs[j].index];
    std::uint64_t headerLength = 0, length = 0;
    std::string error;
    if (!ZipLocalRecord(in, e, headerLength, length, error)) {
      failed.emplace_back(j, error);
      continue;
    }
    std::string name = "M" + std::to_string(j);
    const std::uint64_t at = e.localOffset;
    Bytes fixed = ReadRange(in, at, at + zip::kLocalLength);
    const std::size_t nameLength = Get16(&fixed[zip::kLocOffNameLength]);
    const std::uint64_t local = written;
    Put16(&fixed[zip::kLocOffNameLength], static_cast<std::uint32_t>(name.size()));
    fixed.insert(fixed.end(), name.begin(), name.end());
    written += fixed.size();
    out.Add(std::move(fixed));
    // The extra field, the data and any descriptor, read as the reader
    // comes to them.
    const std::uint64_t rest = at + zip::kLocalLength + nameLength;
    out.AddRange(in, rest, at + length - rest);
    written += at + length - rest;
    Bytes entryBytes = ReadRange(in, e.centralStart, e.centralStart + e.centralLength);
    const std::size_t centralName = Get16(&entryBytes[zip::kCenOffNameLength]);
    const std::size_t centralExtra = Get16(&entryBytes[zip::kCenOffExtraLength]);
    std::size_t entry = central.size();
    central.insert(central.end(), entryBytes.begin(), entryBytes.begin() + zip::kCentralLength);
    Put16(&central[entry + zip::kCenOffNameLength], static_cast<std::uint32_t>(name.size()));
    Put16(&central[entry + zip::kCenOffCommentLength], 0);
    central.insert(central.end(), name.begin(), name.end());
    Bytes extra(entryBytes.begin() + static_cast<std::ptrdiff_t>(zip::kCentralLength + centralName),
                entryBytes.begin() + static_cast<std::ptrdiff_t>(zip::kCentralLength + centralName + centralExtra));
    // A local offset past 4 GiB stays in the entry's ZIP64 field.
    if (local < zip::kMarker32) {
      Put32(&central[entry + zip::kCenOffLocalOffset], static_cast<std::uint32_t>(local));
    } else {
      Put32(&central[entry + zip::kCenOffLocalOffset], zip::kMarker32);
      SetZip64LocalOffset(extra, &central[entry], local);
    }
    central.insert(central.end(), extra.begin(), extra.end());
    Put16(&central[entry + zip::kCenOffExtraLength], static_cast<std::uint32_t>(extra.size()));
    ++count;
  }
  const std::uint64_t centralAt = written;
  const std::uint64_t centralSize = central.size();
  out.Add(std::move(central));
  Bytes tail;
  // Past 4 GiB the directory is placed by a ZIP64 end record and locator.
  if (centralAt >= zip::kMarker32) {
    Bytes z64(zip::kZip64EndLength, 0);
    z64[0] = 'P', z64[1] = 'K', z64[2] = 6, z64[3] = 6;
    PutLe64(&z64[4], zip::kZip64EndLength - 12);
    Put16(&z64[12], 45);
    Put16(&z64[14], 45);
    PutLe64(&z64[24], count);
    PutLe64(&z64[zip::kZ64OffEntries], count);
    PutLe64(&z64[zip::kZ64OffDirectorySize], centralSize);
    PutLe64(&z64[zip::kZ64OffDirectoryOffset], centralAt);
    Bytes locator(zip::kLocatorLength, 0);
    locator[0] = 'P', locator[1] = 'K', locator[2] = 6, locator[3] = 7;
    PutLe64(&locator[zip::kLocOffZip64End], centralAt + centralSize);
    Put32(&locator[16], 1);
    tail.insert(tail.end(), z64.begin(), z64.end());
    tail.insert(tail.end(), locator.begin(), locator.end());
  }
  unsigned char end[zip::kEndLength] = {'P', 'K', 5, 6};
  Put16(end + zip::kEndOffEntriesHere, static_cast<std::uint32_t>(count));
  Put16(end + zip::kEndOffEntries, static_cast<std::uint32_t>(count));
  Put32(end + zip::kEndOffDirectorySize, static_cast<std::uint32_t>(centralSize));
  Put32(end + zip::kEndOffDirectoryOffset,
        centralAt >= zip::kMarker32 ? zip::kMarker32 : static_cast<std::uint32_t>(centralAt));
  tail.insert(tail.end(), end, end + zip::kEndLength);
  out.Add(std::move(tail));
  return out;
}

// A member's name goes (a file written there before it failed).
void RemoveTarget(const Target& target) {
  std::string error;
  UniqueFd dir = target.dest->OpenDirectory(target.dir, false, error);
  if (dir.ok()) ::unlinkat(dir.get(), target.name.c_str(), 0);
}

// A private directory on the destination's file system, removed with what
// is left in it.
class ScratchDir {
 public:
  explicit ScratchDir(const fs::path& parent) {
    std::string pattern = (parent / ".zepracmd-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
      path_ = pattern;
      fd_ = UniqueFd(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
  }
  int fd() const { return fd_.get(); }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  UniqueFd fd_;
};

}  // namespace

bool BeginExtraction(std::string_view tool, const std::vector<std::string>& names, const std::string& destination,
                     std::vector<std::string>& patterns, Destination& dest) {
  if (!CommandPatterns(tool, names, patterns)) return false;
  std::string error;
  if (!dest.Open(destination.empty() ? "." : destination, error)) {
    Complain(tool, destination + ": " + error);
    return false;
  }
  return true;
}

bool Destination::Open(std::string_view destDos, std::string& error) {
  dos_ = AbsoluteDosPath(destDos);
  std::string host = dos::HostPath(dos_);
  if (host.empty()) {
    error = "drive not available";
    return false;
  }
  std::error_code ec;
  fs::create_directories(host, ec);
  rootFd_ = UniqueFd(::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!rootFd_.ok()) {
    error = "cannot use the destination directory";
    return false;
  }
  // The path of the directory held, whatever its name leads to by now.
  root_ = fs::canonical("/proc/self/fd/" + std::to_string(rootFd_.get()), ec);
  if (ec) root_ = fs::canonical(host, ec);
  if (ec) {
    error = "cannot use the destination directory";
    return false;
  }
  return true;
}

namespace {

// Why a directory on a member's way could not be taken. Opened without
// following links, a link fails as "not a directory" too: what is under the
// name now tells them apart (a link removed meanwhile was a link).
std::string DirectoryFailure(int parent, const std::string& name, int err) {
  if (err == ENAMETOOLONG) return "the path is too long";
  if (err == ELOOP) return "leads outside the destination";
  if (err == ENOTDIR) {
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) {
      return "cannot make directory: a file of that name exists";
    }
    return "leads outside the destination";
  }
  return std::string("cannot make directory: ") + std::strerror(err);
}

}  // namespace

UniqueFd Destination::OpenDirectory(const std::vector<std::string>& hostDir, bool make, std::string& error) const {
  UniqueFd dir(::fcntl(rootFd_.get(), F_DUPFD_CLOEXEC, 0));
  for (const std::string& name : hostDir) {
    if (!dir.ok()) break;
    UniqueFd next = OpenDirectoryBelow(dir.get(), {name}, make);
    if (!next.ok()) {
      error = DirectoryFailure(dir.get(), name, errno);
      return {};
    }
    dir = std::move(next);
  }
  if (!dir.ok()) error = std::string("cannot use the destination directory: ") + std::strerror(errno);
  return dir;
}

bool Destination::Directory(const std::vector<std::string>& components, bool hostNames,
                            std::vector<std::string>& hostDir, std::string& error) {
  // Every directory on the way must be a real place inside the destination,
  // also when an earlier member, the user or another process left a link
  // there: each is made and opened relative to the one before.
  UniqueFd dir(::fcntl(rootFd_.get(), F_DUPFD_CLOEXEC, 0));
  std::string key;
  for (const std::string& c : components) {
    if (!dir.ok()) break;
    if (c == ".") continue;
    std::string name = hostNames ? c : EntryName(dir.get(), key, c);
    if (name.size() > NAME_MAX) {
      error = "the path is too long";
      return false;
    }
    UniqueFd next = OpenDirectoryBelow(dir.get(), {name}, true);
    if (!next.ok()) {
      error = DirectoryFailure(dir.get(), name, errno);
      return false;
    }
    key += '/';
    key += name;
    hostDir.push_back(std::move(name));
    dir = std::move(next);
  }
  if (!dir.ok()) {
    error = std::string("cannot use the destination directory: ") + std::strerror(errno);
    return false;
  }
  return true;
}

std::string Destination::EntryName(int dirFd, const std::string& key, const std::string& dosName) {
  auto it = listings_.find(key);
  if (it == listings_.end()) {
    // Read once per directory; what this run makes is added as it goes.
    std::vector<std::string> names;
    int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr) {
      while (const dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(std::move(name));
      }
      ::closedir(d);
    } else if (copy >= 0) {
      ::close(copy);
    }
    it = listings_.emplace(key, zepra::dos::EntryIndex(std::move(names))).first;
  }
  // As the drive layer picks: a DOS name never stands for two entries.
  zepra::dos::EntryIndex& index = it->second;
  std::size_t i = index.Find(dosName);
  if (i == std::string::npos) i = index.Add(dos::HostNameFor(dosName));
  return index.names()[i];
}

Target Destination::Place(const std::vector<std::string>& components, bool hostNames, std::string& error) {
  if (components.empty()) {
    error = "empty name";
    return {};
  }
  Target t;
  if (!Directory({components.begin(), components.end() - 1}, hostNames, t.dir, error)) return {};
  std::string key;
  for (const std::string& d : t.dir) key += '/' + d;
  std::string name;
  if (hostNames) {
    name = components.back();
  } else {
    UniqueFd dir = OpenDirectory(t.dir, false, error);
    if (!dir.ok()) return {};
    name = EntryName(dir.get(), key, components.back());
  }
  std::string host = root_.string() + key + '/' + name;
  if (name.size() > NAME_MAX || host.size() >= PATH_MAX) {
    error = "the path is too long";
    return {};
  }
  t.dest = this;
  t.name = std::move(name);
  t.hostPath = std::move(host);
  return t;
}

Target Destination::Prepare(const std::vector<std::string>& components, std::string& error) {
  return Place(components, false, error);
}

Target Destination::PrepareHost(const std::vector<std::string>& hostComponents, std::string& error) {
  return Place(hostComponents, true, error);
}

namespace {

bool MakeDirectoryAt(const Target& target, std::string& error) {
  if (target.empty()) return false;
  std::vector<std::string> whole = target.dir;
  whole.push_back(target.name);
  return target.dest->OpenDirectory(whole, true, error).ok();
}

}  // namespace

bool Destination::MakeDirectory(const std::vector<std::string>& components, std::string& error) {
  return MakeDirectoryAt(Prepare(components, error), error);
}

bool Destination::MakeHostDirectory(const std::vector<std::string>& hostComponents, std::string& error) {
  return MakeDirectoryAt(PrepareHost(hostComponents, error), error);
}

bool ExtractLzhMember(const LzhArchive& archive, const LzhMember& member, const Target& target,
                      std::string& error) {
  // The member's data alone behind a plain header of our own: libarchive
  // sees one member named "M", so neither its name decoding nor anything
  // else in the original header plays a part; the method, sizes and CRC it
  // checks against are the member's.
  PackedData packed;
  packed.method = member.method;
  packed.originalSize = member.originalSize;
  packed.crc = member.crc;
  packed.mtime = member.mtime;
  // The data is read from the archive as the decoder takes it.
  Splice one;
  one.Add(NewLevel2Header("M", packed, static_cast<std::uint32_t>(member.DataLength())));
  one.AddRange(*archive.source, member.start + member.headerLength, member.DataLength());
  one.Add(Bytes{0});
  Expected expected{member.originalSize, false, member.crc};
  bool readOnly = (member.attribute & 0x01) != 0;
  RunningCrc crc{false, 0};
  {
    OutFile out;
    if (DecodeWithLibarchive(one, false, out, target, crc, member.originalSize, error)) {
      return FinishFile(out, member.mtime, expected, crc.value, readOnly, error);
    }
  }
  if (!error.starts_with("Unsupported") && !error.starts_with("Unrecognized")) return false;
  // Methods libarchive lacks go to lhasa, which sees the same one-member
  // archive and prints the data; its output is checked here.
  if (!LhasaKnows(member.method)) {
    error = "unknown method " + member.method;
    return false;
  }
  OutFile out;
  crc = RunningCrc{false, 0};
  if (!DecodeWithLhasa(one, out, target, crc, error)) return false;
  return FinishFile(out, member.mtime, expected, crc.value, readOnly, error);
}

void ExtractArcMembers(const ArcArchive& archive, const std::string& hostArchive, const fs::path& scratchParent,
                       const std::vector<ExtractJob>& jobs, Failures& failed) {
  auto failAll = [&](const std::string& why) {
    for (std::size_t j = 0; j < jobs.size(); ++j) failed.emplace_back(j, why);
  };
  if (jobs.empty()) return;
  bool useArc = FindHostProgram("nomarch").empty();
  if (useArc && FindHostProgram("arc").empty()) return failAll("nomarch is not installed (Debian package nomarch)");
  ScratchDir work(scratchParent);
  if (work.path().empty()) return failAll("cannot make a temporary directory");
  // The members under plain names of our own, in one archive, so that no
  // tool's name matching or case rules come into play.
  Splice all;
  std::uintmax_t total = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const ArcMember& m = archive.members[jobs[j].index];
    all.Add(ArcHeaderWithName(archive, m, "M" + std::to_string(j)));
    all.AddRange(*archive.source, m.start + m.headerLength, m.end - m.start - m.headerLength);
    total += m.originalSize;
  }
  all.Add(Bytes{arc::kMarker, 0});
  fs::path input = work.path() / "IN.ARC";
  fs::path out = work.path() / "OUT";
  std::error_code ec;
  fs::create_directory(out, ec);
  if (ec) return failAll("cannot make a temporary directory");
  bool everyMember = jobs.size() == archive.members.size();
  for (std::size_t j = 0; everyMember && j < jobs.size(); ++j) everyMember = jobs[j].index == j;
  bool haveInput = false;
  auto writeInput = [&] { return haveInput || (haveInput = all.WriteTo(input.string())); };
  // Each member's content is checked against its size and CRC, whatever the
  // decoder's status said.
  std::vector<bool> told(jobs.size(), false);
  auto deliver = [&](std::size_t j, const unsigned char* data, std::size_t size, MemberProgress& shown) {
    const ArcMember& m = archive.members[jobs[j].index];
    std::uint32_t crc = Crc16(data, size);
    std::string error;
    OutFile file;
    if (!file.Create(jobs[j].target, error)) {
      shown.Failed();
      failed.emplace_back(j, error);
      return;
    }
    file.Write(data, size);
    Expected expected{m.originalSize, false, m.crc};
    if (!FinishFile(file, UnixFromDos(m.dosDate, m.dosTime), expected, crc, false, error)) {
      shown.Failed();
      failed.emplace_back(j, error);
      return;
    }
    shown.Done();
    told[j] = true;
  };
  SpawnOptions options;
  options.quiet = true;
  std::vector<std::size_t> redo;
  if (useArc) {
    for (std::size_t j = 0; j < jobs.size(); ++j) redo.push_back(j);
  } else {
    // Every member printed in one stream through a pipe and cut at the
    // members' sizes as it comes, so the files are written while nomarch
    // decodes. A stream that is not exactly their sum means a damaged
    // member: from the first member that failed on, each is taken again
    // from a file of its own below.
    options.cwd = work.path().string();
    // Every member in its order: the archive itself is printed, as nomarch
    // matches no name in it.
    if (!everyMember && !writeInput()) return failAll("cannot write a temporary file");
    std::size_t next = 0;
    std::uintmax_t seen = 0;
    std::size_t before = failed.size();
    auto sizeOf = [&](std::size_t j) { return archive.members[jobs[j].index].originalSize; };
    // The member on its way: written as it comes, with its line and
    // percentage, checked when its last byte is in.
    std::optional<MemberProgress> shown;
    std::optional<OutFile> file;
    bool writing = false;
    RunningCrc crc{false, 0};
    std::uintmax_t have = 0;
    auto begin = [&](std::size_t j) {
      shown.emplace(jobs[j].line, sizeOf(j));
      file.emplace();
      std::string error;
      writing = file->Create(jobs[j].target, error);
      if (!writing) failed.emplace_back(j, error);
      crc = RunningCrc{false, 0};
      have = 0;
    };
    auto finish = [&](std::size_t j) {
      const ArcMember& m = archive.members[jobs[j].index];
      std::string error;
      Expected expected{m.originalSize, false, m.crc};
      if (writing && FinishFile(*file, UnixFromDos(m.dosDate, m.dosTime), expected, crc.value, false, error)) {
        shown->Done();
        told[j] = true;
      } else {
        if (writing) failed.emplace_back(j, error);
        shown->Failed();
      }
      file.reset();
      shown.reset();
    };
    // A member cut short leaves nothing under its name.
    auto abandon = [&] {
      if (file && writing) file->Discard();
      if (shown) shown->Failed();
      file.reset();
      shown.reset();
    };
    auto take = [&](const unsigned char* data, std::size_t size) {
      seen += size;
      while (next < jobs.size()) {
        if (!file) begin(next);
        std::uintmax_t want = sizeOf(next) - have;
        if (want == 0) {
          finish(next++);
          continue;
        }
        if (size == 0) break;
        std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(want, size));
        if (writing) {
          crc.Add(data, n);
          file->Write(data, n);
        }
        have += n;
        data += n;
        size -= n;
      }
    };
    options.readStdout = take;
    try {
      SpawnTool({"nomarch", "-p", everyMember ? hostArchive : input.string()}, options);
    } catch (const Interrupted&) {
      abandon();
      throw;
    }
    take(nullptr, 0);
    if (file) {
      abandon();
      failed.emplace_back(next, "the decoder failed (damaged member?)");
      ++next;
    }
    std::size_t firstBad = next;
    for (std::size_t k = before; k < failed.size(); ++k) firstBad = std::min(firstBad, failed[k].first);
    if (seen == total || firstBad == jobs.size()) {
      for (std::size_t j = next; j < jobs.size(); ++j) failed.emplace_back(j, "the decoder failed (damaged member?)");
      return;
    }
    std::erase_if(failed, [&](const auto& f) { return f.first >= firstBad; });
    for (std::size_t j = firstBad; j < jobs.size(); ++j) redo.push_back(j);
    options.readStdout = nullptr;
  }
  if (!writeInput()) return failAll("cannot write a temporary file");
  options.cwd = out.string();
  if (useArc) {
    options.setEnv = {"TMPDIR=" + work.path().string()};
    SpawnTool({"arc", "xo", input.string()}, options);
  } else {
    SpawnTool({"nomarch", "-U", input.string()}, options);
  }
  for (std::size_t j : redo) {
    fs::path made = out / ("M" + std::to_string(j));
    Bytes content;
    MemberProgress shown(told[j] ? std::string() : jobs[j].line, archive.members[jobs[j].index].originalSize);
    if (!fs::is_regular_file(fs::symlink_status(made, ec)) || !ReadHostFile(made.string(), content)) {
      shown.Failed();
      failed.emplace_back(j, ShortOutputReason(work.fd()));
      // What the stream may have written under its name is not this member.
      if (!useArc) RemoveTarget(jobs[j].target);
      continue;
    }
    std::size_t before = failed.size();
    deliver(j, content.data(), content.size(), shown);
    if (!useArc && failed.size() != before) RemoveTarget(jobs[j].target);
  }
}

void ExtractZipEntries(ByteSource& in, const ZipArchive& zip, const std::vector<ExtractJob>& jobs,
                       Failures& failed) {
  // One pass over the jobs' entries; what a damaged entry keeps the reader
  // from reaching is tried again alone.
  std::vector<bool> settled(jobs.size(), false);
  auto run = [&](const std::vector<std::size_t>& which) {
    std::size_t before = failed.size();
    Splice neutral = NeutralZip(in, zip, jobs, which, failed);
    for (std::size_t k = before; k < failed.size(); ++k) settled[failed[k].first] = true;
    ReaderFeed feed(neutral);
    ArchiveReader a(archive_read_new());
    archive_read_support_format_zip_seekable(a.get());
    if (feed.Open(a.get()) != ARCHIVE_OK) return;
    archive_entry* entry = nullptr;
    while (true) {
      ThrowIfInterrupted();
      int rc = archive_read_next_header(a.get(), &entry);
      if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return;
      const char* name = archive_entry_pathname(entry);
      if (!name || name[0] != 'M') return;
      char* endOfNumber = nullptr;
      unsigned long j = std::strtoul(name + 1, &endOfNumber, 10);
      if (*endOfNumber != '\0' || j >= jobs.size() || settled[j]) return;
      settled[j] = true;
      const ZipEntry& e = zip.entries[jobs[j].index];
      if (archive_entry_filetype(entry) == AE_IFLNK) {
        failed.emplace_back(j, "refused (link)");
        continue;
      }
      std::string error;
      OutFile out;
      if (!out.Create(jobs[j].target, error)) {
        failed.emplace_back(j, error);
        continue;
      }
      MemberProgress shown(jobs[j].line, e.uncompressedSize);
      RunningCrc crc{true, 0};
      if (!CopyData(a.get(), out, crc, e.uncompressedSize, error)) {
        out.Discard();
        shown.Failed();
        failed.emplace_back(j, error);
        continue;
      }
      Expected expected{e.uncompressedSize, true, e.crc32};
      if (!FinishFile(out, UnixFromDos(e.dosDate, e.dosTime), expected, crc.value, false, error)) {
        shown.Failed();
        failed.emplace_back(j, error);
        continue;
      }
      shown.Done();
    }
  };
  std::vector<std::size_t> all(jobs.size());
  for (std::size_t j = 0; j < jobs.size(); ++j) all[j] = j;
  run(all);
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (settled[j]) continue;
    run({j});
    if (!settled[j]) {
      settled[j] = true;
      failed.emplace_back(j, "cannot decode");
    }
  }
}

}  // namespace zepra::cmd
