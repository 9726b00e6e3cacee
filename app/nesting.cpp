#include "app/nesting.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/failure_box.h"
#include "app/operations.h"
#include "app/startup.h"
#include "catalog/member_table.h"
#include "catalog/reader_hooks.h"
#include "catalog/readers.h"
#include "listui/dialogs.h"
#include "listui/list_screen.h"
#include "listui/list_state.h"
#include "listui/loop_state.h"
#include "listui/messages.h"
#include "platform/bios/video_bios.h"
#include "platform/dos_dir.h"
#include "platform/dos_console.h"
#include "platform/dos_drives.h"
#include "platform/dos_env.h"
#include "platform/dos_exec.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/recovery.h"
#include "platform/signals.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "screen/window.h"
#include "state/archive_stack.h"
#include "state/break_handling.h"
#include "state/color_scheme.h"
#include "state/program_state.h"
#include "text/crc.h"
#include "text/sjis.h"

namespace zepra {

bool quitWriteBackFailed = false;

namespace {

constexpr std::string_view kEnterRefused =  // この圧縮ファイルには入れません.
    "\x82\xB1\x82\xCC\x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC9\x82\xCD\x93\xFC\x82\xEA\x82\xDC\x82"
    "\xB9\x82\xF1.";
constexpr std::string_view kEnterEmpty =  // 中身のない圧縮ファイルです.
    "\x92\x86\x90\x67\x82\xCC\x82\xC8\x82\xA2\x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC5\x82\xB7.";
constexpr std::string_view kWriteBackFailed =  // 親への書き戻しに失敗しました.
    "\x90\x65\x82\xD6\x82\xCC\x8F\x91\x82\xAB\x96\xDF\x82\xB5\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD.";
constexpr std::string_view kChangeKept =  // 変更はこの階層に残してあります.
    "\x95\xCF\x8D\x58\x82\xCD\x82\xB1\x82\xCC\x8A\x4B\x91\x77\x82\xC9\x8E\x63\x82\xB5\x82\xC4\x82\xA0\x82\xE8\x82"
    "\xDC\x82\xB7.";
constexpr std::string_view kDiscardTitle =  //  書き戻しの失敗
    " \x8F\x91\x82\xAB\x96\xDF\x82\xB5\x82\xCC\x8E\xB8\x94\x73 ";
constexpr std::string_view kDiscardQuestion =  //    変更を破棄して終了しますか?
    "   \x95\xCF\x8D\x58\x82\xF0\x94\x6A\x8A\xFC\x82\xB5\x82\xC4\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x82\xA9?";
constexpr std::string_view kLevelUnreadable =  // この階層の圧縮ファイルが読めません.
    "\x82\xB1\x82\xCC\x8A\x4B\x91\x77\x82\xCC\x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x93\xC7\x82"
    "\xDF\x82\xDC\x82\xB9\x82\xF1.";
constexpr std::string_view kParentUnchanged =  // 親の圧縮ファイルは元のままです.
    "\x90\x65\x82\xCC\x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCD\x8C\xB3\x82\xCC\x82\xDC\x82\xDC\x82"
    "\xC5\x82\xB7.";

constexpr std::string_view kLhaWriteBack = "LHA m -n2x1r2 ";
constexpr std::string_view kToNul = ">nul";

std::size_t Index(int level) { return static_cast<std::size_t>(level); }

// The error box with lines of its own; it follows a resize while it waits.
void ShowMessage(std::initializer_list<std::string_view> lines) {
  std::vector<std::string> rows;
  for (std::string_view line : lines) {
    if (!line.empty()) rows.emplace_back(line);
  }
  ShowFailureBox(rows);
}

// The page as it was before a command that changed nothing, tags kept.
LoopStep RedrawLevel() {
  const int n = loopState.memberCount;
  DrawPage(n);
  DrawTagMarks(n);
  ToggleCursorBar();
  return {};
}

void SelectDirectory(const std::string& dosDir) {
  if (dosDir.size() >= 2 && dosDir[1] == ':') dos::SelectDrive(dosDir[0]);
  dos::SetCurrentDirectory(dosDir);
}

void BackToStartDir() {
  dos::SetCurrentDirectory(startDir);
  if (!startDir.empty()) dos::SelectDrive(startDir[0]);
}

void RemoveCopy(const std::string& dosPath) {
  dos::MakeWritable(dosPath);
  dos::DeleteFile(dosPath);
}

// A plain remove-directory: it fails harmlessly while stored directories are
// left in it, and the final cleanup takes them.
void RemoveLevelDir(int n) {
  SuspendDirWatch(0);
  dos::RemoveDirectory(LevelDir(n));
  SuspendDirWatch(1);
}

// A line run behind the saved screen: the archiver may write over it, and
// everything is shown again afterwards. A change of an archive keeps the
// terminal: no break key reaches it, and it writes nothing there.
int RunQuiet(const std::string& line, dos::ChildRun run = dos::ChildRun::kOrdinary) {
  UnhookBreakVector();
  SetCursor(0, 0);
  SavedArea saved = SaveArea(1, 1, textScreen.Columns, textScreen.LastRow);
  const bool lend = run != dos::ChildRun::kArchiveChange;
  if (lend) bios::ActiveConsole().LendTerminal(true);
  const int status = dos::RunCommandProcessor(line, run);
  if (lend) bios::ActiveConsole().LendTerminal(false);
  RestoreArea(1, 1, textScreen.Columns, textScreen.LastRow, std::move(saved));
  return status;
}

// A stored path that names a file below the level directory and survives
// the command line: relative, no "." or ".." component, nothing the command
// processor splits at or reads as a pattern. Trail bytes are never taken
// for separators or marks.
bool IsPlainMemberPath(std::string_view path) {
  constexpr std::string_view kRefused = ":<>|\"*?";
  // A leading '@' names a list file.
  if (!path.empty() && path[0] == '@') return false;
  std::size_t start = 0;
  for (std::size_t i = 0;;) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      const std::string_view component = path.substr(start, i - start);
      if (component.empty() || component == "." || component == "..") return false;
      if (i == path.size()) return true;
      start = ++i;
      continue;
    }
    const auto b = static_cast<unsigned char>(path[i]);
    if (IsSjisLead(b) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    if (b < 0x20 || b == 0x7F || kRefused.find(static_cast<char>(b)) != std::string_view::npos) return false;
    ++i;
  }
}

ArchiveKind KindOf(std::string path) { return ChooseArchiveKind(StrUpperSjis(path), false); }

// A read into a table of its own that draws nothing: the format error box
// the reader would show is only noted.
struct QuietRead {
  std::int16_t count = 0;
  int formatError = -1;
};

QuietRead ReadQuietly(ArchiveKind kind, const std::string& path, MemberTable& table) {
  ReaderHooks shown = std::exchange(readerHooks, ReaderHooks{});
  QuietRead result;
  readerHooks.showErrorBox = [&result](int message) { result.formatError = message; };
  if (mainLoopHooks.readDirectory) {
    // The tests' reader fills the table shown.
    auto kept = std::make_unique<MemberTable>(memberTable);
    result.count = mainLoopHooks.readDirectory(kind, path);
    table = memberTable;
    memberTable = *kept;
  } else if (kind == ArchiveKind::Zip) {
    result.count = ReadZipDirectory(path, table);
  } else if (kind == ArchiveKind::Lzh) {
    result.count = ReadLzhDirectory(path, table);
  } else {
    result.count = ReadArcDirectory(path, table);
  }
  readerHooks = std::move(shown);
  return result;
}

// What the parent's listing must show once the copy is in it.
struct CopyFacts {
  decltype(MemberEntry::originalSize) size = {};
  char crc[8] = {};
  int crcDigits = 4;
};

std::optional<CopyFacts> ReadCopyFacts(const std::string& dosPath, bool crc32) {
  dos::File file = dos::File::Open(dosPath);
  if (!file.IsOpen()) return std::nullopt;
  std::uint16_t crc16 = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::vector<unsigned char> buffer(65536);
  for (;;) {
    const std::int64_t got = file.Read(buffer.data(), buffer.size());
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    crc16 = Crc16(buffer.data(), static_cast<std::size_t>(got), crc16);
    crc = Crc32(buffer.data(), static_cast<std::size_t>(got), crc);
    size += static_cast<std::uint64_t>(got);
  }
  CopyFacts facts;
  FormatSize(size, facts.size);
  if (crc32) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                                   static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    FormatCrc(bytes, 4, facts.crc);
    facts.crcDigits = 8;
  } else {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(crc16 >> 8), static_cast<std::uint8_t>(crc16)};
    FormatCrc(bytes, 2, facts.crc);
  }
  return facts;
}

