#include "picker/tree_window.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picker/dir_tree.h"
#include "picker/drive_change.h"
#include "platform/dos_dir.h"
#include "platform/dos_drives.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/dos_tree_walk.h"
#include "screen/keyboard.h"
#include "screen/line_edit.h"
#include "screen/text_screen.h"
#include "screen/window.h"
#include "state/break_handling.h"
#include "state/color_scheme.h"
#include "state/program_state.h"
#include "text/sjis.h"

namespace zepra {
namespace {

constexpr std::string_view kFileWindowTitle = " \x83t\x83@\x83\x43\x83\x8B\x82\xCC\x88\xEA\x97\x97 ";  //  ファイルの一覧
constexpr std::string_view kPathLabel = "Path=";
constexpr std::string_view kScanning = "\x83\x66\x83\x42\x83\x8C\x83N\x83g\x83\x8A\x8C\x9F\x8D\xF5\x92\x86...";  // ディレクトリ検索中...
constexpr std::string_view kReadingCache =  // ディレクトリ情報ファイル読込中...
    "\x83\x66\x83\x42\x83\x8C\x83N\x83g\x83\x8A\x8F\xEE\x95\xF1\x83t\x83@\x83\x43\x83\x8B\x93\xC7\x8D\x9E\x92\x86...";
constexpr std::string_view kPleaseWait =  // しばらくお待ち下さい。
    "\x82\xB5\x82\xCE\x82\xE7\x82\xAD\x82\xA8\x91\xD2\x82\xBF\x89\xBA\x82\xB3\x82\xA2\x81\x42";

// The key hints: position, text, whether it is a key name.
struct Hint {
  int column;
  std::string_view text;
  bool key;
};
constexpr Hint kHints[] = {
    {3, " ", false},
    {4, "Esc", true},
    {7, ":\x92\x86\x92\x66  ", false},  // :中断
    {14, "Home", true},
    {18, ":\x90\xE6\x93\xAA  ", false},  // :先頭
    {25, "End", true},
    {28, ":\x8D\xC5\x8C\xE3 ", false},  // :最後
    {34, " ", false},
    {35, "W", true},
    {36, ":\x8F\x91\x8D\x9E\x82\xDD   ", false},  // :書込み
    {45, "R", true},
    {46, ":\x8D\xC4\x8C\x9F\x8D\xF5   ", false},  // :再検索
    {55, "L", true},
    {56, ":\x91\x95\x92u ", false},  // :装置
};
constexpr Hint kDriveKey = kHints[12], kDriveText = kHints[13];
// While its command runs, a hint is shown as one text.
constexpr Hint kWriteRunning{35, "W:\x8F\x91\x8D\x9E\x82\xDD", false};  // W:書込み
constexpr Hint kScanRunning{45, "R:\x8D\xC4\x8C\x9F\x8D\xF5", false};   // R:再検索
constexpr Hint kDriveRunning{55, "L:\x91\x95\x92u", false};             // L:装置

// The box for a chosen path longer than the caller can take.
constexpr std::string_view kErrorTitle = " \x83G\x83\x89\x81[ ";  //  エラー
constexpr std::string_view kPathTooLong =  // パスが64文字を超えています.
    "\x83p\x83X\x82\xAA\x36\x34\x95\xB6\x8E\x9A\x82\xF0\x92\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC\x82\xB7.";
constexpr std::string_view kPressAnyKey =  // どれかキーを押して下さい...
    "\x82\xC7\x82\xEA\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2...";

constexpr std::size_t kResultLength = 64;

//  65535個で打切り  (cut at that many directories)
constexpr std::string_view kTreeCut = " 65535\x8C\xC2\x82\xC5\x91\xC5\x90\xD8\x82\xE8 ";
static_assert(kTreeRecords == 65535);
// A directory K makes is one Enter can choose.
constexpr std::size_t kMakePathLength = kResultLength;

int X0() { return textScreen.ColumnOffset; }
int LastRow() { return textScreen.LastRow; }
int PageRows() { return std::max(1, textScreen.LastRow - 10); }
int BottomTreeRow() { return textScreen.LastRow - 4; }
constexpr int kTopTreeRow = 7;
// The tree's own columns end before the file window.
int TreeRight() { return X0() + 47; }

std::uint8_t InWindow(std::uint8_t attribute) {
  return static_cast<std::uint8_t>(attribute | colorScheme.windowBackground);
}

// Every drawing of the window stays in its rows, also on a screen too short
// for its layout (what falls outside is left out, never left behind).
bool InWindowRows(int row) { return row >= 4 && row <= textScreen.LastRow - 1; }

void Put(int column, int row, std::string_view text, std::uint8_t attribute) {
  if (!text.empty() && InWindowRows(row)) PutText(column, row, text, attribute, static_cast<int>(text.size()));
}

void Blanks(int column, int row, int count) {
  if (InWindowRows(row)) PutBlanksOnWindow(column, row, count);
}

void Paint(int column, int row, int count, int code) {
  if (InWindowRows(row)) PaintSpan(column, row, count, code);
}

void ScrollTreeUp(int top, int bottom) {
  if (top <= bottom && InWindowRows(top - 1) && InWindowRows(bottom))
    ScrollUp(textScreen.ColumnOffset + 4, top, textScreen.ColumnOffset + 47, bottom);
}

void ScrollTreeDown(int top, int bottom) {
  if (top <= bottom && InWindowRows(top) && InWindowRows(bottom + 1))
    ScrollDown(textScreen.ColumnOffset + 4, top, textScreen.ColumnOffset + 47, bottom);
}

// At most cells bytes of text, never half a double-byte character.
std::string_view CutToCells(std::string_view text, std::size_t cells) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t step =
        IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + step > cells) break;
    i += step;
  }
  return text.substr(0, i);
}

