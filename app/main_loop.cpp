#include "app/main_loop.h"

#include <limits.h>
#include <sys/stat.h>

#include <cerrno>

#include <array>
#include <string>
#include <string_view>

#include "state/archive_stack.h"
#include "state/color_scheme.h"
#include "catalog/member_table.h"
#include "catalog/readers.h"
#include "catalog/sorting.h"
#include "listui/dialogs.h"
#include "listui/list_screen.h"
#include "listui/list_state.h"
#include "listui/member_search.h"
#include "listui/messages.h"
#include "app/startup.h"
#include "catalog/reader_hooks.h"
#include "platform/dos_console.h"
#include "platform/dos_env.h"
#include "platform/dos_path.h"
#include "platform/signals.h"
#include "screen/keyboard.h"
#include "text/sjis.h"
#include "screen/text_screen.h"
#include "screen/window.h"

namespace zepra {

MainLoopHooks mainLoopHooks;

namespace {

constexpr std::string_view kHelpTitle =  //  コマンドの説明
    " \x83\x52\x83\x7D\x83\x93\x83\x68\x82\xCC\x90\xE0\x96\xBE ";
constexpr std::array<std::string_view, 15> kHelpLines = {
    "F1 ,H     : \xCD\xD9\xCC\xDF\x89\xE6\x96\xCA\x82\xCC\x95\x5C\x8E\xA6",                  // ﾍﾙﾌﾟ画面の表示
    "F3 ,R, X  : \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x82\xCC\x8E\xC0\x8D\x73",                  // 圧縮ﾌｧｲﾙの実行
    "F6 ,V     : \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x82\xCC\x95\x5C\x8E\xA6",                  // 圧縮ﾌｧｲﾙの表示
    "F7 ,E     : \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x82\xCC\x95\xD2\x8F\x57",                  // 圧縮ﾌｧｲﾙの編集
    "F8 ,D     : \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x82\xCC\x8D\xED\x8F\x9C",                  // 圧縮ﾌｧｲﾙの削除
    "F9        : \x8E\xA9\x8C\xC8\x89\xF0\x93\x80\xCC\xA7\xB2\xD9\x82\xCC\x8D\xEC\x90\xAC",  // 自己解凍ﾌｧｲﾙの作成
    "F10,U     : \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x82\xCC\x89\xF0\x93\x80",                  // 圧縮ﾌｧｲﾙの解凍
    "Esc       : ZEPRA\x82\xCC\x8F\x49\x97\xB9",                                             // ZEPRAの終了
    "Q         : ZEPRA\x82\xCC\x8B\xAD\x90\xA7\x8F\x49\x97\xB9",                             // ZEPRAの強制終了
    "Back      : \x90\x65\xCC\xA7\xB2\xD9\x82\xC9\x96\xDF\x82\xE9",                          // 親ﾌｧｲﾙに戻る
    "Tab,Space : \xB6\xDA\xDD\xC4\xA5\xCC\xA7\xB2\xD9\x82\xCC\x91\x49\x91\xF0",              // ｶﾚﾝﾄ･ﾌｧｲﾙの選択
    "Home      : \x91\x53\xCC\xA7\xB2\xD9\x82\xCC\x91\x49\x91\xF0/\x89\xF0\x8F\x9C",         // 全ﾌｧｲﾙの選択/解除
    "< , >     : \xB6\xDA\xDD\xC4\x95\xC5\x82\xCC\x90\xE6\x93\xAA/\x8D\xC5\x8C\xE3\x82\xC9\x88\xDA\x93\xAE",  // ｶﾚﾝﾄ頁の先頭/最後に移動
    "Ctrl+Home : \x94\xBD\x93\x5D\x91\x49\x91\xF0",                                          // 反転選択
    "S         : \xCC\xA7\xB2\xD9\x96\xBC\x82\xCC\xBF\xB0\xC4",                              // ﾌｧｲﾙ名のｿｰﾄ
};
// The keys added to the list, on the window's second page (F1 turns it).
constexpr std::array<std::string_view, 5> kMoreHelpLines = {
    "/         : \xCC\xA7\xB2\xD9\x96\xBC\x82\xCC\x8C\x9F\x8D\xF5",                          // ﾌｧｲﾙ名の検索
    "N         : \x8E\x9F\x82\xCC\xCC\xA7\xB2\xD9\x96\xBC\x82\xF0\x8C\x9F\x8D\xF5",          // 次のﾌｧｲﾙ名を検索
    "Shift+N   : \x91\x4F\x82\xCC\xCC\xA7\xB2\xD9\x96\xBC\x82\xF0\x8C\x9F\x8D\xF5",          // 前のﾌｧｲﾙ名を検索
    "P         : \xB6\xDA\xDD\xC4\xA5\xCC\xA7\xB2\xD9\x82\xCC\xCA\xDF\xBD\x95\x5C\x8E\xA6",  // ｶﾚﾝﾄ･ﾌｧｲﾙのﾊﾟｽ表示
    "T         : \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x82\xCC\xC3\xBD\xC4",                      // 圧縮ﾌｧｲﾙのﾃｽﾄ
};
// On the bottom border: what F1 shows next.
constexpr std::string_view kNextHelpPage = " F1:\x8E\x9F\x95\xC5 ";      // F1:次頁
constexpr std::string_view kPreviousHelpPage = " F1:\x91\x4F\x95\xC5 ";  // F1:前頁

// The key being dispatched, with the shift state read right after it.
struct PendingKey {
  std::uint8_t scan = 0;
  std::uint8_t shift = 0;
  bool Ctrl() const { return (shift & kCtrlBit) != 0; }
  bool Shifted() const { return (shift & kShiftBits) != 0; }
};

const MemberEntry& CurrentMember() { return memberTable.entries[static_cast<std::size_t>(listState.current)]; }

bool NameContains(const MemberEntry& e, std::string_view part) {
  return FieldText(e.name, sizeof e.name).find(part) != std::string_view::npos;
}

bool IsArchiveName(const MemberEntry& e) {
  return NameContains(e, ".LZH") || NameContains(e, ".ARC") || NameContains(e, ".ZIP");
}

std::string& CurrentLevelPath() { return archiveStack.levelPath[static_cast<std::size_t>(archiveStack.level)]; }

// The names the member search looks at, read once while the rows stay.
StoredNames storedNames(StoredNameOfRow);

std::int16_t ReadDirectory(ArchiveKind kind, const std::string& path) {
  if (mainLoopHooks.readDirectory) return mainLoopHooks.readDirectory(kind, path);
  switch (kind) {
    case ArchiveKind::ArcXarc:
    case ArchiveKind::ArcPak: return ReadArcDirectory(path);
    case ArchiveKind::Zip: return ReadZipDirectory(path);
    case ArchiveKind::Lzh: break;
  }
  return ReadLzhDirectory(path);
}

// The reasons written on standard error (code page 932).
constexpr std::string_view kReasonNotFound =  // ファイルが見つかりません
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
constexpr std::string_view kReasonTooLong =  // ﾊﾟｽ名が長すぎます
    "\xCA\xDF\xBD\x96\xBC\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7";
constexpr std::string_view kPathTooLong =  //   ﾊﾟｽ名が長すぎます.
    "  \xCA\xDF\xBD\x96\xBC\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7.";
constexpr std::array<std::string_view, 3> kReasonNotOfKind = {
    "LZH \x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1",  // LZH ファイルではありません
    "ARC \x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1",  // ARC ファイルではありません
    "ZIP \x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1",  // ZIP ファイルではありません
};
// " として読める格納ファイルがありません" after the kind: nothing was found
// that reads as a member, be the file empty or of another kind.
constexpr std::string_view kReasonNoMember =
    " \x82\xC6\x82\xB5\x82\xC4\x93\xC7\x82\xDF\x82\xE9\x8A\x69\x94\x5B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x82"
    "\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

// The list was cut at its last row: "残り N ﾌｧｲﾙは表示されません." in the
// middle of the box's 37 bytes.
std::string LeftOutMessage(std::int64_t leftOut) {
  std::string text = "\x8E\x63\x82\xE8 " + std::to_string(leftOut) +
                     " \xCC\xA7\xB2\xD9\x82\xCD\x95\x5C\x8E\xA6\x82\xB3\x82\xEA\x82\xDC\x82\xB9\x82\xF1.";
  constexpr std::size_t kBoxText = 37;
  if (text.size() < kBoxText) text.insert(0, (kBoxText - text.size()) / 2, ' ');
  return text;
}

LoopStep Quit() {
  if (mainLoopHooks.writeBackNestedLevels) return mainLoopHooks.writeBackNestedLevels();
  return {LoopStep::Exit, 0};
}

LoopStep Hook(const std::function<LoopStep()>& hook) { return hook ? hook() : LoopStep{}; }

LoopStep Command(Operation operation) {
  if (std::optional<LoopStep> changed = ReadChangedArchive()) return *changed;
  return mainLoopHooks.archiveCommand ? mainLoopHooks.archiveCommand(operation) : LoopStep{};
}

LoopStep LoadLevel() {
  listState.current = 0;
  listState.pageFirst = 0;
  listState.cursorColumn = kFirstListColumn;
  listState.cursorRow = kListTopRow;
  memberTable.taggedCount = 0;
  std::string& path = CurrentLevelPath();
  StrUpperSjis(path);
  const bool arc = LastComponent(path).find(".ARC") != std::string::npos;
  // One look along PATH for every tool this load asks about.
  std::vector<std::string_view> tools{"LFD.EXE", "LHE.COM"};
  if (arc) tools.push_back("PKUNPAK.EXE");
  const std::vector<std::string> found = dos::SearchPath(tools);
  loopState.lfdPresent = !found[0].empty();
  loopState.lhePresent = !found[1].empty();
  loopState.kind = ChooseArchiveKind(path, arc && !found[2].empty());
  loopState.extractTool = std::string(ExtractToolOf(loopState.kind));

  int formatError = -1;
  const std::int16_t n = ReadLevelDirectory(loopState.kind, path, &formatError);
  loopState.memberCount = n;
  storedNames.Forget();
  RestorePosition(n, archiveStack.savedPosition[static_cast<std::size_t>(archiveStack.level)]);
  if (n < 1) return EndForEmptyRead(n, formatError, path);
  DrawPage(n);
  if (memberTable.leftOut > 0) ShowMessageBox(LeftOutMessage(memberTable.leftOut));
  ToggleCursorBar();
  if (archiveStack.childEmptied) return Hook(mainLoopHooks.deleteEmptiedChild);
  return {};
}

// The help window; the key that closes it is dispatched further, except Esc.
// F1 in it turns to the page of the keys added to the list and back.
PendingKey ShowHelp() {
  const std::uint8_t background = colorScheme.windowBackground;
  bool more = false;
  std::function<void()> drawPage;
  Window w(
      [] {
        const int off = textScreen.ColumnOffset;
        const int t = (textScreen.LastRow - 18) / 2;
        return WindowRect{off + 21, t + 1, off + 61, t + 19};
      },
      [&] {
        if (drawPage) drawPage();
      });
  drawPage = [&] {
    PutText(w.Left() + 3, w.Top(), kHelpTitle, static_cast<std::uint8_t>(colorScheme.windowTitle | background),
            static_cast<int>(kHelpTitle.size()));
    const std::uint8_t text = static_cast<std::uint8_t>(colorScheme.normalText | background);
    // A window cut short by a small screen shows the lines that fit in it.
    for (std::size_t i = 0; i < kHelpLines.size() && w.Holds(2 + static_cast<int>(i)); ++i) {
      const int row = w.Top() + 2 + static_cast<int>(i);
      PutBlanksOnWindow(w.Left() + 1, row, w.Right() - w.Left() - 1);
      const std::string_view line = more ? (i < kMoreHelpLines.size() ? kMoreHelpLines[i] : "") : kHelpLines[i];
      if (!line.empty()) PutText(w.Left() + 3, row, line, text, static_cast<int>(line.size()));
    }
    // The hint sits on the bottom border, right, where the frame has room.
    const std::string_view hint = more ? kPreviousHelpPage : kNextHelpPage;
    if (w.Bottom() == w.Top() + 18) {
      PutText(w.Right() - 2 - static_cast<int>(hint.size()), w.Bottom(), hint, text, static_cast<int>(hint.size()));
    }
  };
  drawPage();
  PendingKey key;
  for (;;) {
    const KeyCode k = PollKey();
    key.shift = GetShiftState();
    if (k.scan == scan::F1) {
      more = !more;
      drawPage();
      continue;
    }
    if (k.scan != 0) {
      key.scan = k.scan == scan::Esc ? 0 : k.scan;
      break;
    }
  }
  return key;
}

// The path peek of Shift alone by a key, for terminals that cannot report
// Shift alone: the stored directory and full name until the next key, which
// is dispatched unless it is Esc or the peek key itself.
SearchEndKey PeekByKey() {
  if (loopState.memberCount < 1) return {};
  PathPeek peek(StoredNameOfRow(listState.current));
  for (;;) {
    dos::RunPendingTermination();
    const KeyCode k = PollKey();
    const std::uint8_t shift = GetShiftState();
    if (k.scan == 0) continue;
    if (k.scan == scan::Esc || (k.scan == scan::P && (shift & kCtrlBit) == 0)) return {};
    return {k.scan, shift};
  }
}

LoopStep Sort() {
  const int n = loopState.memberCount;
  if (SortDialog(sortMode) == 0) return {};
  if (sortMode == kSortNone) {
    // The archive's own order comes back by reading it again.
    SavedPosition& saved = archiveStack.savedPosition[static_cast<std::size_t>(archiveStack.level)];
    saved = CurrentPosition();
    int formatError = -1;
    const std::int16_t read = ReadLevelDirectory(loopState.kind, CurrentLevelPath(), &formatError);
    loopState.memberCount = read;
    RestorePosition(read, saved);
    if (read < 1) return EndForEmptyRead(read, formatError, CurrentLevelPath());
    DrawPage(read);
    memberTable.taggedCount = 0;
  } else {
    SortMembers(n, memberTable, sortMode);
    DrawPage(n);
    DrawTagMarks(n);
  }
  ToggleCursorBar();
  return {};
}

// Test 10 of the dispatch: the archive commands, nesting and sorting.
LoopStep CommandBlock(const PendingKey& key) {
  const std::uint8_t sc = key.scan;
  const MemberEntry& member = CurrentMember();
  if (sc == scan::Enter && IsArchiveName(member) && archiveStack.level < kMaxLevels - 1) {
    if (std::optional<LoopStep> changed = ReadChangedArchive()) return *changed;
    return Hook(mainLoopHooks.enterNestedArchive);
  }
  if (sc == scan::R || sc == scan::F3 || sc == scan::X) return Command(sc);
  if ((sc == scan::Enter && !key.Shifted()) || sc == scan::V || sc == scan::F6) {
    if (sc == scan::Enter) {
      const bool program = NameContains(member, ".COM") || NameContains(member, ".EXE");
      return Command(program ? scan::R : scan::V);
    }
    return Command(sc);
  }
  if (sc == scan::Enter || sc == scan::E || sc == scan::F7) return Command(sc == scan::Enter ? scan::E : sc);
  if (sc == scan::D || sc == scan::F8) return Command(sc);
  if (sc == scan::S) return Sort();
  if (sc == scan::F9) return loopState.kind == ArchiveKind::Lzh ? Command(sc) : LoopStep{};
  if (sc == scan::U || sc == scan::F10) return Command(sc);
  return {};
}

LoopStep Dispatch(PendingKey key) {
  const int n = loopState.memberCount;
  // 1: help.
  if (key.scan == scan::F1 || (key.scan == scan::H && !key.Ctrl())) key = ShowHelp();
  // 2, 3: quit, with or without asking.
  if (key.scan == scan::Q) return Quit();
  if (key.scan == scan::Esc) {
    if (ConfirmBox("", kQuitQuestion) != kAnswerNo) return Quit();
    return {};
  }
  // 4: tag the current member; Space then moves down.
  if (key.scan == scan::Tab || key.scan == scan::Space) {
    ToggleTag(listState.current);
    DrawCursorTagMark();
    key.scan = key.scan == scan::Space ? scan::Down : 0;
  }
  // 5, 6: all or none, invert.
  if (key.scan == scan::Home || (key.Ctrl() && key.scan == scan::W)) {
    TagAllOrNone();
    DrawTagMarks(n);
    return {};
  }
  if (key.scan == scan::CtrlHome || (key.Ctrl() && key.scan == scan::Z)) {
    InvertTags();
    DrawTagMarks(n);
    return {};
  }
  // 7: back.
  if (key.scan == scan::BackSpace || (key.Ctrl() && key.scan == scan::H)) {
    if (archiveStack.level == 0) return {LoopStep::Exit, 0};
    return Hook(mainLoopHooks.leaveNestedLevel);
  }
  // 8: first or last member of the page.
  if (key.scan == scan::Comma) {
    PageFirstItem(n);
    return {};
  }
  if (key.scan == scan::Period) {
    PageLastItem(n);
    return {};
  }
  // 9: movement; the Ctrl aliases never reach the commands.
  struct Movement {
    std::uint8_t key, ctrlAlias;
    void (*move)(int);
  };
  static constexpr std::array<Movement, 6> kMovements = {{
      {scan::Up, scan::E, MoveUp},
      {scan::Left, scan::S, PrevColumn},
      {scan::Right, scan::D, NextColumn},
      {scan::Down, scan::X, MoveDown},
      {scan::PgDn, scan::C, NextPage},
      {scan::PgUp, scan::R, PrevPage},
  }};
  for (const Movement& m : kMovements) {
    if (key.scan == m.key || (key.Ctrl() && key.scan == m.ctrlAlias)) {
      m.move(n);
      return {};
    }
  }
  // Finding a member by name, and the path peek by key, where no test above
  // takes the key.
  if (!key.Ctrl() && (key.shift & kAltBit) == 0) {
    SearchEndKey end;
    bool handled = true;
    if (key.scan == scan::Slash) {
      storedNames.Forget();
      end = SearchMemberNames(n, storedNames);
    } else if (key.scan == scan::N) {
      end = SearchMemberAgain(n, key.Shifted(), storedNames);
    } else if (key.scan == scan::P) {
      end = PeekByKey();
    } else if (key.scan == scan::T) {
      return Command(scan::T);
    } else {
      handled = false;
    }
    if (handled) return end.scan != 0 ? Dispatch({end.scan, end.shift}) : LoopStep{};
  }
  // 10: the command block.
  return CommandBlock(key);
}

}  // namespace

namespace {

// "  圧縮ﾌｧｲﾙが変更されました."
constexpr std::string_view kArchiveChanged =
    "  \x88\xB3\x8F\x6B\xCC\xA7\xB2\xD9\x82\xAA\x95\xCF\x8D\x58\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD.";

// The archive file as the list was read from it: which file the name led
// to, its full-resolution stamp and its size; and whether the name itself
// was a link, and which.
struct ArchiveIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t seconds = 0, nanoseconds = 0;
  off_t size = 0;
  dev_t nameDev = 0;
  ino_t nameIno = 0;
  bool operator==(const ArchiveIdentity&) const = default;
};

ArchiveIdentity IdentityOf(const std::string& dosPath) {
  ArchiveIdentity id;
  const std::string host = dos::HostPath(dosPath);
  struct stat st {}, name {};
  if (host.empty() || ::stat(host.c_str(), &st) != 0 || ::lstat(host.c_str(), &name) != 0) return id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.seconds = st.st_mtim.tv_sec;
  id.nanoseconds = st.st_mtim.tv_nsec;
  id.size = st.st_size;
  id.nameDev = name.st_dev;
  id.nameIno = name.st_ino;
  return id;
}

// Longer than the system allows, as a whole or in one component.
bool PathTooLong(const std::string& dosPath) {
  const std::string host = dos::HostPath(dosPath);
  if (host.size() >= PATH_MAX) return true;
  struct stat st {};
  return !host.empty() && ::stat(host.c_str(), &st) != 0 && errno == ENAMETOOLONG;
}

// Taken before each reading, so that a change during it counts as one.
ArchiveIdentity listedIdentity;
std::string listedPath;

}  // namespace

