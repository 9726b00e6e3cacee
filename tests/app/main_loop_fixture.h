// The list fixture with the main command loop on top: the fake reader is
// the loop's, and the archive commands that reach its hook are recorded.
#pragma once

#include "app/main_loop.h"
#include "listui/list_fixture.h"

namespace zepra::testing {

class LoopTest : public ListTest {
 protected:
  void SetUp() override {
    mainLoopHooks = MainLoopHooks{};
    ListTest::SetUp();
  }

  void UseMembers(std::vector<MemberEntry> rows, std::int32_t archiveSize = 4096) override {
    ListTest::UseMembers(std::move(rows), archiveSize);
    mainLoopHooks.readDirectory = [this](ArchiveKind, const std::string&) { return FakeRead(); };
  }

  // Runs the loop over the scripted keys; the script must end the program.
  int RunLoop() { return MainCommandLoop(); }

  // Records the archive commands that reach the command hook.
  void RecordCommands() {
    mainLoopHooks.archiveCommand = [this](Operation op) {
      commands_.push_back(op);
      return LoopStep{};
    };
  }

  std::vector<Operation> commands_;
};

}  // namespace zepra::testing
