#include "app/operations.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/failure_box.h"
#include "app/runner.h"
#include "app/startup.h"
#include "catalog/readers.h"
#include "listui/dialogs.h"
#include "listui/list_screen.h"
#include "listui/list_state.h"
#include "listui/messages.h"
#include "picker/history_window.h"
#include "picker/path_history.h"
#include "picker/tree_window.h"
#include "platform/dos_console.h"
#include "platform/dos_dir.h"
#include "platform/dos_drives.h"
#include "platform/dos_exec.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_path.h"
#include "screen/keyboard.h"
#include "screen/line_edit.h"
#include "screen/text_screen.h"
#include "screen/window.h"
#include "state/archive_stack.h"
#include "state/color_scheme.h"
#include "state/program_state.h"
#include "text/sjis.h"

namespace zepra {

OperationHooks operationHooks;

namespace {

constexpr std::string_view kRunTitle =  //  圧縮ファイルの実行  [
    " \x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x8E\xC0\x8D\x73  [";
constexpr std::string_view kRunPrompt =  // パラメータを指定して下さい.
    "\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x82\xF0\x8E\x77\x92\xE8\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2.";
constexpr std::string_view kCancelHint = "Esc:\x92\x86\x92\x66";  // Esc:中断
constexpr std::string_view kExtractTitle =  //  圧縮ファイルの解凍
    " \x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x89\xF0\x93\x80 ";
constexpr std::string_view kExtractPrompt =  // 解凍先のディレクトリを指定して下さい. (Enter ｷｰのみでツリー表示)
    "\x89\xF0\x93\x80\x90\xE6\x82\xCC\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xF0\x8E\x77\x92\xE8\x82"
    "\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2. (Enter \xB7\xB0\x82\xCC\x82\xDD\x82\xC5\x83\x63\x83\x8A\x81\x5B\x95\x5C"
    "\x8E\xA6)";
constexpr std::string_view kHistoryHint = "\x81\xAA:\xCA\xDF\xBD\xA5\xCB\xBD\xC4\xD8\xB0";  // ↑:ﾊﾟｽ･ﾋｽﾄﾘｰ
constexpr std::string_view kHistoryTitle =  //  パス・ヒストリー
    " \x83\x70\x83\x58\x81\x45\x83\x71\x83\x58\x83\x67\x83\x8A\x81\x5B ";
constexpr std::string_view kTreePrompt =  // 解凍先のディレクトリを指定して下さい。
    "\x89\xF0\x93\x80\x90\xE6\x82\xCC\x83\x66\x83\x42\x83\x8C\x83\x4E\x83\x67\x83\x8A\x82\xF0\x8E\x77\x92\xE8\x82"
    "\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81\x42";
constexpr std::string_view kPressAnyKey =  // LF CR どれかキーを押して下さい...
    "\x0A\x0D\x82\xC7\x82\xEA\x82\xA9\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2...";
// The refusals (the error box's 37 bytes).
constexpr std::string_view kRefusedName =  //   この格納名は展開できません.
    "  \x82\xB1\x82\xCC\x8A\x69\x94\x5B\x96\xBC\x82\xCD\x93\x57\x8A\x4A\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.";
constexpr std::string_view kUnnameable =  //  この名前は指定できません.
    "  \x82\xB1\x82\xCC\x96\xBC\x91\x4F\x82\xCD\x8E\x77\x92\xE8\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.";
constexpr std::string_view kWorkDriveDestination =  //  解凍先に作業ドライブは使えません.
    "  \x89\xF0\x93\x80\x90\xE6\x82\xC9\x8D\xEC\x8B\xC6\x83h\x83\x89\x83\x43\x83u\x82\xCD\x8Eg\x82\xA6\x82\xDC\x82\xB9\x82\xF1.";
constexpr std::string_view kNoListFile =  //   一覧ファイルが書けません.
    "  \x88\xEA\x97\x97\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8F\x91\x82\xAF\x82\xDC\x82\xB9\x82\xF1.";
constexpr std::string_view kArchiveRemoved =  // 格納ファイルがなくなったので削除しました
    "\x8A\x69\x94\x5B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x82\xC8\x82\xAD\x82\xC8\x82\xC1\x82\xBD\x82\xCC\x82"
    "\xC5\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

constexpr std::string_view kDeleteFailed =  // 圧縮ファイルから削除できません.
    "\x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xA9\x82\xE7\x8D\xED\x8F\x9C\x82\xC5\x82\xAB\x82\xDC\x82"
    "\xB9\x82\xF1.";

// The batch limit of a names-form line.
constexpr std::size_t kBatchLimit = 123;
constexpr int kParameterWidth = 70;

int Col(int column) { return textScreen.ColumnOffset + column; }

std::uint8_t InWindow(std::uint8_t attribute) {
  return static_cast<std::uint8_t>(attribute | colorScheme.windowBackground);
}

void Put(int column, int row, std::string_view text, std::uint8_t attribute) {
  if (!text.empty()) PutText(column, row, text, attribute, static_cast<int>(text.size()));
}

bool IsLzhOrZip(ArchiveKind kind) { return kind == ArchiveKind::Lzh || kind == ArchiveKind::Zip; }

std::string& LevelPath() { return archiveStack.levelPath[static_cast<std::size_t>(archiveStack.level)]; }

// The extractor: LHE or LFD stand in for LHA where they were found.
std::string ExtractionTool() {
  if (loopState.kind == ArchiveKind::Lzh) {
    if (loopState.lhePresent) return "LHE ";
    if (loopState.lfdPresent) return "LFD ";
  }
  return loopState.extractTool;
}

std::string_view RunViewOptions(ArchiveKind kind) { return kind == ArchiveKind::Lzh ? "e -x0n2m1p " : "-n "; }

std::string_view EditOptions(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Lzh: return "e -x1n2m1p ";
    case ArchiveKind::Zip: return "-nd ";
    default: return "-n ";
  }
}

std::string_view ExtractOptions(ArchiveKind kind, bool allTagged) {
  switch (kind) {
    case ArchiveKind::Lzh: return allTagged ? "e -m0x1 " : "e -m0x1p ";
    case ArchiveKind::Zip: return "-d ";
    default: return " ";
  }
}

// The test form of the kind's extractor: each member decoded and its CRC
// checked, nothing written.
std::string TestCommand(ArchiveKind kind, bool allTagged) {
  switch (kind) {
    case ArchiveKind::Lzh: return allTagged ? "LHA t " : "LHA t -p ";
    case ArchiveKind::ArcXarc: return "PKXARC -t ";
    case ArchiveKind::ArcPak: return "PKUNPAK -t ";
    case ArchiveKind::Zip: return "PKUNZIP -t ";
  }
  return {};
}

std::string DeleteCommand(ArchiveKind kind, bool allTagged) {
  switch (kind) {
    case ArchiveKind::Lzh: return allTagged ? "LHA d -n0 " : "LHA d -n0p ";
    case ArchiveKind::ArcXarc: return "PKARC -d ";
    case ArchiveKind::ArcPak: return "PKPAK -d ";
    case ArchiveKind::Zip: return "PKZIP -d ";
  }
  return {};
}

// The file name part of a member path: after the last separator that is not
// a trail byte.
std::string_view BaseName(std::string_view path) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (IsSjisLead(b) && i + 1 < path.size()) {
      ++i;
    } else if (b == '\\' || b == '/') {
      start = i + 1;
    }
  }
  return path.substr(start);
}


