/*
 * Keeps the drive table, the current drive and the private work drive in one Layer object, and
 * keeps the host working directory in step with them. Init fills the Layer from a drive map and
 * either the host directory or the parent's variables, then makes the work drive and the DOS
 * environment where the mode calls for them. ChildEnvironment writes the same state into variables
 * that TakeChildState reads back in the child. A set-up must be preceded by ShutdownDosLayer, as
 * InitDosLayer does, because Init overwrites the record of the old work directory.
 */
#include "platform/dos_drives.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_env.h"
#include "platform/dos_internal.h"
#include "platform/dos_path.h"

extern char** environ;

namespace zepra::dos {
namespace {

// Variables through which zepracmd sees the program's drives.
constexpr const char* kChildDrives = "ZEPRA_CHILD_DRIVES";
constexpr const char* kChildWorkDrive = "ZEPRA_CHILD_WORK_DRIVE";
constexpr const char* kChildDrive = "ZEPRA_CHILD_DRIVE";
constexpr const char* kChildCwdPrefix = "ZEPRA_CHILD_CWD_";  // + drive letter

// The one copy of the state. Functions that use it directly after IsDriveMapped can do so because
// that call goes through detail::State, which sets it up on first use.
detail::Layer layer;

// Keeps "unset" (nullopt) apart from "set but empty", which ZEPRA_TMP depends on.
std::optional<std::string> HostEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// A map root as the host knows it: symbolic links resolved where it exists,
// so that paths from getcwd() fall under it.
std::string CanonicalRoot(std::string_view path) {
  std::error_code ec;
  std::filesystem::path p(path);
  auto canonical = std::filesystem::weakly_canonical(p, ec);
  // weakly_canonical accepts a path whose tail does not exist; on any other failure the text is
  // used as written. Trailing slashes then go, so "/mnt/x/" becomes "/mnt/x", while "/" alone
  // stays.
  std::string out = ec ? std::string(path) : canonical.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Reads "C=/;H=/home/x" item by item. Empty items are skipped, and a letter given twice keeps its
// last root. The table is cleared first and filled along the way, so after a false return its
// contents are not to be used.
bool ParseMap(std::string_view text, std::array<detail::Drive, 26>& drives, std::string& error) {
  for (auto& d : drives) d = detail::Drive{};
  bool any = false;
  while (!text.empty()) {
    std::size_t semi = text.find(';');
    std::string_view item = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    if (item.empty()) continue;
    if (item.size() < 3 || item[1] != '=' || detail::DriveIndex(item[0]) < 0 || item[2] != '/') {
      error = "bad entry \"" + std::string(item) + "\" (expected LETTER=/absolute/path)";
      return false;
    }
    auto& d = drives[static_cast<std::size_t>(detail::DriveIndex(item[0]))];
    d.mapped = true;
    d.root = CanonicalRoot(item.substr(2));
    d.cwd.clear();
    any = true;
  }
  if (!any) error = "no drive in the map";
  return any;
}

// Moves the host process to the current drive's current directory. An unmapped current drive
// leaves the host directory alone.
void ChdirToCurrent() {
  const auto& d = layer.drives[static_cast<std::size_t>(layer.currentDrive - 'A')];
  if (!d.mapped) return;
  detail::DosParts parts{layer.currentDrive, detail::SplitComponents(d.cwd)};
  std::string host = detail::ResolveHost(parts).host;
  if (::chdir(host.c_str()) != 0) {
    // The directory went away under us; the drive's root is the next best.
    if (::chdir(d.root.c_str()) != 0) return;
  }
}

// Current drive and directory from the host working directory: the drive
// whose root is its longest prefix.
void TakeHostCwd() {
  std::string cwdDos;
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size())) cwdDos = DosPathOf(cwd.c_str());
  // The shortest full path is "C:\", three characters; anything shorter means the host directory
  // lies outside every drive or could not be read. "H:\WORK\SUB" makes H current with "WORK\SUB"
  // as its directory, the form without leading backslash that Drive::cwd holds.
  if (cwdDos.size() >= 3) {
    layer.currentDrive = cwdDos[0];
    layer.drives[static_cast<std::size_t>(cwdDos[0] - 'A')].cwd = cwdDos.substr(3);
    return;
  }
  // Outside every drive: the first mapped drive at its root.
  for (int i = 0; i < 26; ++i) {
    if (layer.drives[static_cast<std::size_t>(i)].mapped) {
      layer.currentDrive = char('A' + i);
      break;
    }
  }
  ChdirToCurrent();
}

// Picks a free letter, makes a fresh host directory and maps the one to the other. The table is
// changed only after the directory exists, so a failure leaves the drives as they were.
bool MakeWorkDrive() {
  char letter = 0;
  if (!layer.drives['T' - 'A'].mapped) {
    letter = 'T';
  } else {
    for (char c = 'Z'; c >= 'A'; --c) {
      if (!layer.drives[static_cast<std::size_t>(c - 'A')].mapped) {
        letter = c;
        break;
      }
    }
  }
  if (!letter) {
    std::fprintf(stderr, "zepra: no free drive letter for the work drive\n");
    return false;
  }
  std::string base = HostEnv("TMPDIR").value_or("");
  if (base.empty()) base = "/tmp";
  std::string templ = detail::JoinHost(base, "zepra.XXXXXX");
  // mkdtemp writes the final name over the X's, so it needs a writable copy that ends in a null
  // byte.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    std::fprintf(stderr, "zepra: cannot make a work directory under %s: %s\n", base.c_str(), std::strerror(errno));
    return false;
  }
  ::chmod(buf.data(), 0700);
  layer.workHostDir = buf.data();
  // A forked process inherits this record and the exit hook; the pid tells it that the directory
  // is not its own to remove.
  layer.workOwnerPid = ::getpid();
  auto& d = layer.drives[static_cast<std::size_t>(letter - 'A')];
  d.mapped = true;
  // The root has its links resolved while workHostDir keeps the name as created;
  // OnPrivateWorkDrive compares realpath results with the root.
  d.root = CanonicalRoot(layer.workHostDir);
  d.cwd.clear();
  layer.workDrive = letter;
  return true;
}

