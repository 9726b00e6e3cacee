/*
 * Keeps a list of paths, oldest first, in the global pathHistory and in a text file of one path a
 * line. A load settles which file is used, the shared one or one named by the caller, and fills
 * the list; AddToHistory changes the list and writes all of it back to that file. The ownFile flag
 * decides whether this goes through a temporary file and a rename.
 */
#include "picker/path_history.h"

#include "state/program_state.h"
#include "picker/path_utils.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "text/sjis.h"

namespace zepra {
namespace {

constexpr std::string_view kHistoryFileName = "DORVEK.PHS";
constexpr std::size_t kReadLimit = 79;  // characters per line read

// Has to run after count changes, so that nextSlot follows it.
void KeepNextSlot() { pathHistory.nextSlot = pathHistory.count == kHistoryEntries ? 44 : pathHistory.count; }

}  // namespace

PathHistory pathHistory;

namespace {

std::string HistoryFile() {
  return pathHistory.file.empty() ? siblingHome + std::string(kHistoryFileName) : pathHistory.file;
}

void ReadHistoryFile() {
  // Emptied before the open: a file that cannot be opened gives an empty list, not the entries
  // loaded before.
  pathHistory.count = 0;
  KeepNextSlot();
  dos::File file = dos::File::Open(HistoryFile());
  if (!file.IsOpen()) return;
  std::string raw;
  char buf[4096];
  for (std::int64_t n; (n = file.Read(buf, sizeof buf)) > 0;) raw.append(buf, static_cast<std::size_t>(n));
  file.Close();
  // As a text-mode stream: CR LF is one line break, Ctrl+Z ends the text.
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1A') break;
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  std::size_t pos = 0;
  while (pos < text.size() && pathHistory.count < kHistoryEntries) {
    // One read: up to 79 characters, or through the line break.
    std::size_t end = pos;
    // A line of 100 characters is read in two pieces, 79 and 21, and each becomes an entry.
    while (end < text.size() && end - pos < kReadLimit) {
      if (text[end++] == '\n') break;
    }
    std::string_view piece(text.data() + pos, end - pos);
    pos = end;
    if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    pathHistory.entries[static_cast<std::size_t>(pathHistory.count++)] =
        std::string(piece.substr(0, kHistoryEntryLength));
  }
  KeepNextSlot();
}

// The new contents beside the file, then renamed over it.
void ReplaceHistoryFile(const std::string& bytes) {
  if (!dos::MakeStateDirectory()) return;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = HistoryFile() + ".$" + std::to_string(attempt);
    dos::File file = dos::File::CreateNew(temporary);
    // A name that cannot be created, such as one already there, leads to the next, from .$0 up to
    // .$99.
    if (!file.IsOpen()) continue;
    const bool written = file.Write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size()) &&
                         file.Sync();
    file.Close();
    if (!written || dos::ReplaceFile(temporary, HistoryFile()) != 0) dos::DeleteFile(temporary);
    return;
  }
}

}  // namespace

void LoadPathHistory() {
  pathHistory.file.clear();
  pathHistory.ownFile = false;
  ReadHistoryFile();
}

void LoadOwnPathHistory(std::string_view dosPath) {
  pathHistory.file = std::string(dosPath);
  pathHistory.ownFile = true;
  ReadHistoryFile();
}

void AddToHistory(std::string_view path) {
  if (!HistoryAvailable()) return;
  std::string full = FullPath(path);
  if (full.empty()) return;
  // "C:\" keeps its backslash, while "C:\DOS\" is stored as "C:\DOS", so both spellings of a
  // directory count as one entry.
  bool root = full.size() == 3 && full[1] == ':';
  if (full.size() > 2 && !root && EndsWithSeparator(full, false)) full.pop_back();
  if (full.size() > kHistoryEntryLength) return;

  auto& h = pathHistory;
  // An equal path is taken out and added again as the newest: A, B, C with b added becomes A, C,
  // B. Doing this before the check for a full list spares the oldest entry.
  for (int i = h.count - 1; i >= 0; --i) {
    if (!EqualNoCaseSjis(h.entries[static_cast<std::size_t>(i)], full)) continue;
    for (int j = i; j + 1 < h.count; ++j)
      h.entries[static_cast<std::size_t>(j)] = std::move(h.entries[static_cast<std::size_t>(j + 1)]);
    --h.count;
    break;
  }
  if (h.count == kHistoryEntries) {
    for (int j = 0; j + 1 < h.count; ++j)
      h.entries[static_cast<std::size_t>(j)] = std::move(h.entries[static_cast<std::size_t>(j + 1)]);
    --h.count;
  }
  h.entries[static_cast<std::size_t>(h.count++)] = std::move(full);
  KeepNextSlot();

  std::string out;
  for (int i = 0; i < h.count; ++i) {
    auto& entry = h.entries[static_cast<std::size_t>(i)];
    // The history window may have put entries into lower case in place; the list and the file go
    // back to upper case here.
    StrUpperSjis(entry);
    out += entry;
    out += "\r\n";
  }
  if (h.ownFile) {
    ReplaceHistoryFile(out);
    return;
  }
  dos::File file = dos::File::Create(HistoryFile());
  if (!file.IsOpen()) return;
  file.Write(out.data(), out.size());
}

}  // namespace zepra
