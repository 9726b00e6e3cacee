// The built-in viewer: shows a file as display rows (text or hex dump) with
// paging, scrolling, line jump and string search.
#pragma once

#include <string>
#include <string_view>

namespace zepra {

// Shows the file at dosPath and returns when the user leaves the viewer
// (Esc or Enter). Draws nothing when the file cannot be opened. The screen
// is left as the viewer drew it; the caller redraws its own.
void ViewFile(std::string_view dosPath);

// The last string searched for, kept for the whole run (at most 72 bytes).
extern std::string RememberedSearchText;

}  // namespace zepra