// Text written no further right than the tree's last column.
void PutInTree(int column, int row, std::string_view text, std::uint8_t attribute) {
  if (column > TreeRight()) return;
  Put(column, row, CutToCells(text, static_cast<std::size_t>(TreeRight() - column + 1)), attribute);
}

std::string ByNameCase(std::string text) {
  return startupOptions.nameCase == "2" ? StrLowerSjis(text) : StrUpperSjis(text);
}

bool IsRootPath(std::string_view path) { return path.size() == 3 && path[1] == ':' && path[2] == '\\'; }

std::string CurrentRoot() { return std::string(1, dos::GetCurrentDrive()) + ":\\"; }

std::uint8_t FileColour(std::uint8_t a) {
  if (a == dos::kAttrArchive || a == 0) return colorScheme.fileName;
  if ((a & 0x1F) == dos::kAttrDirectory) return colorScheme.directoryName;
  if (a & dos::kAttrSystem) return colorScheme.systemFileName;
  if (a & dos::kAttrHidden) return colorScheme.hiddenFileName;
  return colorScheme.attrFileName;
}

void TreeKeyHints() {
  for (const Hint& h : kHints)
    Put(X0() + h.column, LastRow() - 1, h.text, h.key ? colorScheme.keyLabel : InWindow(colorScheme.normalText));
}

void HighlightHint(const Hint& h) { Put(X0() + h.column, LastRow() - 1, h.text, colorScheme.selection); }

void BlankTreeArea(int fromRow, int toRow) {
  for (int row = fromRow; row <= toRow; ++row) Blanks(X0() + 3, row, 45);
}

struct TreeView {
  DirTree tree;
  std::string prompt;
  int cursor = 0;
  int first = 0;
  int end = 0;  // after the last record shown
  int barRow = kTopTreeRow;
  bool stale = false;
  bool shiftHeld = false;
  // By record, kept with the tree (Refresh after every change): whether a
  // later record of its depth comes before a shallower one, and its parent.
  std::vector<char> laterSibling;
  std::vector<int> parent;
  // The highlighted directory's files: a first look is drawn at once, the
  // rest is read between keys and the list drawn again, whole and with
  // every attribute, when nothing waits (filesFinal).
  dos::FileNameReader files;
  bool filesFinal = true;
};

