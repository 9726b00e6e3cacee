// The directory tree of one drive, its scan, and its cache file DORVEK.DIR
// (shared with the sibling file manager): one line a directory, in tree
// order, "DD X:\DIR\SUB" with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zepra {

constexpr int kTreeRecords = 2048;

struct DirRecord {
  // The directory's own name as the find functions give it; record 0 holds
  // the drive root ("C:\"). Host names may be longer than DOS's 12
  // characters: they are kept whole so that every record names its real
  // directory.
  std::string name;
  std::int16_t depth = 0;  // 0 the root, 1 directly below it, ...
};

// The records in pre-order, siblings in find order; at most kTreeRecords.
struct DirTree {
  std::vector<DirRecord> records;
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

// Fills the tree from the cache file. False (the tree then holds the root
// alone) when the file cannot be read or is no tree of this drive: a line
// that is not "DD path", a depth that jumps, a path that does not continue
// the records before it, or another drive's root. The caller scans again.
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
