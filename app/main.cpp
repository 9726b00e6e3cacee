// zepra: the archive maintenance program.
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/nesting.h"
#include "app/operations.h"
#include "app/startup.h"
#include "listui/list_screen.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zepra::StartUp(args);
  zepra::InstallOperations();
  zepra::DrawListScreen();
  // The hooks must be set before the loop runs: while they are empty, Enter on a member archive
  // does nothing.
  zepra::InstallNestingHooks();
  zepra::Shutdown(zepra::MainCommandLoop());
}