bool ContainsCi(std::string text, std::string_view part) {
  StrUpperSjis(text);
  return text.find(part) != std::string::npos;
}

// The first component of a path below the work directory, upper-cased.
std::string FirstComponent(std::string_view path) {
  std::size_t i = 0;
  while (i < path.size()) {
    const auto b = static_cast<unsigned char>(path[i]);
    if (b == '\\' || b == '/') break;
    i += IsSjisLead(b) && i + 1 < path.size() ? 2 : 1;
  }
  std::string first(path.substr(0, i));
  StrUpperSjis(first);
  return first;
}

// An extraction to this path below the work directory would land on an
// entry of the program's own: the directory of a level in use (holding that
// level's archive), the marker or the list file.
bool ReachesProgramEntry(std::string_view relative) {
  const std::string first = FirstComponent(relative);
  for (int n = 0; n < archiveStack.level; ++n) {
    if (first == std::string(1, static_cast<char>('0' + n))) return true;
  }
  return first == kMarkerFileName || first == kListFileName;
}

// The members a command takes, in table order.
struct Member {
  int index;
  std::string path;  // as the command line names it
};

std::vector<Member> TakenMembers(Operation op) {
  std::vector<Member> taken;
  const int n = loopState.memberCount;
  const bool one = memberTable.taggedCount <= 0 || op == operation::Run || op == operation::View;
  if (one) {
    memberTable.taggedCount = 0;
    taken.push_back({listState.current, CommandLineName(loopState.kind, listState.current, LevelPath())});
    return taken;
  }
  for (int i = 0; i < n && i < kMaxMembers; ++i) {
    if (memberTable.entries[static_cast<std::size_t>(i)].tagged == '1') {
      taken.push_back({i, CommandLineName(loopState.kind, i, LevelPath())});
    }
  }
  return taken;
}

