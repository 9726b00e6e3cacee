// Lines that do not name an archiver: the editor, a pager or any other host
// program, and Run of an extracted member.
#pragma once

#include <string>
#include <vector>

namespace zepra::cmd {

// "VZ files...": $VISUAL, else $EDITOR, else vi, on the host paths.
int RunEditor(const std::vector<std::string>& words);
// A member file in the current directory is run (host executables and
// scripts directly, DOS programs under DOSBox); anything else is a program
// on the host PATH. Arguments that are DOS paths become host paths.
int RunProgram(const std::vector<std::string>& words);

}  // namespace zepra::cmd
