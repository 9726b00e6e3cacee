// Test driver: the program's own start-up and list screen, one RunCommand
// as an archive command would make it, the list repainted, then a key ends
// it through the shutdown sequence.
//   runner_driver ARCHIVE run MEMBER "RUN LINE"
//   runner_driver ARCHIVE view MEMBER PAGER
//   runner_driver ARCHIVE quiet - "ARCHIVER LINE"   (as a self-extracting run)
#include <cstdio>
#include <string>
#include <vector>

#include "app/runner.h"
#include "app/startup.h"
#include "listui/list_screen.h"
#include "listui/loop_state.h"
#include "platform/bios/key_codes.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "state/archive_stack.h"
#include "text/sjis.h"

int main(int argc, char** argv) {
  using namespace zepra;
  if (argc != 5) {
    std::fputs("usage: runner_driver ARCHIVE run|view|quiet MEMBER LINE|PAGER\n", stderr);
    return 2;
  }
  const std::string op = argv[2], member = argv[3], extra = argv[4];
  StartUp({argv[1]});
  DrawListScreen();
  std::string upper = archiveStack.levelPath[0];
  StrUpperSjis(upper);
  loopState.kind = ChooseArchiveKind(upper, false);
  runnerInputs.operation = op == "run" ? scan::R : op == "view" ? scan::V : scan::F9;
  runnerInputs.runTarget = WorkDir + member;
  const std::string line = "LHA e " + archiveStack.levelPath[0] + " " + WorkDir + " " + member;
  if (op == "quiet") {
    RunCommand(extra, "", "VZ", "REVUZ", "");
  } else if (op == "run") {
    RunCommand(line, extra, "VZ", "REVUZ", "");
  } else {
    RunCommand(line, "", "VZ", extra, "");
  }
  // A quiet run leaves the screen restored; the others need the repaint.
  if (op != "quiet") DrawListScreen();
  PutText(3, 3, "RUNNER BACK", 0x0F);
  WaitKey();
  Shutdown(0);
}
