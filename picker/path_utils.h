// The canonical full path of a typed path: drive letter, ':', and
// backslash-separated components, single-byte letters in upper case. Code
// page 932 aware: a trail byte 5Ch is part of its character.
#pragma once

#include <string>
#include <string_view>

namespace zepra {

// Empty when the current directory of the drive concerned cannot be read
// (the drive does not exist) and the input needs it.
std::string FullPath(std::string_view input);

// "\" + the drive's current directory + "\" ("\" at the root); false when
// the drive has none.
bool CurrentDirOf(char letter, std::string& output);

// Appends the canonical components of path (which starts with a separator)
// to output; "." dropped, ".." removes the last component (never above the
// root), an empty component appends a lone backslash; "\" when nothing came.
void NormalisePath(std::string_view path, std::string& output);

}  // namespace zepra
