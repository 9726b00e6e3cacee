// DOS function 09h (display string) and the Ctrl+Break checking flag
// (function 33h).
#pragma once

#include <string>
#include <string_view>

namespace zepra::dos {

// Writes code page 932 text to standard output in the terminal's encoding
// (from the locale; UTF-8 when the locale names plain ASCII). DOS line ends
// (LF CR, CR LF) become the host's LF. False when not all of it was written.
bool DisplayString(std::string_view cp932Text);
// The same on standard error (the usage text, a refusal at start).
bool DisplayError(std::string_view cp932Text);

// Code page 932 bytes in the terminal's encoding, and back; bytes that do
// not convert are replaced by '?'.
std::string ToTerminalEncoding(std::string_view cp932Text);
std::string FromTerminalEncoding(std::string_view terminalText);
// Code page 932 bytes as UTF-8 whatever the locale (for scripts); bytes
// that do not convert are replaced by '?'.
std::string Utf8FromCp932(std::string_view cp932Text);

// Function 33h: 0 off, 1 on. Kept as state only; nothing here polls it.
int GetBreakChecking();
void SetBreakChecking(int state);

}  // namespace zepra::dos