// Whether the parent archive now lists the member with the copy's size and
// CRC: the archiver's exit code alone does not prove the move.
bool ParentHoldsCopy(const std::string& parent, const std::string& storedPath, const CopyFacts& facts) {
  const ArchiveKind kind = KindOf(parent);
  auto table = std::make_unique<MemberTable>();
  const QuietRead read = ReadQuietly(kind, parent, *table);
  for (int i = 0; i < read.count && i < kMaxMembers; ++i) {
    const MemberEntry& e = table->entries[static_cast<std::size_t>(i)];
    if (!EqualNoCaseSjis(CommandLineName(kind, i, parent, *table), storedPath)) continue;
    if (FieldText(e.originalSize, sizeof e.originalSize) != std::string_view(facts.size) ||
        std::string_view(e.crc, static_cast<std::size_t>(facts.crcDigits)) !=
            std::string_view(facts.crc, static_cast<std::size_t>(facts.crcDigits))) {
      continue;
    }
    return true;
  }
  return false;
}

// The part of levelPath i that names the member in its parent.
std::string StoredPartOf(int level) { return archiveStack.levelPath[Index(level)].substr(WorkDir.size() + 2); }

// Why the last write-back failed: the archiver's last line, else empty,
// and its exit code.
std::string writeBackCause;
int writeBackStatus = 0;