std::optional<LoopStep> ReadChangedArchive() {
  const std::string& path = CurrentLevelPath();
  if (path == listedPath && IdentityOf(path) == listedIdentity) return std::nullopt;
  ShowMessageBox(kArchiveChanged);
  SavedPosition& saved = archiveStack.savedPosition[static_cast<std::size_t>(archiveStack.level)];
  saved = CurrentPosition();
  int formatError = -1;
  const std::int16_t read = ReadLevelDirectory(loopState.kind, path, &formatError);
  loopState.memberCount = read;
  memberTable.taggedCount = 0;
  RestorePosition(read, saved);
  if (read < 1) return EndForEmptyRead(read, formatError, path);
  DrawPage(read);
  ToggleCursorBar();
  return LoopStep{};
}

std::int16_t ReadLevelDirectory(ArchiveKind kind, const std::string& path, int* formatError) {
  listedPath = path;
  listedIdentity = IdentityOf(path);
  int shown = -1;
  // The reader's format error box is still shown; only its number is kept.
  const std::function<void(int)> previous = readerHooks.showErrorBox;
  readerHooks.showErrorBox = [&shown, &previous](int message) {
    shown = message;
    if (previous) previous(message);
  };
  struct PutBack {
    const std::function<void(int)>& hook;
    ~PutBack() { readerHooks.showErrorBox = hook; }
  } putBack{previous};
  const std::int16_t n = ReadDirectory(kind, path);
  if (formatError) *formatError = shown;
  return n;
}

