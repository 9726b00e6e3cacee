#include "app/startup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "state/archive_stack.h"
#include "state/break_handling.h"
#include "state/color_scheme.h"
#include "state/program_state.h"
#include "state/program_end.h"
#include "app/sibling_config.h"
#include "picker/path_history.h"
#include "picker/path_utils.h"
#include "platform/bios/video_bios.h"
#include "platform/dos_console.h"
#include "platform/dos_dir.h"
#include "platform/dos_drives.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "text/cp932.h"
#include "platform/signals.h"
#include "text/sjis.h"
#include "screen/text_screen.h"

namespace zepra {
namespace {

// "Illegal DOS version."
constexpr std::string_view kIllegalVersion = "\n\rIllegal DOS version.\n\r";
constexpr std::string_view kEnglishMode =
    "\n\rZEPRAV.EXE cannot run in English mode.\n\rUse ZEPRAV.EXE in Japanese mode.\n\r";
// "起動方法 : ZEPRAV  圧縮ﾌｧｲﾙ名 [/E ｴﾃﾞｨﾀ名  /P ﾍﾟｰｼﾞｬ名]"
constexpr std::string_view kUsage =
    "\n\r\x8B\x4E\x93\xAE\x95\xFB\x96\x40 : ZEPRAV  \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x96\xBC"
    " [/E \xB4\xC3\xDE\xA8\xC0\x96\xBC  /P \xCD\xDF\xB0\xBC\xDE\xAC\x96\xBC]\n\r";
// --help: the usage line, then the command line in English.
constexpr std::string_view kHelpOptions =
    "\n"
    "Usage: zepra ARCHIVE [/Eeditor] [/Ppager]\n"
    "       zepra ARCHIVE HOME A3 A4 A5 A6 A7 A8 A9 A10 /C\n"
    "       zepra --help | --version\n"
    "\n"
    "Lists the members of an LZH, ZIP or ARC archive on a full screen, to\n"
    "extract, delete, run, view and edit them through the archivers.\n"
    "\n"
    "  ARCHIVE    the archive, as a host path (/tmp/a.lzh) or a DOS path\n"
    "             (C:\\TMP\\A.LZH); its format by its name: .ARC, else .ZIP,\n"
    "             else LZH\n"
    "  /Eeditor   the editor for Edit (default VZ: $VISUAL, else $EDITOR,\n"
    "             else vi)\n"
    "  /Ppager    the pager for View (default REVUZ: the built-in viewer)\n"
    "  /C         last: the form DORVEK uses; HOME holds DORVEKV.CNF (colours,\n"
    "             editor, pager) and DORVEK.PHS (path history), A3 to A10 are\n"
    "             its options\n"
    "  --help     print this text\n"
    "  --version  print the version\n"
    "\n"
    "Environment: ZEPRA_DRIVES (drive map, default C=/), ZEPRA_TMP, TMPDIR,\n"
    "COMSPEC, VISUAL, EDITOR, COLORTERM, NO_COLOR, ZEPRA_KITTY_KEYS.\n"
    "Exit status: 0 quit, 1 usage or failure.\n"
    "Keys, drives, tools and files: man zepra\n";

// "作業ディレクトリを作成できません: "
constexpr std::string_view kNoWorkDir =
    "\n\r\x8D\xEC\x8B\xC6\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xF0\x8D\xEC\x90\xAC"
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1: ";

// "作業ディレクトリは他の ZEPRA が使用中です: "
constexpr std::string_view kWorkDirInUse =
    "\n\r\x8D\xEC\x8B\xC6\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xCD\x91\xBC\x82\xCC"
    " ZEPRA \x82\xAA\x8E\x67\x97\x70\x92\x86\x82\xC5\x82\xB7: ";

// "どのﾄﾞﾗｲﾌﾞにもないﾊﾟｽです: "
constexpr std::string_view kOutsideEveryDrive =
    "\n\r\x82\xC7\x82\xCC\xC4\xDE\xD7\xB2\xCC\xDE\x82\xC9\x82\xE0\x82\xC8\x82\xA2\xCA\xDF\xBD\x82\xC5\x82\xB7: ";

// "端末が見つかりません."
constexpr std::string_view kNoTerminal =
    "\n\r\x92\x5B\x96\x96\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1.\n\r";

// "端末 (TERM=" ... ") はカーソルを動かせないので画面を表示できません."
constexpr std::string_view kNoCursorAddressing[2] = {
    "\n\r\x92\x5B\x96\x96 (TERM=",
    ") \x82\xCD\x83\x4A\x81\x5B\x83\x5C\x83\x8B\x82\xF0\x93\xAE\x82\xA9\x82\xB9\x82\xC8\x82\xA2\x82\xCC"
    "\x82\xC5\x89\xE6\x96\xCA\x82\xF0\x95\x5C\x8E\xA6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n\r"};

constexpr std::size_t kSlashCArguments = 10;  // before the /C itself

// Where the shutdown sequence stands.
bool screenUp = false;
bool markerMade = false;
// The marker stays open and locked for the whole run, so that a second run
// given the same TMP drive sees the work directory is taken.
dos::File markerFile;
bool shuttingDown = false;
std::string exitMessage;
std::vector<std::string> exitNotes;
void (*pendingChangesKeeper)() = nullptr;

bool IsSwitch(std::string_view arg, char letter) {
  return arg.size() >= 2 && arg[0] == '/' && (arg[1] == letter || arg[1] == char(letter + 32));
}


// An argument as the DOS side sees it: host text (UTF-8) in code page 932
// where it converts, the bytes as they are otherwise.
std::string DosArgument(std::string_view arg) { return dos::DosNameOf(arg); }

// The archive argument: a host path that exists is taken through the drive
// map, entry by entry as it names them (Foo/a.zip beside FOO/a.zip is
// Foo's); anything else is a DOS path.
std::string ArchiveInput(const std::string& arg) {
  std::string viaHost = dos::DosPathOf(arg);
  if (!viaHost.empty() && dos::FileExists(viaHost)) return viaHost;
  return DosArgument(arg);
}

// A host path of an existing file that no drive holds (the map has no
// drive at "/"): read as a DOS path it would name a file under the current
// drive's root instead.
bool OutsideEveryDrive(const std::string& arg) {
  struct stat st {};
  return !arg.empty() && arg[0] == '/' && dos::DosPathOf(arg).empty() && ::stat(arg.c_str(), &st) == 0;
}

void TerminationHandler() { Shutdown(1); }

// An exception nobody caught still ends through the shutdown sequence, so
// the terminal is given back and the work directory goes.
[[noreturn]] void OnTerminate() { Shutdown(1); }

// Ends a run refused before its work directory exists; the reason goes to
// standard error, as a failure's does.
[[noreturn]] void EndBeforeWorkDir(std::string_view message) {
  dos::DisplayError(message);
  ShowCursor();
  dos::SetBreakChecking(savedBreak);
  dos::ShutdownDosLayer();
  std::exit(1);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) return line;
  // The host's conventions, where no archive name is meant.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
    (args[0] == "--help" ? line.help : line.version) = true;
    return line;
  }
  line.archive = args[0];
  if (EqualNoCaseSjis(args.back(), "/C")) {
    line.slashC = true;
    line.positional.assign(kSlashCArguments, std::string());
    for (std::size_t i = 0; i < kSlashCArguments && i + 1 < args.size(); ++i) line.positional[i] = args[i];
    line.positionalGiven = std::min(args.size() - 1, kSlashCArguments);
    // Without the sibling's home there is nowhere to read the configuration
    // from or to keep the history in.
    line.valid = !line.positional[1].empty();
    return line;
  }
  line.editor = kDefaultEditor;
  line.pager = kDefaultPager;
  if (args.size() > 4) return line;
  if (args.size() == 4) {
    // Editor and pager from their third character, the switches unchecked.
    line.editor = args[1].size() > 2 ? args[1].substr(2) : std::string();
    line.pager = args[2].size() > 2 ? args[2].substr(2) : std::string();
    line.valid = true;
    return line;
  }
  if (args.size() == 3) {
    if (!IsSwitch(args[1], 'E') || !IsSwitch(args[2], 'P')) return line;
    line.editor = args[1].substr(2);
    line.pager = args[2].substr(2);
  } else if (args.size() == 2) {
    if (IsSwitch(args[1], 'E'))
      line.editor = args[1].substr(2);
    else if (IsSwitch(args[1], 'P'))
      line.pager = args[1].substr(2);
    else
      return line;
  }
  line.valid = true;
  return line;
}


