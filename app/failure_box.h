// The box that tells of a change that failed: the error box's place and
// colours, with lines of its own, long ones going on over more rows (an
// archiver's message, a path where an edit was kept).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zepra {

// Shows the lines (code page 932) and waits for any key; the screen is put
// back. It follows a resize while it waits.
void ShowFailureBox(const std::vector<std::string>& lines);

// A line an archiver or the host wrote (terminal encoding, UTF-8) as the
// box shows it: code page 932, control bytes as '?'.
std::string HostTextForBox(std::string_view text);

}  // namespace zepra
