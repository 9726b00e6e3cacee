// Start-up and the shutdown sequence every way out of the program goes
// through.
#pragma once

#include <string>
#include <vector>

namespace zepra {

// The command line as read, before anything acts on it.
struct CommandLine {
  bool valid = false;  // false: print the usage text
  bool help = false;     // "--help" alone: the usage text, exit 0
  bool version = false;  // "--version" alone
  bool slashC = false;
  std::string archive;
  std::string editor;  // standalone form
  std::string pager;
  std::vector<std::string> positional;  // /C form: arguments 1..10 ("" when missing)
  std::size_t positionalGiven = 0;       // how many of them the line held
};

// args without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Start-up up to level 0 of the archive stack. Ends the program itself for
// the refusals (exit 0) and the usage text (exit 1).
void StartUp(const std::vector<std::string>& args);

// The shutdown sequence: screen restored (standalone form), break state
// restored, marker file and work directory deleted, exit with exitCode.
[[noreturn]] void Shutdown(int exitCode);

// A line the shutdown sequence writes on standard error once the screen is
// restored (why the program ended); the last one set wins.
void SetExitMessage(std::string message);
// The host path of a DOS path as a message shows it: UTF-8, every byte that
// is not (and every control character) a '?', so a crafted name never acts
// on the terminal.
std::string HostPathForMessage(std::string_view dosPath);

// Lines the shutdown sequence writes on standard error after the exit
// message: what was kept where, what was discarded. Printable as SetExitMessage.
void AddExitNote(std::string note);

// Runs in the shutdown sequence once the screen is restored and before the
// work directory goes: changes that wait there are written where they
// belong, or kept elsewhere and noted (the nesting code sets it).
void SetPendingChangesKeeper(void (*keeper)());

}  // namespace zepra