void RemoveHostTree(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Directories left without write or search permission would stop the
  // removal; links are not followed.
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator goes down into a directory only on the next increment, so its mode is repaired
    // just in time.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path.c_str(), 0700);
  fs::remove_all(path, ec);
}

// Takes over the drives of the parent process, or falls back to the host directory when no usable
// map was passed. The work drive's letter is adopted but workHostDir stays empty, so the child's
// ShutdownDosLayer leaves the parent's directory in place.
void TakeChildState() {
  std::string error;
  if (auto map = HostEnv(kChildDrives); map && ParseMap(*map, layer.drives, error)) {
    if (auto w = HostEnv(kChildWorkDrive); w && !w->empty() && detail::DriveIndex((*w)[0]) >= 0)
      layer.workDrive = char('A' + detail::DriveIndex((*w)[0]));
    for (int i = 0; i < 26; ++i) {
      auto& d = layer.drives[static_cast<std::size_t>(i)];
      if (!d.mapped) continue;
      std::string name = std::string(kChildCwdPrefix) + char('A' + i);
      if (auto cwd = HostEnv(name.c_str())) d.cwd = *cwd;
    }
    // The current drive must be one of the mapped ones, hence the check after the whole table is
    // read.
    if (auto c = HostEnv(kChildDrive); c && !c->empty() && IsDriveMapped((*c)[0]))
      layer.currentDrive = char('A' + detail::DriveIndex((*c)[0]));
    ChdirToCurrent();
    return;
  }
  TakeHostCwd();
}

void BuildEnvironment() {
  // TMP: a DOS value; ZEPRA_TMP empty means unset.
  if (auto t = HostEnv("ZEPRA_TMP")) {
    SetDosEnv("TMP", t->empty() ? std::nullopt : std::optional<std::string>(DosNameOf(*t)));
  } else if (layer.workDrive) {
    SetDosEnv("TMP", std::string(1, layer.workDrive) + ":\\");
  } else {
    SetDosEnv("TMP", std::nullopt);
  }
  std::string path;
  if (auto hostPath = HostEnv("PATH")) {
    std::string_view rest = *hostPath;
    // Splits the host PATH at colons. Empty entries, and those for which DosPathOf gives no DOS
    // path, are left out, and the rest are joined by ';'.
    while (true) {
      std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) {
        std::string dos = DosPathOf(entry);
        if (!dos.empty()) {
          if (!path.empty()) path += ';';
          path += dos;
        }
      }
      // The last entry must leave the loop here: npos + 1 wraps to 0, so remove_prefix would take
      // nothing and the loop would never end.
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  SetDosEnv("PATH", path);
  if (auto c = HostEnv("COMSPEC"); c && !c->empty())
    SetDosEnv("COMSPEC", *c);
  else
    SetDosEnv("COMSPEC", ExecutableDirectory() + "/zepracmd");
}

bool Init(DosLayerMode mode) {
  layer = detail::Layer{};
  // Set before anything else, because TakeChildState reaches detail::State through IsDriveMapped,
  // and State would otherwise call Init again.
  layer.initialised = true;
  layer.mode = mode;
  if (mode == DosLayerMode::Child) {
    TakeChildState();
  } else {
    std::string error;
    auto map = HostEnv("ZEPRA_DRIVES");
    std::string text = map && !map->empty() ? *map : std::string("C=/");
    if (!ParseMap(text, layer.drives, error)) {
      std::fprintf(stderr, "zepra: ZEPRA_DRIVES: %s\n", error.c_str());
      // After a bad map the layer still gets C=/ and a current directory, but no work drive and no
      // DOS environment, and the caller is told by false.
      ParseMap("C=/", layer.drives, error);
      TakeHostCwd();
      return false;
    }
    TakeHostCwd();
    // The work drive comes before BuildEnvironment, which derives TMP from its letter.
    if (mode == DosLayerMode::Program && !MakeWorkDrive()) return false;
  }
  // PATH is turned into DOS paths entry by entry: work only a runner needs.
  if (mode != DosLayerMode::Listing) BuildEnvironment();
  return true;
}

}  // namespace

