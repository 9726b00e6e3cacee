/*
 * Gives the program-wide variables their storage and the values they hold before anything sets
 * them.
 */
#include "state/program_state.h"

namespace zepra {

StartupOptions startupOptions;
std::string startDir;
std::string workDirDriveCwd;
std::string tmpValue;
std::string siblingHome;
std::string editorCommand = kDefaultEditor;
std::string pagerCommand = kDefaultPager;
int savedBreak = 0;
bool slashC = false;

}  // namespace zepra
