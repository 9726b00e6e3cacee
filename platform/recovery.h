// The recovery directory: where a change that could not be written where it
// belongs (a nested archive whose parent refused it, an edited file that
// could not be moved back) is kept when the program would otherwise remove
// it with its work directory. Under $XDG_STATE_HOME/zepra/, else
// ~/.local/state/zepra/, one fresh directory per run that needs one.
#pragma once

#include <string>
#include <string_view>

namespace zepra::dos {

// Copies the file (a DOS path) into this run's recovery directory under the
// relative name given (a DOS path; its directories are made). The host path
// of the copy, or empty when nothing could be kept.
std::string KeepInRecovery(const std::string& dosPath, std::string_view relativeName);

// For tests: the next copy goes to a fresh directory again.
void ForgetRecoveryDirectory();

}  // namespace zepra::dos