// Moves the copy of level i into level i - 1; true once the parent lists it
// as it is. On failure the copy and the parent are left as they are. Off
// the screen (the shutdown), within limitMs when that is not negative.
bool WriteBackLevel(int level, bool onScreen = true, int limitMs = -1) {
  writeBackCause.clear();
  const std::string line = WriteBackCommand(level);
  const std::string& parent = archiveStack.levelPath[Index(level - 1)];
  const std::string& copy = archiveStack.levelPath[Index(level)];
  const std::optional<CopyFacts> facts = ReadCopyFacts(copy, KindOf(parent) == ArchiveKind::Zip);
  if (!facts) return false;
  SelectDirectory(LevelDir(level - 1));
  const int status = onScreen ? RunQuiet(line, dos::ChildRun::kArchiveChange)
                              : dos::RunCommandProcessor(line, dos::ChildRun::kArchiveChange, limitMs);
  BackToStartDir();
  writeBackCause = dos::LastChildLine();
  writeBackStatus = status;
  if (status != 0 || !ParentHoldsCopy(parent, StoredPartOf(level), *facts)) return false;
  // Normally gone already, moved into the parent.
  RemoveCopy(copy);
  quitWriteBackFailed = false;
  return true;
}

// The level's copy leaves: the level is popped and its directory removed.
void PopLevel() {
  const int level = archiveStack.level;
  archiveStack.modified[Index(level)] = 0;
  archiveStack.level = static_cast<std::int16_t>(level - 1);
  RemoveLevelDir(level - 1);
}

// How standard error names the archive of a level: the archive on disk,
// then each member entered, in the terminal's encoding.
std::string ChainName(int level) {
  std::string name = dos::HostPath(archiveStack.levelPath[0]);
  for (int i = 1; i <= level; ++i) name += " > " + dos::ToTerminalEncoding(StoredPartOf(i));
  return name;
}

// How long the shutdown may take to write the waiting levels back.
constexpr int kShutdownWriteBackMs = 60000;

