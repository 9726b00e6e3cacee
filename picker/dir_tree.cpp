#include "picker/dir_tree.h"

#include <algorithm>
#include <cstdio>

#include "listui/messages.h"
#include "platform/dos_dir.h"
#include "platform/dos_drives.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_find.h"
#include "platform/dos_tree_walk.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "state/color_scheme.h"
#include "state/program_state.h"
#include "text/sjis.h"

namespace zepra {
namespace {

constexpr std::string_view kCacheName = "DORVEK.DIR";
// Two digits in the cache hold the depth: the scan goes no deeper.
constexpr int kMaxDepth = 99;

bool IsRoot(std::string_view path) { return path.size() == 3 && path[1] == ':' && path[2] == '\\'; }

// Whether a name can stand in a DOS path and on one cache line: a line
// break or Ctrl+Z (the end of a text file) cannot, nor a NUL. Other control
// bytes, a tab above all, can; the tree shows them as a placeholder.
bool NameableInTree(std::string_view name) {
  if (name.find_first_of(std::string_view("\0\r\n\x1A", 4)) != std::string_view::npos) return false;
  return LastSjisChar(name, '\\') == std::string_view::npos && LastSjisChar(name, '/') == std::string_view::npos;
}

std::string& CaseByOption(std::string& text) {
  return startupOptions.nameCase == "2" ? StrLowerSjis(text) : StrUpperSjis(text);
}

struct Sibling {
  std::string key;  // the name as shown, in the tree's case
  std::size_t index = 0;
  DirRecord record;
};

struct ScanState {
  DirTree& tree;
  const ScanHooks& hooks;
  std::uint8_t mask;
  bool interrupted = false;
  // One list a depth, reused by every directory of that depth.
  std::vector<std::vector<dos::SubdirEntry>> levels = std::vector<std::vector<dos::SubdirEntry>>(kMaxDepth);
  std::vector<std::vector<Sibling>> orders = std::vector<std::vector<Sibling>>(kMaxDepth);
};

void ScanDirectory(ScanState& s, dos::DirectoryHandle& dir, int depth) {
  auto& subdirs = s.levels[static_cast<std::size_t>(depth - 1)];
  const bool complete = dir.ReadSubdirectories(s.mask, subdirs, [&] {
    if (s.hooks.stop && s.hooks.stop()) s.interrupted = true;
    return !s.interrupted;
  });
  if (!complete) return;
  // Siblings in the order of the names as the tree shows them.
  auto& order = s.orders[static_cast<std::size_t>(depth - 1)];
  order.clear();
  for (std::size_t i = 0; i < subdirs.size(); ++i) {
    if (!NameableInTree(subdirs[i].name)) continue;
    DirRecord record = RecordOf(subdirs[i].name, depth);
    std::string key = record.Shown();
    CaseByOption(key);
    order.push_back({std::move(key), i, std::move(record)});
  }
  std::sort(order.begin(), order.end(), [](const Sibling& a, const Sibling& b) {
    return a.key != b.key ? a.key < b.key : a.record.name < b.record.name;
  });
  for (std::size_t o = 0; o < order.size() && !s.interrupted; ++o) {
    if (s.tree.TreeLast() >= s.hooks.limit - 1) {
      s.tree.cut = true;
      return;
    }
    const dos::SubdirEntry& entry = subdirs[order[o].index];
    s.tree.records.push_back(std::move(order[o].record));
    if (s.hooks.progress) s.hooks.progress(s.tree.TreeLast());
    if (depth >= kMaxDepth) continue;
    dos::DirectoryHandle child = dir.OpenSubdirectory(entry);
    if (child.IsOpen()) ScanDirectory(s, child, depth + 1);
  }
}

}  // namespace

std::vector<std::string> BuildAllTreePaths(const DirTree& tree) {
  std::vector<std::string> paths;
  paths.reserve(tree.records.size());
  std::vector<std::size_t> byDepth;  // index in paths of the last record of each depth
  for (const DirRecord& r : tree.records) {
    const auto d = static_cast<std::size_t>(r.depth < 0 ? 0 : r.depth);
    if (d == 0 || byDepth.size() < d) {
      paths.push_back(tree.records[0].name + (d == 0 ? std::string() : r.name));
    } else {
      const std::string& parent = paths[byDepth[d - 1]];
      paths.push_back(IsRoot(parent) ? parent + r.name : parent + "\\" + r.name);
    }
    byDepth.resize(d + 1);
    byDepth[d] = paths.size() - 1;
  }
  return paths;
}

namespace {

// The cache as a text-mode stream reads it: CR LF is one line break, Ctrl+Z
// ends the text.
std::vector<std::string> CacheLines(std::string_view raw) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\x1A') break;
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      open = false;
      continue;
    }
    line += c;
    open = true;
  }
  if (open) lines.push_back(std::move(line));  // a last line without a line break
  return lines;
}

}  // namespace

DirRecord RecordOf(std::string name, int depth) {
  DirRecord r;
  r.shown = dos::ShownName(name);
  if (r.shown == name) r.shown.clear();
  r.name = std::move(name);
  r.depth = static_cast<std::int16_t>(depth);
  return r;
}

std::string TreeCachePath() {
  const char drive = dos::GetCurrentDrive();
  if (startupOptions.treeCacheInHome == "2") return siblingHome + "DORVEK_" + drive + ".DIR";
  return std::string(1, drive) + ":\\" + std::string(kCacheName);
}