void StartUp(const std::vector<std::string>& rawArgs) {
  // Asked for help or the version: nothing is set up or made.
  if (CommandLine asked = ParseCommandLine(rawArgs); asked.help || asked.version) {
    // A help text that could not be written is no success.
    const bool written = asked.help ? dos::DisplayString(kUsage) && dos::DisplayString(kHelpOptions)
                                    : std::fputs("zepra " ZEPRA_VERSION "\n", stdout) >= 0 && std::fflush(stdout) == 0;
    std::exit(written ? 0 : 1);
  }
  // The DOS the program runs on.
  if (!dos::InitDosLayer(dos::DosLayerMode::Program)) std::exit(1);
  std::set_terminate(&OnTerminate);
  SetProgramEnd(&Shutdown);
  std::vector<std::string> args;
  for (const auto& a : rawArgs) args.push_back(DosArgument(a));

  // 1. Program-wide state; the sort mode, the viewer's search text and the
  // critical-error flag start at their initial values.
  archiveStack = ArchiveStack{};

  // 2, 3. The refusals.
  if (DosMajorVersion() < 3) {
    dos::DisplayString(kIllegalVersion);
    dos::ShutdownDosLayer();
    std::exit(0);
  }
  if (IsJapaneseMode() == 1) {
    dos::DisplayString(kEnglishMode);
    dos::ShutdownDosLayer();
    std::exit(0);
  }

  // 4. Screen facts.
  ScreenInit();
  screenUp = true;

  // 5. Colours.
  SetDefaultColors();
  startupOptions.nameCase = "1";

  // 6. Break keys; termination signals end through the shutdown sequence.
  // The list screen installs its critical-error box.
  HookBreakVector();
  std::atexit(UnhookBreakVector);
  dos::SetTerminationHandler(&TerminationHandler);
  dos::InstallTerminationSignals();

  // 7.
  savedBreak = dos::GetBreakChecking();
  dos::SetBreakChecking(0);

  // 8.
  tmpValue.clear();
  if (auto tmp = dos::GetDosEnv("TMP"); tmp && !tmp->empty()) {
    tmpValue = *tmp;
    if (!EndsWithSeparator(tmpValue, false)) tmpValue += '\\';
  }

  // 9. The form of the command line.
  CommandLine line = ParseCommandLine(rawArgs);
  slashC = line.slashC;
  if (!slashC) {
    startupOptions = StartupOptions{};
    // Without the sibling the history is the program's own.
    if (const std::string own = dos::StateFilePath("history"); !own.empty()) {
      LoadOwnPathHistory(own);
    } else {
      pathHistory.nextSlot = kHistoryUnavailable;
    }
    HideCursor();
    if (!line.valid) EndBeforeWorkDir(kUsage);
    editorCommand = DosArgument(line.editor);
    pagerCommand = DosArgument(line.pager);
  } else {
    if (!line.valid) EndBeforeWorkDir(kUsage);
    std::vector<std::string> p;
    for (const auto& a : line.positional) p.push_back(DosArgument(a));
    if (tmpValue.empty()) tmpValue = p[1];
    siblingHome = p[1];
    if (!EndsWithSeparator(siblingHome, false)) siblingHome += '\\';
    ImportSiblingConfig(siblingHome);
    // A short line leaves the options it does not hold at their defaults.
    auto take = [&](std::size_t i, std::string& field) {
      if (i < line.positionalGiven) field = p[i];
    };
    take(2, startupOptions.editInsertMode);
    take(3, startupOptions.viewerBarRow);
    take(5, startupOptions.viewerLineEnds);
    take(6, startupOptions.viewerTabWidth);
    if (7 < line.positionalGiven) startupOptions.searchAttributes = p[7].empty() ? '\0' : p[7][0];
    take(8, startupOptions.nameCase);
    take(9, startupOptions.treeCacheInHome);
    LoadPathHistory();
  }

  // With no terminal the list could neither be shown nor left: say so
  // before anything is made.
  if (!HasDisplay()) EndBeforeWorkDir(kNoTerminal);
  // One that cannot place the cursor would show garbage.
  if (!bios::ActiveConsole().CanAddressCursor()) {
    std::string term;
    for (const char* t = std::getenv("TERM"); t != nullptr && *t != '\0' && term.size() < 32; ++t)
      term += *t > ' ' && *t < 0x7F ? *t : '?';
    EndBeforeWorkDir(std::string(kNoCursorAddressing[0]) + term + std::string(kNoCursorAddressing[1]));
  }

  if (OutsideEveryDrive(rawArgs[0])) {
    EndBeforeWorkDir(std::string(kOutsideEveryDrive) + DosArgument(rawArgs[0]) + " (ZEPRA_DRIVES)\n\r");
  }

  // 10. The start directory.
  startDir = std::string(1, dos::GetCurrentDrive()) + ":\\" +
             dos::GetCurrentDirectory(dos::GetCurrentDrive()).value_or("");
  FixE5Marker(startDir);

  // 11-13. The work directory, emptied of what an earlier run left.
  WorkDir = BuildWorkDir(tmpValue, startDir);
  // What a run still going left there is not a leftover: never remove it.
  if (dos::File other = dos::File::Open(WorkDir + std::string(kMarkerFileName));
      other.IsOpen() && !other.TryLockExclusive()) {
    dos::DisplayString(std::string(kWorkDirInUse) + WorkDir + "\n\r");
    WorkDir.clear();
    Shutdown(1);
  }
  WorkDir.pop_back();
  RemoveTree(WorkDir);
  SuspendDirWatch(0);
  dos::MakeDirectory(WorkDir);
  SuspendDirWatch(1);
  // Without it nothing could be extracted, run or viewed: say so now.
  if (!dos::DirectoryExists(WorkDir)) {
    dos::DisplayString(std::string(kNoWorkDir) + WorkDir + "\n\r");
    WorkDir.clear();
    Shutdown(1);
  }
  WorkDir += '\\';
  StrUpperSjis(WorkDir);

  // 14. The work drive's current directory, restored at exit.
  const char startDrive = startDir[0];
  dos::SelectDrive(WorkDir[0]);
  workDirDriveCwd = std::string(1, WorkDir[0]) + ":\\" + dos::GetCurrentDirectory(WorkDir[0]).value_or("");
  FixE5Marker(workDirDriveCwd);
  dos::SelectDrive(startDrive);

  // 15. The marker file, there for the whole run. It is locked before it
  // takes its name, so a start that looks for the work directories of dead
  // runs never sees this one's unlocked.
  const std::string marker = WorkDir + std::string(kMarkerFileName);
  const std::string making = WorkDir + "$ZEPRA$.NEW";
  markerFile = dos::File::Create(making);
  markerFile.TryLockExclusive();
  if (dos::RenameFile(making, marker) != 0) {
    markerFile.Close();
    dos::DeleteFile(making);
    markerFile = dos::File::Create(marker);
    markerFile.TryLockExclusive();
  }
  markerMade = true;
  // What runs that died left beside this one (their markers no longer
  // locked) goes now.
  dos::RemoveDeadWorkDrives(marker);

  // 16. Level 0.
  archiveStack.level = 0;
  archiveStack.childEmptied = 0;
  archiveStack.levelPath[0] = FullPath(ArchiveInput(rawArgs[0]));
  archiveStack.savedPosition[0] = SavedPosition{0, 0, 4, 5};
}

