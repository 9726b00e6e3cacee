/*
 * Reads directories with getdents64 on an open descriptor and gives their entries DOS names.
 * DirectoryHandle lists the subdirectories of one directory, and the next level is opened through
 * the handle already held. FileNameReader takes in file names piece by piece: ReadMore collects
 * candidates by what the listing tells, Sort puts them in order, and First looks at the inode when
 * an entry is handed out. Names that collide without regard to case get their mangled forms once
 * the whole directory has been read, so names taken from FileNameReader before ReadMore returns
 * false are provisional.
 */
#include "platform/dos_tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/dos_find.h"
#include "platform/dos_internal.h"
#include "platform/dos_dir.h"
#include "platform/dos_path.h"
#include "text/sjis.h"

namespace zepra::dos {
namespace {

// Large enough that most directories come in one system call.
constexpr std::size_t kEntryBuffer = 32 * 1024;

// Subdirectory names as the drive layer gives them: when any of them has
// a case twin among the directory's entries, the full rule of
// AssignDosNames decides. Most directories have none, and are told so
// without converting a name twice.
void GiveTwinsTheirNames(const std::vector<std::string>& allNames, std::vector<SubdirEntry>& subdirs) {
  std::unordered_set<std::string> keys;
  for (const SubdirEntry& d : subdirs) {
    std::string key = d.name;
    keys.insert(std::move(StrUpperSjis(key)));
  }
  std::unordered_set<std::string> seen;
  bool twins = false;
  for (const std::string& n : allNames) {
    std::string key = DosNameOf(n);
    StrUpperSjis(key);
    // Only names that share a key with some subdirectory are recorded, so twins among plain files
    // do not trigger the full assignment. A file FOO beside a directory Foo does.
    if (keys.count(key) != 0 && !seen.insert(std::move(key)).second) {
      twins = true;
      break;
    }
  }
  if (!twins) return;
  std::vector<std::string> dos = AssignDosNames(allNames);
  std::unordered_map<std::string_view, std::size_t> at;
  for (std::size_t i = 0; i < allNames.size(); ++i) at.emplace(allNames[i], i);
  for (SubdirEntry& d : subdirs) {
    auto it = at.find(d.hostName);
    if (it != at.end()) d.name = dos[it->second];
  }
}

}  // namespace

DirectoryHandle::~DirectoryHandle() {
  if (fd_ >= 0) ::close(fd_);
}

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), host_(std::move(other.host_)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    host_ = std::move(other.host_);
  }
  return *this;
}

DirectoryHandle DirectoryHandle::Open(std::string_view dosPath) {
  std::string host = HostPath(dosPath);
  if (host.empty()) return {};
  // A failed open leaves an empty handle, which Read reports as a directory without
  // subdirectories. A link is followed here, unlike in OpenSubdirectory, so a walk can start at
  // one.
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  return DirectoryHandle(fd, std::move(host));
}