// The directory-tree window; empty when cancelled.
std::string ChooseInTree() { return TreeWindow(kExtractTitle, kTreePrompt); }

// Where the run and extraction prompts stand: columns 3-78 of rows
// LastRow-10 to LastRow-2; they follow a resize.
WindowRect PromptRect() { return {Col(3), textScreen.LastRow - 10, Col(78), textScreen.LastRow - 2}; }

// A text at (dx, dy) of the window, if that row is inside it.
void PutIn(const Window& w, int dx, int dy, std::string_view text, std::uint8_t attribute) {
  if (w.Holds(dy)) Put(w.Left() + dx, w.Top() + dy, text, attribute);
}

// The run line: the member's name, then what the user adds. nullopt on Esc.
std::optional<std::string> AskRunLine(std::string_view shownName, std::string_view fileName) {
  Window w(PromptRect, [&] {
    const std::uint8_t title = InWindow(colorScheme.windowTitle);
    PutIn(w, 3, 0, kRunTitle, title);
    PutIn(w, 25, 0, shownName, title);
    PutIn(w, 25 + static_cast<int>(shownName.size()), 0, "] ", title);
    PutIn(w, 3, 2, kRunPrompt, InWindow(colorScheme.normalText));
    PutIn(w, 34, 6, kCancelHint, InWindow(colorScheme.normalText));
  });

  // The name is the first word of the run line.
  std::string text = LineWord(fileName);
  int start = kLineEditAtStart;
  if (ContainsCi(text, ".COM") || ContainsCi(text, ".EXE") || ContainsCi(text, ".BAT")) {
    text += ' ';
    start = kLineEditAfterText;
  }
  LineEditResult result;
  do {
    result = LineEdit(w.Left() + 3, w.Top() + 4, kParameterWidth, start, text, startupOptions.editInsertMode);
  } while (result == kLineEditUp || result == kLineEditDown || result == kLineEditEnd);
  w.Close();
  if (result == kLineEditEsc) return std::nullopt;
  return text;
}

// The destination from the tree window, else empty; the current drive is
// put back.
std::string DestinationFromTree() {
  const char drive = dos::GetCurrentDrive();
  std::string destination = ChooseInTree();
  dos::SelectDrive(drive);
  return destination;
}

// Bytes no word of a line can carry, quoted or not: control bytes (a line
// end) and the double quote. (No trail byte is one of them.) Blanks are
// carried in double quotes.
bool SplitsALine(std::string_view word) {
  for (const char c : word) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == '"') return true;
  }
  return false;
}

bool UsableDestination(const std::string& destination) {
  if (SplitsALine(destination)) {
    ShowMessageBox(kUnnameable);
    return false;
  }
  // The private work drive is emptied at exit: what went there would vanish.
  if (dos::OnPrivateWorkDrive(destination)) {
    ShowMessageBox(kWorkDriveDestination);
    return false;
  }
  return true;
}