namespace detail {
// Use without InitDosLayer sets the layer up as Tool, a mode that makes no work directory and so
// leaves nothing to remove.
Layer& State() {
  if (!layer.initialised) Init(DosLayerMode::Tool);
  return layer;
}
}  // namespace detail

bool InitDosLayer(DosLayerMode mode) {
  // Set-up may run more than once, but the exit hook is registered a single time.
  static bool exitHook = false;
  if (!exitHook) {
    // Every way out through exit() removes the private work directory.
    std::atexit(ShutdownDosLayer);
    exitHook = true;
  }
  ShutdownDosLayer();  // a work drive of an earlier set-up goes first
  return Init(mode);
}

void ShutdownDosLayer() {
  if (layer.workHostDir.empty()) return;
  // The record is emptied before any work is done, so a second call, such as the exit hook after
  // an explicit shutdown, returns at once.
  std::string dir = std::move(layer.workHostDir);
  layer.workHostDir.clear();
  // A forked copy of the program leaves it to the program.
  if (layer.workOwnerPid != ::getpid()) return;
  // Leave the directory before it goes when the host is in it.
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size())) {
    // Built from c_str() so that the view ends at the path's null byte and not at the buffer's
    // 4096 characters.
    std::string_view here = cwd.c_str();
    // The character after the prefix must be a slash or the end, or "/tmp/zepra.abcd" would pass
    // for a place inside "/tmp/zepra.abc".
    if (here.substr(0, dir.size()) == dir && (here.size() == dir.size() || here[dir.size()] == '/'))
      [[maybe_unused]] int r = ::chdir("/");
  }
  RemoveHostTree(dir);
}

std::vector<std::string> ChildEnvironment() {
  auto& l = detail::State();
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    // Values inherited from a parent of this process are dropped, so that the ones added below are
    // the only ones; 12 is the length of the prefix.
    if (std::strncmp(*e, "ZEPRA_CHILD_", 12) == 0) continue;
    env.emplace_back(*e);
  }
  env.push_back(std::string(kChildDrives) + "=" + DriveMapText());
  if (l.workDrive) env.push_back(std::string(kChildWorkDrive) + "=" + l.workDrive);
  env.push_back(std::string(kChildDrive) + "=" + l.currentDrive);
  for (int i = 0; i < 26; ++i) {
    const auto& d = l.drives[static_cast<std::size_t>(i)];
    // A drive at its root is passed with an empty value, which TakeChildState stores as it is.
    if (d.mapped) env.push_back(std::string(kChildCwdPrefix) + char('A' + i) + "=" + d.cwd);
  }
  return env;
}

bool IsDriveMapped(char drive) {
  int i = detail::DriveIndex(drive);
  return i >= 0 && detail::State().drives[static_cast<std::size_t>(i)].mapped;
}

std::optional<std::string> DriveRoot(char drive) {
  if (!IsDriveMapped(drive)) return std::nullopt;
  return layer.drives[static_cast<std::size_t>(detail::DriveIndex(drive))].root;
}

char WorkDriveLetter() { return detail::State().workDrive; }