DirectoryHandle DirectoryHandle::OpenSubdirectory(const SubdirEntry& entry) const {
  // Not entering links keeps a walk from running in circles through them.
  if (fd_ < 0 || entry.isLink) return {};
  // O_NOFOLLOW: an entry swapped for a link since it was read is refused.
  int fd = ::openat(fd_, entry.hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  return DirectoryHandle(fd, detail::JoinHost(host_, entry.hostName));
}

bool DirectoryHandle::Read(std::uint8_t attributeMask, std::vector<SubdirEntry>& subdirs, void* context,
                           bool (*onEntry)(void*)) {
  // False comes back only when onEntry asks to stop, and subdirs then holds an unsorted part with
  // plain names. A handle that is not open gives true and an empty list.
  subdirs.clear();
  if (fd_ < 0) return true;
  const bool admitsHidden = (attributeMask & kAttrHidden) != 0;
  const bool admitsSystem = (attributeMask & kAttrSystem) != 0;
  const bool allSystem = detail::IsPseudoFileSystem(host_);
  if (allSystem && !admitsSystem) return true;
  const bool atHostRoot = host_ == "/";
  // Read from the start whatever was read before.
  if (::lseek(fd_, 0, SEEK_SET) < 0) return true;

  alignas(dirent64) std::array<char, kEntryBuffer> buffer;
  // Every entry's name, for the twins test below: a file can be the twin
  // of a directory too.
  std::vector<std::string> allNames;
  for (;;) {
    const ssize_t n = ::getdents64(fd_, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += e->d_reclen;
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      // Called for files as well, so a caller can stop in a huge directory that has no
      // subdirectories.
      if (!onEntry(context)) return false;
      allNames.emplace_back(name);

      bool isDir = e->d_type == DT_DIR, isLink = e->d_type == DT_LNK;
      // Some file systems leave the type out; the inode then decides, and an entry that vanished
      // in the meantime is skipped.
      if (e->d_type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        isDir = S_ISDIR(st.st_mode);
        isLink = S_ISLNK(st.st_mode);
      }
      if (isLink) {
        // A link to a directory is listed as one; it is never entered.
        struct stat target {};
        isDir = ::fstatat(fd_, e->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
      }
      if (!isDir) continue;

      std::uint8_t attributes = kAttrDirectory;
      if (name[0] == '.') attributes |= kAttrHidden;
      // Entries of the host root are tested by their full path: "proc" in "/" becomes "/proc" and
      // gets the system attribute even though "/" itself has none.
      if (allSystem || (atHostRoot && detail::IsPseudoFileSystem(std::string("/").append(name)))) attributes |= kAttrSystem;
      if ((attributes & kAttrHidden) && !admitsHidden) continue;
      if ((attributes & kAttrSystem) && !admitsSystem) continue;
      SubdirEntry entry;
      entry.name = DosNameOf(name);
      entry.hostName.assign(name);
      entry.attributes = attributes;
      entry.isLink = isLink;
      subdirs.push_back(std::move(entry));
    }
  }
  // Twins are named before the sort, because a mangled name can change an entry's place.
  if (!subdirs.empty()) GiveTwinsTheirNames(allNames, subdirs);
  std::sort(subdirs.begin(), subdirs.end(), [](const SubdirEntry& a, const SubdirEntry& b) { return a.name < b.name; });
  return true;
}

FileNameReader::~FileNameReader() {
  if (fd_ >= 0) ::close(fd_);
}

// The assignment closes a descriptor it finds in *this, so fd_ has to start out negative.
FileNameReader::FileNameReader(FileNameReader&& other) noexcept { *this = std::move(other); }

FileNameReader& FileNameReader::operator=(FileNameReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    host_ = std::move(other.host_);
    mask_ = other.mask_;
    lowerCase_ = other.lowerCase_;
    allSystem_ = other.allSystem_;
    ended_ = other.ended_;
    keep_ = other.keep_;
    read_ = std::move(other.read_);
    counted_ = other.counted_;
    sorted_ = other.sorted_;
    nameHashes_ = std::move(other.nameHashes_);
    twinsNamed_ = other.twinsNamed_;
  }
  return *this;
}

FileNameReader FileNameReader::Open(std::string_view dosPath, std::uint8_t attributeMask, bool lowerCaseOrder,
                                    std::size_t keep) {
  FileNameReader reader;
  reader.keep_ = std::max<std::size_t>(keep, 1);
  std::string host = HostPath(dosPath);
  if (host.empty()) return reader;
  reader.fd_ = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  reader.allSystem_ = detail::IsPseudoFileSystem(host);
  reader.host_ = std::move(host);
  reader.mask_ = attributeMask;
  reader.lowerCase_ = lowerCaseOrder;
  // A reader that starts out ended makes ReadMore return false at once, and the result is an empty
  // list.
  reader.ended_ = reader.fd_ < 0 || (reader.allSystem_ && !(attributeMask & kAttrSystem));
  return reader;
}

namespace {

bool InOrder(const std::string& keyA, const std::string& dosA, const std::string& keyB, const std::string& dosB) {
  return keyA != keyB ? keyA < keyB : dosA < dosB;
}

// A hash is kept in place of the name to save memory; two different names with the same hash cost
// just a needless second reading in NameTwins.
std::size_t TwinHash(std::string dosName) { return std::hash<std::string>{}(StrUpperSjis(dosName)); }

}  // namespace

void FileNameReader::Consider(std::string_view name, unsigned char type, std::string dosName) {
  // What the type and the name tell without a stat: directories never
  // come, hidden names and special files only by the mask. Links and
  // unknown types are looked at when handed out.
  if (type == DT_DIR) return;
  if (name[0] == '.' && !(mask_ & kAttrHidden)) return;
  const bool special = type != DT_REG && type != DT_LNK && type != DT_UNKNOWN;
  if (special && !(mask_ & kAttrSystem)) return;
  Candidate c;
  c.dosName = std::move(dosName);
  c.key = ShownName(c.dosName);
  if (lowerCase_) StrLowerSjis(c.key);
  else StrUpperSjis(c.key);
  c.hostName.assign(name);
  // Provisional: Admit works the attributes out anew from the inode.
  c.attributes = special ? kAttrSystem : kAttrArchive;
  if (name[0] == '.') c.attributes |= kAttrHidden;
  if (allSystem_) c.attributes |= kAttrSystem;
  read_.push_back(std::move(c));
  // Trim does not lower this, so it counts the candidates taken in and not those still held.
  ++counted_;
}

// Only the first 2 x keep_ in order can ever be shown (some of them may
// turn out to be links to directories): the rest go.
void FileNameReader::Trim() {
  const std::size_t hold = 2 * keep_;
  // Cutting only past twice the hold spreads the cost over many additions: with keep_ at 20, up to
  // 80 candidates stay, and 81 or more are cut to 40.
  if (read_.size() <= 2 * hold) return;
  std::nth_element(read_.begin(), read_.begin() + static_cast<std::ptrdiff_t>(hold), read_.end(),
                   [](const Candidate& a, const Candidate& b) { return InOrder(a.key, a.dosName, b.key, b.dosName); });
  read_.resize(hold);
  sorted_ = 0;
}

bool FileNameReader::ReadMore(std::size_t bytes) {
  if (ended_) return false;
  alignas(dirent64) std::array<char, kReadOn> buffer;
  const ssize_t n = ::getdents64(fd_, buffer.data(), std::min(bytes, buffer.size()));
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  for (ssize_t at = 0; at < n;) {
    const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + at);
    at += e->d_reclen;
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string dosName = DosNameOf(name);
    // Taken for directories and hidden entries too, since either can be a file's twin, and before
    // dosName is moved away below.
    nameHashes_.push_back(TwinHash(dosName));
    Consider(name, e->d_type, std::move(dosName));
  }
  Trim();
  return true;
}

