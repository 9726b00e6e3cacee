#include "app/runner.h"

#include <optional>
#include <string_view>

#include "listui/loop_state.h"
#include "listui/messages.h"
#include "platform/bios/key_codes.h"
#include "platform/bios/video_bios.h"
#include "platform/dos_console.h"
#include "platform/dos_dir.h"
#include "platform/dos_drives.h"
#include "platform/dos_exec.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "screen/window.h"
#include "state/archive_stack.h"
#include "state/break_handling.h"
#include "viewer/viewer.h"

namespace zepra {

RunnerInputs runnerInputs;

namespace {

constexpr std::string_view kPressAnyKey =  // LF CR どれかキーを押して下さい...
    "\n\r\x82\xC7\x82\xEA\x82\xA9\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2...";

// Only a to z, as the name is compared byte by byte.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Any directory entry of that name, without reading the name as a pattern.
bool EntryExists(const std::string& dosPath) { return dos::GetFileAttributes(dosPath).has_value(); }

void RemoveCopy(const std::string& dosPath) {
  dos::MakeWritable(dosPath);
  dos::DeleteFile(dosPath);
}

// Changes to the work directory and its drive, so that relative and stored
// names resolve below it.
void EnterWorkDir() {
  std::string dir = WorkDir;
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  if (dir.size() >= 2 && dir[1] == ':') dos::SelectDrive(dir[0]);
  dos::SetCurrentDirectory(dir);
}

// A child run behind the program's own screen: the screen is saved, the
// child gets the terminal's line mode (its break key ends it, not the
// program) and may write over the display; afterwards everything is shown
// again as it was.
// A change of an archive (a move-back, the automatic delete) keeps the
// terminal instead: it runs to its end whatever is typed or signalled.
int RunBehindScreen(const std::string& line, dos::ChildRun run = dos::ChildRun::kOrdinary) {
  SetCursor(0, 0);
  SavedArea saved = SaveArea(1, 1, textScreen.Columns, textScreen.LastRow);
  const bool lend = run != dos::ChildRun::kArchiveChange;
  if (lend) bios::ActiveConsole().LendTerminal(true);
  const int status = dos::RunCommandProcessor(line, run);
  if (lend) bios::ActiveConsole().LendTerminal(false);
  RestoreArea(1, 1, textScreen.Columns, textScreen.LastRow, std::move(saved));
  return status;
}

std::string MoveBackCommand(ArchiveKind kind, const std::string& archive, const std::string& editPathList) {
  std::string line;
  switch (kind) {
    case ArchiveKind::ArcXarc:
      line = "PKARC -mu ";
      break;
    case ArchiveKind::ArcPak:
      line = "PKPAK -mu ";
      break;
    case ArchiveKind::Zip:
      line = "PKZIP -muPr ";
      break;
    case ArchiveKind::Lzh:
      line = "LHA m -n2x1r2 ";
      break;
  }
  line += archive;
  const bool storedNames = kind == ArchiveKind::Lzh || kind == ArchiveKind::Zip;
  line += storedNames ? runnerInputs.editArchiveNames : editPathList;
  if (kind != ArchiveKind::Lzh) line += ">nul";
  return line;
}

void EditAndMoveBack(const std::string& editorCommand, const std::string& editPathList) {
  const ArchiveKind kind = loopState.kind;
  const int level = archiveStack.level;
  const std::string archive = archiveStack.levelPath[static_cast<std::size_t>(level)];

  UnhookBreakVector();
  ScreenInit();
  ShowCursor();
  // The DOS stamp has 2-second steps: the full-resolution time and the
  // size decide, so a move-back within one step still counts.
  const std::optional<dos::ChangeStamp> before = dos::GetChangeStamp(archive);
  // What the editor saved is moved back before a termination is acted on.
  dos::RunCommandProcessor(editorCommand + " " + editPathList, dos::ChildRun::kCallerFinishes);

  const std::string moveBack = MoveBackCommand(kind, archive, editPathList);
  UnhookBreakVector();
  ScreenInitSchemePalette();
  HideCursor();
  ShowWaitBox();
  if (kind == ArchiveKind::Lzh || kind == ArchiveKind::Zip) EnterWorkDir();
  RunBehindScreen(moveBack, dos::ChildRun::kArchiveChange);

  if (dos::GetChangeStamp(archive) != before) {
    for (int l = level; l >= 0; --l) archiveStack.modified[static_cast<std::size_t>(l)] = 1;
  }
}

}  // namespace

void RunCommand(std::string commandLine, const std::string& parameterText, const std::string& editorCommand,
                const std::string& pagerCommand, const std::string& editPathList) {
  const Operation command = OperationOfKey(runnerInputs.operation);
  const std::string target = runnerInputs.runTarget;

  bool existedBefore = false;
  if (command == operation::Run || command == operation::View) existedBefore = EntryExists(target);

  const bool visible = command == operation::Extract || (command == operation::Delete && archiveStack.childEmptied == 0);
  UnhookBreakVector();
  if (visible) {
    ShowCursor();
    dos::RunCommandProcessor(commandLine);
  } else {
    if (loopState.kind != ArchiveKind::Lzh) commandLine += ">nul";
    const bool automaticDelete = command == operation::Delete;
    RunBehindScreen(commandLine, automaticDelete ? dos::ChildRun::kArchiveChange : dos::ChildRun::kOrdinary);
  }

  switch (command) {
    case operation::View:
      if (EqualsNoCaseAscii(pagerCommand, "REVUZ")) {
        ScreenInitSchemePalette();
        HideCursor();
        UnhookBreakVector();
        ViewFile(target);
      } else {
        UnhookBreakVector();
        ScreenInit();
        ShowCursor();
        dos::RunCommandProcessor(pagerCommand + " " + target);
      }
      if (!existedBefore) RemoveCopy(target);
      break;
    case operation::Run:
      UnhookBreakVector();
      ScreenInit();
      ShowCursor();
      EnterWorkDir();
      dos::RunCommandProcessor(parameterText);
      if (!existedBefore) RemoveCopy(target);
      dos::DisplayString(kPressAnyKey);
      WaitKey();
      break;
    case operation::Edit:
      EditAndMoveBack(editorCommand, editPathList);
      break;
    default:
      break;
  }
}

}  // namespace zepra
