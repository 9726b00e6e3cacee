// zepracmd: the command processor that COMSPEC names.
#pragma once

#include <string_view>

namespace zepra::cmd {

// Runs one line as "COMSPEC /C line" would; returns the exit code.
int RunLine(std::string_view line);

// The whole program: "/C line", or "--self-extract FILE" for the
// self-extractors made by LHA s.
int ZepracmdMain(int argc, char** argv);

}  // namespace zepra::cmd