// The shutdown with nested levels open: every changed level is written
// back, deepest first, as Q does, within a bounded time; a level that
// cannot be is kept in the recovery directory, and standard error says
// what was kept and where.
void KeepPendingLevels() {
  if (archiveStack.level < 1) return;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kShutdownWriteBackMs);
  BackToStartDir();
  for (int i = archiveStack.level; i >= 1; --i) {
    if (!archiveStack.modified[Index(i)]) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left > 0 && WriteBackLevel(i, false, static_cast<int>(left))) {
      archiveStack.modified[Index(i)] = 0;
      continue;
    }
    std::string why = left > 0 ? writeBackCause : "no time left";
    if (why.empty()) {
      why = writeBackStatus != 0 ? "the archiver ended with " + std::to_string(writeBackStatus)
                                 : "the parent does not list the copy as it is";
    }
    const std::string kept = dos::KeepInRecovery(archiveStack.levelPath[Index(i)], StoredPartOf(i));
    AddExitNote("zepra: the change to " + ChainName(i) + " could not be written back (" + why + "); " +
                (kept.empty() ? std::string("it could not be kept and is lost") : "kept in " + kept));
    archiveStack.modified[Index(i)] = 0;
  }
}

}  // namespace

std::string LevelDir(int n) { return WorkDir + static_cast<char>('0' + n); }

std::string EnterLevelCommand(const std::string& storedPath) {
  const ArchiveKind kind = loopState.kind;
  std::string line;
  if (kind == ArchiveKind::Lzh) {
    line = loopState.lhePresent ? "LHE " : loopState.lfdPresent ? "LFD " : "LHA ";
    line += "e -x1n2m1p ";
  } else {
    line = loopState.extractTool;
    line += kind == ArchiveKind::Zip ? "-nd " : "-n ";
  }
  line += LineWord(archiveStack.levelPath[Index(archiveStack.level)]);
  line += ' ';
  line += LevelDir(archiveStack.level);
  line += "\\ ";
  line += LineWord(storedPath);
  if (kind != ArchiveKind::Lzh) line += kToNul;
  return line;
}

std::string WriteBackCommand(int level) {
  std::string& parent = archiveStack.levelPath[Index(level - 1)];
  StrUpperSjis(parent);
  std::string line;
  const std::string parentName = LastComponent(parent);
  if (parentName.find(".ARC") != std::string::npos) {
    // PKPAK.EXE decides here, where the level's own kind asks for PKUNPAK.
    line = dos::SearchPath("PKPAK.EXE").empty() ? "PKARC mu " : "PKPAK mu ";
  } else if (parentName.find(".ZIP") != std::string::npos) {
    line = "PKZIP -muPr ";
  } else {
    line = kLhaWriteBack;
  }
  const bool lha = line == kLhaWriteBack;
  line += LineWord(parent);
  line += ' ';
  line += LineWord(StoredPartOf(level));
  if (!lha) line += kToNul;
  return line;
}

LoopStep EnterLevel() {
  const int level = archiveStack.level;
  const std::string& archive = archiveStack.levelPath[Index(level)];
  const std::string storedPath = CommandLineName(loopState.kind, listState.current, archive);
  // The copy must lie below the level directory: it is deleted again on the
  // way back. The level's own path is a word of the line too: a line end or
  // a double quote in it would make the rest of it other words.
  const bool archiveCarried = std::none_of(archive.begin(), archive.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || b == '"';
  });
  if (!archiveCarried || !IsPlainMemberPath(storedPath)) {
    ShowMessage({kEnterRefused});
    return {};
  }
  // Another member of that name: the extraction and the write-back could
  // reach it instead of the one chosen.
  if (!MembersNamedAlike(listState.current, storedPath).empty()) {
    ShowMessage({kSameNamedMember});
    return {};
  }
  const std::string copy = LevelDir(level) + "\\" + storedPath;

  SuspendDirWatch(0);
  dos::MakeDirectory(LevelDir(level));
  SuspendDirWatch(1);
  // A copy left there would count as newer and stay.
  RemoveCopy(copy);
  BackToStartDir();
  ShowWaitBox();
  RunQuiet(EnterLevelCommand(storedPath));

  // A member that cannot be read as an archive is not entered: the program
  // goes on in this level, where changes may wait to be written back.
  auto table = std::make_unique<MemberTable>();
  const QuietRead read = ReadQuietly(KindOf(copy), copy, *table);
  if (read.count < 1) {
    RemoveCopy(copy);
    RemoveLevelDir(level);
    if (read.formatError >= 0) {
      ShowErrorBox(read.formatError);
    } else if (read.count == kReadNotOpened) {
      ShowErrorBox(kMessageFileNotFound);
    } else {
      ShowMessage({kEnterEmpty});
    }
    return RedrawLevel();
  }

  archiveStack.savedPosition[Index(level)] = CurrentPosition();
  archiveStack.level = static_cast<std::int16_t>(level + 1);
  archiveStack.savedPosition[Index(level + 1)] = SavedPosition{};
  archiveStack.levelPath[Index(level + 1)] = copy;
  archiveStack.modified[Index(level + 1)] = 0;
  return {LoopStep::LoadLevel};
}