LoopStep EndForEmptyRead(std::int16_t result, int formatError, const std::string& path) {
  const std::string_view kindName = loopState.kind == ArchiveKind::Zip   ? "ZIP"
                                    : loopState.kind == ArchiveKind::Lzh ? "LZH"
                                                                         : "ARC";
  std::string reason = std::string(kindName) + std::string(kReasonNoMember);
  if (result == kReadNotOpened && PathTooLong(path)) {
    // Not a missing file: a name the system cannot take at all.
    ShowMessageBox(kPathTooLong);
    reason = kReasonTooLong;
  } else if (result == kReadNotOpened) {
    ShowErrorBox(kMessageFileNotFound);
    reason = kReasonNotFound;
  } else if (formatError >= 0 && formatError < static_cast<int>(kReasonNotOfKind.size())) {
    reason = kReasonNotOfKind[static_cast<std::size_t>(formatError)];
  }
  // The file as the user named it on the disk, not its upper-cased DOS form.
  SetExitMessage("ZEPRA: " + HostPathForMessage(path) + ": " + dos::ToTerminalEncoding(reason));
  return {LoopStep::Exit, 1};
}

LoopStep RunPass() {
  // The stored name beside the frame of a wide terminal comes first, so that
  // the screen is whole once the tagged count is drawn.
  DrawCurrentWidePath(loopState.memberCount);
  DrawTaggedCount();
  if (IsGridLayout(loopState.memberCount)) DrawDetailsLine();

  KeyCode key;
  std::uint8_t shift = 0;
  for (;;) {
    dos::RunPendingTermination();
    key = PollKey();
    shift = GetShiftState();
    if (key.Any() || (shift & (kShiftBits | kCtrlBit | kAltBit)) != 0) break;
  }

  // Shift alone: the stored directory and full name of the member on row 2
  // while it is held; shown for a member with a directory, or one whose
  // name the list had to cut.
  const MemberEntry& member = CurrentMember();
  if ((shift & kShiftBits) != 0 && key.scan == 0 &&
      (loopState.kind == ArchiveKind::Lzh || loopState.kind == ArchiveKind::Zip)) {
    const std::size_t listName = FieldText(member.name, sizeof member.name).size();
    const bool mayBeCut = listName + 2 >= sizeof member.name;
    std::string memberPath;
    if (member.headerOffset != -1 || mayBeCut) memberPath = StoredNameOfRow(listState.current);
    if (member.headerOffset != -1 || memberPath.size() > listName) {
      PathPeek peek(memberPath);
      while (key.scan == 0 && (shift & kShiftBits) != 0) {
        dos::RunPendingTermination();
        key = PollKey();
        shift = GetShiftState();
      }
    }
  }
  return Dispatch({key.scan, shift});
}

Operation OperationOfKey(std::uint8_t sc) {
  switch (sc) {
    case scan::R:
    case scan::F3:
    case scan::X: return operation::Run;
    case scan::Enter:
    case scan::V:
    case scan::F6: return operation::View;
    case scan::E:
    case scan::F7: return operation::Edit;
    case scan::D:
    case scan::F8: return operation::Delete;
    case scan::S:
    case scan::F9: return operation::SelfExtract;
    case scan::U:
    case scan::F10: return operation::Extract;
    case scan::T: return operation::Test;
    default: return 0;
  }
}

int MainCommandLoop() {
  InstallListScreenHooks();
  // A resize during any key wait over the list draws it again.
  ScreenLayer listLayer([] { RepaintListScreen(loopState.memberCount); });
  LoopStep step{LoopStep::LoadLevel};
  for (;;) {
    switch (step.next) {
      case LoopStep::Exit: return step.exitCode;
      case LoopStep::LoadLevel: step = LoadLevel(); break;
      case LoopStep::NextPass: step = RunPass(); break;
    }
  }
}

}  // namespace zepra