// The destination typed, taken from the history, or chosen in the tree
// (Enter on an empty field); nullopt on Esc.
std::optional<std::string> PromptForDestination(bool history) {
  Window w(PromptRect, [&] {
    PutIn(w, 3, 0, kExtractTitle, InWindow(colorScheme.windowTitle));
    PutIn(w, 3, 2, kExtractPrompt, InWindow(colorScheme.normalText));
    if (history) {
      PutIn(w, 20, 6, kCancelHint, InWindow(colorScheme.normalText));
      PutIn(w, 43, 6, kHistoryHint, InWindow(colorScheme.normalText));
    } else {
      PutIn(w, 34, 6, kCancelHint, InWindow(colorScheme.normalText));
    }
  });
  std::string text;
  for (;;) {
    // A host path may be far longer than the field: it scrolls, and a
    // path too long for the history is used all the same.
    const LineEditResult result = LineEdit(w.Left() + 3, w.Top() + 4, kParameterWidth, kLineEditAfterText, text,
                                           startupOptions.editInsertMode, kLineEditMaxLength);
    if (result == kLineEditEsc) return std::nullopt;
    if (result == kLineEditUp && history && pathHistory.count > 0) {
      if (auto chosen = HistoryWindow(kHistoryTitle, pathHistory.entries, pathHistory.count)) {
        text = *chosen;
        if (w.Holds(4)) PutBlanks(w.Left() + 3, w.Top() + 4, kParameterWidth);
      }
      continue;
    }
    if (result != kLineEditEnter) continue;
    const std::string destination = text.empty() ? DestinationFromTree() : text;
    if (!destination.empty() && UsableDestination(destination)) return destination;
  }
}

// The destination of an extraction, with a trailing backslash unless it is
// a bare drive. nullopt: back to the key wait.
std::optional<std::string> AskDestination() {
  const bool history = HistoryAvailable();
  std::optional<std::string> chosen;
  if (startupOptions.askExtractPath == '1') {
    chosen = PromptForDestination(history);
  } else {
    chosen = DestinationFromTree();
    if (chosen->empty() || !UsableDestination(*chosen)) chosen.reset();
  }
  if (!chosen) return std::nullopt;
  std::string destination = *chosen;
  // The destination itself, also when the tree window chose it.
  if (history) AddToHistory(destination);
  // A typed host path names its own entries, never a case twin of them.
  destination = dos::ExactDosPath(destination);
  const bool bareDrive = destination.size() == 2 && destination[1] == ':';
  if (!bareDrive && !EndsWithSeparator(destination)) destination += '\\';
  return destination;
}

// Names the user cannot have meant to hand over as they stand: refused
// before anything runs, the tags kept.
bool Refuse(std::string_view message) {
  ShowMessageBox(message);
  return true;
}

// Builds the names-form lines of members and hands each to the runner.
struct NamesForm {
  Operation op = 0;
  std::string prefixAndArchive;  // commandPrefix + levelPath + " " (+ destination + " ")
  std::string parameterText;

  std::string line;
  std::string editPathList = " ";
  std::size_t count = 0;
  int onLine = 0;

  void Start() {
    line = prefixAndArchive;
    count = line.size();
    onLine = 0;
    editPathList = " ";
    runnerInputs.editArchiveNames = op == operation::Edit && IsLzhOrZip(loopState.kind) ? " " : "";
  }

  // The first line that failed, and whether a break key ended one: the
  // lines left are not run then.
  int failed = 0;
  bool interrupted = false;

  void Run() {
    const int status = RunCommand(line, parameterText, editorCommand, pagerCommand, editPathList);
    if (status != 0 && failed == 0) failed = status;
    if (dos::EndedByBreak(status)) interrupted = true;
  }

  void Add(const std::string& path) {
    if (interrupted) return;
    const std::string word = LineWord(path);
    const std::size_t length = word.size() + 1;
    // A member that cannot fit even on a fresh line goes on a line of its own.
    if (onLine > 0 && count + length >= kBatchLimit) {
      Run();
      Start();
      if (interrupted) return;
    }
    const bool extractsToWork = op == operation::Run || op == operation::View || op == operation::Edit;
    if (extractsToWork && onLine == 0) {
      line += WorkDir + " ";
      count += WorkDir.size() + 2;
    }
    line += word + " ";
    count += length;
    if (op == operation::Edit) {
      editPathList += LineWord(WorkDir + path) + " ";
      if (IsLzhOrZip(loopState.kind)) runnerInputs.editArchiveNames += word + " ";
      count += WorkDir.size();
    }
    ++onLine;
  }

