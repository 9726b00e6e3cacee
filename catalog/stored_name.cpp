#include "catalog/readers.h"

namespace zepra {

// For now the list's name after the stored directory.
std::string LzhMemberPath(int index, std::string_view archivePath, const MemberTable& table) {
  if (index < 0 || index >= kMaxMembers) return {};
  return LzhMemberDirectory(index, archivePath, table) + table.entries[static_cast<std::size_t>(index)].name;
}

std::string ZipMemberPath(int index, std::string_view archivePath, const MemberTable& table) {
  if (index < 0 || index >= kMaxMembers) return {};
  return ZipMemberDirectory(index, archivePath, table) + table.entries[static_cast<std::size_t>(index)].name;
}

}  // namespace zepra