bool OnPrivateWorkDrive(std::string_view dosPath) {
  const auto& l = detail::State();
  if (!l.workDrive) return false;
  const auto parts = detail::SplitDosPath(dosPath);
  if (!parts) return false;
  // The letter settles it without touching the disk; paths on other drives have to be compared as
  // host paths.
  if (parts->drive == l.workDrive) return true;
  const std::string& root = l.drives[static_cast<std::size_t>(l.workDrive - 'A')].root;
  std::string host = detail::ResolveHost(*parts).host;
  // The part that exists, with its links resolved, and the rest as it stands.
  std::string rest;
  // realpath fails on a path that does not exist yet, so components move from the end of host to
  // rest until it succeeds. If /tmp/link points to the work directory and /tmp/link/new/a.txt is
  // missing along with new, rest grows to "/new/a.txt" and is appended to the resolved directory.
  for (;;) {
    if (char* real = ::realpath(host.c_str(), nullptr)) {
      host = std::string(real) + rest;
      std::free(real);
      break;
    }
    const std::size_t slash = host.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    rest = host.substr(slash) + rest;
    host.resize(slash);
  }
  return host == root || (host.size() > root.size() && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/');
}

bool SetDriveMap(std::string_view map) {
  auto& l = detail::State();
  // The map is parsed into a table of its own, so a bad one leaves the running drives untouched.
  std::array<detail::Drive, 26> drives;
  std::string error;
  if (!ParseMap(map, drives, error)) return false;
  // A map that does not name the work drive's letter gets the old entry carried over; otherwise
  // TMP would point to an unmapped drive.
  if (l.workDrive && !drives[static_cast<std::size_t>(l.workDrive - 'A')].mapped)
    drives[static_cast<std::size_t>(l.workDrive - 'A')] = l.drives[static_cast<std::size_t>(l.workDrive - 'A')];
  l.drives = drives;
  // The carried-over work drive may still have a directory set. Clearing must come before
  // TakeHostCwd, which fills in the current drive's.
  for (auto& d : l.drives) d.cwd.clear();
  TakeHostCwd();
  BuildEnvironment();
  return true;
}

// Writes the form ParseMap reads, with roots already resolved, so a child gets the same table
// back.
std::string DriveMapText() {
  auto& l = detail::State();
  std::string out;
  for (int i = 0; i < 26; ++i) {
    const auto& d = l.drives[static_cast<std::size_t>(i)];
    if (!d.mapped) continue;
    if (!out.empty()) out += ';';
    out += char('A' + i);
    out += '=';
    out += d.root;
  }
  return out;
}

char GetCurrentDrive() { return detail::State().currentDrive; }

bool SelectDrive(char drive) {
  if (!IsDriveMapped(drive)) return false;
  layer.currentDrive = char('A' + detail::DriveIndex(drive));
  ChdirToCurrent();
  return true;
}

std::optional<std::string> GetCurrentDirectory(char drive) {
  if (!IsDriveMapped(drive)) return std::nullopt;
  return layer.drives[static_cast<std::size_t>(detail::DriveIndex(drive))].cwd;
}

int SetCurrentDirectory(std::string_view dosPath) {
  auto parts = detail::SplitDosPath(dosPath);
  if (!parts) return kErrInvalidDrive;
  auto found = detail::ResolveHost(*parts);
  struct stat st {};
  if (!found.exists || ::stat(found.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrPathNotFound;
  std::string cwd;
  // The directory is recorded from the names found on the host, not from the spelling the caller
  // typed.
  for (const auto& n : found.realNames) {
    if (!cwd.empty()) cwd += '\\';
    cwd += n;
  }
  layer.drives[static_cast<std::size_t>(parts->drive - 'A')].cwd = std::move(cwd);
  // Changing another drive's directory is only recorded; the host moves when that drive is
  // selected.
  if (parts->drive == layer.currentDrive && ::chdir(found.host.c_str()) != 0) return kErrPathNotFound;
  return kErrNone;
}

void RemoveDeadWorkDrives(std::string_view markerDosPath) {
  namespace fs = std::filesystem;
  if (layer.workHostDir.empty() || layer.workOwnerPid != ::getpid()) return;
  const std::string own = layer.workHostDir;
  const std::string marker = HostPath(markerDosPath);
  // The marker must lie inside this run's own directory, since its position there is what gets
  // looked up in the others.
  if (marker.size() <= own.size() + 1 || marker.compare(0, own.size() + 1, own + "/") != 0) return;
  // Keeps the leading slash: "/tmp/zepra.Ab12Cd/RUN.LCK" leaves "/RUN.LCK", ready to append to
  // each neighbour's path.
  const std::string relative = marker.substr(own.size());
  const fs::path parent = fs::path(own).parent_path();
  const std::string prefix = fs::path(own).filename().string().substr(0, std::string_view("zepra.").size());
  std::error_code ec;
  for (auto it = fs::directory_iterator(parent, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    if (path == own || it->path().filename().string().rfind(prefix, 0) != 0) continue;
    struct stat st {};
    // Only real directories owned by this user are considered; lstat keeps a link with a matching
    // name out.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    // A run still going holds its marker locked; a run just starting locks
    // it before it takes the marker's name.
    const int fd = ::open((path + relative).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Without a marker that can be opened there is no telling whether the run is alive, so the
    // directory stays.
    if (fd < 0) continue;
    // LOCK_NB makes the attempt fail at once while a living run holds the lock. When it succeeds,
    // the lock is kept until the tree is gone and then released by close.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveHostTree(path);
    ::close(fd);
  }
}

}  // namespace zepra::dos