void Refresh(TreeView& v) {
  const auto& r = v.tree.records;
  v.laterSibling.assign(r.size(), 0);
  v.parent.assign(r.size(), -1);
  std::vector<int> stack;  // later records, nearest on top, depths rising towards the top
  for (int i = static_cast<int>(r.size()) - 1; i >= 0; --i) {
    while (!stack.empty() && r[static_cast<std::size_t>(stack.back())].depth > r[static_cast<std::size_t>(i)].depth)
      stack.pop_back();
    v.laterSibling[static_cast<std::size_t>(i)] =
        !stack.empty() && r[static_cast<std::size_t>(stack.back())].depth == r[static_cast<std::size_t>(i)].depth;
    stack.push_back(i);
  }
  std::vector<int> lastOfDepth;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const auto d = static_cast<std::size_t>(std::max<int>(0, r[i].depth));
    if (d > 0 && d <= lastOfDepth.size()) v.parent[i] = lastOfDepth[d - 1];
    lastOfDepth.resize(d + 1);
    lastOfDepth[d] = static_cast<int>(i);
  }
}

// The record's full path through the parents: of the names themselves (a
// path that names the directory) or of the names as shown.
std::string PathOf(const TreeView& v, int k, bool shown) {
  const auto& r = v.tree.records;
  if (k < 0 || k >= static_cast<int>(r.size())) return {};
  std::vector<int> chain;
  for (int i = k; i > 0; i = v.parent[static_cast<std::size_t>(i)]) chain.push_back(i);
  std::string path = r[0].name;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += '\\';
    const DirRecord& rec = r[static_cast<std::size_t>(*it)];
    path += shown ? rec.Shown() : rec.name;
  }
  return path;
}

void DrawTree(TreeView& v, int first, int end, bool clear, int startRow) {
  if (clear) BlankTreeArea(kTopTreeRow, LastRow() - 3);
  const bool japanese = IsJapaneseMode() == 0;
  const std::string_view vertical = japanese ? "\x05" : "\xB3";
  const std::string_view branch = japanese ? "\x19\x06" : "\xC3\xC4";
  const std::string_view lastBranch = japanese ? "\x03\x06" : "\xC0\xC4";
  const std::uint8_t attribute = InWindow(colorScheme.treeItem);
  const auto& records = v.tree.records;
  for (int r = first, row = startRow; r < end && r < static_cast<int>(records.size()); ++r, ++row) {
    const DirRecord& rec = records[static_cast<std::size_t>(r)];
    const int d = rec.depth;
    if (d <= 0) {
      PutInTree(X0() + 4, row, ByNameCase(rec.name), attribute);
      continue;
    }
    // The ancestors at levels d-1 .. 1.
    int want = d - 1;
    for (int a = v.parent[static_cast<std::size_t>(r)]; a > 0 && want >= 1; a = v.parent[static_cast<std::size_t>(a)], --want)
      if (v.laterSibling[static_cast<std::size_t>(a)]) PutInTree(X0() + 2 + 2 * want, row, vertical, attribute);
    PutInTree(X0() + 2 + 2 * d, row, v.laterSibling[static_cast<std::size_t>(r)] ? branch : lastBranch, attribute);
    PutInTree(X0() + 4 + 2 * d, row, ByNameCase(rec.Shown()), attribute);
  }
}

void ToggleBar(int row) { Paint(X0() + 4, row, 44, kTreeBarToggle); }

void ShowTreePath(TreeView& v, int barRow, int k) {
  ToggleBar(barRow);
  Blanks(X0() + 8, 5, 64);
  Put(X0() + 3, 5, kPathLabel, InWindow(colorScheme.label));
  const std::string path = ByNameCase(PathOf(v, k, true));
  Put(X0() + 8, 5, CutToCells(path, kResultLength), InWindow(colorScheme.normalText));
}

constexpr int kFirstLookReads = 4;

void DrawFileList(TreeView& v, bool final) {
  const int rows = PageRows();
  const auto count = static_cast<std::size_t>(2 * rows);
  const std::vector<dos::FindEntry> files = final ? v.files.First(count) : v.files.Glance(count);
  auto at = [&](int n, int& column, int& row) {
    column = X0() + (n < rows ? 51 : 65);
    row = kTopTreeRow + (n < rows ? n : n - rows);
  };
  int n = 0;
  for (const dos::FindEntry& found : files) {
    std::string name = found.name;
    FixE5Marker(name);
    std::string shown(CutToCells(FormatDisplayName(dos::ShownName(name), startupOptions.nameCase), 12));
    shown.resize(12, ' ');
    int column = 0, row = 0;
    at(n++, column, row);
    Put(column, row, shown, InWindow(FileColour(found.attributes)));
  }
  for (; n < 2 * rows; ++n) {
    int column = 0, row = 0;
    at(n, column, row);
    Blanks(column, row, 12);
  }
}

