/*
 * Answers --help and --version itself and passes every other command line unchanged to
 * ZepracmdMain, whose result becomes the exit status.
 */
#include <cstdio>
#include <cstring>

#include "cmdproc/zepracmd.h"

namespace {

// Printed with fputs, which adds no newline and reads no format, so the text carries its own final
// newline and a '%' in it would need no doubling.
constexpr const char* kHelp =
    "Usage: zepracmd /C LINE\n"
    "       zepracmd --help | --version\n"
    "\n"
    "Runs one DOS command line without a shell, as the DOS command processor did\n"
    "for ZEPRA: blanks separate the words, a word in double quotes keeps its\n"
    "blanks, and a final >nul discards standard output. Paths are DOS paths on\n"
    "the drives of ZEPRA_DRIVES (default C=/, so /tmp/a.lzh is C:\\TMP\\A.LZH);\n"
    "a relative path starts from the current directory.\n"
    "\n"
    "Stand-ins for the DOS archivers, by name (with or without .EXE or .COM):\n"
    "  LHA, LFD, LHE                  LZH archives (libarchive, jlha)\n"
    "  PKZIP, PKUNZIP                 ZIP archives (libarchive, zip)\n"
    "  PKARC, PKPAK, PKXARC, PKUNPAK  ARC archives (arc, nomarch)\n"
    "  VZ                             the editor: $VISUAL, else $EDITOR, else vi\n"
    "Any other name runs the host program of that name found on PATH.\n"
    "\n"
    "Examples:\n"
    "  zepracmd /C \"LHA l OLD.LZH\"            list the members\n"
    "  zepracmd /C \"LHA t OLD.LZH\"            test every member's CRC\n"
    "  zepracmd /C \"LHA x OLD.LZH C:\\TMP\\\"    extract with stored directories\n"
    "  zepracmd /C \"PKUNZIP -d NEW.ZIP OUT\\\"  the same for a ZIP archive\n"
    "\n"
    "Exit status of a stand-in: 0 done, 1 a member or name failed, 2 or more the\n"
    "command failed (usage, an unreadable archive, a missing tool); of any other\n"
    "program its own; 128 + N when stopped by signal N.\n"
    "Commands, switches and the drive map: man zepracmd\n";

}  // namespace

// The two options count only as the sole argument; with a further word, as in "--help X", the line
// goes to ZepracmdMain.
int main(int argc, char** argv) {
  // The host's conventions, where no DOS line is meant.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    const bool help = std::strcmp(argv[1], "--help") == 0;
    // ZEPRA_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    const bool written = std::fputs(help ? kHelp : "zepracmd " ZEPRA_VERSION "\n", stdout) >= 0;
    // fputs may only fill the buffer, so a full disk or closed output can show up first at the
    // flush; either failure gives exit status 1.
    return written && std::fflush(stdout) == 0 ? 0 : 1;
  }
  return zepra::cmd::ZepracmdMain(argc, argv);
}
