// The member list screen.
#pragma once

namespace zepra {

// Screen set-up with the scheme's palette, cursor hidden, title and header.
void DrawListScreen();

}  // namespace zepra