// A step costs the same on any directory: the list is drawn at once from a
// first look at the directory's entries, without a stat; ReadOnFileList
// reads the rest and draws the list again, whole and with every attribute,
// while no key waits.
void ShowFileList(TreeView& v, int k) {
  const auto mask = static_cast<std::uint8_t>(static_cast<std::uint8_t>(startupOptions.searchAttributes) & 0x27);
  const auto wanted = static_cast<std::size_t>(2 * PageRows());
  v.files = dos::FileNameReader::Open(PathOf(v, k, false), mask, startupOptions.nameCase == "2", wanted);
  // A few reads at most: a directory of subdirectories alone has no names
  // for the list, and is read on between keys like any other.
  for (int reads = 0; reads < kFirstLookReads && v.files.CountRead() < wanted; ++reads)
    if (!v.files.ReadMore(dos::FileNameReader::kFirstLook)) break;
  DrawFileList(v, false);
  v.filesFinal = false;
}

// Not while Shift holds the list back.
bool FileListPending(const TreeView& v) { return !v.filesFinal && !v.shiftHeld; }

void ReadOnFileList(TreeView& v) {
  if (v.files.ReadMore()) return;
  DrawFileList(v, true);
  v.filesFinal = true;
}

void WritePrompt(const TreeView& v) {
  Blanks(X0() + 3, LastRow() - 2, 45);
  Put(X0() + 5, LastRow() - 2, v.prompt, InWindow(colorScheme.normalText));
}

// The view centred on record k.
void ShowAround(TreeView& v, int k) {
  const int rows = PageRows(), half = rows / 2, last = v.tree.TreeLast();
  if (k - half < 0) {
    v.first = 0;
    v.barRow = k + kTopTreeRow;
  } else {
    v.first = k - half;
    v.barRow = half + kTopTreeRow;
    if (last - k + 1 < rows - half) {
      if (last + 1 <= rows) {
        v.first = 0;
        v.barRow = k + kTopTreeRow;
      } else {
        v.first = last - (rows - 1);
        v.barRow = k - v.first + kTopTreeRow;
      }
    }
  }
  v.end = std::min(v.first + rows, last + 1);
  v.cursor = k;
  DrawTree(v, v.first, v.end, true, kTopTreeRow);
  WritePrompt(v);
  ShowTreePath(v, v.barRow, k);
  ShowFileList(v, k);
}

void ShowWaitTexts(std::string_view what, int column) {
  Blanks(X0() + 3, LastRow() / 2, 45);
  Put(X0() + column, LastRow() / 2, what, InWindow(colorScheme.normalText));
  Blanks(X0() + 3, LastRow() - 2, 45);
  Put(X0() + 5, LastRow() - 2, kPleaseWait, InWindow(colorScheme.normalText));
}

// On the window's top border, right-aligned: that the tree was cut at its
// last record; the border again when it was not.
void ShowCut(const TreeView& v) {
  const int column = X0() + 72 - static_cast<int>(kTreeCut.size());
  if (v.tree.cut) Put(column, 4, kTreeCut, InWindow(colorScheme.windowTitle));
  else Paint(column, 4, static_cast<int>(kTreeCut.size()), kHorizontal);
}

void Scan(TreeView& v) {
  ShowWaitTexts(kScanning, 17);
  ScanDrive(v.tree);
  Refresh(v);
  ShowCut(v);
}

// Opening step 3: the tree of the current drive, from its cache or the disk.
void Load(TreeView& v) {
  TreeKeyHints();
  v.tree.records.assign(1, DirRecord{CurrentRoot(), 0});
  v.stale = TakeDriveChange(dos::GetCurrentDrive() - 'A') != 0;
  const std::string cache = TreeCachePath();
  if (!v.stale && TreeCacheExists(cache)) {
    ShowWaitTexts(kReadingCache, 10);
    if (LoadTreeCache(cache, v.tree)) {
      v.tree.records[0].name = CurrentRoot();
      Refresh(v);
      ShowCut(v);
      return;
    }
    // Damaged: scanned again; the file stays as it is until W.
  }
  Scan(v);
}