  void Finish() {
    if (onLine > 0 && !interrupted) Run();
  }
};

// An archive named through a link is removed where it lives, and the link
// stays as it is.
bool RemoveWhereItLives(const std::string& path) {
  const std::string host = dos::HostPath(path);
  struct stat st {};
  if (host.empty() || ::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return dos::DeleteFile(path) == 0;
  char real[PATH_MAX];
  return ::realpath(host.c_str(), real) && ::unlink(real) == 0;
}

// The re-read after Delete and Edit: the list shows what the archive holds
// now. Ends the program, or leaves the emptied nested level, when nothing
// is left. Only a Delete of every member can empty a level: after any other
// command a level without members is one that failed.
std::optional<LoopStep> ReadAgain(Operation op, bool deletedAll) {
  int formatError = -1;
  const std::int16_t n = ReadLevelDirectory(loopState.kind, LevelPath(), &formatError);
  loopState.memberCount = n;
  if (n >= 1) {
    archiveStack.childEmptied = 0;
    return std::nullopt;
  }
  if (archiveStack.level > 0) {
    if (operationHooks.dropEmptiedLevel) return operationHooks.dropEmptiedLevel(op == operation::Delete && deletedAll);
    return EndForEmptyRead(n, formatError, LevelPath());
  }
  // Only an archive read whole and found empty is removed, never one that
  // could not be read or was not of its kind.
  const std::string path = LevelPath();
  if (op == operation::Delete) {
    bool removed = false;
    if (n == 0 && formatError < 0 && loopState.kind != ArchiveKind::Lzh && dos::FileExists(path)) {
      dos::MakeWritable(path);
      removed = RemoveWhereItLives(path);
    }
    // An archiver that removes the archive it emptied (zip, LHA) leaves
    // nothing to read: that is the same end, not a missing file.
    if (n == kReadNotOpened && !dos::FileExists(path)) removed = true;
    if (removed) {
      SetExitMessage("ZEPRA: " + HostPathForMessage(path) + ": " + dos::ToTerminalEncoding(kArchiveRemoved));
      return LoopStep{LoopStep::Exit, 1};
    }
  }
  return EndForEmptyRead(n, formatError, path);
}

}  // namespace

namespace {

// A member's shown name, upper-cased: equal for every two members a line
// could name alike.
std::string ShownKey(int index) {
  const MemberEntry& e = memberTable.entries[static_cast<std::size_t>(index)];
  std::string key(FieldText(e.name, sizeof e.name));
  StrUpperSjis(key);
  return key;
}

}  // namespace

const std::string_view kSameNamedMember =  // 同じ名前の格納ファイルがあります.
    "\x93\xAF\x82\xB6\x96\xBC\x91\x4F\x82\xCC\x8A\x69\x94\x5B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82"
    "\xE8\x82\xDC\x82\xB7.";

std::vector<int> MembersNamedAlike(int index, std::string_view path) {
  std::vector<int> alike;
  const int n = std::min<int>(loopState.memberCount, kMaxMembers);
  if (index < 0 || index >= n) return alike;
  const MemberEntry& mine = memberTable.entries[static_cast<std::size_t>(index)];
  const std::string_view name = FieldText(mine.name, sizeof mine.name);
  for (int i = 0; i < n; ++i) {
    if (i == index) continue;
    const MemberEntry& e = memberTable.entries[static_cast<std::size_t>(i)];
    // The shown names first: cheap, and equal whenever the paths are.
    if (!EqualNoCaseSjis(FieldText(e.name, sizeof e.name), name)) continue;
    // LZH and ZIP members are named by their stored bytes, and the
    // stand-ins take the one a name equals byte for byte (README is not
    // readme); ARC rows carry the upper-cased name alone.
    const std::string other = CommandLineName(loopState.kind, i, LevelPath());
    if (IsLzhOrZip(loopState.kind) ? other == path : EqualNoCaseSjis(other, path)) alike.push_back(i);
  }
  return alike;
}