namespace {

// The line goes to the terminal as it stands: a control byte from a file
// or member name in it would be obeyed there (C1 as UTF-8 too).
std::string Printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (b == 0xC2 && next >= 0x80 && next < 0xA0) {
      out += '?';
      ++i;
    } else {
      out += b < 0x20 || b == 0x7F ? '?' : static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace

std::string HostPathForMessage(std::string_view dosPath) {
  const std::string host = dos::HostPath(dosPath);
  std::string out;
  for (std::size_t i = 0; i < host.size();) {
    const Utf8Char c = DecodeUtf8Char(std::string_view(host).substr(i));
    if (c.length == 0 || c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0)) {
      out += '?';
      i += c.length == 0 ? 1 : c.length;
      continue;
    }
    out.append(host, i, c.length);
    i += c.length;
  }
  return out;
}

void SetExitMessage(std::string message) { exitMessage = Printable(message); }

void AddExitNote(std::string note) { exitNotes.push_back(Printable(note)); }

void SetPendingChangesKeeper(void (*keeper)()) { pendingChangesKeeper = keeper; }

void Shutdown(int exitCode) {
  if (shuttingDown) {
    dos::ShutdownDosLayer();
    std::exit(exitCode);
  }
  shuttingDown = true;
  if (screenUp && !slashC) {
    ScreenReset();
    // The shell gets its own screen back as it was; only a program run
    // from the list gets a cleared one.
    bios::ActiveConsole().LeaveDisplayMode();
    ScreenInit();
    ShowCursor();
  }
  dos::SetBreakChecking(savedBreak);
  // Once: a keeper that fails ends here again without running twice.
  if (void (*keeper)() = std::exchange(pendingChangesKeeper, nullptr)) keeper();
  if (!exitMessage.empty()) {
    std::fputs(exitMessage.c_str(), stderr);
    std::fputc('\n', stderr);
  }
  for (const std::string& note : exitNotes) {
    std::fputs(note.c_str(), stderr);
    std::fputc('\n', stderr);
  }
  markerFile.Close();
  if (markerMade) dos::DeleteFile(WorkDir + std::string(kMarkerFileName));
  if (!workDirDriveCwd.empty()) dos::SetCurrentDirectory(workDirDriveCwd);
  if (!WorkDir.empty()) RemoveTree(WorkDir);
  dos::ShutdownDosLayer();
  std::exit(exitCode);
}

}  // namespace zepra
