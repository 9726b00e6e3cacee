#include "app/runner.h"

#include <cstdlib>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/failure_box.h"
#include "app/startup.h"

#include "app/operations.h"
#include "listui/loop_state.h"
#include "listui/messages.h"
#include "platform/bios/key_codes.h"
#include "platform/bios/video_bios.h"
#include "platform/dos_console.h"
#include "platform/dos_dir.h"
#include "platform/dos_drives.h"
#include "platform/dos_env.h"
#include "platform/dos_exec.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/recovery.h"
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

constexpr std::string_view kEditNotExtracted =  // 編集するファイルを取り出せません.
    "\x95\xD2\x8F\x57\x82\xB7\x82\xE9\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8E\xE6\x82\xE8\x8F\x6F\x82\xB9\x82"
    "\xDC\x82\xB9\x82\xF1.";
constexpr std::string_view kMoveBackFailed =  // 編集したファイルを書庫に戻せません.
    "\x95\xD2\x8F\x57\x82\xB5\x82\xBD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8F\x91\x8C\xC9\x82\xC9\x96\xDF\x82"
    "\xB9\x82\xDC\x82\xB9\x82\xF1.";
constexpr std::string_view kKeptIn =  // 編集したファイルの保存先:
    "\x95\xD2\x8F\x57\x82\xB5\x82\xBD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x95\xDB\x91\xB6\x90\xE6:";
constexpr std::string_view kNotKept =  // 保存できませんでした.
    "\x95\xDB\x91\xB6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD.";
// The command processor could not be started: where it was looked for.
constexpr std::string_view kNoCommandProcessor = "\xBA\xCF\xDD\xC4\xDE\xA5\xCC\xDF\xDB\xBE\xAF\xBB\x82\xF0\x8BN\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1:";  // ｺﾏﾝﾄﾞ･ﾌﾟﾛｾｯｻを起動できません:
constexpr std::string_view kBesideZepra = "(zepra \x82\xC6\x93\xAF\x82\xB6\xC3\xDE\xA8\xDA\xB8\xC4\xD8\xA4 COMSPEC \x82\xCD\x96\xA2\x90\xDD\x92\xE8)";  // (zepra と同じﾃﾞｨﾚｸﾄﾘ､ COMSPEC は未設定)
constexpr std::string_view kFromComspec = "(\x8A\xC2\x8B\xAB\x95\xCF\x90\x94 COMSPEC \x82\xCC\x92l)";  // (環境変数 COMSPEC の値)
constexpr std::string_view kLineFailed = "\xB1\xB0\xB6\xB2\xCA\xDE\x82\xAA\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD:";  // ｱｰｶｲﾊﾞが失敗しました:
constexpr std::string_view kNotExtracted =  // ファイルを取り出せません.
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8E\xE6\x82\xE8\x8F\x6F\x82\xB9\x82\xDC\x82\xB9\x82\xF1.";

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
  line += LineWord(archive);
  const bool storedNames = kind == ArchiveKind::Lzh || kind == ArchiveKind::Zip;
  line += storedNames ? runnerInputs.editArchiveNames : editPathList;
  if (kind != ArchiveKind::Lzh) line += ">nul";
  return line;
}