void FileNameReader::NameTwins() {
  // Twins can only be judged once all names have been seen, and one pass is enough.
  if (!ended_ || twinsNamed_) return;
  twinsNamed_ = true;
  std::sort(nameHashes_.begin(), nameHashes_.end());
  const bool maybeTwins = std::adjacent_find(nameHashes_.begin(), nameHashes_.end()) != nameHashes_.end();
  nameHashes_ = {};
  if (!maybeTwins) return;
  // Read again, every name whole, and named by the rule for twins.
  if (::lseek(fd_, 0, SEEK_SET) < 0) return;
  std::vector<std::string> names;
  std::vector<unsigned char> types;
  alignas(dirent64) std::array<char, kReadOn> buffer;
  for (ssize_t n; (n = ::getdents64(fd_, buffer.data(), buffer.size())) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += e->d_reclen;
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      names.emplace_back(name);
      types.push_back(e->d_type);
    }
  }
  std::vector<std::string> dos = AssignDosNames(names);
  // The candidates so far were named and trimmed under plain names, so they are built anew;
  // counted_ starts over or they would be counted twice.
  read_.clear();
  counted_ = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Consider(names[i], types[i], std::move(dos[i]));
    if (read_.size() > 4 * keep_) Trim();
  }
  Trim();
  // The list may have its old length again, and a stale sorted_ would make Sort skip it.
  sorted_ = 0;
}

void FileNameReader::Sort() {
  // Runs first because it may replace read_. After that sorted_ equals the size just when nothing
  // was added, since ReadMore appends, and Trim and NameTwins set it to 0 when they change the
  // list.
  NameTwins();
  if (sorted_ == read_.size() && sorted_ != 0) return;
  std::sort(read_.begin(), read_.end(),
            [](const Candidate& a, const Candidate& b) { return InOrder(a.key, a.dosName, b.key, b.dosName); });
  sorted_ = read_.size();
}

std::vector<FindEntry> FileNameReader::Glance(std::size_t count) {
  // No inode is looked at here, so a link to a directory can still appear, and size and time are
  // not filled in.
  Sort();
  std::vector<FindEntry> out;
  for (std::size_t i = 0; i < read_.size() && out.size() < count; ++i) {
    FindEntry entry;
    entry.name = read_[i].dosName;
    entry.attributes = read_[i].attributes;
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<FindEntry> FileNameReader::First(std::size_t count) {
  Sort();
  std::vector<FindEntry> out;
  // Refused candidates are passed over. With keep_ at 20 and 40 held, 20 can be refused and
  // First(20) still comes out full.
  for (std::size_t i = 0; i < read_.size() && out.size() < count; ++i) {
    FindEntry entry;
    if (Admit(read_[i], entry)) out.push_back(std::move(entry));
  }
  return out;
}

bool FileNameReader::Admit(const Candidate& c, FindEntry& entry) const {
  struct stat st {};
  if (::fstatat(fd_, c.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  entry = FindEntry{};
  if (S_ISLNK(st.st_mode)) {
    entry.isLink = true;
    struct stat target {};
    // A link to a file behaves as the file; a dangling one as an empty file.
    if (::fstatat(fd_, c.hostName.c_str(), &target, 0) == 0) st = target;
  }
  if (S_ISDIR(st.st_mode)) return false;
  std::uint8_t attributes = 0;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
    attributes = kAttrArchive;
    // The mode bits are tested as well because root passes the access check on a file without any
    // write bit.
    if ((st.st_mode & 0222) == 0 || ::faccessat(fd_, c.hostName.c_str(), W_OK, AT_EACCESS) != 0)
      attributes |= kAttrReadOnly;
    entry.size = S_ISREG(st.st_mode) ? st.st_size : 0;
  } else {
    attributes = kAttrSystem;
  }
  if (c.dosName[0] == '.') attributes |= kAttrHidden;
  if (allSystem_) attributes |= kAttrSystem;
  // Hidden and system entries need their bit in the mask; read-only and archive do not exclude.
  // With the hidden bit alone in mask_, excluded is the system bit.
  const auto excluded = static_cast<std::uint8_t>(~mask_ & (kAttrHidden | kAttrSystem));
  if (attributes & excluded) return false;
  entry.name = c.dosName;
  entry.attributes = attributes;
  const DosStamp stamp = DosStampOf(st.st_mtim.tv_sec);
  entry.time = stamp.time;
  entry.date = stamp.date;
  return true;
}

}  // namespace zepra::dos
