// The three archive directory readers. Each follows the common reading frame,
// fills memberTable from row 0 and returns -1 (file not opened), 0 (no
// members, or not of the format after its error box) or the number of rows.
// Paths are DOS paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/member_table.h"

namespace zepra {

inline constexpr std::int16_t kReadNotOpened = -1;

std::int16_t ReadLzhDirectory(std::string_view archivePath, MemberTable& table = memberTable);
std::int16_t ReadZipDirectory(std::string_view archivePath, MemberTable& table = memberTable);
std::int16_t ReadArcDirectory(std::string_view archivePath, MemberTable& table = memberTable);

// The stored directory of row index, ending in '\\'; empty when the row has
// none or its header cannot be read.
std::string LzhMemberDirectory(int index, std::string_view archivePath,
                               const MemberTable& table = memberTable);
std::string ZipMemberDirectory(int index, std::string_view archivePath,
                               const MemberTable& table = memberTable);

// The member as the command lines name it: the stored directory as the
// Member*Directory operations give it, then the full stored name (the list's
// name is cut at 12 bytes and upper-cased); ZIP names stored as UTF-8 in
// CP932, as the list shows them. ARC members are their name alone.
std::string LzhMemberPath(int index, std::string_view archivePath, const MemberTable& table = memberTable);
std::string ZipMemberPath(int index, std::string_view archivePath, const MemberTable& table = memberTable);

}  // namespace zepra