// The extracted copies the edit path list names (one word each, in double
// quotes when it holds a blank).
std::vector<std::string> EditedCopies(std::string_view editPathList) {
  std::vector<std::string> copies;
  std::string word;
  bool quoted = false;
  for (std::size_t i = 0; i <= editPathList.size(); ++i) {
    const char c = i < editPathList.size() ? editPathList[i] : ' ';
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      if (!word.empty()) copies.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  return copies;
}

bool IsFile(const std::string& dosPath) {
  const std::optional<std::uint8_t> attributes = dos::GetFileAttributes(dosPath);
  return attributes && (*attributes & dos::kAttrDirectory) == 0;
}

// The command processor that could not be started, and where it was
// looked for (host text).
std::vector<std::string> CommandProcessorMissing() {
  const std::string comspec = dos::GetDosEnv("COMSPEC").value_or("");
  const char* host = std::getenv("COMSPEC");
  return {std::string(kNoCommandProcessor), HostTextForBox(comspec),
          std::string(host && *host ? kFromComspec : kBesideZepra)};
}

// Why a line failed, as the box shows it: the command processor that
// could not be started, or the archiver's last line when it wrote one.
void AddCause(std::vector<std::string>& lines, int status) {
  if (status < 0) {
    for (std::string& line : CommandProcessorMissing()) lines.push_back(std::move(line));
    return;
  }
  const std::string cause = dos::LastChildLine();
  if (!cause.empty()) lines.push_back(HostTextForBox(cause));
}

// Copies the edited files still in the work directory to the recovery
// directory; the lines that name where, for the box, and standard error.
void KeepEditedCopies(const std::vector<std::string>& copies, const std::string& archive,
                      std::vector<std::string>& lines) {
  bool keptAny = false, lostAny = false;
  for (const std::string& copy : copies) {
    if (!IsFile(copy)) continue;
    const std::string relative = copy.size() > WorkDir.size() ? copy.substr(WorkDir.size()) : copy;
    const std::string kept = dos::KeepInRecovery(copy, relative);
    if (kept.empty()) {
      lostAny = true;
      AddExitNote("zepra: " + dos::ToTerminalEncoding(relative) + ", edited for " + dos::HostPath(archive) +
                  ", could not be moved back nor kept");
      continue;
    }
    if (!keptAny) lines.emplace_back(kKeptIn);
    keptAny = true;
    lines.push_back(HostTextForBox(kept));
    AddExitNote("zepra: " + dos::ToTerminalEncoding(relative) + ", edited for " + dos::HostPath(archive) +
                ", could not be moved back; kept in " + kept);
  }
  if (lostAny) lines.emplace_back(kNotKept);
}

// The editor's result (0 when it never ran).
int EditAndMoveBack(const std::string& editorCommand, const std::string& editPathList, int extraction) {
  const ArchiveKind kind = loopState.kind;
  const int level = archiveStack.level;
  const std::string archive = archiveStack.levelPath[static_cast<std::size_t>(level)];
  const std::vector<std::string> copies = EditedCopies(editPathList);

  // The editor never opens on a file that is not there: it would make an
  // empty one, and what it saved would replace the member.
  bool extracted = extraction == 0 && !copies.empty();
  for (const std::string& copy : copies) extracted = extracted && IsFile(copy);
  if (!extracted) {
    std::vector<std::string> lines{std::string(kEditNotExtracted)};
    AddCause(lines, extraction);
    for (const std::string& copy : copies) {
      if (IsFile(copy)) RemoveCopy(copy);
    }
    ShowFailureBox(lines);
    return 0;
  }

  UnhookBreakVector();
  ScreenInit();
  ShowCursor();
  // The DOS stamp has 2-second steps: the full-resolution time and the
  // size decide, so a move-back within one step still counts.
  const std::optional<dos::ChangeStamp> before = dos::GetChangeStamp(archive);
  // What the editor saved is moved back before a termination is acted on.
  const int editor = dos::RunCommandProcessor(editorCommand + " " + editPathList, dos::ChildRun::kCallerFinishes);

  const std::string moveBack = MoveBackCommand(kind, archive, editPathList);
  UnhookBreakVector();
  ScreenInitSchemePalette();
  HideCursor();
  ShowWaitBox();
  if (kind == ArchiveKind::Lzh || kind == ArchiveKind::Zip) EnterWorkDir();
  const int moved = RunBehindScreen(moveBack, dos::ChildRun::kArchiveChange);
  if (moved != 0) {
    // What the editor saved is kept before anything can remove it.
    std::vector<std::string> lines{std::string(kMoveBackFailed)};
    AddCause(lines, moved);
    KeepEditedCopies(copies, archive, lines);
    ShowFailureBox(lines);
  }

  if (dos::GetChangeStamp(archive) != before) {
    for (int l = level; l >= 0; --l) archiveStack.modified[static_cast<std::size_t>(l)] = 1;
  }
  return editor;
}

}  // namespace

int RunCommand(std::string commandLine, const std::string& parameterText, const std::string& editorCommand,
               const std::string& pagerCommand, const std::string& editPathList) {
  const Operation command = OperationOfKey(runnerInputs.operation);
  const std::string target = runnerInputs.runTarget;

  bool existedBefore = false;
  if (command == operation::Run || command == operation::View) existedBefore = EntryExists(target);

  const bool visible = command == operation::Extract || command == operation::Test ||
                       (command == operation::Delete && archiveStack.childEmptied == 0);
  UnhookBreakVector();
  int status = 0;
  if (visible) {
    ShowCursor();
    status = dos::RunCommandProcessor(commandLine);
    // The archiver writes its own messages; one that never started cannot.
    if (status < 0) {
      std::string text = "\r\nZEPRA: ";
      for (const std::string& line : CommandProcessorMissing()) text += line + " ";
      dos::DisplayString(text + "\r\n");
    }
  } else {
    if (loopState.kind != ArchiveKind::Lzh) commandLine += ">nul";
    const bool automaticDelete = command == operation::Delete;
    status = RunBehindScreen(commandLine, automaticDelete ? dos::ChildRun::kArchiveChange : dos::ChildRun::kQuiet);
  }
  // A copy to run or view that the archiver failed on: the box says why,
  // what it left is removed, and nothing runs on it.
  if ((command == operation::Run || command == operation::View) && status != 0) {
    if (!existedBefore && IsFile(target)) RemoveCopy(target);
    std::vector<std::string> lines{std::string(kNotExtracted)};
    AddCause(lines, status);
    ShowFailureBox(lines);
    return status;
  }
  // Any other line behind the screen that failed says so too.
  if (!visible && status != 0 && command != operation::Edit) {
    std::string shown = commandLine;
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    std::vector<std::string> lines{std::string(kLineFailed), shown};
    AddCause(lines, status);
    ShowFailureBox(lines);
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
        dos::RunCommandProcessor(pagerCommand + " " + LineWord(target));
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
    case operation::Edit: {
      const int editor = EditAndMoveBack(editorCommand, editPathList, status);
      if (dos::EndedByBreak(editor)) return editor;
      break;
    }
    default:
      break;
  }
  return status;
}

}  // namespace zepra
