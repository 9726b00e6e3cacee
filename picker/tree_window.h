// The directory tree window: pick a directory of the current drive from its
// drawn tree, with the files of the highlighted one beside it; make a
// directory (K), write the cache (W), scan again (R), change the drive (L,
// digits 1-9 for A-I).
#pragma once

#include <string>
#include <string_view>

namespace zepra {

// The chosen directory's full path in upper case (at most 64 characters),
// or "" after Esc. The current directory stays; the current drive may have
// been changed, and the caller restores it.
std::string TreeWindow(std::string_view title, std::string_view prompt);

}  // namespace zepra