std::string CommandLineName(ArchiveKind kind, int index, std::string_view archivePath, const MemberTable& table) {
  switch (kind) {
    case ArchiveKind::Lzh: return LzhMemberPath(index, archivePath, table);
    case ArchiveKind::Zip: return ZipMemberPath(index, archivePath, table);
    default: break;
  }
  if (index < 0 || index >= kMaxMembers) return {};
  return std::string(FieldText(table.entries[static_cast<std::size_t>(index)].name, sizeof(MemberEntry::name)));
}

bool IsRefusedMemberName(std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '\\' || name[0] == '/') return true;
  // Components between separators that are not trail bytes.
  std::size_t componentStart = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    const bool end = i == name.size();
    const auto b = end ? 0 : static_cast<unsigned char>(name[i]);
    if (!end && IsSjisLead(b) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (b == ':') return true;
    if (end || b == '\\' || b == '/') {
      if (name.substr(componentStart, i - componentStart) == "..") return true;
      componentStart = i + 1;
    }
  }
  return false;
}

bool CannotBeNamed(std::string_view name, bool inListFile) {
  if (name.empty()) return true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    // A lead byte before a blank or a control byte pairs with nothing: the
    // line is split there all the same.
    if (IsSjisLead(b) && i + 1 < name.size() && IsSjisTrail(static_cast<unsigned char>(name[i + 1]))) {
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F || b == '*' || b == '?' || b == '"') return true;
  }
  if (inListFile) return name.front() == ' ' || name.back() == ' ';
  // The command processor takes a last word ending in ">nul" as the
  // redirection: "X>NUL" would name member X.
  constexpr std::string_view kNul = ">NUL";
  if (name.size() >= kNul.size()) {
    std::string end(name.substr(name.size() - kNul.size()));
    StrUpperSjis(end);
    if (end == kNul) return true;
  }
  return name.front() == '@';
}

std::string LineWord(std::string_view text) {
  std::string word(text);
  if (word.find(' ') != std::string::npos) word = '"' + word + '"';
  return word;
}

