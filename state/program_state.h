// Program-wide state set up at start and living for the whole run. Texts are
// code page 932 bytes.
#pragma once

#include <string>

namespace zepra {

// Option strings from the /C command line, or the standalone defaults; only
// the first character matters unless said otherwise.
struct StartupOptions {
  std::string editInsertMode = "1";
  std::string viewerBarRow = "00";  // decimal text
  std::string viewerLineEnds = "1";
  std::string viewerTabWidth = "2";
  char searchAttributes = '1';
  std::string nameCase = "1";
  std::string treeCacheInHome = "1";
  char askExtractPath = '1';
};

extern StartupOptions startupOptions;

extern std::string startDir;         // "C:\WORK" at start: its first character is the start drive
extern std::string workDirDriveCwd;  // current directory of the work directory's drive at start
extern std::string tmpValue;         // TMP with a trailing backslash; empty when TMP is unset
extern std::string siblingHome;      // /C form: the sibling's home, ending in a backslash
extern std::string editorCommand;    // "VZ" by default
extern std::string pagerCommand;     // "REVUZ" (any case) selects the built-in viewer
extern int savedBreak;               // DOS Ctrl+Break checking found at start
extern bool slashC;                  // started by the sibling (last argument /C)

inline constexpr const char* kDefaultEditor = "VZ";
inline constexpr const char* kDefaultPager = "REVUZ";

}  // namespace zepra
