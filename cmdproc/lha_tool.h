// The LHA stand-in (also run as LFD and LHE): e/x extract, l list, d delete,
// m/a/u move or add, s self-extracting archive.
#pragma once

#include <string>
#include <vector>

namespace zepra::cmd {

// args: the words after the program name. Returns the exit code.
int RunLha(const std::string& tool, const std::vector<std::string>& args);

// zepracmd --self-extract: unpacks a self-extracting archive made by "s"
// into the host directory dir, with stored directories.
int SelfExtract(const std::string& hostArchive, const std::string& hostDir);

}  // namespace zepra::cmd