LoopStep DoOperation(Operation key) {
  const Operation named = OperationOfKey(key);
  const Operation op = named != 0 ? named : key;
  const ArchiveKind kind = loopState.kind;
  const bool automatic = op == operation::Delete && archiveStack.childEmptied != 0;
  const std::string& levelPath = LevelPath();
  if (loopState.memberCount < 1) return {};
  // The archive is one word of every line (in double quotes when it holds
  // a blank): a line end or a double quote in it would make the rest of the
  // line other words (files written beside it, other members named).
  if (!automatic && SplitsALine(levelPath)) {
    Refuse(kUnnameable);
    return {};
  }
  const MemberEntry& current = memberTable.entries[static_cast<std::size_t>(listState.current)];
  const std::string shownName(FieldText(current.name, sizeof current.name));

  runnerInputs = RunnerInputs{};
  runnerInputs.operation = op;
  std::string parameterText;
  std::string commandLine;

  // What the members are called on the lines: checked before anything is
  // asked or run, so that a refusal leaves everything as it was.
  // A list cut at its last row is never all the archive: the pattern would
  // reach members the user never saw.
  const bool allTagged = memberTable.taggedCount == loopState.memberCount && memberTable.leftOut == 0;
  const bool listForm = (op == operation::Extract || op == operation::Delete || op == operation::Test) &&
                        IsLzhOrZip(kind) && !allTagged;
  const bool allForm = (allTagged && op != operation::Edit && op != operation::Run && op != operation::View) ||
                       op == operation::SelfExtract;
  const int savedTagged = memberTable.taggedCount;
  std::vector<Member> taken = TakenMembers(op);
  memberTable.taggedCount = static_cast<std::int16_t>(savedTagged);
  if (!allForm) {
    // The shown names that more than one member has: only their members
    // can share a name on a command line.
    std::unordered_set<std::string> sharedNames;
    {
      std::unordered_set<std::string> seen;
      const int n = std::min<int>(loopState.memberCount, kMaxMembers);
      for (int i = 0; i < n; ++i) {
        std::string key = ShownKey(i);
        if (!seen.insert(key).second) sharedNames.insert(std::move(key));
      }
    }
    for (const Member& m : taken) {
      if ((op == operation::Edit || op == operation::Run) && IsRefusedMemberName(m.path)) {
        Refuse(kRefusedName);
        return {};
      }
      // A directory entry has no file to run, view or edit.
      const bool toWork = op == operation::Run || op == operation::View || op == operation::Edit;
      // Two members of one name: the line would reach the one not chosen
      // too (for Extract and Delete, unless it is taken as well).
      bool otherReached = false;
      const bool shared = sharedNames.count(ShownKey(m.index)) > 0;
      for (int other : shared ? MembersNamedAlike(m.index, m.path) : std::vector<int>{}) {
        const bool alsoTaken = std::any_of(taken.begin(), taken.end(), [other](const Member& t) { return t.index == other; });
        if (toWork || !alsoTaken) otherReached = true;
      }
      if (otherReached) {
        Refuse(kSameNamedMember);
        return {};
      }
      // Edit keeps the stored directory in the work directory; Run and View
      // take the name alone.
      if (toWork && ReachesProgramEntry(op == operation::Edit ? std::string_view(m.path) : BaseName(m.path))) {
        Refuse(kRefusedName);
        return {};
      }
      // The run line starts with the name: it must fit the field whole.
      const std::size_t fileName = BaseName(m.path).size();
      const bool fits =
          op != operation::Run || LineWord(BaseName(m.path)).size() + 1 < static_cast<std::size_t>(kParameterWidth);
      // Two copies in the work directory whose names differ only in case
      // would be one file there: such twins are edited one at a time.
      const bool twinEdited = op == operation::Edit && std::any_of(taken.begin(), taken.end(), [&](const Member& o) {
                                return &o != &m && o.path != m.path && EqualNoCaseSjis(o.path, m.path);
                              });
      if (CannotBeNamed(m.path, listForm) || (toWork && fileName == 0) || !fits || twinEdited) {
        // Which of the tagged members it is.
        ShowMessageBox(kUnnameable, m.path);
        return {};
      }
    }
  }

  switch (op) {
    case operation::Run: {
      const std::string fileName(BaseName(taken.front().path));
      std::optional<std::string> line = AskRunLine(shownName, fileName);
      if (!line) return {};
      parameterText = *line;
      runnerInputs.runTarget = WorkDir + fileName;
      commandLine = ExtractionTool() + std::string(RunViewOptions(kind));
      break;
    }
    case operation::View:
      runnerInputs.runTarget = WorkDir + std::string(BaseName(taken.front().path));
      commandLine = ExtractionTool() + std::string(RunViewOptions(kind));
      break;
    case operation::Edit:
      if (ConfirmBox(kEditTitle, kEditQuestion) == kAnswerNo) return {};
      commandLine = ExtractionTool() + std::string(EditOptions(kind));
      break;
    case operation::Delete:
      if (!automatic && ConfirmBox(kDeleteTitle, kDeleteQuestion) == kAnswerNo) return {};
      commandLine = DeleteCommand(kind, allTagged);
      // The emptied nested archive goes without a question from LHA either.
      if (automatic && kind == ArchiveKind::Lzh) commandLine.replace(commandLine.find("-n0"), 3, "-n2");
      break;
    case operation::SelfExtract:
      if (kind != ArchiveKind::Lzh) return {};
      if (ConfirmBox(kSelfExtractTitle, kSelfExtractQuestion) == kAnswerNo) return {};
      commandLine = "LHA s -n2m1r2x1 ";
      memberTable.taggedCount = loopState.memberCount;
      break;
    case operation::Extract: {
      std::optional<std::string> destination = AskDestination();
      if (!destination) return {};
      parameterText = *destination;
      commandLine = ExtractionTool() + std::string(ExtractOptions(kind, allTagged));
      break;
    }
    case operation::Test:
      commandLine = TestCommand(kind, allTagged);
      break;
    default: return {};
  }
  // The questions may have stood while another run changed the archive.
  if (!automatic) {
    if (std::optional<LoopStep> changed = ReadChangedArchive()) return *changed;
  }
  const std::string commandPrefix = commandLine;

  // The archive, and the destination of an extraction.
  commandLine += LineWord(levelPath) + " ";
  if (op == operation::Extract) commandLine += LineWord(parameterText) + " ";
  if (op == operation::Run || op == operation::View) memberTable.taggedCount = 0;

  // The list file first: when it cannot be written nothing runs, and an
  // old one must never name the members.
  const std::string listPath = WorkDir + std::string(kListFileName);
  if (listForm) {
    std::string list;
    for (const Member& m : taken) list += m.path + "\r\n";
    dos::File file = dos::File::Create(listPath);
    const bool written =
        file.IsOpen() && file.Write(list.data(), list.size()) == static_cast<std::int64_t>(list.size());
    file.Close();
    if (!written) {
      dos::DeleteFile(listPath);
      ShowMessageBox(kNoListFile);
      memberTable.taggedCount = static_cast<std::int16_t>(savedTagged);
      return {};
    }
  }

  if (op == operation::Delete) {
    for (int i = archiveStack.level; i >= 0; --i) archiveStack.modified[static_cast<std::size_t>(i)] = 1;
  }

  // The archiver writes on a cleared screen for Extract and the user's Delete.
  ShowWaitBox();
  if (op == operation::Extract || op == operation::Test || (op == operation::Delete && !automatic)) ScreenInit();
  archiveStack.savedPosition[static_cast<std::size_t>(archiveStack.level)] = CurrentPosition();

  // Every member by pattern, the members in the list file, or by name.
  int failed = 0;
  bool interrupted = false;
  if (allForm || listForm) {
    failed = RunCommand(commandLine + (allForm ? "*.*" : "@" + listPath), parameterText, editorCommand, pagerCommand,
                        "");
    interrupted = dos::EndedByBreak(failed);
  } else {
    NamesForm form;
    form.op = op;
    form.prefixAndArchive =
        commandPrefix + LineWord(levelPath) + " " + (op == operation::Extract ? LineWord(parameterText) + " " : "");
    form.parameterText = parameterText;
    form.Start();
    for (const Member& m : taken) form.Add(m.path);
    form.Finish();
    failed = form.failed;
    interrupted = form.interrupted;
  }

  // Afterwards.
  ClearAllTags();
  if (op == operation::Extract || op == operation::Test) {
    dos::DisplayString(kPressAnyKey);
    WaitKey();
  }
  if (op != operation::SelfExtract) {
    dos::SetCurrentDirectory(startDir);
    dos::SelectDrive(startDir[0]);
    DrawListScreen();
  }
  // A batch stopped by a break key may have left anything: the list shows
  // what the archive holds now.
  if (op == operation::Delete || op == operation::Edit || interrupted) {
    const bool deletedAll = allForm || static_cast<int>(taken.size()) >= loopState.memberCount;
    if (std::optional<LoopStep> ended = ReadAgain(op, deletedAll && !interrupted)) return *ended;
  }
  if (op != operation::Delete && op != operation::Edit) DrawKeyBar();
  RestorePosition(loopState.memberCount, archiveStack.savedPosition[static_cast<std::size_t>(archiveStack.level)]);
  DrawPage(loopState.memberCount);
  memberTable.taggedCount = 0;
  ToggleCursorBar();
  // The user's Delete that failed is told: its archiver wrote on a screen
  // the list has covered since (the quiet lines, the automatic delete among
  // them, say so as they fail; Extract waits for a key on its words).
  if (failed != 0 && !interrupted && op == operation::Delete && !automatic) {
    ShowFailureBox({std::string(kDeleteFailed), "(exit " + std::to_string(failed) + ")"});
    RestorePosition(loopState.memberCount, archiveStack.savedPosition[static_cast<std::size_t>(archiveStack.level)]);
    DrawPage(loopState.memberCount);
    ToggleCursorBar();
  }
  return {};
}

void InstallOperations() {
  mainLoopHooks.archiveCommand = &DoOperation;
  // The load step of a parent whose nested archive was emptied.
  mainLoopHooks.deleteEmptiedChild = [] { return DoOperation(operation::Delete); };
}

}  // namespace zepra
