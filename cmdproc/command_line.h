// The command processor's reading of a line: blanks outside double quotes
// separate words, a word in double quotes keeps its blanks ("My Files\a.lzh"),
// '"' itself is never part of a word, and a final ">nul" (glued to the last
// word or standing alone, never inside quotes) sends standard output to the
// null device.
#pragma once

#include "text/sjis.h"

#include <string>
#include <string_view>
#include <vector>

namespace zepra::cmd {

struct CommandLine {
  std::vector<std::string> words;  // code page 932 bytes, never empty words
  bool toNul = false;
};

CommandLine SplitCommandLine(std::string_view line);

// ASCII letters compared without regard to case; a trail byte of a
// double-byte character is compared exactly.
inline bool EqualNoCase(std::string_view a, std::string_view b) { return EqualNoCaseSjis(a, b); }
using zepra::UpperAscii;

// The program name of a word without directory and without .EXE/.COM/.BAT,
// upper-cased: "c:\\tools\\pkzip.exe" -> "PKZIP".
std::string ProgramName(std::string_view word);

}  // namespace zepra::cmd
