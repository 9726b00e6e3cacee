// The directory tree of one drive, its scan, and its cache file DORVEK.DIR
// (shared with the sibling file manager): one line a directory, in tree
// order, "DD X:\DIR\SUB" with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zepra {

// A Linux root holds tens of thousands of directories; the cache format
// and the window do not depend on the number.
constexpr int kTreeRecords = 65535;

struct DirRecord {
  DirRecord() = default;
  DirRecord(std::string n, int d) : name(std::move(n)), depth(static_cast<std::int16_t>(d)) {}

  // The directory's own name as the find functions give it; record 0 holds
  // the drive root ("C:\"). Host names may be longer than DOS's 12
  // characters: they are kept whole so that every record names its real
  // directory.
  std::string name;
  std::int16_t depth = 0;  // 0 the root, 1 directly below it, ...
  // The name as the screen shows it (dos::ShownName) when that differs
  // from name: paths are built from name alone.
  std::string shown;
  const std::string& Shown() const { return shown.empty() ? name : shown; }
};

// A record for a directory found under its DOS name.
DirRecord RecordOf(std::string name, int depth);

// The records in pre-order, siblings in the order of their names as shown;
// at most kTreeRecords. cut: there were more directories than records.
struct DirTree {
  std::vector<DirRecord> records;
  bool cut = false;
  int TreeLast() const { return static_cast<int>(records.size()) - 1; }
};

// siblingHome + "DORVEK_X.DIR" when treeCacheInHome is "2", else
// X:\DORVEK.DIR, for the current drive X.
std::string TreeCachePath();

// The record's full path: the root, then the names of its ancestors and its
// own, joined by "\".
std::string BuildTreePath(const DirTree& tree, int k);

// BuildTreePath of every record, in one pass.
std::vector<std::string> BuildAllTreePaths(const DirTree& tree);

// Whether the cache file is there as a file (a directory, device or pipe of
// that name is no cache).
bool TreeCacheExists(std::string_view cachePath);

// Fills the tree from the cache file. Only the depths and the last names
// are taken, so a cache written under another drive letter reads the same
// (record 0 stays the current root). False (the tree then holds the root
// alone) when the file cannot be read or is no tree: a line that is not
// "DD path", a depth that jumps, or a path that does not continue the
// records before it. The caller scans again.
bool LoadTreeCache(std::string_view cachePath, DirTree& tree);

// Writes every record, case by nameCase, to a temporary file beside the
// cache and renames it over the cache only when all of it was written, so
// a good cache is never damaged. False when nothing was replaced.
bool WriteTreeCache(std::string_view cachePath, const DirTree& tree);

// What the scan shows while it runs: progress gets the record count after
// each directory found; stop is asked once per directory entry read and
// ends the scan when it returns true. limit: the records the tree takes
// (measurements walk whole trees with a larger one).
struct ScanHooks {
  void (*progress)(int treeLast) = nullptr;
  bool (*stop)() = nullptr;
  int limit = kTreeRecords;
};

// Rebuilds the tree below record 0 (the root) from the disk with the
// attribute mask of searchAttributes, never through a directory link.
// Returns TreeLast and sets interrupted when stop ended it; the records
// found so far stay.
int ScanTree(DirTree& tree, const ScanHooks& hooks, bool& interrupted);

// The window's scan: progress in the window, Esc polled once per entry,
// message 4 when Esc ended it.
int ScanDrive(DirTree& tree);

}  // namespace zepra
