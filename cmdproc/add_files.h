// The files a move or add command names: typed DOS paths (wildcards and,
// with recursion, directories) turned into host files and the names they
// are stored under.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zepra::cmd {

struct AddFile {
  std::string hostPath;
  std::string storedDos;  // "DIR\\NAME", or the name alone without directories
  std::int64_t mtime = 0;
};

// False with a message (through Complain) for a name that matches no file
// or would be stored outside the archive's tree ("..").
bool CollectFiles(std::string_view tool, const std::vector<std::string>& words, bool keepDirs, bool recurse,
                  std::vector<AddFile>& out);


}  // namespace zepra::cmd
