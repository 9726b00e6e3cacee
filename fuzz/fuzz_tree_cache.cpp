// LoadTreeCache on any DORVEK.DIR of drive F:. A tree it accepts must be a
// tree (root first, each depth at most one below the record before), every
// record's path must build, and the cache written from it must read back
// as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_drive.h"
#include "picker/dir_tree.h"
#include "text/sjis.h"

namespace {

[[noreturn]] void Fail(const char* what, std::size_t record) {
  std::fprintf(stderr, "%s (record %zu)\n", what, record);
  std::abort();
}

void CheckShape(const zepra::DirTree& tree) {
  const auto& r = tree.records;
  if (r.empty() || r.size() > static_cast<std::size_t>(zepra::kTreeRecords)) Fail("record count", r.size());
  if (r[0].depth != 0 || r[0].name != "F:\\") Fail("the root is not record 0", 0);
  for (std::size_t i = 1; i < r.size(); ++i)
    if (r[i].depth < 1 || r[i].depth > r[i - 1].depth + 1) Fail("depth out of the tree", i);
}

zepra::DirTree RootOnly() {
  zepra::DirTree tree;
  tree.records.push_back({"F:\\", 0});
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string cache = zepra::fuzz::Drive().Write("DORVEK.DIR", data, size);
  zepra::DirTree tree = RootOnly();
  if (!zepra::LoadTreeCache(cache, tree)) {
    if (tree.records.size() != 1) Fail("a refused cache left records", tree.records.size());
    return 0;
  }
  CheckShape(tree);
  const auto paths = zepra::BuildAllTreePaths(tree);
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (paths[i] != zepra::BuildTreePath(tree, static_cast<int>(i))) Fail("the two path builders differ", i);

  if (!zepra::WriteTreeCache(cache, tree)) Fail("the cache could not be written", 0);
  zepra::DirTree again = RootOnly();
  if (!zepra::LoadTreeCache(cache, again)) Fail("the cache written does not read back", 0);
  if (again.records.size() != tree.records.size()) Fail("read back with another record count", again.records.size());
  for (std::size_t i = 0; i < tree.records.size(); ++i) {
    if (again.records[i].depth != tree.records[i].depth ||
        !zepra::EqualNoCaseSjis(again.records[i].name, tree.records[i].name))
      Fail("read back as another record", i);
  }
  return 0;
}
