// The runner: every archive command ends in one RunCommand with its finished
// archiver line. It runs the line visibly (output on the cleared screen) or
// quietly behind a saved screen, then runs, views or edits the extracted copy.
#pragma once

#include <string>

#include "app/main_loop.h"

namespace zepra {

// What the operation being carried out leaves for the runner.
struct RunnerInputs {
  Operation operation = 0;        // scan code of the command's key
  std::string runTarget;          // Run and View: WorkDir + the member's name
  std::string editArchiveNames;   // Edit in LZH and ZIP: " " + (dir + name + " ") per member
};

extern RunnerInputs runnerInputs;

// Runs commandLine through the command processor, then the second half of
// Run, View or Edit. The kind is loopState.kind, the level and its flags
// archiveStack's. The caller has shown the wait box (and, for Extract and
// the user's Delete, set the screen up) and changes back to the start
// directory afterwards.
// The result is the archiver line's exit code, or the editor's where a
// break key ended the editor (dos::EndedByBreak tells): a batch stops then.
int RunCommand(std::string commandLine, const std::string& parameterText, const std::string& editorCommand,
               const std::string& pagerCommand, const std::string& editPathList);

}  // namespace zepra