// Opening step 4: the cursor on the current directory, else the root.
void Locate(TreeView& v) {
  TreeKeyHints();
  const char drive = dos::GetCurrentDrive();
  std::string current = std::string(1, drive) + ":\\" + dos::GetCurrentDirectory(drive).value_or("");
  int k = 0;
  const std::vector<std::string> paths = BuildAllTreePaths(v.tree);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (EqualNoCaseSjis(paths[i], current)) {
      k = static_cast<int>(i);
      break;
    }
  }
  ShowAround(v, k);
}

void WriteCache(TreeView& v) {
  HighlightHint(kWriteRunning);
  v.tree.records[0].name = CurrentRoot();
  WriteTreeCache(TreeCachePath(), v.tree);
  TreeKeyHints();
}

void ShowPathTooLong() {
  const int b = (LastRow() - 7) / 2;
  SavedArea saved = OpenWindow(X0() + 20, b + 1, X0() + 61, b + 7);
  Put(X0() + 23, b + 1, kErrorTitle, InWindow(colorScheme.windowTitle));
  Put(X0() + 23, b + 3, kPathTooLong, InWindow(0x0C));
  Put(X0() + 28, b + 5, kPressAnyKey, InWindow(colorScheme.normalText));
  WaitKey();
  RestoreArea(X0() + 20, b + 1, X0() + 61, b + 7, std::move(saved));
}

// A name the make-directory command refuses (the editor opens again).
bool RefusedName(std::string_view name, std::string_view parent) {
  if (name.empty() || name[0] == '.') return true;
  if (LastSjisChar(name, '\\') != std::string_view::npos || LastSjisChar(name, '/') != std::string_view::npos ||
      name.find("..") != std::string_view::npos || name.find(':') != std::string_view::npos)
    return true;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return true;  // would break the cache's lines
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    if (name.size() - dot > 4 || dot > 8) return true;
  } else if (name.size() > 8) {
    return true;
  }
  return parent.size() + name.size() > kMakePathLength;
}

void MakeDirectoryBelow(TreeView& v) {
  const int k = v.cursor;
  const int oldFirst = v.first, oldBar = v.barRow;
  ToggleBar(v.barRow);
  int newRow = 0;
  if (v.barRow < BottomTreeRow()) {
    ScrollTreeDown(v.barRow + 1, LastRow() - 5);
    newRow = v.barRow + 1;
  } else {
    ScrollTreeUp(8, BottomTreeRow());
    newRow = BottomTreeRow();
    ++v.first;
  }
  auto& records = v.tree.records;
  const auto depth = static_cast<std::int16_t>(records[static_cast<std::size_t>(k)].depth + 1);
  records.insert(records.begin() + k + 1, DirRecord{std::string(), depth});
  Refresh(v);
  Blanks(X0() + 4, newRow, 44);
  DrawTree(v, k + 1, k + 2, false, newRow);

  std::string parent = PathOf(v, k, false);
  if (!IsRootPath(parent)) parent += '\\';
  std::string name;
  const int column = std::min(X0() + 4 + 2 * depth, textScreen.Columns - 12 + 1);
  for (;;) {
    if (LineEdit(column, newRow, 12, 0, name, startupOptions.editInsertMode) == kLineEditEsc) {
      records.erase(records.begin() + k + 1);
      Refresh(v);
      v.first = oldFirst;
      v.barRow = oldBar;
      v.end = std::min(v.first + PageRows(), v.tree.TreeLast() + 1);
      DrawTree(v, v.first, v.end, true, kTopTreeRow);
      ShowTreePath(v, v.barRow, k);
      return;
    }
    if (RefusedName(name, parent)) continue;
    if (dos::MakeDirectory(parent + name) != dos::kErrNone) continue;
    break;
  }
  records[static_cast<std::size_t>(k + 1)] = RecordOf(name, depth);
  const std::string cache = TreeCachePath();
  if (TreeCacheExists(cache)) {
    WriteCache(v);
    TakeDriveChange(dos::GetCurrentDrive() - 'A');
  }
  Paint(column, newRow, 12, kTreeBarToggle);
  PutInTree(column, newRow, ByNameCase(name), InWindow(colorScheme.treeItem));
  v.cursor = k + 1;
  v.barRow = newRow;
  v.end = std::min(v.first + PageRows(), v.tree.TreeLast() + 1);
  ShowTreePath(v, v.barRow, v.cursor);
  if (!v.shiftHeld) ShowFileList(v, v.cursor);
}