std::string BuildTreePath(const DirTree& tree, int k) {
  if (k < 0 || k > tree.TreeLast()) return {};
  const auto& r = tree.records;
  std::string path = r[0].name;
  const int depth = r[static_cast<std::size_t>(k)].depth;
  if (depth <= 0) return path;
  // The ancestors, nearest first: the nearest record before of each lower depth.
  std::vector<int> chain{k};
  for (int i = k - 1, want = depth - 1; i >= 0 && want >= 1; --i) {
    if (r[static_cast<std::size_t>(i)].depth == want) {
      chain.push_back(i);
      --want;
    }
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += '\\';
    path += r[static_cast<std::size_t>(*it)].name;
  }
  return path;
}

bool TreeCacheExists(std::string_view cachePath) {
  dos::FindData found;
  if (dos::FindFirst(cachePath, 0x3F, found) != dos::kErrNone) return false;
  return (found.entry.attributes & (dos::kAttrDirectory | dos::kAttrSystem | dos::kAttrVolume)) == 0;
}

bool LoadTreeCache(std::string_view cachePath, DirTree& tree) {
  const std::string root = tree.records.empty() ? std::string() : tree.records[0].name;
  tree.records.resize(1);
  tree.records[0].depth = 0;
  tree.cut = false;
  if (!TreeCacheExists(cachePath)) return false;
  dos::File file = dos::File::Open(cachePath);
  if (!file.IsOpen()) return false;
  std::string raw;
  char buffer[16384];
  for (std::int64_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) {
    raw.append(buffer, static_cast<std::size_t>(n));
    if (raw.size() > (std::size_t{1} << 26)) return false;  // no cache of 65,535 lines is this large
  }
  file.Close();

  const std::vector<std::string> lines = CacheLines(raw);
  if (lines.empty()) return false;
  DirTree read;
  read.records.reserve(std::min<std::size_t>(lines.size(), kTreeRecords));
  std::vector<std::string> pathOfDepth;  // the path of the last record of each depth, as the file has it
  for (const std::string& line : lines) {
    if (read.records.size() >= static_cast<std::size_t>(kTreeRecords)) {
      read.cut = true;  // the rest is ignored
      break;
    }
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (line.size() < 4 || !digit(line[0]) || !digit(line[1]) || line[2] != ' ') return false;
    const int depth = (line[0] - '0') * 10 + (line[1] - '0');
    const std::string_view path = std::string_view(line).substr(3);
    if (read.records.empty()) {
      // A root; its letter is the current drive's whatever the file says.
      if (depth != 0 || !IsRoot(path)) return false;
      read.records.push_back({root, 0});
      pathOfDepth.assign(1, std::string(path));
      continue;
    }
    if (depth < 1 || depth > static_cast<int>(pathOfDepth.size())) return false;
    const std::size_t cut = LastSjisChar(path, '\\');
    if (cut == std::string_view::npos || cut + 1 >= path.size()) return false;
    const std::string_view name = path.substr(cut + 1);
    if (!NameableInTree(name)) return false;
    const std::string& parent = pathOfDepth[static_cast<std::size_t>(depth - 1)];
    const std::string expected = IsRoot(parent) ? parent + std::string(name) : parent + "\\" + std::string(name);
    if (!EqualNoCaseSjis(expected, path)) return false;  // not a tree of records before it
    read.records.push_back(RecordOf(std::string(name), depth));
    pathOfDepth.resize(static_cast<std::size_t>(depth));
    pathOfDepth.push_back(expected);
  }
  tree = std::move(read);
  return true;
}

bool WriteTreeCache(std::string_view cachePath, const DirTree& tree) {
  if (tree.records.empty() || cachePath.empty()) return false;
  std::string text;
  std::vector<std::string> paths = BuildAllTreePaths(tree);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    char depth[8];
    std::snprintf(depth, sizeof depth, "%02d ", static_cast<int>(tree.records[i].depth) % 100);
    text += depth;
    text += CaseByOption(paths[i]);
    text += "\r\n";
  }
  std::string temporary(cachePath);
  temporary.back() = '$';
  dos::DeleteFile(temporary);  // a leftover of an earlier write, or a link: only the name goes
  dos::File file = dos::File::CreateNew(temporary);
  if (!file.IsOpen()) return false;
  const bool written = file.Write(text.data(), text.size()) == static_cast<std::int64_t>(text.size()) && file.Sync();
  file.Close();
  if (!written || dos::ReplaceFile(temporary, cachePath) != dos::kErrNone) {
    dos::DeleteFile(temporary);
    return false;
  }
  return true;
}

int ScanTree(DirTree& tree, const ScanHooks& hooks, bool& interrupted) {
  tree.records.resize(1);
  tree.records[0].depth = 0;
  tree.cut = false;
  ScanState s{tree, hooks, static_cast<std::uint8_t>(startupOptions.searchAttributes | dos::kAttrDirectory)};
  dos::DirectoryHandle root = dos::DirectoryHandle::Open(tree.records[0].name);
  if (root.IsOpen()) ScanDirectory(s, root, 1);
  interrupted = s.interrupted;
  return tree.TreeLast();
}

namespace {

void ShowScanProgress(int treeLast) {
  const int row = textScreen.LastRow / 2 + 2;
  if (row >= textScreen.LastRow - 1) return;  // a screen too short for the tree window
  char number[12];
  const int n = std::snprintf(number, sizeof number, "%d", treeLast);
  PutText(textScreen.ColumnOffset + 25, row, std::string_view(number, static_cast<std::size_t>(n)),
          static_cast<std::uint8_t>(colorScheme.normalText | colorScheme.windowBackground));
}

bool EscPressed() { return PollKeyNoWait().scan == scan::Esc; }

}  // namespace

int ScanDrive(DirTree& tree) {
  bool interrupted = false;
  const int last = ScanTree(tree, ScanHooks{ShowScanProgress, EscPressed}, interrupted);
  if (interrupted) ShowErrorBox(kMessageTreeScanStopped);
  return last;
}

}  // namespace zepra
