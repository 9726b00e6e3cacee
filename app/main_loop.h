// The main command loop over the member list: the load step of a level, and
// the passes that wait for a key and dispatch it by scan code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "listui/loop_state.h"

namespace zepra {

// The archive command being carried out: the scan code of its key (R, F3, X
// Run; V, F6 View; E, F7 Edit; D, F8 Delete; F9 SelfExtract; U, F10
// Extract). Enter reaches the command as R on a member named .COM or .EXE,
// as V on any other, and Shift+Enter as E.
using Operation = std::uint8_t;

// The operations as the runner is told them: the scan code of one of their
// keys (R, V, E, D, F9, U).
namespace operation {
inline constexpr Operation Run = 0x13, View = 0x2F, Edit = 0x12, Delete = 0x20, SelfExtract = 0x43,
                           Extract = 0x16;
// Beyond the six: test the members' checksums (T).
inline constexpr Operation Test = 0x14;
}  // namespace operation

// The operation a key of the command block stands for (F3 and X are Run,
// Enter and F6 View, ...); 0 for any other key.
Operation OperationOfKey(std::uint8_t scanCode);

// What the loop does after a handler that may change the level or end.
struct LoopStep {
  enum Next { NextPass, LoadLevel, Exit } next = NextPass;
  int exitCode = 0;
};

// The commands and nesting that live outside the list. An empty hook does
// nothing and the pass goes on.
struct MainLoopHooks {
  std::function<LoopStep(Operation)> archiveCommand;  // Run, View, Edit, Delete, SelfExtract, Extract
  std::function<LoopStep()> enterNestedArchive;       // Enter on a member archive below level 9
  std::function<LoopStep()> leaveNestedLevel;         // Back above level 0
  std::function<LoopStep()> writeBackNestedLevels;    // quitting: ends, or stays when a level could not be written
  std::function<LoopStep()> deleteEmptiedChild;       // load step with childEmptied set
  // Reads the directory of the level's archive with the reader of its kind;
  // empty means the real readers.
  std::function<std::int16_t(ArchiveKind, const std::string& path)> readDirectory;
};

extern MainLoopHooks mainLoopHooks;

// Reads the level's archive with the reader of its kind (or the hook);
// formatError gets the format error box the reader showed, or -1.
std::int16_t ReadLevelDirectory(ArchiveKind kind, const std::string& path, int* formatError = nullptr);

// When the level's archive is no longer the file its list was read from
// (another file under its name, other contents, a changed stamp or size,
// gone): says so, reads it again and shows the new list, and gives the step
// that follows; nothing else is done. Empty when it is unchanged.
std::optional<LoopStep> ReadChangedArchive();

// A read that found no member ends the program with exit code 1; -1 (not
// opened) shows message 5 first. The line on standard error after the
// screen is restored names the file and the reason.
LoopStep EndForEmptyRead(std::int16_t result, int formatError, const std::string& path);

// Entered at its load step once start-up is done; returns the exit code the
// shutdown sequence ends the program with.
int MainCommandLoop();

// One pass on the level already loaded: tagged count, details line, the key
// wait and the dispatch.
LoopStep RunPass();

}  // namespace zepra