// Redraws a page starting at first with the bar on its first row.
void ShowPageFrom(TreeView& v, int first, int end) {
  v.first = first;
  v.end = end;
  v.cursor = first;
  v.barRow = kTopTreeRow;
  DrawTree(v, v.first, v.end, true, kTopTreeRow);
  ShowTreePath(v, v.barRow, v.cursor);
  if (!v.shiftHeld) ShowFileList(v, v.cursor);
}

bool IsMainBlockPrintable(std::uint8_t scan) {
  return (scan >= 0x02 && scan <= 0x0D) || (scan >= 0x10 && scan <= 0x1B) || (scan >= 0x1E && scan <= 0x29) ||
         (scan >= 0x2B && scan <= 0x35);
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// Shift+key: the next record whose name begins with the character, wrapping.
void SearchByFirstCharacter(TreeView& v, char typed) {
  const int count = static_cast<int>(v.tree.records.size());
  const char want = UpperAscii(typed);
  for (int step = 1; step < count; ++step) {
    const int r = (v.cursor + step) % count;
    const std::string& name = v.tree.records[static_cast<std::size_t>(r)].Shown();
    if (!name.empty() && UpperAscii(name[0]) == want) {
      ShowAround(v, r);
      return;
    }
  }
}

}  // namespace

std::string TreeWindow(std::string_view title, std::string_view prompt) {
  TreeView v;
  v.prompt.assign(prompt);

  // The two windows at the geometry they were opened with.
  int x0 = 0, last = 0;
  SavedArea treeArea, fileArea;
  auto openWindows = [&] {
    x0 = X0();
    last = LastRow();
    treeArea = OpenWindow(x0 + 1, 4, x0 + 73, last - 1);
    Put(x0 + 4, 4, title, InWindow(colorScheme.windowTitle));
    fileArea = OpenWindow(x0 + 49, 6, x0 + 78, last - 3);
    Put(x0 + 52, 6, kFileWindowTitle, InWindow(colorScheme.windowTitle));
  };
  auto closeWindows = [&] {
    RestoreArea(x0 + 49, 6, x0 + 78, last - 3, std::move(fileArea));
    RestoreArea(x0 + 1, 4, x0 + 73, last - 1, std::move(treeArea));
  };
  openWindows();
  unsigned generation = ScreenGeneration();

  Load(v);
  Locate(v);

  std::string result;
  std::uint8_t previousShift = 0;
  for (bool open = true; open;) {
    // While a file list is still read, the poll does not wait.
    const KeyCode key = FileListPending(v) ? PollKeyNoWait() : PollKey();
    if (ScreenGeneration() != generation) {
      // A resize: the screen beneath is drawn again as the windows close;
      // they open at the new size around the same record.
      generation = ScreenGeneration();
      closeWindows();
      openWindows();
      TreeKeyHints();
      ShowAround(v, v.cursor);
    }
    if (v.shiftHeld && !(previousShift & kShiftBits)) {
      ShowFileList(v, v.cursor);
      v.shiftHeld = false;
    }
    const std::uint8_t shift = GetShiftState();
    previousShift = shift;
    const bool shifted = (shift & kShiftBits) != 0, ctrl = (shift & kCtrlBit) != 0, alt = (shift & kAltBit) != 0;
    std::uint8_t sc = key.scan;
    if (!shifted && !ctrl && !alt && key.character >= '1' && key.character <= '9')
      sc = static_cast<std::uint8_t>(key.character - 0x2F);  // keypad digits act as the main row's

    if (key.Any() && shifted && IsMainBlockPrintable(sc)) {
      SearchByFirstCharacter(v, static_cast<char>(key.character));
      continue;
    }
    if (key.Any() && shifted) v.shiftHeld = true;
    if (v.stale && TreeCacheExists(TreeCachePath())) WriteCache(v);
    v.stale = false;
    if (!key.Any()) {
      if (FileListPending(v)) ReadOnFileList(v);
      continue;
    }

    const int treeLast = v.tree.TreeLast(), rows = PageRows();
    if (sc == scan::Slash) {
      Locate(v);
    } else if (sc == scan::K && !ctrl) {
      // The new row and its editor need a tree area on the screen.
      if (treeLast < kTreeRecords - 1 && BottomTreeRow() >= kTopTreeRow) MakeDirectoryBelow(v);
    } else if (sc == scan::W && !ctrl) {
      WriteCache(v);
    } else if (sc == scan::R && !ctrl) {
      HighlightHint(kScanRunning);
      BlankTreeArea(5, last - 2);
      v.tree.records.assign(1, DirRecord{CurrentRoot(), 0});
      Scan(v);
      Locate(v);
    } else if (sc == scan::L || (sc >= scan::Key1 && sc <= scan::Key9)) {
      HighlightHint(kDriveRunning);
      if (DriveChangeDialog(sc != scan::L, sc) == kDriveChanged) {
        BlankTreeArea(5, last - 2);
        Load(v);
        Locate(v);
      } else {
        Put(x0 + kDriveKey.column, last - 1, kDriveKey.text, colorScheme.keyLabel);
        Put(x0 + kDriveText.column, last - 1, kDriveText.text, InWindow(colorScheme.normalText));
      }
    } else if (sc == scan::Home || sc == scan::Comma || (ctrl && sc == scan::W)) {
      if (v.cursor != 0) ShowPageFrom(v, 0, std::min(rows, treeLast + 1));
    } else if (sc == scan::End || sc == scan::Period) {
      if (v.cursor != treeLast) {
        v.first = std::max(0, treeLast - rows + 1);
        v.end = treeLast + 1;
        v.barRow = treeLast + 1 <= rows ? treeLast + kTopTreeRow : BottomTreeRow();
        v.cursor = treeLast;
        DrawTree(v, v.first, v.end, true, kTopTreeRow);
        ShowTreePath(v, v.barRow, v.cursor);
        if (!v.shiftHeld) ShowFileList(v, v.cursor);
      }
    } else if (sc == scan::Right || sc == scan::PgDn || (ctrl && sc == scan::C)) {
      if (v.end <= treeLast) {
        int first = v.end, end = first + rows;
        if (end > treeLast + 1) {
          end = treeLast + 1;
          first = std::max(0, treeLast - rows + 1);
        }
        ShowPageFrom(v, first, end);
      }
    } else if (sc == scan::Left || sc == scan::PgUp || (ctrl && sc == scan::R)) {
      if (v.first != 0) {
        int first = v.end - 2 * rows, end = v.end - rows;
        if (first < 0) {
          first = 0;
          end = std::min(rows, treeLast + 1);
        }
        ShowPageFrom(v, first, end);
      }
    } else if (sc == scan::Down || (ctrl && sc == scan::X)) {
      if (v.cursor < treeLast) {
        ToggleBar(v.barRow);
        if (v.barRow < BottomTreeRow()) {
          ++v.barRow;
        } else {
          ScrollTreeUp(8, BottomTreeRow());
          Blanks(x0 + 3, BottomTreeRow(), 44);
          DrawTree(v, v.end, v.end + 1, false, BottomTreeRow());
          ++v.first;
          ++v.end;
        }
        ++v.cursor;
        ShowTreePath(v, v.barRow, v.cursor);
        if (!v.shiftHeld) ShowFileList(v, v.cursor);
      }
    } else if (sc == scan::Up || (ctrl && sc == scan::E)) {
      if (v.cursor > 0) {
        ToggleBar(v.barRow);
        if (v.barRow > kTopTreeRow) {
          --v.barRow;
        } else {
          ScrollTreeDown(kTopTreeRow, last - 5);
          Blanks(x0 + 3, kTopTreeRow, 44);
          v.first = v.cursor - 1;
          v.end = std::min(v.first + rows, treeLast + 1);
          DrawTree(v, v.first, v.first + 1, false, kTopTreeRow);
        }
        --v.cursor;
        ShowTreePath(v, v.barRow, v.cursor);
        if (!v.shiftHeld) ShowFileList(v, v.cursor);
      }
    } else if (sc == scan::Enter || (ctrl && sc == scan::M)) {
      std::string chosen = PathOf(v, v.cursor, false);
      StrUpperSjis(chosen);
      if (chosen.size() > kResultLength) {
        ShowPathTooLong();  // never cut into another directory's path
      } else {
        result = std::move(chosen);
        open = false;
      }
    } else if (sc == scan::Esc) {
      open = false;
    }
  }

  closeWindows();
  return result;
}

}  // namespace zepra