LoopStep LeaveLevel() {
  BackToStartDir();
  const int level = archiveStack.level;
  if (archiveStack.modified[Index(level)]) {
    ShowWaitBox();
    bool written = false;
    {
      dos::TerminationHold hold;
      written = WriteBackLevel(level);
    }
    dos::RunPendingTermination();
    if (!written) {
      ShowMessage({kWriteBackFailed, kChangeKept, HostTextForBox(writeBackCause)});
      return RedrawLevel();
    }
  } else {
    RemoveCopy(archiveStack.levelPath[Index(level)]);
  }
  PopLevel();
  return {LoopStep::LoadLevel};
}

LoopStep WriteBackAll() {
  if (archiveStack.level == 0) return {LoopStep::Exit, 0};
  BackToStartDir();
  ShowWaitBox();
  bool failed = false;
  {
    // A termination asked for meanwhile waits until the chain is written.
    dos::TerminationHold hold;
    for (int i = archiveStack.level; i >= 1 && !failed; --i) {
      if (archiveStack.modified[Index(i)]) {
        failed = !WriteBackLevel(i);
      } else {
        RemoveCopy(archiveStack.levelPath[Index(i)]);
      }
      if (!failed) PopLevel();
    }
  }
  dos::RunPendingTermination();
  if (!failed) return {LoopStep::Exit, 0};
  // Told once, the user may end without the change.
  if (quitWriteBackFailed) {
    if (ConfirmBox(kDiscardTitle, kDiscardQuestion) != kAnswerNo) {
      for (int i = archiveStack.level; i >= 1; --i) {
        if (!archiveStack.modified[Index(i)]) continue;
        AddExitNote("zepra: the change to " + ChainName(i) + " was discarded, as asked");
        archiveStack.modified[Index(i)] = 0;
      }
      return {LoopStep::Exit, 1};
    }
  } else {
    ShowMessage({kWriteBackFailed, kChangeKept, HostTextForBox(writeBackCause)});
    quitWriteBackFailed = true;
  }
  return {LoopStep::LoadLevel};
}

LoopStep DropEmptiedLevel(bool deletedAll) {
  const int level = archiveStack.level;
  // An empty level 0 ends the program.
  if (level < 1) return {LoopStep::Exit, 1};
  const std::string copy = archiveStack.levelPath[Index(level)];
  // The stand-ins remove an emptied LZH and leave an emptied ZIP or ARC
  // without members; anything else is not empty but unreadable, and
  // deleting its member from the parent would lose it.
  bool broken = false;
  if (dos::FileExists(copy)) {
    auto table = std::make_unique<MemberTable>();
    const QuietRead read = ReadQuietly(KindOf(copy), copy, *table);
    if (read.count > 0) {
      archiveStack.childEmptied = 0;
      return {LoopStep::LoadLevel};
    }
    broken = read.count < 0 || read.formatError >= 0;
  }
  if (!deletedAll) broken = true;
  RemoveCopy(copy);
  PopLevel();
  if (broken) {
    archiveStack.childEmptied = 0;
    ShowMessage({kLevelUnreadable, kParentUnchanged});
  } else {
    archiveStack.childEmptied = 1;
  }
  return {LoopStep::LoadLevel};
}

void InstallNestingHooks() {
  mainLoopHooks.enterNestedArchive = EnterLevel;
  mainLoopHooks.leaveNestedLevel = LeaveLevel;
  mainLoopHooks.writeBackNestedLevels = WriteBackAll;
  // An emptied level's member is deleted by the parent's load step, through
  // the operations' own hook.
  operationHooks.dropEmptiedLevel = DropEmptiedLevel;
  SetPendingChangesKeeper(KeepPendingLevels);
}

}  // namespace zepra
