// The archive of every open nesting level, and the work directory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zepra {

constexpr int kMaxLevels = 10;

// A level's list position (the ListState fields that are saved).
struct SavedPosition {
  std::int16_t current = 0;
  std::int16_t pageFirst = 0;
  std::int16_t cursorColumn = 4;
  std::int16_t cursorRow = 5;
};

struct ArchiveStack {
  std::int16_t level = 0;                              // 0: the archive named on the command line
  std::array<std::string, kMaxLevels> levelPath;       // full DOS path of each level's archive
  std::array<SavedPosition, kMaxLevels> savedPosition;
  std::array<std::int16_t, kMaxLevels> modified{};     // must be moved back into the parent
  std::int16_t childEmptied = 0;
};

extern ArchiveStack archiveStack;

// The work directory: drive letter, ':', "\$ZEPRA$" and a backslash, at the
// root of the TMP drive or the start drive.
extern std::string WorkDir;

// Work-directory file names.
inline constexpr std::string_view kWorkDirName = "\\$ZEPRA$";
inline constexpr std::string_view kMarkerFileName = "$ZEPRA$.$$$";
inline constexpr std::string_view kListFileName = ")ZEPRA(.$$$";

// The work directory for a TMP value and start directory: on the drive of
// tmpValue when it begins with a letter and ':', else on the start drive;
// "X:\$ZEPRA$\" in upper case.
std::string BuildWorkDir(std::string_view tmpValue, std::string_view startDir);

// Deletes the work directory (with or without its trailing backslash) and
// everything in it: read-only and hidden files included, symbolic links
// removed as links, never followed. Stops at the first entry that cannot be
// deleted; true when everything went.
bool RemoveTree(std::string_view workDirPath);

}  // namespace zepra
