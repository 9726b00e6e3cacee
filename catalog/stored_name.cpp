#include "catalog/archive_input.h"
#include "catalog/readers.h"

namespace zepra {

namespace {

// The stored directory (when the row has one) and the full name, read
// through one opening of the archive.
template <typename DirectoryAt, typename LeafAt>
std::string MemberPath(int index, std::string_view archivePath, const MemberTable& table, DirectoryAt directoryAt,
                       LeafAt leafAt) {
  if (index < 0 || index >= kMaxMembers) return {};
  const MemberEntry& e = table.entries[static_cast<std::size_t>(index)];
  if (e.headerStart < 0) return e.name;
  catalog_detail::ArchiveInput in(archivePath, catalog_detail::kSmallBuffer);
  std::string path = e.headerOffset >= 0 ? directoryAt(in, e.headerOffset) : std::string();
  std::string leaf = leafAt(in, e.headerStart);
  // A header that can no longer be read: the list's name is all there is.
  return path + (leaf.empty() ? std::string(e.name) : leaf);
}

}  // namespace

std::string LzhMemberPath(int index, std::string_view archivePath, const MemberTable& table) {
  return MemberPath(index, archivePath, table, catalog_detail::LzhDirectoryAt, catalog_detail::LzhLeafNameAt);
}

std::string ZipMemberPath(int index, std::string_view archivePath, const MemberTable& table) {
  return MemberPath(index, archivePath, table, catalog_detail::ZipDirectoryAt, catalog_detail::ZipLeafNameAt);
}

}  // namespace zepra
