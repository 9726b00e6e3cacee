// The DOS environment the program sees, built from the host one at start:
//   TMP     ZEPRA_TMP when set (a DOS value; empty means unset), else the
//           private work drive's root ("T:\").
//   PATH    the host PATH in DOS form (entries on no drive dropped), ';'
//           separated.
//   COMSPEC the host COMSPEC when set (a host path), else zepracmd beside
//           the running executable.
// Values are code page 932 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zepra::dos {

// nullopt when the variable is not set.
std::optional<std::string> GetDosEnv(std::string_view name);
// Tests and the layer's own set-up; nullopt removes the variable.
void SetDosEnv(std::string_view name, std::optional<std::string> value);

// PATH split at ';', empty entries dropped.
std::vector<std::string> DosPathEntries();

// The run-time's search: the current directory, then each PATH entry. The
// full DOS path of the first regular file whose name matches fileName
// without regard to case; empty when there is none.
std::string SearchPath(std::string_view fileName);
// The same for several names at once, each directory read once for all.
std::vector<std::string> SearchPath(const std::vector<std::string_view>& fileNames);

// The directory the running executable lies in (host path, no trailing '/').
std::string ExecutableDirectory();

// The DOS path of the program's own state file name, in $XDG_STATE_HOME/zepra
// when that is an absolute path, else in $HOME/.local/state/zepra; empty when
// neither gives one or no drive holds it.
std::string StateFilePath(std::string_view name);
// Makes that directory and those above it that are missing (owner only);
// false when it is not there afterwards.
bool MakeStateDirectory();

}  // namespace zepra::dos
